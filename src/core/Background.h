#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <type_traits>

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

// Hands the result of `future`, which any thread may be finishing, to `apply` on `context`'s
// thread as a job of its own (also when the future has already finished), never when the future
// was cancelled and never once `context` is gone. Call it on `context`'s thread.
// In place of future.then(context, …): Qt 6.4 can run such a continuation twice when another thread
// finishes the future while it is being attached, and the second run starts a moved-from promise.
template <typename T, typename Apply>
void whenFinished(QFuture<T> future, QObject* context, Apply apply) {
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    // Not a child of the context: a context waiting on thousands of futures would pay for each
    // child's removal with a search of its children.
    auto* watcher = new QFutureWatcher<T>();
    QPointer<QObject> guard(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, guard, apply]() mutable {
        watcher->deleteLater();
        const QFuture<T> done = watcher->future();
        if (!guard || done.isCanceled()) return;
        if constexpr (std::is_void_v<T>) {
            apply();
        } else {
            if (done.resultCount() > 0) apply(done.result());
        }
    });
    watcher->setFuture(std::move(future));
}
