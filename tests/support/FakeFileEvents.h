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
        bool namesOnly = false;    // watchNames(): entries created, removed or renamed
    };

    std::unique_ptr<FileEventStream> watch(const QStringList& folders, int latencyMs, Handler handler) override {
        return add(folders, latencyMs, std::move(handler), false);
    }
    std::unique_ptr<FileEventStream> watchEntries(const QStringList& folders, int latencyMs, Handler handler) override {
        return add(folders, latencyMs, std::move(handler), true);
    }
    std::unique_ptr<FileEventStream> watchNames(const QStringList& folders, int latencyMs, Handler handler) override {
        if (refuseNames) return nullptr;
        auto stream = add(folders, latencyMs, std::move(handler), true);
        if (stream) watches.last()->namesOnly = true;
        return stream;
    }

    // Reports to the newest active stream that is not a names watch; false when none runs.
    bool report(const QStringList& paths) { return reportTo(false, paths); }
    // Reports to the newest active names watch.
    bool reportNames(const QStringList& paths) { return reportTo(true, paths); }
    // The newest active names watch, if any.
    std::shared_ptr<Watch> namesWatch() const {
        for (auto it = watches.rbegin(); it != watches.rend(); ++it)
            if ((*it)->active && (*it)->namesOnly) return *it;
        return nullptr;
    }
    // Active streams other than names watches.
    int activeCount() const {
        int n = 0;
        for (const auto& w : watches) n += w->active && !w->namesOnly ? 1 : 0;
        return n;
    }

    QList<std::shared_ptr<Watch>> watches;
    bool refuse = false;
    bool refuseNames = false;

private:
    bool reportTo(bool names, const QStringList& paths) {
        for (auto it = watches.rbegin(); it != watches.rend(); ++it) {
            if (!(*it)->active || (*it)->namesOnly != names) continue;
            (*it)->handler(paths);
            return true;
        }
        return false;
    }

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
