/*
 * Joins each mini menu switch to the feature behind it: whether its row is present, the texts it
 * shows, how its state is read and what a flip does. The functions keep no state of their own;
 * isOn and turn go through the StatusPanelModel they are given. SimpleStatusMenu makes a checkbox
 * for each row of present, calls turn when one is toggled and asks isOn again at each refresh, so
 * a box follows what the feature reports and not what was clicked.
 */
#include "tray/MiniMenuSwitches.h"

#include "tray/StatusPanelModel.h"
#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "quit/QuitProtectionPreferences.h"
#include "system/power/BatteryVane.h"
#include "system/cleaning/KeyboardCleanManager.h"
#include "system/keepawake/SleepPreventer.h"
#include "windows/layouts/WindowManager.h"
#include "windows/switcher/WindowSwitcherManager.h"
#include "core/VaneShortcut.h"

namespace MiniMenuSwitches {

// The order of these tests is the order on the card. The flags decide about rows and not about
// features: hiding a row leaves its feature as it was. With just windowManagement and keepAwake
// set, the list is those two in that order; an empty list makes the main card leave out the whole
// block.
QList<MiniMenuSwitch> present(const MiniMenuConfiguration& m) {
    QList<MiniMenuSwitch> rows;
    if (m.systemMonitoring) rows << MiniMenuSwitch::systemMonitoring;
    if (m.windowManagement) rows << MiniMenuSwitch::windowManagement;
    if (m.clipboardHistory) rows << MiniMenuSwitch::clipboardHistory;
    if (m.keyboardCleaning) rows << MiniMenuSwitch::keyboardCleaning;
    if (m.quitProtection) rows << MiniMenuSwitch::quitProtection;
    if (m.keepAwake) rows << MiniMenuSwitch::keepAwake;
    return rows;
}

QString title(MiniMenuSwitch row) {
    switch (row) {
    case MiniMenuSwitch::systemMonitoring: return locDirect("Monitorowanie systemu", "System Monitoring");
    case MiniMenuSwitch::windowManagement: return locDirect("Zarządzanie oknami", "Window Management");
    case MiniMenuSwitch::clipboardHistory: return locDirect("Historia schowka", "Clipboard History");
    case MiniMenuSwitch::keyboardCleaning: return locDirect("Czyszczenie klawiatury", "Keyboard Cleaning");
    case MiniMenuSwitch::quitProtection: return locDirect("Ochrona Ctrl+Q", "Quit Protection");
    case MiniMenuSwitch::keepAwake: return locDirect("Nie usypiaj", "Keep Awake");
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler
    // that warns about unhandled enumerators points at a row added without a title.
    return {};
}

QString tooltip(MiniMenuSwitch row, const QString& shortcut) {
    switch (row) {
    case MiniMenuSwitch::systemMonitoring:
        return locDirect("Włączenie pokazuje wskaźniki i uruchamia odczyt. Wyłączenie chowa wskaźniki i wstrzymuje odczyt.",
                         "Turn on to show gauges and start readings. Turn off to hide gauges and pause readings.");
    case MiniMenuSwitch::windowManagement:
        return locDirect("Włącza przełącznik aplikacji, skróty układania i przeciąganie okien.",
                         "Enables window switcher, snapping shortcuts, and window dragging.");
    case MiniMenuSwitch::clipboardHistory:
        return locDirect("Zapisuje historię lokalnie. Otwórz ją skrótem " + shortcut + ".",
                         "Saves clipboard locally. Open via " + shortcut + ".");
    case MiniMenuSwitch::keyboardCleaning:
        return locDirect("Blokuje klawisze na czas czyszczenia. Esc kończy ten tryb.", "Locks keyboard for cleaning. Esc exits.");
    case MiniMenuSwitch::quitProtection:
        return locDirect("Zapobiega natychmiastowemu zamykaniu aplikacji skrótem Ctrl+Q.", "Prevents instant application quit on Ctrl+Q.");
    case MiniMenuSwitch::keepAwake: return locDirect("Utrzymuje komputer w gotowości.", "Keeps the computer awake.");
    }
    return {};
}

bool isOn(const StatusPanelModel& state, MiniMenuSwitch row) {
    switch (row) {
    case MiniMenuSwitch::systemMonitoring: return state.settings().showSystemStats;
    case MiniMenuSwitch::windowManagement:
        // One row stands for two engines. With just one of them on, the row reads as off, and the
        // next click turns both on.
        return state.windowManager()->enabled() && state.windowSwitcher()->enabled();
    case MiniMenuSwitch::clipboardHistory: return state.isClipboardRecordingEnabled();
    case MiniMenuSwitch::keyboardCleaning: return state.keyboardCleanManager()->isCleaningModeActive();
    case MiniMenuSwitch::quitProtection: return state.quitProtectionPreferences()->enabled();
    case MiniMenuSwitch::keepAwake: return state.sleepPreventer()->isPreventingSleep();
    }
    return false;
}

void turn(StatusPanelModel& state, MiniMenuSwitch row, bool on) {
    switch (row) {
    case MiniMenuSwitch::systemMonitoring: {
        VaneSettings settings = state.settings();
        settings.showSystemStats = on;
        // Gauges need figures, so showing them turns collecting on too. Turning the row off leaves
        // collectSystemMetrics as it was. Both flags change on a copy and are stored in one call,
        // so no listener sees one without the other.
        if (on) settings.collectSystemMetrics = true;
        state.storeSettings(settings);
        if (BatteryVane* vane = state.batteryVane()) vane->refreshNow();
        return;
    }
    case MiniMenuSwitch::windowManagement:
        state.windowManager()->setEnabled(on);
        state.windowSwitcher()->setEnabled(on);
        return;
    case MiniMenuSwitch::clipboardHistory: state.setClipboardRecordingEnabled(on); return;
    case MiniMenuSwitch::keyboardCleaning:
        if (on) state.keyboardCleanManager()->startCleaningMode();
        else state.keyboardCleanManager()->endCleaningMode();
        return;
    case MiniMenuSwitch::quitProtection: state.quitProtectionPreferences()->setEnabled(on); return;
    case MiniMenuSwitch::keepAwake: state.sleepPreventer()->setPreventSleep(on); return;
    }
}

// Text only: the label is put together from the key and its modifier, and nothing is registered
// here. A change of the real shortcut has to be made here as well, or the tooltip names the old
// one.
QString clipboardShortcutLabel() { return VaneShortcut{KeyCodes::kKeyV, KeyCodes::kOption}.label(); }

}  // namespace MiniMenuSwitches
