/*
 * Keeps the two directions apart: post() appends to `posted` and emits nothing, while deliver()
 * emits received() and records nothing, so a post does not come back as a notification.
 */
#pragma once

#include "platform/DistributedCenter.h"

#include <QList>

// Records what the program posts; deliver() plays a notification from another process.
class FakeDistributedCenter : public DistributedCenter {
    Q_OBJECT
public:
    struct Posted {
        QString name;
        QVariantMap userInfo;
        // Lets a test compare a whole list of posts, names and payloads, with ==.
        bool operator==(const Posted&) const = default;
    };

    using DistributedCenter::DistributedCenter;

    void post(const QString& name, const QVariantMap& userInfo) override {
        posted.append({name, userInfo});
    }
    void deliver(const QString& name, const QVariantMap& userInfo = {}) {
        emit received(name, userInfo);
    }

    QList<Posted> posted;
};
