/*
 * Looks servers up in the list a subclass supplies and words the messages for a failed connection.
 * The lookups call servers() afresh and keep nothing between calls, so they reflect the list as it
 * is at that moment.
 */
#include "ssh/SSHManager.h"

#include "core/LaunchFailureText.h"
#include "core/Localization.h"

QList<SSHServer> SSHManager::pinnedServers() const {
    QList<SSHServer> pinned;
    for (const SSHServer& server : servers())
        if (server.isPinnedToMenu) pinned << server;
    return pinned;
}

// Returns a copy of the first match, so changing it leaves the list as it was.
std::optional<SSHServer> SSHManager::server(const QUuid& id) const {
    for (const SSHServer& server : servers())
        if (server.id == id) return server;
    return std::nullopt;
}

// Both values go in through one arg() call, so a "%2" inside the server name is not replaced.
QString SSHManager::terminalFailureText(const QString& serverName, const LaunchFailure& failure) {
    return locDirect("Nie udało się połączyć z %1: %2", "Could not connect to %1: %2")
        .arg(serverName, launchFailureText(failure));
}

QString SSHManager::sshFailedText(const QString& serverName) {
    return locDirect(
               "Połączenie z %1 nie powiodło się: ssh zakończył się błędem (kod %2); jego komunikat jest w oknie "
               "terminala.",
               "The connection to %1 failed: ssh ended with an error (exit status %2); its message is in the "
               "terminal window.")
        .arg(serverName)
        .arg(kSshFailedStatus);
}

// Names no server, unlike sshFailedText, but gives the same status, 255.
QString SSHManager::sshFailedHeldText() {
    return locDirect("ssh zakończył się błędem (kod %1). Naciśnij Enter, aby zamknąć to okno.",
                     "ssh ended with an error (exit status %1). Press Enter to close this window.")
        .arg(kSshFailedStatus);
}
