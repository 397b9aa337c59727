#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

// Runs `work` on the thread pool and hands its result to `apply` on the main thread, unless
// `owner` is gone by then.
template <typename Owner, typename Work, typename Apply>
void inBackground(Owner* owner, Work work, Apply apply) {
    QPointer<Owner> guard(owner);
    QThreadPool::globalInstance()->start([guard, work, apply]() {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply, result]() {
                if (guard) apply(result);
            },
            Qt::QueuedConnection);
    });
}
