/*
 * Isolates a test's home folders and stretches its waits to suit a slow machine. ScopedTempHome
 * points HOME and the XDG folders into its own temporary directory for its lifetime; the
 * environment belongs to the whole process, so nested objects must end in the reverse order of
 * their creation. waitUntil passes its timeout through scaledWaitMs, so a caller that scales it
 * first stretches it twice.
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME"};
}

ScopedTempHome::ScopedTempHome() {
    for (const char* name : kVars) m_saved.append({name, qgetenv(name)});
    const QString home = m_dir.path() + "/home";
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
}

ScopedTempHome::~ScopedTempHome() {
    for (const auto& [name, value] : m_saved) qputenv(name.constData(), value);
}

QString ScopedTempHome::home() const { return m_dir.path() + "/home"; }

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(scaledWaitMs(timeoutMs));
    while (!predicate()) {
        // One last look after the deadline, as time may have run out during the sleep below.
        if (deadline.hasExpired()) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

namespace {

// The load over the last minute per core, as a stretch of at least 1.
double loadStretch() {
    // Stays 0 when the file cannot be read, which ends as a stretch of 1.
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return std::max(1.0, load / std::max(1, QThread::idealThreadCount()));
}

}  // namespace

int scaledWaitMs(int timeoutMs) {
    constexpr double kDefaultLimitSeconds = 300;
    if (timeoutMs <= 0) return timeoutMs;
    bool ok = false;
    const qint64 limit = qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT", &ok);
    // With a limit of 600 s and a load of 12 on 4 cores the stretches are 2 and 3; the larger
    // wins, so 5000 ms becomes 15000.
    const double stretch = std::max(ok ? limit / kDefaultLimitSeconds : 1.0, loadStretch());
    return int(std::min<double>(std::ceil(timeoutMs * std::max(1.0, stretch)), std::numeric_limits<int>::max()));
}

QString fixturePath(const QString& relative) {
    return QStringLiteral(TOLVANE_FIXTURES_DIR) + "/" + relative;
}
