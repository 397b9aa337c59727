#pragma once

#include "core/VaneSettings.h"

#include <QList>
#include <QString>

class StatusPanelModel;

// The feature switches of the mini menu: each reads its feature's live state and writes a change
// straight to the feature or the settings. No copy is kept here.
enum class MiniMenuSwitch { systemMonitoring, windowManagement, clipboardHistory, keyboardCleaning, quitProtection, keepAwake };

namespace MiniMenuSwitches {

// The rows the section switches leave on, in display order.
QList<MiniMenuSwitch> present(const MiniMenuConfiguration& miniMenu);
QString title(MiniMenuSwitch row);
// The clipboard row names the clipboard panel's shortcut.
QString tooltip(MiniMenuSwitch row, const QString& clipboardShortcut);
bool isOn(const StatusPanelModel& state, MiniMenuSwitch row);
// Turning a row on or off, with that feature's side effects.
void turn(StatusPanelModel& state, MiniMenuSwitch row, bool on);

// The clipboard panel's shortcut as the tooltip names it.
QString clipboardShortcutLabel();

}  // namespace MiniMenuSwitches
