#include "ssh/SSHConfigAppendWrite.h"

#include "core/Localization.h"
#include "core/SaveFailureText.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "ssh/SSHConfigAppendRefusal.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigServers.h"
#include "ssh/SSHManager.h"

#include <QFileInfo>

namespace SSHConfigFile {

namespace {

QString withdrawn() {
    return locDirect("Anulowano; ~/.ssh/config pozostał bez zmian.", "Cancelled; ~/.ssh/config was left as it was.");
}

// Reads of the file an append makes when the user saved it while ssh was checking the new one.
constexpr int kConfigAttempts = 3;

// The file's bytes; none when there is no file. False when it exists and cannot be read.
bool readCurrentConfig(const QString& path, std::optional<QByteArray>& bytes) {
    const RegularFile::Read read = RegularFile::read(path, kMaxConfigSize);
    if (read.status == RegularFile::Status::missing) {
        bytes.reset();
        return true;
    }
    bytes = read.bytes;
    return read.ok();
}

// Replaces the config keeping its mode (0600 for a new one) and, when it is a link the user
// made, the link: the file it names is replaced. A failed write keeps the old file whole.
std::optional<QString> replaceConfig(const QString& path, const QByteArray& bytes) {
    SafeFile::Options options;
    options.link = SafeFile::Link::follow;
    // A second name of the file (a dotfiles copy) would keep the old text: never split silently.
    options.refuseHardLinked = true;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(path, bytes, options))
        return locDirect("Nie można zapisać ~/.ssh/config (plik pozostał bez zmian): ",
                         "Could not write ~/.ssh/config (the file was left as it was): ") +
               saveFailureText(*failure);
    return std::nullopt;
}

}  // namespace

std::mutex& appendLock() {
    static std::mutex lock;
    return lock;
}

bool makePrivateFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return true;
    return Paths::ensurePrivateDir(path);
}


std::optional<QString> appendHostBlock(const SSHConfigAppendJob& append, int checkTimeoutMs) {
    if (append.ssh.isEmpty())
        return locDirect("Nie znaleziono programu ssh, więc nie można sprawdzić ~/.ssh/config.",
                         "ssh was not found, so ~/.ssh/config cannot be checked.");
    if (!makePrivateFolder(append.folder))
        return locDirect("Nie można utworzyć folderu ~/.ssh.", "Could not create the ~/.ssh folder.");
    for (int attempt = 0; attempt < kConfigAttempts; ++attempt) {
        if (append.control->isCancelled()) return withdrawn();
        std::optional<QByteArray> old;
        if (!readCurrentConfig(append.configPath, old))
            return locDirect("Nie można odczytać ~/.ssh/config.", "Could not read ~/.ssh/config.");
        const QByteArray bytes = SSHConfigFile::withHostBlock(old.value_or(QByteArray()), append.server);
        // ssh reads the candidate first; the real file is replaced only when it accepts it.
        const SafeFile::Scratch candidate(append.folder, kAppendCandidateBase, bytes);
        if (candidate.failure())
            return locDirect("Nie można zapisać pliku tymczasowego w ~/.ssh: %1",
                             "Could not write a temporary file in ~/.ssh: %1")
                .arg(candidate.failure()->reason);
        const ProcessRun check = append.runner->run(
            append.ssh, {"-G", "-F", candidate.path(), "--", append.server.name}, checkTimeoutMs);
        if (!check.exited() || check.exitStatus != 0)
            return SSHConfigFile::appendRefusalText(candidate.path(), old.value_or(QByteArray()), bytes, check);
        if (std::optional<QString> differs = SSHConfigFile::resolvedDifference(check.output, append.server))
            return differs;
        // The check may take seconds (Match exec runs commands): what the user saved meanwhile wins.
        std::optional<QByteArray> now;
        if (!readCurrentConfig(append.configPath, now))
            return locDirect("Nie można odczytać ~/.ssh/config.", "Could not read ~/.ssh/config.");
        if (now != old) continue;
        // From here on a cancel comes too late: the sheet waits for the outcome.
        if (!append.control->beginWrite()) return withdrawn();
        return replaceConfig(append.configPath, bytes);
    }
    return locDirect("~/.ssh/config zmieniał się podczas sprawdzania nowego wpisu, więc go nie zapisano. Spróbuj ponownie.",
                     "~/.ssh/config kept changing while the new entry was checked, so it was not written. Try again.");
}

}  // namespace SSHConfigFile
