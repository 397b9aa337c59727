#pragma once

#include "platform/QuitKeys.h"

#include <atomic>
#include <thread>

class ApplicationDirectory;

// The quit shortcut grabbed on the root window of a connection of its own, served by a thread of
// its own. The grab is synchronous: the keyboard waits until the listener has decided, then the
// press is replayed to the application or swallowed. A swallowed press keeps the keyboard grabbed
// until Q is released, so the repeats, Escape and Control's release come here.
class XcbQuitKeys : public QuitKeys {
public:
    explicit XcbQuitKeys(ApplicationDirectory* applications);
    ~XcbQuitKeys() override;

    bool start(Listener* listener) override;
    void stop() override;
    bool deliverQuit(quint64 window, qint32 pid) override;

private:
    struct Session;
    void run();

    ApplicationDirectory* m_applications;
    Session* m_session = nullptr;
    std::thread m_thread;
    int m_wakeFd = -1;
};
