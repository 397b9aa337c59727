#include "support/TestEnv.h"

#include <QDir>
#include <QThread>

#include <algorithm>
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
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

int scaledWaitMs(int timeoutMs) {
    constexpr qint64 kDefaultLimitSeconds = 300;
    bool ok = false;
    const qint64 limit = qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT", &ok);
    if (!ok || limit <= kDefaultLimitSeconds) return timeoutMs;
    return int(std::min<qint64>(qint64(timeoutMs) * limit / kDefaultLimitSeconds, std::numeric_limits<int>::max()));
}

QString fixturePath(const QString& relative) {
    return QStringLiteral(TOLVANE_FIXTURES_DIR) + "/" + relative;
}
