/*
 * Decides whether the quit shortcut is guarded for the application in front, and supplies the
 * texts for the choices behind that decision. Two constant tables tie the enumerators to their
 * stored strings and serve listing, writing and parsing alike. Display texts are picked on each
 * call, so a caller has to ask again after a language change. shouldProtect() weighs the switch,
 * the scope and the list, while holdMs() and doublePressMs() turn the stored doubles into whole
 * milliseconds with a lower bound.
 */
#include "quit/QuitProtectionRules.h"

#include "core/Localization.h"
#include "core/RawValueTable.h"

#include <algorithm>
#include <cmath>

namespace {
// raw() writes these strings and parseScope() accepts them, so changing one makes a value stored
// earlier unreadable. The settings page also builds object names from them, such as scope_all.
constexpr auto kQuitScopes = rawValueTable<QuitProtectionScope>({{QuitProtectionScope::all, "all"},
                                                             {QuitProtectionScope::selectedOnly, "selectedOnly"},
                                                             {QuitProtectionScope::allExceptSelected, "allExceptSelected"}});
constexpr auto kModes = rawValueTable<QuitProtectionMode>({{QuitProtectionMode::hold, "hold"},
                                                           {QuitProtectionMode::doublePress, "doublePress"}});

// With a floor of 250, 800.4 gives 800 and 100 gives 250, while NaN and infinity give 250. The cap
// of 1e9 comes before the rounding because llround has no defined result for a value too large for
// its type.
qint64 atLeast(double ms, qint64 floor) {
    if (!std::isfinite(ms)) return floor;
    return std::max<qint64>(floor, qint64(std::llround(std::min(ms, 1e9))));
}
}  // namespace

namespace QuitProtectionTexts {
QList<QuitProtectionScope> scopes() { return kQuitScopes.cases(); }
QList<QuitProtectionMode> modes() { return kModes.cases(); }
QString raw(QuitProtectionScope scope) { return kQuitScopes.raw(scope); }
QString raw(QuitProtectionMode mode) { return kModes.raw(mode); }
std::optional<QuitProtectionScope> parseScope(const QString& raw) { return kQuitScopes.parse(raw); }
std::optional<QuitProtectionMode> parseMode(const QString& raw) { return kModes.parse(raw); }

QString title(QuitProtectionScope scope) {
    switch (scope) {
    case QuitProtectionScope::all: return locDirect("Wszystkie aplikacje", "All Applications");
    case QuitProtectionScope::selectedOnly: return locDirect("Tylko wybrane aplikacje", "Selected Applications Only");
    case QuitProtectionScope::allExceptSelected:
        return locDirect("Wszystkie oprócz wykluczonych", "All Except Excluded");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can point out a case left out when the enum grows.
    return {};
}

QString description(QuitProtectionScope scope) {
    switch (scope) {
    case QuitProtectionScope::all:
        return locDirect("Chroni każde aktywne okno na komputerze.", "Protects every active window on your computer.");
    case QuitProtectionScope::selectedOnly:
        return locDirect("Chroni wyłącznie aplikacje z poniższej listy.", "Protects only applications in the list below.");
    case QuitProtectionScope::allExceptSelected:
        return locDirect("Chroni wszystkie aplikacje z pominięciem poniższej listy.",
                         "Protects all applications except those in the list below.");
    }
    return {};
}

QString title(QuitProtectionMode mode) {
    switch (mode) {
    case QuitProtectionMode::hold: return locDirect("Przytrzymanie klawisza", "Hold Shortcut");
    case QuitProtectionMode::doublePress: return locDirect("Podwójne naciśnięcie", "Double Press");
    }
    return {};
}

QString description(QuitProtectionMode mode) {
    switch (mode) {
    case QuitProtectionMode::hold:
        return locDirect("Wymaga przytrzymania skrótu Ctrl+Q przez określony czas.",
                         "Requires holding Ctrl+Q for a specified duration.");
    case QuitProtectionMode::doublePress:
        return locDirect("Wymaga dwukrotnego wciśnięcia Ctrl+Q w krótkim odstępie czasu.",
                         "Requires pressing Ctrl+Q twice in quick succession.");
    }
    return {};
}

namespace {
QString pick(bool english, const char* pl, const char* en) {
    return english ? QString::fromUtf8(en) : locDirect(QString::fromUtf8(pl), QString::fromUtf8(en));
}
}  // namespace

QString capsuleTitle(QuitProtectionMode mode, bool english) {
    return mode == QuitProtectionMode::hold ? pick(english, "Przytrzymaj Ctrl+Q", "Hold Ctrl+Q to quit")
                                            : pick(english, "Naciśnij ponownie Ctrl+Q", "Press Ctrl+Q again to quit");
}

QString capsuleDetail(bool english) { return pick(english, "Esc anuluje", "Esc cancels"); }
}  // namespace QuitProtectionTexts

// With org.gnome.Terminal listed, the id ORG.GNOME.terminal counts as listed: selectedOnly
// protects it and allExceptSelected does not. The empty id is settled before the list is searched;
// otherwise an unknown application would count as not listed and be protected under
// allExceptSelected.
bool QuitProtectionRules::shouldProtect(const QString& desktopId) const {
    if (!enabled) return false;
    if (desktopId.isEmpty()) return scope == QuitProtectionScope::all;
    const bool listed = targetIds.contains(desktopId, Qt::CaseInsensitive);
    switch (scope) {
    case QuitProtectionScope::all: return true;
    case QuitProtectionScope::selectedOnly: return listed;
    case QuitProtectionScope::allExceptSelected: return !listed;
    }
    return false;
}

// The bound applies only to this result: holdDurationMs keeps the stored value, so a stored 100
// still reads 100 on the settings page while this returns 250.
qint64 QuitProtectionRules::holdMs() const { return atLeast(holdDurationMs, 250); }
qint64 QuitProtectionRules::doublePressMs() const { return atLeast(doublePressIntervalMs, 200); }
