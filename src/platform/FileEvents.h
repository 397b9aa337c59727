#pragma once

#include <QStringList>
#include <functional>
#include <memory>

// A running watch; destroying it stops the watch and waits for a handler call under way, so no
// call happens after the destructor returns.
class FileEventStream {
public:
    virtual ~FileEventStream() = default;
};

// Reports files changed (created, written, removed, renamed) anywhere below some folders.
class FileEvents {
public:
    // Called on the stream's own thread with the changed files' paths (the watched folder's
    // spelling + the path below it), in order and with repetitions. An empty batch says changes
    // were lost (the system's event queue overflowed): anything below the folders may have
    // changed. Must not wait for the thread that destroys the stream.
    using Handler = std::function<void(const QStringList& paths)>;

    virtual ~FileEvents() = default;

    // Watches the folders and their subfolders, also those created later. Only changes after the
    // call count. The first change after a quiet spell is reported at once, later ones are
    // gathered and reported at most once per latency. Null when the system refuses the watch.
    virtual std::unique_ptr<FileEventStream> watch(const QStringList& folders, int latencyMs, Handler handler) = 0;

    // The same for the folders' own entries only: a file or folder created, written, removed or
    // renamed directly in one of them. Nothing inside their subfolders is watched, so a folder
    // holding large trees costs one watch.
    virtual std::unique_ptr<FileEventStream> watchEntries(const QStringList& folders, int latencyMs,
                                                          Handler handler) = 0;

    // The same for names only: an entry created, removed or renamed directly in one of the
    // folders; writes to files are not reported, so a busy folder (the home folder) stays quiet.
    virtual std::unique_ptr<FileEventStream> watchNames(const QStringList& folders, int latencyMs, Handler handler) {
        return watchEntries(folders, latencyMs, std::move(handler));
    }

    // The backend of this machine.
    static std::shared_ptr<FileEvents> system();
};
