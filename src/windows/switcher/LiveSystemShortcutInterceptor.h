#pragma once

#include "platform/KeyTap.h"
#include "windows/switcher/SystemShortcutInterceptor.h"
#include "windows/switcher/SystemShortcutPolicy.h"

#include <QObject>
#include <memory>
#include <mutex>

// The interceptor on a KeyTap. The tap's thread runs the policy under a lock; decisions,
// releases and losses travel to the main thread as queued calls that carry the generation of
// their start, so nothing of a stopped or replaced run reaches the owner.
class LiveSystemShortcutInterceptor : public QObject, public SystemShortcutInterceptor {
    Q_OBJECT
public:
    // permitted: whether taking shortcuts over is possible at all (an X11 session).
    // blocked: asked on the main thread; a decision is dropped while true (a shortcut is being
    // recorded, or hot keys are suspended).
    LiveSystemShortcutInterceptor(KeyTap* tap, std::function<bool()> permitted, std::function<bool()> blocked,
                                  QObject* parent = nullptr);
    ~LiveSystemShortcutInterceptor() override;

    bool start(const VaneShortcut& shortcut, std::function<void()> onModifierRelease,
               std::function<void()> onCancel, std::function<void(bool backwards)> invoke) override;
    std::optional<bool> recheck(const VaneShortcut& shortcut) override;
    void stop() override;
    bool isRunning() const override;

    // The texts reported by start() and by a tap lost later.
    static LocalizedText permissionText();
    // windowManager: its name as it gives it; empty when it gives none.
    static LocalizedText couldNotStartText(const VaneShortcut& shortcut, const QString& windowManager = {},
                                           bool byManager = false);
    static LocalizedText notActiveText();
    static LocalizedText disabledText();

private:
    struct Shared {
        std::mutex lock;
        SystemShortcutPolicy policy;
    };

    void report(bool running, const std::optional<LocalizedText>& message);
    // The tap did not start, or a look found it no longer running: says why (another client
    // holds the combination, the window manager's own where `byManager`, or the tap is off); false.
    bool reportNotRunning(const VaneShortcut& shortcut, bool taken, bool byManager);
    // Adds what a start or a look found to the memory of combinations other clients hold.
    void noteFound(const VaneShortcut& shortcut, KeyTap::Status status);

    KeyTap* m_tap;
    std::function<bool()> m_permitted;
    std::function<bool()> m_blocked;
    quint64 m_generation = 0;
    bool m_running = false;
    VaneShortcut m_shortcut;  // the one it runs with
};
