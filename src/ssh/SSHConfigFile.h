#pragma once

#include "ssh/SSHConfigRefusal.h"
#include "ssh/SSHServer.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Reading and writing the user's ~/.ssh/config the way ssh itself reads it.
namespace SSHConfigFile {

// The host name of GitHub's SSH endpoint; blocks that lead there are not servers of the user.
inline constexpr const char* kGitHubHost = "github.com";

// One line split as ssh splits it: the keyword (lower-cased) ends at white space or "=", one "="
// may stand between keyword and value (a lone "=" before the keyword is white space), a quoted
// part of the keyword is unquoted, values may be quoted, "#" at the start of a word ends the line.
// No value when the line is empty, a comment or malformed (an open quote, no argument).
struct Line {
    QString keyword;
    QStringList args;
};
std::optional<Line> splitLine(QStringView line);

// The servers the file names: one per plain alias of a Host line (no "*", "?" or "!"), in file
// order, each with the values ssh would use for that alias (the first value of each option wins,
// across every Host block that matches the alias; the lines of a Match block apply to none).
// Blocks leading to GitHub are left out. Every call makes new ids.
QList<SSHServer> parse(const QString& text);
// The same from the file's UTF-8 bytes; none when they are not UTF-8.
QList<SSHServer> parseUtf8(QByteArrayView utf8);

// The login name of the user running the program, as ssh takes it for a host without User (the
// password database's name of the real uid); empty when it has none. Reads the database: off the
// GUI thread.
QString localUserName();

// The files one word of an Include line names, in the order ssh reads them, each file's bytes.
using IncludeFiles = std::function<QList<QByteArray>(const QString& word)>;

// Reads the file from its UTF-8 bytes handed over in pieces split anywhere, as parse() does,
// keeping only what its servers need: a large file is never held whole, as bytes or as text.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Follows Include lines through `files`, in place, as ssh does (before the first piece);
    // without it they are only noted (`namesInclude()`).
    void setIncludeFiles(IncludeFiles files);
    // Checked between lines, files and hosts: once it is true the reading ends at once and gives
    // nothing (the program is quitting).
    void setCancel(const std::atomic<bool>* cancelled);
    // The size of the file about to be read, when known: room for its aliases is made at once.
    void expectBytes(qint64 bytes);
    void add(QByteArrayView bytes);
    // After the last piece: reads the line it left open.
    void finish();
    // False when some bytes are not UTF-8. ssh reads bytes: a comment is passed over whatever its
    // bytes, and a Host pattern or server option that is not UTF-8 costs only its line.
    bool isUtf8() const;
    // The lines left unread, or read in part, for words that are not UTF-8, in file order.
    QList<qsizetype> notUtf8Lines() const;
    // True when an Include line was left unfollowed.
    bool namesInclude() const;
    // After servers(): true when it gave only the first aliases, the file's pattern blocks asking
    // more work of each alias than its size allows (a fixed number of sections per byte read).
    bool tooManyPatterns() const;
    // True when the file begins with a UTF-8 byte-order mark, which ssh refuses; no servers then.
    bool startsWithByteOrderMark() const;
    // Every call makes new ids. A host no User line names gets the user ssh logs in as, the
    // local user (`localUserName()`); `withoutUser`, when given, receives the ids of those.
    // A Match block whose conditions depend on the connection (host, user, exec) applies to no
    // host; `undecided`, when given, receives the aliases it would have given a value, which ssh
    // may read otherwise. "Match final" makes ssh read the file again for the host name it got,
    // as here. A host whose HostName holds a "%" token ssh does not expand there (only "%h" and
    // "%%") is left out, ssh stops for it; `unknownToken`, when given, receives its alias.
    QList<SSHServer> servers(QSet<QUuid>* withoutUser = nullptr, QStringList* undecided = nullptr,
                             QStringList* unknownToken = nullptr) const;
    // Why ssh would refuse the file as a whole, or for every alias of it (`everyServer`); none when
    // it reads it (or it is not UTF-8 or begins with a byte-order mark, said apart).
    std::optional<Refusal> refusal() const;
    // True when ssh stops at the line for some hosts only (an unknown keyword that an IgnoreUnknown
    // of some hosts names, an empty Host pattern behind a negation): ssh asked for one host that
    // names it does not refuse the file for every host.
    // False for such a line where ssh stops for every alias of the file (`Host !old ""`, an
    // IgnoreUnknown in a block none of them reads): the user reaches none of them.
    bool refusedForSomeHostsOnly(qsizetype line) const;
    bool refusedForEveryServer(qsizetype line) const;
    // After servers(): the aliases whose CanonicalizeHostname makes ssh look their name up under
    // the CanonicalDomains, which may end in another name and other values (the second reading
    // for the name as it stands is followed, as for "Match final").
    QStringList canonicalNameHosts() const;
    // True when a Match line asks for the host name or the user, which ssh's command line may set.
    bool matchesHostOrUser() const;
    // Host aliases left out because they hold "@", in file order, each once.
    QStringList userAtHostAliases() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// ssh's pattern match for Host lines: "*" and "?" wildcards, case-sensitive as ssh compares; a
// comma is an ordinary character here (only Match lines take comma lists). `steps`, when given,
// receives the number of comparisons made, which never exceeds (host + 1) × (pattern + 1).
bool matchesPattern(const QString& host, const QString& pattern, qsizetype* steps = nullptr);

// Why the server cannot be written into the file as a Host block; no value when it can.
// Alias: no white space, control or pattern characters, no "@"; host and user: no white space or
// control characters; port 1 to 65535.
std::optional<QString> validationError(const SSHServer& server);
// Why the fields cannot be saved as a server at all (control characters, a port out of range,
// a host or user that would be read as an option); no value when they can.
std::optional<QString> storageError(const SSHServer& server);

// The block written for a server: an empty line, the comment line, then Host, HostName (with "%"
// written "%%", as ssh reads it), User, Port, IdentityFile (when set) and "IdentitiesOnly yes",
// without a final line feed.
QString hostBlock(const SSHServer& server);

// The file with the server's block put where ssh reads it first for its alias: before the first
// Host block that names "*" and before the first Match block (with the comment lines right above
// it), else at the end. Every other byte stays; the file ends with a line feed.
QByteArray withHostBlock(const QByteArray& config, const SSHServer& server);

// ssh -G's reading of the alias against the server's fields: no value when the host name, user
// and port are the server's, else why the entry would not lead to the server.
std::optional<QString> resolvedDifference(const QString& sshOutput, const SSHServer& server);

}  // namespace SSHConfigFile
