/*
 * Wires the quick clipboard panel to the hub and the desktop through pointers and callbacks, with
 * the panel window itself built when the controller asks for its surface. Availability of windows
 * and keys is tested at each callback, and the hub is reached through a QPointer that turns null
 * once it is destroyed.
 */
#include "app/HubClipboardPanel.h"

#include "core/Clock.h"
#include "app/AppState.h"
#include "clipboard/views/ClipboardPanelWindow.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "core/LiquidGlassSettings.h"
#include "platform/DesktopWindows.h"
#include "platform/PasteKeys.h"
#include "platform/Platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

std::unique_ptr<ClipboardQuickPanel> makeHubClipboardPanel(AppState& hub, const Platform& platform) {
    DesktopWindows* windows = platform.desktopWindows;
    PasteKeys* keys = platform.pasteKeys;
    QPointer<AppState> self(&hub);
    auto canPaste = [windows, keys] {
        return windows && keys && windows->isAvailable() && keys->isAvailable();
    };
    auto activate = [windows](quint64 id) {
        if (!windows || !windows->isAvailable()) return;
        windows->completeActivation(quint32(id));
        windows->activate(DesktopWindow{quint32(id), windows->ownPid(), {}, {}, {}});
    };
    auto holdsKeyboard = [windows](quint64 id) {
        // With no window service there is no way to tell, and the answer is then yes, so the panel
        // is not taken to have lost the keyboard.
        return !windows || !windows->isAvailable() || windows->holdsKeyboard(quint32(id));
    };
    ClipboardQuickPanel::Services services;
    // Copied now, so the hub must have its manager and browser in place before this call.
    services.manager = hub.features().clipboard.manager;
    services.browser = hub.features().clipboard.browser;
    services.windows = windows;
    services.paste = {platform.pasteboard, windows, keys, Clock::system()};
    services.pointer = [] { return QPointF(QCursor::pos()); };
    services.workAreaAt = [](QPointF point) -> std::optional<QRect> {
        QScreen* screen = QGuiApplication::screenAt(point.toPoint());
        // The pointer can lie on no screen, as in a gap between monitors; the primary screen
        // stands in, and with no screen at all there is no area.
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return std::nullopt;
        return screen->availableGeometry();
    };
    services.makeSurface = [self, canPaste, activate, holdsKeyboard](ClipboardQuickPanel& controller)
        -> std::unique_ptr<ClipboardPanelSurface> {
        if (!self) return nullptr;
        return std::make_unique<ClipboardPanelWindow>(controller, *self->features().clipboard.manager,
                                                      *self->features().clipboard.browser, LiquidGlassSettings::shared(),
                                                      canPaste, activate, holdsKeyboard);
    };
    services.showMessage = [self](std::optional<QString> message) {
        if (self) self->tellAlert(message);
    };
    return std::make_unique<ClipboardQuickPanel>(std::move(services));
}

bool pasteAvailable(const Platform& platform) {
    return platform.desktopWindows && platform.pasteKeys && platform.desktopWindows->isAvailable() &&
           platform.pasteKeys->isAvailable();
}
