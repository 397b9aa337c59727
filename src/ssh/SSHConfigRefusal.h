#pragma once

#include <QString>
#include <QStringList>

namespace SSHConfigFile {

// Why ssh refuses the whole file: the first line it stops at. ssh then reaches no host through
// the file; the importer still reads what it can. Only the keywords, quotes and the values of
// the options a server uses are checked, not every option's value.
struct Refusal {
    enum class Reason {
        unknownOption,   // "Bad configuration option"
        noArgument,      // a keyword alone
        invalidQuotes,   // a quote left open
        emptyArgument,   // "" among a Host line's patterns
        missingArgument, // "" or only a comment where an option's value must be
        extraArguments,  // more words than the option takes
        badPort,         // not a whole number from 1 to 65535
        // A Match line ssh cannot read ("Bad Match condition"); `value` is the attribute.
        matchAllCombined,      // "all" with other attributes
        matchMissingCriteria,  // an attribute without its value
        matchUnsupported,      // an attribute ssh does not know
        matchNoAttributes,     // nothing to match on
        tooManyIncludes,  // Include nested past ssh's 16 levels (a file that includes itself)
        sshSaid,  // what the installed ssh said, in `value` (an option's bad value, a keyword it does not know)
    };
    Reason reason = Reason::unknownOption;
    qsizetype line = 0;  // from 1
    QString keyword;     // lower-cased, as ssh names it
    QString value;       // the port as written, for badPort; the attribute; ssh's words
    // ssh stops at the line for every alias of the file, not for every host it could be given.
    bool everyServer = false;
    // ssh gave up before reading any host (its fatal error): nothing of the file applies anywhere.
    bool readsNothing = false;
    bool operator==(const Refusal&) const = default;
};
// The line and ssh's reason, worded in the current language.
QString refusalText(const Refusal& refusal);
// The lines of server options left unread for bytes that are not UTF-8, named.
QString notUtf8LinesText(const QList<qsizetype>& lines);
// The hosts a Match block that depends on the connection may give other values, named.
QString undecidedHostsText(const QStringList& aliases);
// The hosts ssh looks up under the CanonicalDomains before it reads the file again, named.
QString canonicalNameHostsText(const QStringList& aliases);
// The entries of the list named after an alias of the file whose values differ from what the file
// gives it, named; they stay as the user keeps them.
QString differingEntriesText(const QStringList& names);
// Why a Host alias is not imported as a server: "@" makes ssh read it as user@host, so the block
// never applies to it. Worded in the current language, naming the aliases.
QString userAtHostText(const QStringList& aliases);

}  // namespace SSHConfigFile
