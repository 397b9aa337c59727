/*
 * Reports changes below watched folders as batches of paths, gathered from inotify on a background
 * thread. `open` creates the descriptors, places the first watches on the caller's thread and only
 * then starts `loop`, so the path table needs no lock. The loop polls, `collect` turns raw events
 * into paths, and the handler gets them spaced by at least the latency. An empty batch means that
 * events were lost and anything may have changed. Destroying the stream wakes and joins the
 * thread, dropping what was still pending.
 */
#include "platform/FileEvents.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// IN_ONLYDIR with IN_DONT_FOLLOW refuses a symbolic link, even one leading to a folder.
// IN_EXCL_UNLINK silences files that were deleted but are still held open.
constexpr uint32_t kFileMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE
    | IN_ATTRIB | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;
// Without the modify, close and attribute bits, writing to an existing file wakes nobody.
constexpr uint32_t kNameMask = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DONT_FOLLOW | IN_ONLYDIR
    | IN_EXCL_UNLINK;

// One inotify instance with a watch on every folder below the roots (or on the roots alone),
// read on a thread of its own. A folder created later is watched as soon as its creation is seen,
// and the files already in it by then are reported, so nothing written in the meantime is missed.
class InotifyStream final : public FileEventStream {
public:
    // `subfolders` follows the whole tree, `entries` reports changes to what lies directly in the
    // roots, and `names` only what appears, vanishes or is renamed there.
    enum class Depth { subfolders, entries, names };

    // Takes over both descriptors; the destructor closes them.
    InotifyStream(int fd, int wake, Depth depth, int latencyMs, FileEvents::Handler handler)
        : m_fd(fd), m_wake(wake), m_depth(depth), m_latency(std::chrono::milliseconds(latencyMs)),
          m_handler(std::move(handler)) {}

    // Waits for a handler call in progress, so the stream must not be destroyed from inside its
    // own handler: the thread would be joining itself.
    ~InotifyStream() override {
        const uint64_t one = 1;
        if (::write(m_wake, &one, sizeof one) < 0) {
            // The thread then still ends at its next event; nothing better to do.
        }
        // Joined before the descriptors are closed, as the thread still polls them. A stream whose
        // roots all failed has no thread to join.
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);  // releases every watch
        ::close(m_wake);
    }

    // Returns whether at least one root could be watched.
    bool addRoots(const QStringList& roots) {
        bool any = false;
        for (const QString& root : roots) {
            const QString folder = QDir::cleanPath(root);
            if (m_depth == Depth::subfolders) {
                // `|=` does not short-circuit, so later roots are still walked after one
                // succeeded. The null list means that files present at the start are not reported.
                any |= addTree(folder, nullptr);
                continue;
            }
            // The same folder given twice yields the same descriptor, so its events come once,
            // under the path inserted last.
            const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                             m_depth == Depth::names ? kNameMask : kFileMask);
            if (wd < 0) continue;
            m_paths.insert(wd, folder);
            any = true;
        }
        return any;
    }

    // Call after `addRoots`: from here on the thread alone touches `m_paths`.
    void start() { m_thread = std::thread([this] { loop(); }); }

private:
    // Watches the folder and every folder below it; files found on the way go to `found`.
    bool addTree(const QString& folder, QStringList* found) {
        const QByteArray native = QFile::encodeName(folder);
        // The watch comes before the listing, so a file created in between is caught by one or the
        // other. Caught by both, it is reported twice.
        const int wd = inotify_add_watch(m_fd, native.constData(), kFileMask);
        if (wd < 0) return false;
        m_paths.insert(wd, folder);
        DIR* dir = ::opendir(native.constData());
        if (!dir) return true;
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const QString child = folder + QLatin1Char('/') + QFile::decodeName(name);
            struct stat st;
            // Links are not followed, so a link to a folder counts as a file and a cycle of links
            // cannot cause endless recursion.
            if (::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) addTree(child, found);
            else if (found) found->append(child);
        }
        ::closedir(dir);
        return true;
    }

    void loop() {
        QStringList pending;
        bool lost = false;
        // Set one latency back, so the very first change is delivered without waiting.
        Clock::time_point lastDelivery = Clock::now() - m_latency;
        // None due: max(). (An optional here trips GCC 12's maybe-uninitialized.)
        constexpr Clock::time_point kNoFlush = Clock::time_point::max();
        Clock::time_point flushAt = kNoFlush;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            int timeout = -1;
            if (flushAt != kNoFlush) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(flushAt - Clock::now()).count();
                // A deadline already past gives a negative number, which poll would take as "wait
                // forever".
                timeout = int(std::max<long long>(left, 0));
            }
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            // Nothing reads the eventfd, so it stays readable once written and the wake-up cannot
            // be missed.
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0) collect(buffer, size_t(n), pending, lost);
            }
            if (pending.isEmpty() && !lost) continue;
            const auto now = Clock::now();
            // With a latency of 100 ms and a delivery at 1000, a change at 1030 is held until 1100
            // and one at 1060 joins it; a change at 1250 after no others goes out at once.
            if (flushAt == kNoFlush) {
                // The first change after a quiet spell goes out at once; later ones wait.
                if (now - lastDelivery >= m_latency) flushAt = now;
                else flushAt = lastDelivery + m_latency;
            }
            if (now >= flushAt) {
                // After a loss only "anything may have changed" is true.
                const QStringList batch = lost ? QStringList() : pending;
                pending.clear();
                lost = false;
                m_handler(batch);
                // Taken after the handler returns, so a slow handler still gets the full pause
                // before its next batch.
                lastDelivery = Clock::now();
                flushAt = kNoFlush;
            }
        }
    }

    void collect(const char* buffer, size_t size, QStringList& pending, bool& lost) {
        for (size_t at = 0; at + sizeof(inotify_event) <= size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a 16-byte header with `len` 16 puts the next one 32 bytes
            // on. `len` includes the NUL padding after the name.
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                lost = true;
                continue;
            }
            // The kernel has dropped this watch, for instance because the folder was deleted.
            if (event->mask & IN_IGNORED) {
                m_paths.remove(event->wd);
                continue;
            }
            const auto folder = m_paths.constFind(event->wd);
            // An event without a name concerns the watched folder itself.
            if (folder == m_paths.constEnd() || event->len == 0) continue;
            const QString path = *folder + QLatin1Char('/') + QFile::decodeName(event->name);
            // With `subfolders`, a folder's own events are not reported; a new or moved-in one is
            // walked, and the files found in it join the batch.
            if ((event->mask & IN_ISDIR) && m_depth == Depth::subfolders) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) addTree(path, &pending);
                continue;
            }
            pending.append(path);
        }
    }

    int m_fd;
    int m_wake;
    Depth m_depth;
    Clock::duration m_latency;
    FileEvents::Handler m_handler;
    QHash<int, QString> m_paths;  // watch descriptor -> folder; touched by the thread once started
    std::thread m_thread;
};

class InotifyFileEvents final : public FileEvents {
public:
    std::unique_ptr<FileEventStream> watch(const QStringList& folders, int latencyMs, Handler handler) override {
        return open(InotifyStream::Depth::subfolders, folders, latencyMs, std::move(handler));
    }
    std::unique_ptr<FileEventStream> watchEntries(const QStringList& folders, int latencyMs, Handler handler) override {
        return open(InotifyStream::Depth::entries, folders, latencyMs, std::move(handler));
    }
    std::unique_ptr<FileEventStream> watchNames(const QStringList& folders, int latencyMs, Handler handler) override {
        return open(InotifyStream::Depth::names, folders, latencyMs, std::move(handler));
    }

private:
    // Null when there are no folders, no descriptor can be had, or not one root can be watched.
    static std::unique_ptr<FileEventStream> open(InotifyStream::Depth depth, const QStringList& folders, int latencyMs,
                                                 Handler handler) {
        if (folders.isEmpty()) return nullptr;
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return nullptr;
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            ::close(fd);
            return nullptr;
        }
        auto stream = std::make_unique<InotifyStream>(fd, wake, depth, latencyMs, std::move(handler));
        // The stream owns both descriptors by now, so its destructor closes them on this return.
        if (!stream->addRoots(folders)) return nullptr;
        stream->start();
        return stream;
    }
};

}  // namespace

std::shared_ptr<FileEvents> FileEvents::system() {
    static const std::shared_ptr<FileEvents> events = std::make_shared<InotifyFileEvents>();
    return events;
}
