#pragma once

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

// The window manager tests/support/run-test.sh started for a display test: TOLVANE_TEST_WM,
// openbox when unset. Tests choose what differs between managers by it.
inline QString testWindowManager()
{
    const QString named = qEnvironmentVariable("TOLVANE_TEST_WM");
    return named.isEmpty() ? QStringLiteral("openbox") : named;
}

// The entry of a per-manager table for the manager running now, `otherwise` for one not listed.
template <typename T>
T perTestWindowManager(std::initializer_list<std::pair<const char *, T>> table, T otherwise)
{
    const QString manager = testWindowManager();
    for (const auto &[name, value] : table) {
        if (manager == QLatin1String(name))
            return value;
    }
    return otherwise;
}
