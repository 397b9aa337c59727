#pragma once

#include "platform/WindowServer.h"

#include <QList>
#include <QMutex>
#include <QRect>
#include <memory>
#include <optional>

// Asks the window manager for a window's visible frame over an X connection of its own and waits
// for the answer: the frame reached, or the manager's answer to a question asked after its last
// change to the window (src/platform/README.md says which question each manager answers), or, as
// the last resort, a time limit. One move at a time; any thread.
class XcbFrameMover {
public:
    // What decided a move: its frame was the target before anything was asked, it was reached, the
    // window manager had handled the request and kept another frame, or the limit.
    enum class Answer { None, AlreadyThere, Reached, ManagerAnswered, Limit };
    struct Outcome {
        WindowServer::Status status = WindowServer::Status::Failed;
        Answer answer = Answer::None;
        QList<quint32> normalHints;  // WM_NORMAL_HINTS, by which a frame counts as reached
        std::optional<QRect> frame;  // where the window was when the move was decided
    };

    // None without a display.
    static std::unique_ptr<XcbFrameMover> open();
    ~XcbFrameMover();

    Outcome move(quint64 window, const QRect& target, int limitMs);

    struct State;

private:
    explicit XcbFrameMover(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    QMutex m_mutex;
};
