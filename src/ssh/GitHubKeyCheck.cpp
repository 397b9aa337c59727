/*
 * Sorts ssh's printed answer into a kind plus one detail string, and words that pair in Polish and
 * English. Matching goes by fixed English phrases in the output, with success looked for before
 * refusal.
 */
#include "ssh/GitHubKeyCheck.h"

LocalizedText GitHubKeyCheck::text() const {
    switch (kind) {
    case Kind::checking: return {QStringLiteral("Weryfikacja..."), QStringLiteral("Checking...")};
    case Kind::signedIn:
        return LocalizedText{QStringLiteral("Połączono jako @%1"), QStringLiteral("Connected as @%1")}.arg(detail);
    case Kind::accepted:
        return {QStringLiteral("Połączono pomyślnie z GitHub"), QStringLiteral("Connected to GitHub")};
    case Kind::denied:
        return {QStringLiteral("Brak uprawnień (Permission denied)"), QStringLiteral("Permission denied")};
    case Kind::noPrivateKey:
        return LocalizedText{QStringLiteral("Błąd: brak klucza prywatnego %1"), QStringLiteral("Error: no private key %1")}
            .arg(detail);
    case Kind::noSsh:
        return {QStringLiteral("Błąd: nie znaleziono programu ssh"), QStringLiteral("Error: ssh was not found")};
    case Kind::failedToStart:
        return LocalizedText{QStringLiteral("Błąd: %1"), QStringLiteral("Error: %1")}.arg(detail);
    case Kind::timedOut:
        return {QStringLiteral("Przekroczono limit czasu (timeout)"), QStringLiteral("Timed out")};
    case Kind::other: break;
    }
    // Reached by Kind::other alone: ssh's own words stand untranslated for both languages.
    return LocalizedText::same(detail);
}

GitHubKeyCheck GitHubKeyCheck::fromAnswer(const QString& output) {
    if (output.contains(QLatin1String("successfully authenticated"))) {
        const qsizetype hi = output.indexOf(QLatin1String("Hi "));
        // The search starts past "Hi ", so an earlier exclamation mark cannot end the name.
        const qsizetype bang = hi < 0 ? -1 : output.indexOf('!', hi + 3);
        // For "Hi ann!", hi is 0 and bang is 6, so mid(3, 3) gives "ann".
        if (hi >= 0 && bang >= 0) return {Kind::signedIn, output.mid(hi + 3, bang - hi - 3)};
        return {Kind::accepted, {}};
    }
    if (output.contains(QLatin1String("Permission denied"))) return {Kind::denied, {}};
    // Trimmed first, so leading blank lines don't use up the 50 characters; blank output leaves
    // detail empty.
    return {Kind::other, output.trimmed().left(50)};
}
