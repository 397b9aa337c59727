// The clash check of recorded global shortcuts: which owner a combination belongs to, the message
// that names it, and that a refused combination is neither stored nor registered.
#include "preferences/ShortcutAssignment.h"
#include "support/FakeShortcutsModel.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

// The first number is the key and the second a sum of modifier bits: 0x100 is Super, 0x200 Shift,
// 0x800 Alt and 0x1000 Ctrl. So 0xA00 is 0x800 + 0x200, Alt+Shift, and a Shift form differs from
// its plain form by 0x200 alone.
constexpr VaneShortcut kOptionTab{48, 0x800};
constexpr VaneShortcut kOptionShiftTab{48, 0xA00};
constexpr VaneShortcut kCommandTab{48, 0x100};
constexpr VaneShortcut kCommandShiftTab{48, 0x300};
constexpr VaneShortcut kOptionS{1, 0x800};
constexpr VaneShortcut kOptionV{9, 0x800};
constexpr VaneShortcut kOptionC{8, 0x800};
constexpr VaneShortcut kControlQ{12, 0x1000};
constexpr VaneShortcut kControlShiftQ{12, 0x1200};
constexpr VaneShortcut kSuperQ{12, 0x100};
// Same key as kOptionV with Shift and Super added (0x800 + 0x200 + 0x100), so the two can only be
// told apart by their modifiers.
constexpr VaneShortcut kPlainPaste{9, 0xB00};
constexpr VaneShortcut kControlOptionF{3, 0x1800};
constexpr VaneShortcut kControlOptionLeft{123, 0x1800};

// Baseline for the cases below. Zones, plain-text paste and the 16:9 action keep their defaults,
// and the "no zones at all" row relies on the zone list starting empty.
RegisteredShortcuts customMode() {
    RegisteredShortcuts r;
    r.switcher = kOptionTab;
    r.systemShortcutMode = false;
    r.search = kOptionS;
    r.clipboard = kOptionV;
    return r;
}

// A model that records what was applied.
class RecordingModel : public FakeShortcutsModel {
public:
    // Starts from the same baseline as the table, so Alt+V is the clipboard value that a refused
    // assignment must leave in place.
    RecordingModel() { current = customMode(); }
};

}  // namespace

TEST(ShortcutAssignment, FindsTheFirstOwnerOfTheCombination) {
    using K = ShortcutKind;
    using O = ShortcutOwner;
    // In this mode the switcher also claims a fallback: Alt+Tab while no custom combination is
    // set, otherwise the custom one, each with its Shift form.
    RegisteredShortcuts preset = customMode();
    preset.switcher = kCommandTab;
    preset.systemShortcutMode = true;
    RegisteredShortcuts everything = customMode();
    everything.plainTextPaste = kPlainPaste;
    everything.sixteenByNine = kControlOptionF;
    // The combination looked up later sits second in the list, so a check that stopped at the
    // first zone would fail.
    everything.zones = {kControlOptionLeft, kOptionC};
    RegisteredShortcuts zoneOnClipboard = customMode();
    // Deliberately the same value as the clipboard's. Recording it for search reports the
    // clipboard, which pins the order of owners; recording it for the clipboard skips that kind
    // itself and reaches the zone.
    zoneOnClipboard.zones = {kOptionV};

    // An empty owner means the combination is free. Only the switcher brings a Shift partner:
    // recording 0xA00 on key 1 for it also claims 0xA00 - 0x200 = 0x800, which is search's Alt+S,
    // while Ctrl+Shift+Q recorded for search does not touch Ctrl+Q. Recording Super+Tab for the
    // switcher also needs its Alt+Tab fallback to be free.
    const struct {
        const char* what;
        RegisteredShortcuts current;
        K kind;
        VaneShortcut recorded;
        std::optional<O> owner;
    } cases[] = {
        {"a kind never clashes with itself", customMode(), K::clipboard, kOptionV, std::nullopt},
        {"same value for search", customMode(), K::search, kOptionS, std::nullopt},
        {"the switcher's Shift form is its own", customMode(), K::search, kOptionShiftTab, O::windowSwitcher},
        {"the recorded Shift form meets search", customMode(), K::switcher, VaneShortcut{1, 0xA00}, O::windowSearch},
        {"the preset holds Super+Tab", preset, K::search, kCommandTab, O::windowSwitcher},
        {"the preset holds Super+Shift+Tab", preset, K::clipboard, kCommandShiftTab, O::windowSwitcher},
        {"the preset falls back to Alt+Tab", preset, K::clipboard, kOptionTab, O::windowSwitcher},
        {"the preset keeps the custom one as fallback", [&] { auto r = preset; r.custom = VaneShortcut{50, 0x1000}; return r; }(),
         K::search, VaneShortcut{50, 0x1200}, O::windowSwitcher},
        {"the custom mode does not claim Alt+Tab", [] { auto r = customMode(); r.switcher = VaneShortcut{50, 0x1000}; return r; }(),
         K::search, kOptionTab, std::nullopt},
        {"Ctrl+Q for search", customMode(), K::search, kControlQ, O::quitProtection},
        {"Ctrl+Q for the clipboard", customMode(), K::clipboard, kControlQ, O::quitProtection},
        {"Ctrl+Shift+Q for the switcher toggles into Ctrl+Q", customMode(), K::switcher, kControlShiftQ, O::quitProtection},
        {"Ctrl+Shift+Q for search is free", customMode(), K::search, kControlShiftQ, std::nullopt},
        // Quit protection watches Ctrl+Q here, so the logo key's Q is free.
        {"Super+Q for search is free", customMode(), K::search, kSuperQ, std::nullopt},
        {"clipboard before zone", zoneOnClipboard, K::search, kOptionV, O::clipboardHistory},
        {"clipboard before zone for the switcher", zoneOnClipboard, K::switcher, kOptionV, O::clipboardHistory},
        {"a zone's combination", zoneOnClipboard, K::clipboard, kOptionV, O::windowZone},
        {"any zone of the list", everything, K::clipboard, kOptionC, O::windowZone},
        {"plain-text paste", everything, K::search, kPlainPaste, O::plainTextPaste},
        {"the 16:9 action", everything, K::clipboard, kControlOptionF, O::sixteenByNine},
        {"no zones at all", customMode(), K::clipboard, kControlOptionLeft, std::nullopt},
        {"Super+Tab for the switcher needs Alt+Tab free", [] { auto r = customMode(); r.search = kOptionTab; return r; }(),
         K::switcher, kCommandTab, O::windowSearch},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row, each identified by
    // its description.
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutAssignment::findConflict(c.kind, c.recorded, c.current), c.owner) << c.what;
}

TEST(ShortcutAssignment, MessageNamesTheRecordedValueAndTheOwnerInTheLanguage) {
    {
        // The inner block ends the English scope before the Polish one begins.
        ScopedLanguage english("en");
        EXPECT_EQ(ShortcutAssignment::conflictMessage(VaneShortcut{1, 0xA00}, ShortcutOwner::windowSearch),
                  QString::fromUtf8("Alt+Shift+S is already used by window and tab search. Choose another combination."));
        EXPECT_EQ(ShortcutAssignment::conflictMessage(kControlQ, ShortcutOwner::quitProtection),
                  QString::fromUtf8("Ctrl+Q is already used by Ctrl+Q Protection. Choose another combination."));
    }
    ScopedLanguage polish("pl");
    EXPECT_EQ(ShortcutAssignment::conflictMessage(kOptionV, ShortcutOwner::clipboardHistory),
              QString::fromUtf8("Skrót Alt+V jest już używany przez historia schowka. Wybierz inną kombinację."));
    EXPECT_EQ(ShortcutAssignment::conflictMessage(kOptionV, ShortcutOwner::windowZone),
              QString::fromUtf8("Skrót Alt+V jest już używany przez strefa okien. Wybierz inną kombinację."));
}

TEST(ShortcutAssignment, RefusedValueIsNotAppliedAndAnAcceptedOneIsAppliedOnce) {
    ScopedLanguage english("en");
    RecordingModel model;
    // Gives Alt+C to a zone, so recording it for the clipboard must clash.
    model.current.zones = {kOptionC};

    const std::optional<QString> refused = model.assign(ShortcutKind::clipboard, kOptionC);
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains("window zone"));
    EXPECT_TRUE(model.applied.isEmpty());
    EXPECT_EQ(model.current.clipboard, kOptionV);

    // An empty result means the combination was accepted.
    EXPECT_FALSE(model.assign(ShortcutKind::search, VaneShortcut{2, 0x800}));
    EXPECT_FALSE(model.assign(ShortcutKind::switcher, kOptionTab));  // its own value again
    // Comparing the whole list checks order and count together: one entry per accepted call,
    // including the switcher's unchanged value, and none for the refused one.
    EXPECT_EQ(model.applied, (QStringList{QString::fromUtf8("search Alt+D"), QString::fromUtf8("switcher Alt+Tab")}));
}
