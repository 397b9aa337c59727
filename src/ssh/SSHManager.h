#pragma once

#include "platform/LaunchFailure.h"
#include "ssh/GitHubKeyCheck.h"
#include "ssh/SSHKeyInfo.h"
#include "ssh/SSHServer.h"
#include "ssh/ServerHealthStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The outcome of generating a key: the new private key's path, or why there is none.
struct SSHKeyGeneration {
    QString keyPath;
    std::optional<QString> error;
};

// An append to ~/.ssh/config under way. Who asked for it may withdraw it until the new file starts
// being put in place; from then on it runs to its end and its outcome still comes. Thread-safe.
class SSHConfigAppend {
public:
    // True when the file will not be written (also when withdrawn before); false once its write
    // has begun.
    bool cancel() {
        int state = kRunning;
        return m_state.compare_exchange_strong(state, kCancelled) || state == kCancelled;
    }
    bool isCancelled() const { return m_state.load() == kCancelled; }
    // For the appending side, right before the write: false when it was withdrawn.
    bool beginWrite() {
        int state = kRunning;
        return m_state.compare_exchange_strong(state, kWriting);
    }

private:
    static constexpr int kRunning = 0, kCancelled = 1, kWriting = 2;
    std::atomic<int> m_state{kRunning};
};

// The user's SSH servers, their reachability and keys. Main thread; every change is published
// through changed().
class SSHManager : public QObject {
    Q_OBJECT
public:
    explicit SSHManager(QObject* parent = nullptr) : QObject(parent) {}

    // The saved servers in the user's order.
    virtual QList<SSHServer> servers() const = 0;
    // Last check of each server by id; a server never checked has no entry.
    virtual QHash<QUuid, ServerHealthStatus> statuses() const = 0;
    // True from checkAllServers() until its wait is over.
    virtual bool isCheckingAll() const = 0;
    // The public keys of ~/.ssh by file name.
    virtual QList<SSHKeyInfo> keys() const = 0;
    // The last GitHub test of each key, by key file name.
    virtual QHash<QString, GitHubKeyCheck> gitHubAuthStatuses() const = 0;

    // Appends, saves and checks the server.
    virtual void addServer(const SSHServer& server) = 0;
    // Replaces the entry with the same id in place, saves and checks it; an unknown id does nothing.
    virtual void updateServer(const SSHServer& server) = 0;
    // Stops its check, forgets its status, removes it and saves; ~/.ssh/config is left alone.
    virtual void deleteServer(const QUuid& id) = 0;
    // Adds the hosts of ~/.ssh/config not yet listed (same host, user and port), saves, checks all.
    virtual void syncFromSSHConfig() = 0;
    // Appends the server's Host block to ~/.ssh/config once ssh has accepted the new file; `done`
    // gets, on the main thread, no value or the reason nothing was written (also after a cancel).
    virtual std::shared_ptr<SSHConfigAppend> appendToSSHConfigFile(
        const SSHServer& server, std::function<void(std::optional<QString> error)> done) = 0;

    // Starts a TCP check of the server's port; the outcome arrives in statuses().
    virtual void checkHealth(const SSHServer& server) = 0;
    virtual void checkAllServers() = 0;
    // Opens the server's ssh command in a terminal; a terminal that cannot be opened or closes with
    // an error right after its start, or a host or user ssh refuses, is told through
    // terminalLaunchFailed().
    virtual void launchTerminal(const SSHServer& server) = 0;
    // The command Connect runs for the server, as a user types it, handed to `done` on the main
    // thread unless `context` is gone by then; for a server ssh would refuse so, no command but why.
    using CommandDone = std::function<void(const QString& command, const std::optional<QString>& refusal)>;
    virtual void sshCommandFor(const SSHServer& server, QObject* context, CommandDone done) {
        Q_UNUSED(context);
        const std::optional<QString> refusal = sshRefusalText(server);
        done(refusal ? QString() : server.sshCommand(), refusal);
    }

    // Reads the public keys of ~/.ssh again.
    virtual void scanSSHKeys() = 0;
    // Tries the key against GitHub's SSH service; the result arrives in gitHubAuthStatuses().
    virtual void testGitHubConnection(const SSHKeyInfo& key) = 0;
    // Creates ~/.ssh/<name> and its .pub with ssh-keygen, rescans, then calls `done` on the main thread.
    virtual void generateNewEd25519Key(const QString& name, const QString& email,
                                       std::function<void(SSHKeyGeneration)> done) = 0;

    // Why ~/.ssh/config was left unread, or read only in part, by the last seeding or import, in
    // the current language; none when it was read whole or is absent.
    virtual std::optional<QString> configNotice() const { return std::nullopt; }
    // True while ~/.ssh/config is being read for an import or the first list.
    virtual bool isImporting() const { return false; }
    // What the last import came to (or that one is under way), in the current language.
    virtual std::optional<QString> importNotice() const { return std::nullopt; }
    // What went wrong with the stored server list, in the current language: records or the whole
    // file that could not be read (and where the file was kept), or a save that did not reach
    // the disk; none when all is well.
    virtual std::optional<QString> storeNotice() const { return std::nullopt; }

    // The servers pinned to the menu, in list order.
    QList<SSHServer> pinnedServers() const;
    // The server with that id as it is now, if it is still listed.
    std::optional<SSHServer> server(const QUuid& id) const;
    // Why Connect to the named server opened no terminal, in the current language.
    static QString terminalFailureText(const QString& serverName, const LaunchFailure& failure);
    // ssh's exit status for its own failure (refused, unreachable, denied, host key), not the
    // remote command's: after it the terminal window is held open.
    static constexpr int kSshFailedStatus = 255;
    // That Connect's ssh failed so, in the current language: in the row, and on the window's last line.
    static QString sshFailedText(const QString& serverName);
    static QString sshFailedHeldText();

signals:
    void changed();
    // The servers whose status changed since the last changed(), sent right before it. A manager
    // that sends it names every status change, so a view can update those rows alone; a changed()
    // without it may have changed any status.
    void statusesChanged(const QList<QUuid>& ids);
    // Connect opened no terminal for the server, one that closed at once, or ssh in it ended with
    // its own failure; `message` says why (terminalFailureText, sshFailedText).
    void terminalLaunchFailed(const QUuid& id, const QString& message);
};
