#pragma once

#include "platform/SettingsWatch.h"

// A settings store's change notices played by the test.
class FakeSettingsWatch : public SettingsWatch {
public:
    void watch(const QStringList& paths) override { watched = paths; }
    // A change of the key at `path`, told only where it is under a watched path, as the store tells it.
    void change(const QString& path) {
        for (const QString& folder : std::as_const(watched))
            if (path.startsWith(folder)) {
                emit changed();
                return;
            }
    }

    QStringList watched;
};
