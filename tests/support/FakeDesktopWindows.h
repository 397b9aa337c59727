#pragma once

#include "platform/DesktopWindows.h"

#include <QHash>
#include <QList>

// Windows in memory: `active` is the focused one; activate() focuses at once unless
// activationIgnored is set.
class FakeDesktopWindows : public DesktopWindows {
public:
    std::optional<DesktopWindow> active;
    QHash<quint32, DesktopWindow> owners;  // selection owner window -> its top-level window
    qint64 pid = 4242;
    bool available = true;
    bool activationIgnored = false;
    QList<quint32> activations;

    std::optional<DesktopWindow> activeWindow() const override { return active; }
    std::optional<DesktopWindow> windowOf(quint32 window) const override {
        if (owners.contains(window)) return owners.value(window);
        return std::nullopt;
    }
    void activate(const DesktopWindow& window) override {
        activations << window.id;
        if (!activationIgnored) active = window;
    }
    qint64 ownPid() const override { return pid; }
    bool isAvailable() const override { return available; }
};
