/*
 * Decides whether a name is free for a new key pair and copies a finished pair to that name. The
 * name is judged first by its text and then against the disk; the copy reads both source files
 * before it creates a target. Both entry points return no value on success and a localized
 * sentence otherwise. A passed name check reserves nothing, so a file that appears afterwards is
 * caught by the exclusive create during the copy.
 */
#include "ssh/SSHKeyFiles.h"

#include "core/Localization.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SSHKeyFiles {
namespace {

// The files ssh and sshd read from ~/.ssh by name.
const QStringList kSshOwnNames{"config",           "known_hosts",     "known_hosts.old",  "known_hosts2",
                               "known_hosts2.old", "authorized_keys", "authorized_keys2", "environment",
                               "rc"};

// lstat looks at a link itself, so a dangling one counts as taken. So does a path that cannot be
// examined (EACCES, say): only ENOENT proves the name free.
bool taken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Creates `path` (never an existing file or link) with the bytes; errno on failure, the file removed.
int createWith(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int error = 0;
    // write() may take only part: if 300 of 400 bytes go out, the next round starts at 300. A
    // return of 0 becomes EIO, otherwise the loop could spin for ever.
    for (qsizetype done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : EIO;
        else done += n;
    }
    // The umask may have cleared bits at open(): 0644 under umask 077 creates 0600. fchmod sets
    // the exact mode.
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    // Closed after a failure too, but the first error is the one kept.
    if (::close(fd) != 0 && !error) error = errno;
    if (error) ::unlink(native.constData());
    return error;
}

}  // namespace

std::optional<QString> nameError(const QString& folder, const QString& name) {
    bool control = false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control) control = true;
    // A leading hyphen would read as an option on a command line.
    if (name.isEmpty() || name.contains('/') || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.startsWith('-') || control)
        return locDirect("Nieprawidłowa nazwa pliku klucza.", "Invalid key file name.");
    // A private key under a ".pub" name would be listed, and copied, as a public key.
    const QString base = name.endsWith(QLatin1String(".pub")) ? name.chopped(4) : name;
    if (kSshOwnNames.contains(base) || name.endsWith(QLatin1String(".pub")))
        return locDirect("Tej nazwy używa sam ssh w ~/.ssh; wybierz inną nazwę klucza.",
                         "ssh itself uses this name in ~/.ssh; choose another key name.");
    const QString path = folder + QLatin1Char('/') + name;
    // A lone .pub blocks the name as well, since install could not create its second file.
    if (taken(path) || taken(path + QStringLiteral(".pub")))
        return locDirect("Klucz o tej nazwie już istnieje w ~/.ssh.", "A key with this name already exists in ~/.ssh.");
    return std::nullopt;
}

std::optional<QString> install(const QString& from, const QString& to) {
    const std::optional<QByteArray> privateKey = readWhole(from);
    const std::optional<QByteArray> publicKey = readWhole(from + QStringLiteral(".pub"));
    if (!privateKey || !publicKey)
        return locDirect("ssh-keygen nie zostawił pary kluczy.", "ssh-keygen left no key pair.");
    // O_EXCL and O_NOFOLLOW report an occupied name as EEXIST or ELOOP, so both get the text
    // nameError uses.
    const auto failed = [](int error) {
        const QString reason = systemReason(error);
        return error == EEXIST || error == ELOOP
                   ? locDirect("Klucz o tej nazwie już istnieje w ~/.ssh.", "A key with this name already exists in ~/.ssh.")
                   : locDirect("Nie można zapisać klucza w ~/.ssh: ", "Could not write the key in ~/.ssh: ") + reason;
    };
    if (const int error = createWith(to, *privateKey, 0600)) return failed(error);
    // Without its public half the private key just written is removed again; `error` already holds
    // the cause, whatever unlink does to errno.
    if (const int error = createWith(to + QStringLiteral(".pub"), *publicKey, 0644)) {
        ::unlink(QFile::encodeName(to).constData());
        return failed(error);
    }
    return std::nullopt;
}

}  // namespace SSHKeyFiles
