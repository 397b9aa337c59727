#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <cerrno>
#include <functional>
#include <optional>

// Replaces a user's file whole, so that a failed save never costs the file it replaces: the
// bytes go to a new temporary file in the same folder (created exclusively, never through a
// link, named as `StaleTemporaryFiles` names the program's temporaries), every write is counted,
// the data is flushed to the disk and the close checked, and only then is the temporary renamed
// over the file. On any failure the temporary is removed, the old file stays as it was and the
// caller gets the system's reason. A file its user may not write is never replaced. Safe on any
// thread.
namespace SafeFile {

// What to do when the file's name is a symbolic link.
enum class Link {
    refuse,   // an unexpected link: nothing is written (ELOOP)
    replace,  // the link itself is replaced by the new file; what it pointed to is untouched
    // A link the user made on purpose: the file it resolves to is replaced, keeping that file's
    // mode whatever `Options::permissions` asks for (it is the user's file, not the program's).
    follow,
    // A link the user made to a file of theirs (a dotfiles folder): followed only when it resolves
    // to a regular file the user owns, whose mode it keeps as `follow` does; anything else is
    // refused (`Refusal::linkTarget`).
    followToOwnFile,
};

struct Options {
    // The new file's mode; by default the mode of the file replaced, else 0600. A file an
    // existing link leads to keeps its own.
    std::optional<QFileDevice::Permissions> permissions;
    Link link = Link::refuse;
    // A file with more than one name (a hard link, as dotfiles tools make) keeps only the others
    // once the new file is renamed over it, split from them without a word: so such a file is not
    // replaced (EMLINK) unless the caller says the split is wanted.
    bool refuseHardLinked = true;
};

struct Failure {
    int error = 0;   // errno
    QString reason;  // the system's wording of it ("No space left on device")
    // What the save refused to do by its own rule; the words for it are the caller's.
    enum class Refusal {
        none,
        link,      // the name is a symbolic link and the caller did not expect one (ELOOP)
        linkTarget,  // a link that leads to no regular file of the user's (ELOOP)
        readOnly,  // the file's user may not write it, so it is not replaced (EACCES)
        hardLinked,  // the file has other names the rename would part from it (EMLINK)
    };
    Refusal refusal = Refusal::none;
};

// The file written, or why not.
std::optional<Failure> write(const QString& path, const QByteArray& bytes, const Options& options = {});
// The same with the bytes made piece by piece, so a large file is never held whole: `next`
// fills `piece` with what follows and returns false when nothing does.
using Pieces = std::function<bool(QByteArray& piece)>;
std::optional<Failure> write(const QString& path, const Pieces& next, const Options& options = {});

// What stands under the name of a store's own file that the store may neither read as its file
// nor replace: a link leading nowhere or to no regular file (a folder, a fifo), a link to another
// user's file, or a fifo, socket, device or folder itself. The user put it there: it is left as
// it is and the store saves nothing while it stays.
struct Obstacle {
    enum class Kind { none, danglingLink, linkToNonFile, linkToOthersFile, notAFile };
    Kind kind = Kind::none;
    QString linkTarget;  // where a link leads, as an absolute path
    explicit operator bool() const { return kind != Kind::none; }
};
Obstacle obstacleAt(const QString& path);

// A private file of the program's own, living as long as this object: made exclusively in
// `folder` (never through a link) under a temporary name of `base`, written whole, and removed
// when the object goes. For a file another program reads before the real one is replaced.
class Scratch {
public:
    Scratch(const QString& folder, const QString& base, const QByteArray& bytes);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Why the file could not be made; the path is then empty.
    const std::optional<Failure>& failure() const { return m_failure; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::optional<Failure> m_failure;
};

// Keeps what a store could not read beside it before anything may replace it: `bytes` (what
// was read) is written to "<path>.unreadable", else ".unreadable.1", ".2", ... (a copy with the
// same content is taken as kept already); without bytes the file itself is renamed to the first
// free one of those names, and goes again when an earlier copy holds the same bytes (that copy is
// then the one named). The name it was kept under, or why it could not be kept.
struct KeptAside {
    QString path;
    std::optional<Failure> failure;
};
KeptAside keepAside(const QString& path, const std::optional<QByteArray>& bytes);
// The same for a file read in pieces, which is not held whole: a regular file is copied there,
// streamed (a copy with the same content is taken as kept already); anything else is renamed.
KeptAside copyAside(const QString& path);

// The stages a save passes, in order; a test may make one fail.
enum class Stage { open, write, flush, close, rename };

// For tests: while one lives, every save (on any thread) fails at `stage` with `error`, as a
// full disk or a broken folder would make it fail. One at a time.
class InjectedFailure {
public:
    explicit InjectedFailure(Stage stage, int error = ENOSPC);
    ~InjectedFailure();
    InjectedFailure(const InjectedFailure&) = delete;
    InjectedFailure& operator=(const InjectedFailure&) = delete;
};

}  // namespace SafeFile
