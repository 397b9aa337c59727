#pragma once

#include "platform/RunningApplications.h"

#include <QMutex>

// Applications the test names; safe to read from the thread pool.
class FakeRunningApplications : public RunningApplications {
public:
    QHash<qint32, QString> byProcessId() const override {
        QMutexLocker lock(&mutex);
        return apps;
    }
    void set(QHash<qint32, QString> value) {
        QMutexLocker lock(&mutex);
        apps = std::move(value);
    }
    mutable QMutex mutex;
    QHash<qint32, QString> apps;
};
