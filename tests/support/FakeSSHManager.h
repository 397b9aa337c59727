/*
 * An SSH manager that touches no files, network or terminal. Commands from the code under test end
 * up as log lines and leave the lists alone, so a test that wants an added server to appear
 * follows up with setServers(). The test's setters replace a whole value and then emit, which
 * means listeners read the new state. Answers to callers come from appendError and
 * terminalFailure, and a key generation stays open until the test calls the callback kept in
 * pendingGeneration.
 */
#pragma once

#include "ssh/SSHManager.h"
#include "support/CallLog.h"

// A saved server with a fresh id.
inline SSHServer fakeSSHServer(const QString& name, bool pinned = false) {
    SSHServer s;
    // Two servers made with the same name are still different ones, so a test keeps the returned
    // value to refer to its id.
    s.id = QUuid::createUuid();
    s.name = name;
    s.isPinnedToMenu = pinned;
    return s;
}

// Records the calls; the lists change only through the setters.
class FakeSSHManager : public SSHManager {
public:
    CallLog log{QStringLiteral("SSHManager")};

    QList<SSHServer> servers() const override { return m_servers; }
    QHash<QUuid, ServerHealthStatus> statuses() const override { return m_statuses; }
    bool isCheckingAll() const override { return m_checkingAll; }
    QList<SSHKeyInfo> keys() const override { return m_keys; }
    QHash<QString, GitHubKeyCheck> gitHubAuthStatuses() const override { return m_gitHub; }

    void addServer(const SSHServer& server) override { log.record("addServer(" + server.name + ")"); }
    void updateServer(const SSHServer& server) override { log.record("updateServer(" + server.name + ")"); }
    void deleteServer(const QUuid& id) override { log.record("deleteServer(" + id.toString() + ")"); }
    void syncFromSSHConfig() override { log.record("syncFromSSHConfig"); }
    std::shared_ptr<SSHConfigAppend> appendToSSHConfigFile(const SSHServer& server,
                                                           std::function<void(std::optional<QString>)> done) override {
        log.record("appendToSSHConfigFile(" + server.name + ")");
        // The answer comes before this function returns, so the caller's callback runs while the
        // caller does not yet hold the returned object. The value is appendError as it stands, and
        // it stays for later calls.
        if (done) done(appendError);
        return std::make_shared<SSHConfigAppend>();
    }
    void checkHealth(const SSHServer& server) override { log.record("checkHealth(" + server.name + ")"); }
    void checkAllServers() override { log.record("checkAllServers"); }
    void launchTerminal(const SSHServer& server) override {
        log.record(QStringLiteral("launchTerminal(%1)").arg(server.name));
        // Recorded before the failure is emitted, so a slot of that signal already finds the
        // server here. A failing launch is listed too.
        launched << server;
        if (terminalFailure) emit terminalLaunchFailed(server.id, terminalFailureText(server.name, *terminalFailure));
    }
    void scanSSHKeys() override { log.record("scanSSHKeys"); }
    void testGitHubConnection(const SSHKeyInfo& key) override { log.record("testGitHubConnection(" + key.filename + ")"); }
    void generateNewEd25519Key(const QString& name, const QString& email,
                               std::function<void(SSHKeyGeneration)> done) override {
        log.record("generateNewEd25519Key(" + name + "," + email + ")");
        // Held and not called, which lets a test look at the state while a generation is under
        // way. A further request takes the place of the one held.
        pendingGeneration = std::move(done);
    }

    void setServers(QList<SSHServer> servers) {
        m_servers = std::move(servers);
        emit changed();
    }
    // Names the servers whose status moved, as the real manager does, unless told not to: a
    // manager that does not name them must still have its changes shown.
    void setStatuses(QHash<QUuid, ServerHealthStatus> statuses, bool named = true) {
        // The comparison needs the old statuses, so it comes before they are replaced. With A and
        // B before, and an unchanged A and a new C after, the first loop finds C, the second finds
        // B, and A is not named.
        QList<QUuid> moved;
        // The contains() check is needed because value() gives a default status for a missing key:
        // a new server whose status equals that default would otherwise pass as unmoved.
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
            if (!m_statuses.contains(it.key()) || m_statuses.value(it.key()) != it.value()) moved << it.key();
        // Servers that dropped out of the new statuses count as moved as well; the first loop
        // cannot see them.
        for (auto it = m_statuses.cbegin(); it != m_statuses.cend(); ++it)
            if (!statuses.contains(it.key())) moved << it.key();
        m_statuses = std::move(statuses);
        // The named signal goes out first and is skipped when nothing moved; changed() follows in
        // every case. Both come after the new statuses are stored, so slots of either read the
        // same state.
        if (named && !moved.isEmpty()) emit statusesChanged(moved);
        emit changed();
    }
    void setKeys(QList<SSHKeyInfo> keys) {
        m_keys = std::move(keys);
        emit changed();
    }
    void setGitHubStatuses(QHash<QString, GitHubKeyCheck> statuses) {
        m_gitHub = std::move(statuses);
        emit changed();
    }
    bool isImporting() const override { return m_importing; }
    std::optional<QString> importNotice() const override { return m_importNotice; }
    void setImport(bool importing, std::optional<QString> notice) {
        // Both values are set before the single signal, so no listener sees the new importing flag
        // beside the old notice.
        m_importing = importing;
        m_importNotice = std::move(notice);
        emit changed();
    }
    void setCheckingAll(bool checking) {
        m_checkingAll = checking;
        emit changed();
    }

    std::optional<QString> appendError;
    QList<SSHServer> launched;                                // every server Connect was asked for, as handed over
    std::optional<LaunchFailure> terminalFailure;             // what the terminal answers Connect with
    std::function<void(SSHKeyGeneration)> pendingGeneration;  // the last generation, until the test ends it

private:
    QList<SSHServer> m_servers;
    QHash<QUuid, ServerHealthStatus> m_statuses;
    QList<SSHKeyInfo> m_keys;
    QHash<QString, GitHubKeyCheck> m_gitHub;
    bool m_checkingAll = false;
    bool m_importing = false;
    std::optional<QString> m_importNotice;
};
