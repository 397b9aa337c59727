#pragma once

#include "platform/FileEvents.h"

#include <QList>
#include <memory>

// Hands out streams the test drives: report() plays a batch of changed files; a stream
// counts as stopped once its owner drops it.
class FakeFileEvents : public FileEvents {
public:
    struct Watch {
        QStringList folders;
        int latencyMs = 0;
        Handler handler;
        bool active = true;
    };

    std::unique_ptr<FileEventStream> watch(const QStringList& folders, int latencyMs, Handler handler) override {
        if (refuse) return nullptr;
        auto w = std::make_shared<Watch>(Watch{folders, latencyMs, std::move(handler), true});
        watches.append(w);
        return std::make_unique<Stream>(w);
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
    class Stream : public FileEventStream {
    public:
        explicit Stream(std::shared_ptr<Watch> w) : m_watch(std::move(w)) {}
        ~Stream() override { m_watch->active = false; }

    private:
        std::shared_ptr<Watch> m_watch;
    };
};
