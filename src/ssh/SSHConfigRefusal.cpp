#include "ssh/SSHConfigRefusal.h"

#include "core/Localization.h"

namespace SSHConfigFile {

QString refusalText(const Refusal& refusal) {
    using Reason = Refusal::Reason;
    const QString keyword = refusal.keyword;
    QString reason;
    switch (refusal.reason) {
    case Reason::unknownOption:
        reason = locDirect("nieznana opcja „%1”", "Bad configuration option: %1").arg(keyword);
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
    }
    return locDirect("ssh odrzuca cały ~/.ssh/config (wiersz %1: %2), więc nie łączy się przez niego z żadnym hostem. "
                     "Zaimportowano to, co dało się odczytać; popraw ten wiersz.",
                     "ssh refuses the whole ~/.ssh/config (line %1: %2), so it reaches no host through it. What "
                     "could be read was imported; correct that line.")
        .arg(QString::number(refusal.line), reason);
}

QString userAtHostText(const QStringList& aliases) {
    constexpr qsizetype kNamed = 3;
    QString names = aliases.mid(0, kNamed).join(QStringLiteral(", "));
    if (aliases.size() > kNamed) names += QStringLiteral(", …");
    return locDirect("Pominięto hosty z „@” w nazwie (%1): ssh czyta taką nazwę jako użytkownik@host, więc ten blok "
                     "nigdy się do niej nie stosuje.",
                     "Hosts with \"@\" in their name were skipped (%1): ssh reads such a name as user@host, so that "
                     "block never applies to it.")
        .arg(names);
}

}  // namespace SSHConfigFile
