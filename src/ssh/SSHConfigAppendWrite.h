#pragma once

#include "ssh/SSHServer.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class ProcessRunner;
class SSHConfigAppend;

// One server's block to put into ~/.ssh/config: where, with which ssh, and the sheet's control.
struct SSHConfigAppendJob {
    QString folder;
    QString configPath;
    QString ssh;
    std::shared_ptr<ProcessRunner> runner;
    SSHServer server;
    std::shared_ptr<SSHConfigAppend> control;
};

namespace SSHConfigFile {

// The candidate config an append writes in ~/.ssh before ssh has accepted it is a temporary of
// this name.
inline const QString kAppendCandidateBase = QStringLiteral("config");

// Appends run one at a time, so two never read the same old file.
std::mutex& appendLock();
// The folder exists, or was made private to the user.
bool makePrivateFolder(const QString& path);
// Puts the server's block into ~/.ssh/config once ssh reads the new file, and reads the alias as
// the server; the caller holds appendLock(). None when written, else why not.
std::optional<QString> appendHostBlock(const SSHConfigAppendJob& append, int checkTimeoutMs);

}  // namespace SSHConfigFile
