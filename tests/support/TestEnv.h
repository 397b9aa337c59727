#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A fresh HOME and XDG folders for one test, restored afterwards.
class ScopedTempHome {
public:
    ScopedTempHome();
    ~ScopedTempHome();
    QString path() const { return m_dir.path(); }
    QString home() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Runs the event loop until the predicate holds or the timeout passes; returns the predicate.
// For waiting on real outside events (a process, the bus, the X server), never as a clock. The
// timeout is one for a quiet machine: it is stretched here (scaledWaitMs), so callers pass it as is.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// A wait sized for a quiet machine and the default limit of a test (300 s), stretched as the
// test's own limit is (TOLVANE_TEST_TIMEOUT, which ctest passes: longer on a loaded machine and in
// a sanitizer build) and by the machine's load per core now, whichever is more. For every wait
// that is not waitUntil's: a process's, a window's, a limit given to the code under test.
int scaledWaitMs(int timeoutMs);

QString fixturePath(const QString& relative);
