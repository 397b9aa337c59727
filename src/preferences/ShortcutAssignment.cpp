/*
 * Decides whether a newly recorded global shortcut is free, and names its holder if not.
 * findConflict expands the recorded value into the combinations it would occupy, lists what the
 * other owners hold and returns the first owner that overlaps. ShortcutsModel::assign runs that
 * check on the current registrations before it calls a setter, and turns a clash into a message
 * for the user.
 */
#include "preferences/ShortcutAssignment.h"

#include "core/Localization.h"

namespace ShortcutAssignment {

namespace {

// Toggles the Shift bit rather than setting it, so it works from either form: modifiers 0x1000
// become 0x1200, and 0x1200 become 0x1000.
VaneShortcut shifted(const VaneShortcut& s) { return {s.keyCode, s.modifiers ^ kShift}; }

QList<VaneShortcut> withShift(const VaneShortcut& s) { return {s, shifted(s)}; }

// The switcher's claim: its shortcut both ways, and ⌥Tab both ways wherever ⌘Tab is asked for,
// since that is what it grabs when the interception cannot run.
QList<VaneShortcut> switcherClaim(const VaneShortcut& s, bool systemMode) {
    QList<VaneShortcut> claim = withShift(s);
    if (systemMode || SwitcherSettings::isCommandTab(s)) claim += withShift(SwitcherSettings::kOptionTab);
    return claim;
}

}  // namespace

std::optional<ShortcutOwner> findConflict(ShortcutKind kind, const VaneShortcut& recorded,
                                          const RegisteredShortcuts& current) {
    // Only the switcher takes both Shift forms. Key 12 with 0x1200 recorded for the switcher also
    // claims 0x1000, which is kQuit, and clashes with quit protection; recorded for search, it
    // claims 0x1200 alone and passes that owner.
    const QList<VaneShortcut> candidates =
        kind == ShortcutKind::switcher ? switcherClaim(recorded, false) : QList<VaneShortcut>{recorded};

    // The order of the appends decides which owner is named when several hold the same
    // combination. The kind being recorded is left out, so recording its present value again is no
    // clash with itself. The owners after the clipboard are checked for each kind, since none of
    // them is a kind that can be recorded.
    QList<QPair<ShortcutOwner, QList<VaneShortcut>>> owners;
    if (kind != ShortcutKind::switcher) {
        QList<VaneShortcut> claim = switcherClaim(current.switcher, current.systemShortcutMode);
        if (current.systemShortcutMode) claim += withShift(current.custom);
        owners.append({ShortcutOwner::windowSwitcher, claim});
    }
    if (kind != ShortcutKind::search) owners.append({ShortcutOwner::windowSearch, {current.search}});
    if (kind != ShortcutKind::clipboard) owners.append({ShortcutOwner::clipboardHistory, {current.clipboard}});
    if (current.plainTextPaste) owners.append({ShortcutOwner::plainTextPaste, {*current.plainTextPaste}});
    if (current.sixteenByNine) owners.append({ShortcutOwner::sixteenByNine, {*current.sixteenByNine}});
    owners.append({ShortcutOwner::windowZone, current.zones});
    owners.append({ShortcutOwner::quitProtection, {kQuit}});

    for (const auto& [owner, held] : owners)
        for (const VaneShortcut& shortcut : held)
            if (candidates.contains(shortcut)) return owner;
    return std::nullopt;
}

QString ownerName(ShortcutOwner owner) {
    switch (owner) {
    case ShortcutOwner::windowSwitcher: return locDirect(QString::fromUtf8("przełącznik okien"), "window switcher");
    case ShortcutOwner::windowSearch:
        return locDirect(QString::fromUtf8("wyszukiwanie okien i kart"), "window and tab search");
    case ShortcutOwner::clipboardHistory: return locDirect("historia schowka", "clipboard history");
    case ShortcutOwner::plainTextPaste:
        return locDirect("wklejanie jako czysty tekst", "plain-text paste");
    case ShortcutOwner::sixteenByNine: return locDirect(QString::fromUtf8("układ okna 16:9"), "16:9 window layout");
    case ShortcutOwner::windowZone: return locDirect("strefa okien", "window zone");
    case ShortcutOwner::quitProtection: return locDirect(QString::fromUtf8("Ochrona Ctrl+Q"), QString::fromUtf8("Ctrl+Q Protection"));
    }
    return {};
}

QString conflictMessage(const VaneShortcut& recorded, ShortcutOwner owner) {
    const QString label = recorded.label();
    // The name is already in the interface language, and it is put into both sentences because
    // locDirect receives both finished texts.
    const QString name = ownerName(owner);
    return locDirect(QString::fromUtf8("Skrót ") + label + QString::fromUtf8(" jest już używany przez ") + name +
                         QString::fromUtf8(". Wybierz inną kombinację."),
                     label + " is already used by " + name + ". Choose another combination.");
}

}  // namespace ShortcutAssignment

std::optional<QString> ShortcutsModel::assign(ShortcutKind kind, const VaneShortcut& recorded) {
    if (auto owner = ShortcutAssignment::findConflict(kind, recorded, registered()))
        return ShortcutAssignment::conflictMessage(recorded, *owner);
    switch (kind) {
    case ShortcutKind::switcher: setCustomShortcut(recorded); break;
    case ShortcutKind::search: setSearchShortcut(recorded); break;
    case ShortcutKind::clipboard: setClipboardShortcut(recorded); break;
    }
    // The setters return nothing, so this result speaks only for the clash check, not for how the
    // registration went.
    return std::nullopt;
}
