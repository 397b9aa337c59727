#pragma once

#include "onboarding/DemoMotion.h"

#include <QList>
#include <QString>

// The developer demo: local servers whose status dots pulse beside three resource gauges.
class DeveloperDemo {
public:
    static constexpr int intervalMs = 900;
    static constexpr double restingGauge = 0.02;
    static constexpr double restingDot = 0.55;

    struct Server {
        QString address;
        QString command;
    };
    struct Gauge {
        QString symbol;
        QString label;
        double value;  // while the gauges show their sample values
    };

    static QList<Server> servers();
    static QList<Gauge> gauges();

    bool live() const { return m_live; }

    void appear(qint64 nowMs);
    void tick(qint64 nowMs);
    // The arc of a gauge (0 to 1) and the opacity of every status dot at that moment.
    double gauge(int index, qint64 nowMs) const;
    double dot(qint64 nowMs) const { return m_dot.at(nowMs); }
    qint64 restsAt() const { return qMax(m_grow.restsAt(), m_dot.restsAt()); }
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    bool m_live = false;
    bool m_gauges = false;
    DemoValue m_grow{0};
    DemoValue m_dot{restingDot};
};
