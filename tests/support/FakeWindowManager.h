/*
 * Keeps the window manager's settings in memory and logs many of the calls in the order they come.
 * Window moves take one of two paths: once moveThrough() has built a WindowMoves, moveWindow() and
 * cancelMoves() go to it, while before that a move falls to the base class. Frames the mover
 * reports come back through remember(), so they land in the same list as direct calls.
 */
#pragma once

#include "support/CallLog.h"
#include "windows/layouts/WindowManager.h"
#include "windows/layouts/WindowMoves.h"

#include <QList>
#include <QPair>
#include <memory>

class FakeWindowManager : public WindowManager {
public:
    CallLog log{QStringLiteral("WindowManager")};
    QList<QPair<WindowElement, QRect>> remembered;

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override {
        log.record(QStringLiteral("setEnabled(%1)").arg(CallLog::flag(enabled)));
        m_enabled = enabled;
        emit changed();
    }
    bool dragToSnap() const override { return m_dragToSnap; }
    // Emits no changed(), unlike setEnabled() and setSuggestSameApp(), so listeners hear nothing
    // of this switch.
    void setDragToSnap(bool on) override {
        log.record(QStringLiteral("setDragToSnap(%1)").arg(CallLog::flag(on)));
        m_dragToSnap = on;
    }
    bool suggestSameApp() const override { return m_suggestSameApp; }
    void setSuggestSameApp(bool suggest) override {
        log.record(QStringLiteral("setSuggestSameApp(%1)").arg(CallLog::flag(suggest)));
        m_suggestSameApp = suggest;
        emit changed();
    }
    bool shiftBypass() const override { return m_shiftBypass; }
    void setShiftBypass(bool on) override { m_shiftBypass = on; }
    void remember(WindowElement window, const QRect& frame) override {
        log.record(QStringLiteral("remember(%1)").arg(window));
        remembered.append({window, frame});
    }
    void start() override { log.record(QStringLiteral("start()")); }

    // Moves of other applications' windows go through the program's own mover on this server, its
    // background work through `background`; until then they answer Failed.
    void moveThrough(WindowServer* windows, std::function<void(WindowMoves::Work)> background) {
        m_moves = std::make_unique<WindowMoves>(
            WindowMoves::Hooks{windows, std::move(background),
                               [this](const std::optional<LocalizedText>& error) { shownError = currentText(error); },
                               [this](WindowElement window, const QRect& frame) { remember(window, frame); }});
        m_moves->start();
    }
    void moveWindow(WindowElement window, std::function<std::function<void()>(const Move& move)> work,
                    bool report) override {
        log.record(QStringLiteral("moveWindow(%1)").arg(window));
        if (m_moves) m_moves->moveWindow(window, std::move(work), report);
        else WindowManager::moveWindow(window, std::move(work), report);
    }
    // Does nothing until moveThrough() has been called, and leaves no entry in the log either way.
    void cancelMoves() override {
        if (m_moves) m_moves->cancel();
    }
    // What a reported move last put in lastError.
    std::optional<QString> shownError;

private:
    // Declared after log, remembered and shownError, so it is destroyed before them: the hooks
    // given to it write to all three.
    std::unique_ptr<WindowMoves> m_moves;
    bool m_enabled = false;
    bool m_suggestSameApp = false;
    bool m_dragToSnap = true;
    bool m_shiftBypass = true;
};
