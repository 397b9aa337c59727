#pragma once

#include "platform/GammaRamps.h"

#include <QHash>
#include <QSet>

// Ramps of the displays listed in `scalable`; `factor` holds the scale each display shows now
// (missing: its own ramp). `refuse` makes every scale fail.
class FakeGammaRamps : public GammaRamps {
public:
    bool canScale(quint32 id) const override { return scalable.contains(id); }
    bool scale(quint32 id, double f) override {
        if (!scalable.contains(id) || refuse) return false;
        factor.insert(id, f);
        return true;
    }
    void restore(quint32 id) override {
        if (factor.remove(id)) ++restores;
    }

    QSet<quint32> scalable;
    QHash<quint32, double> factor;
    bool refuse = false;
    int restores = 0;
};
