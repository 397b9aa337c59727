#pragma once

#include "onboarding/MenuPreviewMotion.h"
#include "support/FakeSSHManager.h"

#include <QStringList>
#include <gtest/gtest.h>

// Every module on, stats on, one agent, two servers; the same servers (ids) on every call.
inline MenuPreviewInput fullMenuPreview() {
    static const QList<SSHServer> servers{fakeSSHServer("alpha"), fakeSSHServer("beta")};
    MenuPreviewInput in;
    in.showSystemStats = true;
    in.collectSystemMetrics = true;
    in.sshServers = servers;
    in.agentKinds = {AIAgentKind::Claude};
    return in;
}

// The full preview with one section switched off.
inline MenuPreviewInput fullMenuPreviewWithout(bool MiniMenuConfiguration::*section) {
    MenuPreviewInput in = fullMenuPreview();
    in.configuration.*section = false;
    return in;
}

// Where a piece stands at rest for `in`.
inline QRectF restingRect(const MenuPreviewInput& in, const QString& key) {
    for (const MenuPreviewPiece& p : MenuPreview::layout(in))
        if (p.key == key) return p.rect;
    ADD_FAILURE() << "no piece " << key.toStdString();
    return {};
}

inline QStringList layoutKeys(const MenuPreviewInput& in) {
    QStringList keys;
    for (const MenuPreviewPiece& p : MenuPreview::layout(in)) keys << p.key;
    return keys;
}

// Strictly between a and b, in either order.
inline bool strictlyBetween(double value, double a, double b) {
    return value > std::min(a, b) && value < std::max(a, b);
}
