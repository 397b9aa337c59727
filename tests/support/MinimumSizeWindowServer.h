#pragma once

#include "support/FakeWindowServer.h"

#include <algorithm>
#include <functional>

// A window manager that keeps windows at least `minimumWidth` wide, as a size hint would, or
// refuses every move; `afterMove` runs after each move request.
class MinimumSizeWindowServer : public FakeWindowServer {
public:
    QHash<quint64, int> minimumWidth;
    bool refuse = false;
    std::function<void()> afterMove;

    Status setFrame(quint64 window, const QRect& frame) override {
        QRect given = frame;
        given.setWidth(std::max(frame.width(), minimumWidth.value(window, 0)));
        const Status status = refuse ? Status::Failed : FakeWindowServer::setFrame(window, given);
        if (afterMove) afterMove();
        return status;
    }
};
