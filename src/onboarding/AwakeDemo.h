#pragma once

#include "onboarding/DemoMotion.h"

#include <QList>
#include <QString>

// The keep-awake demo: a laptop that switches between kept awake and sleeping normally.
class AwakeDemo {
public:
    static constexpr int intervalMs = 2000;

    struct Reason {
        QString symbol;
        QString text;
        bool on;
    };

    bool awake() const { return m_awake; }
    QString badgeSymbol() const;
    // Top to bottom; the power adapter row is never on.
    QList<Reason> reasons() const;
    QString status() const;

    void appear(qint64 nowMs);
    void tick(qint64 nowMs);
    // 1 in the awake look, 0 in the sleeping look, in between while switching.
    double look(qint64 nowMs) const { return m_look.at(nowMs); }
    qint64 restsAt() const { return m_look.restsAt(); }
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    bool m_awake = false;
    DemoValue m_look{0};
};
