#pragma once

#include "onboarding/DemoMotion.h"

#include <QStringList>
#include <array>

// The cleanup demo: an application drops into the Trash, then its leftovers are listed.
// Phase 0: the application above the Trash; 1: in the Trash; 2: gone, leftovers listed.
class CleanupDemo {
public:
    static constexpr int intervalMs = 1500;
    static constexpr double rowStagger = 0.07;  // seconds between two leftover rows

    static QStringList leftovers();

    int phase() const { return m_phase; }

    void appear(qint64 nowMs);
    void tick(qint64 nowMs);

    // The application tile: how far above the Trash's centre, its scale and opacity.
    double tileLift(qint64 nowMs) const { return m_lift.at(nowMs); }
    double tileScale(qint64 nowMs) const { return m_scale.at(nowMs); }
    double tileOpacity(qint64 nowMs) const { return m_tileOpacity.at(nowMs); }
    // A leftover row: its shift to the left (60 while out) and its opacity.
    double rowShift(int index, qint64 nowMs) const;
    double rowOpacity(int index, qint64 nowMs) const;
    qint64 restsAt() const;
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    void settle(qint64 nowMs, bool animated);

    int m_phase = 0;
    DemoValue m_lift{92};
    DemoValue m_scale{1};
    DemoValue m_tileOpacity{1};
    std::array<DemoValue, 3> m_rowShift{DemoValue(60), DemoValue(60), DemoValue(60)};
    std::array<DemoValue, 3> m_rowOpacity{DemoValue(0), DemoValue(0), DemoValue(0)};
};
