#pragma once

#include "support/CallLog.h"
#include "windows/layouts/WindowManager.h"

#include <QList>
#include <QPair>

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

private:
    bool m_enabled = false;
    bool m_suggestSameApp = false;
    bool m_dragToSnap = true;
    bool m_shiftBypass = true;
};
