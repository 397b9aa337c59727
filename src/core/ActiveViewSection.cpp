/*
 * Maps each section to its stored value and its Polish and English titles through one table,
 * kRows, which every lookup reads.
 */
#include "core/ActiveViewSection.h"

#include "core/Localization.h"

namespace ActiveViewSections {
namespace {
struct Row { ActiveViewSection section; const char* raw; const char* pl; const char* en; };
// Row order is the order allCases() returns. raw is what gets stored and read back, so a label may
// change but raw must not, even where the two are equal.
const Row kRows[] = {
    {ActiveViewSection::Projects, "Projekty", "Projekty", "Projects"},
    {ActiveViewSection::Windows, "Okna", "Okna", "Windows"},
    {ActiveViewSection::Clipboard, "Schowek", "Schowek", "Clipboard"},
    {ActiveViewSection::Tools, "Narzędzia", "Narzędzia", "Tools"},
};
const Row& row(ActiveViewSection s) {
    for (const Row& r : kRows)
        if (r.section == s) return r;
    // Reached only by a value outside the enum; it falls back to Tools, the last row.
    return kRows[3];
}
}  // namespace

QString rawValue(ActiveViewSection section) { return QString::fromUtf8(row(section).raw); }

std::optional<ActiveViewSection> fromRawValue(const QString& raw) {
    for (const Row& r : kRows)
        if (QString::fromUtf8(r.raw) == raw) return r.section;
    return std::nullopt;
}

QList<ActiveViewSection> allCases() {
    QList<ActiveViewSection> all;
    for (const Row& r : kRows) all << r.section;
    return all;
}

QString title(ActiveViewSection section) {
    return locDirect(QString::fromUtf8(row(section).pl), QString::fromUtf8(row(section).en));
}
}  // namespace ActiveViewSections
