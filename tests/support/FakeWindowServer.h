#pragma once

#include "platform/WindowServer.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <functional>

// Windows kept in memory, front to back. activate() records the request and, unless
// `activationTakes` is false, makes the window active (and restores it) the way a window
// manager would; `log` lists every request that would reach the window manager.
class FakeWindowServer : public WindowServer {
public:
    QList<WindowFacts> list;  // front to back
    std::optional<quint64> active;
    bool available = true;
    bool trusted = true;
    bool activationTakes = true;
    // Runs inside activate(), before the answer: a test closes windows or starts another
    // activation here.
    std::function<void(quint64)> duringActivate;
    // Windows the window manager keeps where they are: their moves are refused.
    QSet<quint64> refusing;
    // Windows whose moves the window manager does not answer in time.
    QSet<quint64> unanswered;
    // Windows the window manager keeps in a tile of its own, though they take any frame.
    QSet<quint64> kept;
    // Windows that keep changing their own size: a move ends with the window at half the size asked.
    QSet<quint64> resizing;
    // The last frame asked for each window.
    QHash<quint64, QRect> asked;
    // Where the window manager puts a window it moves, when not at the frame asked (a pixel or two off).
    QHash<quint64, QRect> landing;
    // The size hints of the windows that set any.
    QHash<quint64, WindowSizeHints> hints;
    // The window manager's own work area, and what it does with the input it had when asked
    // whether it has handled it (awaitManager(): the drop it tiles).
    std::optional<QRect> managerWorkArea;
    std::function<void()> handlingInput;
    mutable QMutex mutex;
    QStringList log;

    bool isAvailable() const override { return available; }
    bool isTrusted() const override { return trusted; }
    QList<WindowFacts> windows() const override {
        QMutexLocker lock(&mutex);
        return list;
    }
    std::optional<WindowFacts> facts(quint64 window) const override {
        QMutexLocker lock(&mutex);
        for (const WindowFacts& f : list)
            if (f.window == window) return f;
        return std::nullopt;
    }
    std::optional<quint64> activeWindow() const override {
        QMutexLocker lock(&mutex);
        return active;
    }
    std::optional<QRect> frame(quint64 window) const override {
        const std::optional<WindowFacts> f = facts(window);
        return f ? f->frame : std::nullopt;
    }
    Status setFrame(quint64 window, const QRect& frame) override {
        QMutexLocker lock(&mutex);
        log.append(QStringLiteral("setFrame(%1)").arg(window));
        asked.insert(window, frame);
        if (refusing.contains(window)) return Status::Refused;
        if (kept.contains(window)) return Status::Kept;
        if (unanswered.contains(window)) return Status::Unanswered;
        if (resizing.contains(window)) {
            for (WindowFacts& f : list)
                if (f.window == window) f.frame = QRect(frame.topLeft(), frame.size() / 2);
            return Status::Resizing;
        }
        for (WindowFacts& f : list)
            if (f.window == window) {
                f.frame = landing.value(window, frame);
                return Status::Done;
            }
        return Status::InvalidWindow;
    }
    std::optional<WindowSizeHints> sizeHints(quint64 window) const override {
        QMutexLocker lock(&mutex);
        const auto found = hints.constFind(window);
        return found == hints.constEnd() ? std::nullopt : std::optional(*found);
    }
    void awaitManager() override {
        if (handlingInput) handlingInput();
    }
    std::optional<QRect> workArea() const override { return managerWorkArea; }
    Status activate(quint64 window) override {
        {
            QMutexLocker lock(&mutex);
            log.append(QStringLiteral("activate(%1)").arg(window));
        }
        if (duringActivate) duringActivate(window);
        QMutexLocker lock(&mutex);
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].window != window) continue;
            if (activationTakes) {
                WindowFacts f = list.takeAt(i);
                f.minimized = false;
                list.prepend(f);
                active = window;
            }
            return Status::Done;
        }
        return Status::InvalidWindow;
    }

    // Closes the window at once, as an application that agrees does.
    Status requestClose(quint64 window) override {
        QMutexLocker lock(&mutex);
        log.append(QStringLiteral("requestClose(%1)").arg(window));
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].window == window) {
                list.removeAt(i);
                if (active == window) active.reset();
                return Status::Done;
            }
        return Status::InvalidWindow;
    }

    // Test set-up helper: a window of an application.
    static WindowFacts window(quint64 id, qint32 pid, const QString& title, WindowKind kind = WindowKind::Standard,
                              bool minimized = false) {
        WindowFacts f;
        f.window = id;
        f.pid = pid;
        f.title = title;
        f.kind = kind;
        f.minimized = minimized;
        f.frame = QRect(0, 0, 800, 600);
        f.className = QStringLiteral("App%1").arg(pid);
        return f;
    }
};
