#pragma once

#include "platform/QuitKeys.h"

#include <atomic>
#include <memory>
#include <thread>

class ApplicationDirectory;

// The quit shortcut grabbed on the root window of a connection of its own, served by a thread of
// its own. The grab is held only while a window the listener protects is in front, and it never
// freezes the keyboard: a press there is ours at once and keeps the keyboard with us until Q is
// released, so the repeats, Escape and Control's release come here. Every other window gets the
// shortcut untouched, and a stopped program holds nothing beyond one held Q in a protected window.
class XcbQuitKeys : public QuitKeys {
public:
    explicit XcbQuitKeys(ApplicationDirectory* applications);
    ~XcbQuitKeys() override;

    bool start(Listener* listener) override;
    void stop() override;
    void refresh() override;
    bool deliverQuit(quint64 window, qint32 pid) override;
    void useHeldCombinations(std::shared_ptr<HeldCombinations> held) override { m_heldElsewhere = std::move(held); }

private:
    struct Session;
    void run();

    ApplicationDirectory* m_applications;
    std::shared_ptr<HeldCombinations> m_heldElsewhere;
    Session* m_session = nullptr;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false}, m_refresh{false};
};
