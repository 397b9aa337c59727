#pragma once

#include "platform/QuitKeys.h"
#include "quit/QuitConfirmation.h"
#include "quit/QuitProtectionManager.h"

#include <functional>
#include <memory>
#include <mutex>

class LiveQuitProtectionPreferences;
class QuitCapsule;

// Quit protection: the interceptor's listener. Keys are decided on the interceptor's thread
// against a copy of the rules taken on the main thread; the capsule is shown on the main thread.
class LiveQuitProtectionManager : public QuitProtectionManager, private QuitKeys::Listener {
    Q_OBJECT
public:
    // Follows the preferences' configChanged(). All three must outlive the manager.
    LiveQuitProtectionManager(LiveQuitProtectionPreferences& preferences, QuitKeys* keys,
                              std::unique_ptr<QuitCapsule> capsule, QObject* parent = nullptr);
    ~LiveQuitProtectionManager() override;

    void syncState() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    // Milliseconds of a monotonic clock; tests replace it.
    std::function<qint64()> clock;

private:
    bool key(const QuitKeyEvent& event) override;
    qint64 wake() override;
    bool wantsEscape() override;
    // Interceptor thread, under the lock.
    void apply(const QuitEffects& effects, qint64 now);
    void showCapsule(QuitEffects::Capsule capsule, qint64 deadlineMs);

    LiveQuitProtectionPreferences& m_preferences;
    QuitKeys* m_keys;
    std::unique_ptr<QuitCapsule> m_capsule;
    bool m_running = false;

    std::mutex m_lock;  // guards the two below
    QuitConfirmation m_confirmation;
    QuitProtectionRules m_rules;
};
