#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>
#include <optional>

// What ~/.ssh/config gave a server when it was last read (servers.json's "sshConfigValues"): a
// field that still holds it is no edit of the user's (`SSHConfigHosts`).
struct SSHFileValues {
    QString host;
    QString user;
    qint64 port = 0;
    QString identityFile;  // trimmed of spaces and tabs
    bool operator==(const SSHFileValues&) const = default;
};
inline constexpr QLatin1String kFileValuesJsonKey{"sshConfigValues"};

// One saved SSH server. Equality compares every field; lists identify entries by `id`.
struct SSHServer {
    QUuid id;
    QString name;
    QString host;
    QString user;
    qint64 port = 22;
    QString identityFile;  // may be empty or begin with "~", stored unexpanded
    QString environment;
    QString notes;
    bool isPinnedToMenu = false;
    // Held apart from `extra`, not as a JSON object: every server of a config of tens of thousands
    // of hosts has one. A note this version does not write (another key, a value of another type)
    // stays in `extra` as read.
    std::optional<SSHFileValues> fileValues;
    // Keys of a newer version or a hand edit, kept as read and written back with the record.
    QJsonObject extra;

    SSHServer() = default;
    // An empty user becomes "root" and a port below 1 becomes 22; nothing else is checked.
    SSHServer(QUuid id, QString name, QString host, QString user, qint64 port, QString identityFile,
              QString environment, QString notes, bool isPinnedToMenu);

    bool operator==(const SSHServer&) const = default;

    // The nine fields under their own names (the id as upper-case UUID text), the file's values and
    // the extra keys.
    QJsonObject toJson() const;
    // Every key required with its type; the values are taken as stored, without normalising; the
    // file's values as this version writes them go to `fileValues`, any other key to `extra`.
    static std::optional<SSHServer> fromJson(const QJsonObject& object);

    // The command line a user would type: "ssh [-p port] [-i key] user@host", each value a shell word.
    QString sshCommand() const;
    // The same command as the arguments of /usr/bin/ssh, the port always given, with "--" before
    // the destination so that no stored value can be read as an option.
    QStringList sshArguments() const;
};

// New random ids (version 4) for many servers at once: the system's randomness is read in
// batches, not once per id, so a list of thousands costs a few reads.
class NewServerIds {
public:
    QUuid next();

private:
    static constexpr int kBatch = 256;
    quint32 m_words[kBatch * 4];
    int m_used = kBatch;
};

// The stored value of the production environment, which the import and the sheet write.
inline constexpr const char* kProductionEnvironment = "Produkcja";
// An environment as shown: production and staging (either language, any case) worded in the interface
// language, any other as stored.
QString environmentText(const QString& environment);
// The environment a server imported from an alias gets: production or staging when the name says
// so, else development.
QString environmentForAlias(const QString& alias);

// The tray panel lists the pinned servers in list order, this many at most; it counts the others
// in a last row that opens the Servers page.
inline constexpr int kTrayPanelServerRows = 10;
// Whether the server with `id`, pinned, has a row of its own in the tray panel: fewer pinned
// servers than the rows stand before it in `servers` (a server not in the list would come last).
bool getsTrayPanelRow(const QList<SSHServer>& servers, const QUuid& id);

// The text without spaces and tabs at either end (line breaks stay).
QString trimSpacesAndTabs(const QString& text);

// Whether the text holds `word` (ASCII, lower case) with case ignored, as QString::contains with
// Qt::CaseInsensitive finds it; an ASCII text is searched without Qt's Unicode case folding, which
// cost more than the rest of the work on a host of a large config.
bool containsIgnoringCase(const QString& text, QLatin1String word);

// Whether ssh takes the value as a host on its command line: no "-" first, no white space or
// control character and none of ' ` " $ \ ; & < > | ( ) { } , (ssh's own check). A host ssh would
// refuse there could still reach a shell through `-o HostName=` and a ProxyCommand's %h, so none
// goes to ssh at all.
bool sshAcceptsHost(const QString& host);
// Whether ssh takes the value as a user given on its command line (`-l` or user@host), as ssh's own
// check does: no "-" first, none of ' ` " ; & < > | ( ) { }, no white space followed by "-", no
// "\" last. A control character is refused too: through a ProxyCommand's %r a line break would
// end the shell's line. A user only the config file gives is ssh's to read and never checked.
bool sshAcceptsUser(const QString& user);
// How the user reaches ssh: from the config file alone, with `-l`, or as user@host, where ssh
// takes what stands before the host's last "@" as the user (a host with "@" would move it).
enum class SSHUserGiven { byFile, byOption, inDestination };
// Why ssh would refuse the server's host or its user given so, naming the server, in the current
// language; none when ssh takes them.
std::optional<QString> sshRefusalText(const SSHServer& server, SSHUserGiven user = SSHUserGiven::inDestination);
// The rule of a user given on ssh's command line, in the current language.
QString sshUserRuleText();
// Why a host with "@" is refused: the user has a field of its own.
QString userInHostText();

// The text unchanged when it is made of safe characters only, else single-quoted for a POSIX shell.
QString shellWord(const QString& text);

// Host and port as a person reads them together: "host:port", an IPv6 literal (any host with a
// ":", a zone after "%" too) in brackets, "[fe80::1]:2200", since "fe80::1:2200" is another address.
// For the eye only: ssh takes the port apart (-p).
QString hostPortText(const QString& host, qint64 port);
// "user@host:port" so.
QString serverAddressText(const SSHServer& server);
