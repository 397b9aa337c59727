/*
 * Words, in the current language, what the user is told about a configuration that ssh refuses or
 * reads differently from the importer. A refusal is handled in two steps: its reason becomes a
 * short phrase, then its flags and line number choose the sentence around that phrase. The other
 * functions each put a shortened list of names into one fixed sentence. They do not check for an
 * empty list, which would leave empty brackets, so they are meant for lists that hold something.
 * Nothing is kept between calls.
 */
#include "ssh/SSHConfigRefusal.h"

#include "core/Localization.h"

namespace SSHConfigFile {

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

// Looks at the start alone, which is enough for a bare keyword; a whole sentence from ssh carries
// the mark further in and is searched with contains instead.
bool startsInvisibly(const QString& keyword) { return keyword.startsWith(kByteOrderMark); }

// ssh names a keyword behind a byte-order mark as if the keyword were wrong ("Bad configuration
// option: host"): the bytes nobody sees are what it stops at.
QString invisibleStart(const QString& said) {
    QString shown = said;
    // Drops every mark from the quoted words, as it would not show there; the message names its
    // bytes instead.
    shown.remove(kByteOrderMark);
    return locDirect("„%1”: wiersz zaczyna się niewidocznymi bajtami (znacznik kolejności bajtów, EF BB BF), których "
                     "ssh nie przyjmuje; usuń je",
                     "\"%1\": the line starts with invisible bytes (a byte-order mark, EF BB BF), which ssh does not "
                     "accept; delete them")
        .arg(shown);
}

}  // namespace

QString refusalText(const Refusal& refusal) {
    using Reason = Refusal::Reason;
    // Reasons about an option are worded with this keyword, while those about a port, a Match
    // attribute or ssh's own message use the value, so whoever builds a refusal has to fill the
    // field its reason needs.
    const QString keyword = refusal.keyword;
    QString reason;
    switch (refusal.reason) {
    case Reason::unknownOption:
        // The English prefix imitates ssh's own message, so a mark found by the reader and one
        // reported by ssh come out in the same words: "Bad configuration option: host", with the
        // mark explained after it.
        reason = startsInvisibly(keyword) ? invisibleStart(QStringLiteral("Bad configuration option: ") + keyword)
                                          : locDirect("nieznana opcja „%1”", "Bad configuration option: %1").arg(keyword);
        break;
    case Reason::noArgument:
        reason = locDirect("brak wartości po słowie kluczowym „%1”", "no argument after keyword \"%1\"").arg(keyword);
        break;
    case Reason::invalidQuotes: reason = locDirect("niedomknięty cudzysłów", "invalid quotes"); break;
    case Reason::emptyArgument:
        reason = locDirect("pusta wartość opcji %1", "keyword %1 empty argument").arg(keyword);
        break;
    case Reason::missingArgument:
        reason = locDirect("brak wartości opcji %1", "Missing argument (keyword %1)").arg(keyword);
        break;
    case Reason::extraArguments:
        reason = locDirect("opcja %1 ma nadmiarowe wartości na końcu wiersza", "keyword %1 extra arguments at end of line")
                     .arg(keyword);
        break;
    case Reason::badPort:
        reason = locDirect("błędny port „%1”", "Bad port '%1'").arg(refusal.value);
        break;
    case Reason::matchAllCombined:
        reason = locDirect("„%1” nie może stać z innymi warunkami Match (Bad Match condition)",
                           "'%1' cannot be combined with other Match attributes (Bad Match condition)")
                     .arg(refusal.value);
        break;
    case Reason::matchMissingCriteria:
        reason = locDirect("brak wartości warunku Match %1 (Bad Match condition)",
                           "Missing Match criteria for %1 (Bad Match condition)")
                     .arg(refusal.value);
        break;
    case Reason::matchUnsupported:
        reason = locDirect("nieznany warunek Match %1 (Bad Match condition)",
                           "Unsupported Match attribute %1 (Bad Match condition)")
                     .arg(refusal.value);
        break;
    case Reason::matchNoAttributes:
        reason = locDirect("Match wymaga co najmniej jednego warunku (Bad Match condition)",
                           "One or more attributes required for Match (Bad Match condition)");
        break;
    case Reason::tooManyIncludes:
        // Has no translated form, so it reads the same in either language.
        reason = QStringLiteral("Too many recursive configuration includes");
        break;
    case Reason::sshSaid:
        // Here the mark may stand in the middle, as in ssh's "Bad configuration option: " followed
        // by the marked keyword.
        reason = refusal.value.contains(kByteOrderMark) ? invisibleStart(refusal.value)
                                                        : locDirect("ssh: „%1”", "ssh: \"%1\"").arg(refusal.value);
        break;
    }
    // ssh gave up before any host: said in its own words, and nothing of the file is listed.
    if (refusal.readsNothing) {
        // ssh's message is taken bare, without the "ssh: " and quotes added above, because the
        // sentence around it already says who refuses.
        const QString said = refusal.reason == Reason::sshSaid ? refusal.value : reason;
        const QString where =
            refusal.line > 0 ? locDirect(" (wiersz %1)", " (line %1)").arg(QString::number(refusal.line)) : QString();
        // Both values go in with one call to arg. Chained calls would also replace a "%2" that
        // happens to stand in ssh's message or in a word quoted from the file. This case comes
        // before the others because it alone says that no server is listed; theirs say that what
        // could be read was imported.
        return locDirect("ssh odrzuca ~/.ssh/config: %1%2. ssh nie łączy się z żadnym hostem, dopóki tak jest, więc "
                         "nie pokazano z niego żadnego serwera; popraw to, co wskazuje ssh.",
                         "ssh refuses ~/.ssh/config: %1%2. ssh reaches no host while it does, so no server is listed "
                         "from it; correct what ssh names.")
            .arg(said, where);
    }
    // Prints the line number without testing it for 0, so a refusal with this flag needs a known
    // line.
    if (refusal.everyServer)
        return locDirect(
                   "ssh odrzuca ~/.ssh/config dla każdego z hostów tego pliku (wiersz %1: %2), więc nie łączy się "
                   "przez niego z żadnym z nich. Zaimportowano to, co dało się odczytać; popraw ten wiersz.",
                   "ssh refuses ~/.ssh/config for every host of the file (line %1: %2), so it reaches none of "
                   "them through it. What could be read was imported; correct that line.")
            .arg(QString::number(refusal.line), reason);
    // Without a line number the user is pointed to what ssh names instead of to a line.
    if (refusal.line == 0)
        return locDirect("ssh odrzuca cały ~/.ssh/config (%1), więc nie łączy się przez niego z żadnym hostem. "
                         "Zaimportowano to, co dało się odczytać; popraw to, co wskazuje ssh.",
                         "ssh refuses the whole ~/.ssh/config (%1), so it reaches no host through it. What could be "
                         "read was imported; correct what ssh names.")
            .arg(reason);
    return locDirect("ssh odrzuca cały ~/.ssh/config (wiersz %1: %2), więc nie łączy się przez niego z żadnym hostem. "
                     "Zaimportowano to, co dało się odczytać; popraw ten wiersz.",
                     "ssh refuses the whole ~/.ssh/config (line %1: %2), so it reaches no host through it. What "
                     "could be read was imported; correct that line.")
        .arg(QString::number(refusal.line), reason);
}

namespace {

// The first few names, then an ellipsis.
QString firstNames(const QStringList& names) {
    constexpr qsizetype kNamed = 3;
    // Up to three names are shown in full, and a fourth brings the ellipsis: "a, b, c" stays as it
    // is, while "a, b, c, d" becomes "a, b, c, …".
    QString out = names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed) out += QStringLiteral(", …");
    return out;
}

}  // namespace

QString notUtf8LinesText(const QList<qsizetype>& lines) {
    QStringList numbers;
    // Turned into text so that line numbers are shortened like names: 4, 9, 12 and 30 give "4, 9,
    // 12, …".
    for (const qsizetype line : lines) numbers << QString::number(line);
    return locDirect("Wiersze ~/.ssh/config, których wartości nie są tekstem UTF-8, pominięto (%1); ssh je czyta.",
                     "Lines of ~/.ssh/config whose values are not UTF-8 text were not read (%1); ssh reads them.")
        .arg(firstNames(numbers));
}

QString undecidedHostsText(const QStringList& aliases) {
    // Says "may" because whether such a block applies is known only once a connection is made.
    return locDirect("Blok Match zależny od połączenia (host, użytkownik, exec) może dać tym hostom inne wartości niż "
                     "zaimportowane (%1).",
                     "A Match block that depends on the connection (host, user, exec) may give these hosts other "
                     "values than those imported (%1).")
        .arg(firstNames(aliases));
}

QString canonicalNameHostsText(const QStringList& aliases) {
    return locDirect(
               "CanonicalizeHostname: ssh szuka tych hostów w domenach CanonicalDomains i czyta plik ponownie dla "
               "znalezionej nazwy, co może dać im inne wartości niż zaimportowane (%1).",
               "CanonicalizeHostname: ssh looks these hosts up in the CanonicalDomains and reads the file again "
               "for the name it finds, which may give them other values than those imported (%1).")
        .arg(firstNames(aliases));
}

QString differingEntriesText(const QStringList& names) {
    // Tells which values win: Connect goes by the entry in the list, not by the file.
    return locDirect(
               "Te wpisy listy różnią się od ~/.ssh/config i pozostały bez zmian; „Połącz” używa ich własnych "
               "wartości (%1).",
               "These entries of the list differ from ~/.ssh/config and were kept as they are; Connect uses "
               "their own values (%1).")
        .arg(firstNames(names));
}

QString userAtHostText(const QStringList& aliases) {
    const QString names = firstNames(aliases);
    // For "me@box" ssh looks for the host "box" with the user "me", so a block written for the
    // full name is not reached.
    return locDirect("Pominięto hosty z „@” w nazwie (%1): ssh czyta taką nazwę jako użytkownik@host, więc ten blok "
                     "nigdy się do niej nie stosuje.",
                     "Hosts with \"@\" in their name were skipped (%1): ssh reads such a name as user@host, so that "
                     "block never applies to it.")
        .arg(names);
}

}  // namespace SSHConfigFile
