#pragma once

#include "platform/FileEvents.h"

#include <QList>
#include <memory>

// Hands out streams the test drives: report() plays a batch of changed files (an empty batch: the
// changes were lost); a stream counts as stopped once its owner drops it.
class FakeFileEvents : public FileEvents {
public:
    struct Watch {
        QStringList folders;
        int latencyMs = 0;
        Handler handler;
        bool active = true;
        bool entriesOnly = false;  // watchEntries(): the folders' own entries, not their subfolders
    };

    std::unique_ptr<FileEventStream> watch(const QStringList& folders, int latencyMs, Handler handler) override {
        return add(folders, latencyMs, std::move(handler), false);
    }
    std::unique_ptr<FileEventStream> watchEntries(const QStringList& folders, int latencyMs, Handler handler) override {
        return add(folders, latencyMs, std::move(handler), true);
    }

    // Reports to the newest active stream; false when none runs.
    bool report(const QStringList& paths) {
        for (auto it = watches.rbegin(); it != watches.rend(); ++it) {
            if (!(*it)->active) continue;
            (*it)->handler(paths);
            return true;
        }
        return false;
    }
    int activeCount() const {
        int n = 0;
        for (const auto& w : watches) n += w->active ? 1 : 0;
        return n;
    }

    QList<std::shared_ptr<Watch>> watches;
    bool refuse = false;

private:
    std::unique_ptr<FileEventStream> add(const QStringList& folders, int latencyMs, Handler handler, bool entriesOnly) {
        if (refuse) return nullptr;
        auto w = std::make_shared<Watch>(Watch{folders, latencyMs, std::move(handler), true, entriesOnly});
        watches.append(w);
        return std::make_unique<Stream>(w);
    }

    class Stream : public FileEventStream {
    public:
        explicit Stream(std::shared_ptr<Watch> w) : m_watch(std::move(w)) {}
        ~Stream() override { m_watch->active = false; }

    private:
        std::shared_ptr<Watch> m_watch;
    };
};
