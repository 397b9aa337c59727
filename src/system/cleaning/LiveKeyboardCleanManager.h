#pragma once

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "platform/KeyboardGrab.h"
#include "system/cleaning/KeyboardCleanManager.h"

#include <memory>

class CleaningCovers;
class HotKeyManager;
class UserNotifications;

// Keyboard-cleaning mode. While it is on, the keyboard is grabbed away from every client, every
// screen is covered and the program's hot keys are suspended; Escape, the overlay's unlock
// button, a 1.5 s hold of its unlock control or the 300 s fail-safe end it. When the keyboard
// cannot be grabbed (another client holds it, no X11 session) the mode ends at once with a
// message: keys must never reach the application underneath. Main thread only.
class LiveKeyboardCleanManager : public KeyboardCleanManager {
    Q_OBJECT
public:
    static constexpr qint64 kFailSafeMs = 300000;
    static constexpr qint64 kHoldStepMs = 30;
    static constexpr double kHoldStep = 0.02;

    struct Services {
        KeyboardGrab* grab = nullptr;
        HotKeyManager* hotKeys = nullptr;
        UserNotifications* notifications = nullptr;
        std::unique_ptr<CleaningCovers> covers;
        std::shared_ptr<Clock> clock;
    };

    explicit LiveKeyboardCleanManager(Services services, QObject* parent = nullptr);
    ~LiveKeyboardCleanManager() override;

    bool isCleaningModeActive() const override { return m_active; }
    double unlockProgress() const override { return m_unlockProgress; }
    QString lastError() const override { return currentText(m_lastError).value_or(QString()); }
    void startCleaningMode() override;
    void endCleaningMode() override;
    void startHoldProgress() override;
    void cancelHoldProgress() override;

private:
    void grabStarted(KeyboardGrab::Status status);
    void failWith(const LocalizedText& message);
    void scheduleHoldStep();
    void holdStep(quint64 hold);
    // Runs `call` on the main thread later, unless the activation it belongs to has ended.
    void later(quint64 activation, std::function<void()> call);

    Services m_services;
    bool m_active = false;
    double m_unlockProgress = 0;
    std::optional<LocalizedText> m_lastError;
    std::unique_ptr<Clock::Timer> m_failSafe;
    std::unique_ptr<Clock::Timer> m_holdTimer;
    quint64 m_activation = 0;  // counts activations; late calls of an earlier one are dropped
    quint64 m_hold = 0;        // the same for hold gestures
};
