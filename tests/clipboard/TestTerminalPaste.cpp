/*
 * Checks how a paste picks its key chord from the target window, and what happens when no chord
 * can be used. The choice of chord is tested alone first, then whole pastes run over a fake
 * pasteboard, window list, key sender and clock. A paste reports its outcome through a callback,
 * and the fakes keep what was written or sent for the checks that follow. Shift+Insert also needs
 * the text in the primary selection, so failing to set that must end as a copy with no key sent.
 */
#include "clipboard/ClipboardPaste.h"
#include "support/FakeClock.h"
#include "support/FakeDesktopWindows.h"
#include "support/FakePasteKeys.h"
#include "support/FakePasteboard.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

// The one id fills two fields in a row, so the cases vary just the id, the window class and the
// terminal flag.
DesktopWindow window(const QString& appId, const QString& windowClass, bool terminal = false) {
    DesktopWindow w{30, 700, appId, appId, "title"};
    w.windowClass = windowClass;
    w.isTerminal = terminal;
    return w;
}

}  // namespace

TEST(TerminalPaste, EachWindowGetsTheChordThatPastesThere) {
    struct Case {
        DesktopWindow window;
        std::optional<PasteChord> chord;
    };
    // Alacritty and XTerm leave the terminal flag false and still get a terminal chord, so
    // recognition must not rest on the flag alone; NewTerm sets it and gets no chord.
    const Case cases[] = {
        {window("org.gnome.TextEditor", "Gnome-text-editor"), PasteChord::controlV},
        {window("org.gnome.Terminal", "Gnome-terminal", true), PasteChord::controlShiftV},
        {window("lxterminal", "Lxterminal", true), PasteChord::controlShiftV},
        {window("org.kde.konsole", "konsole", true), PasteChord::controlShiftV},
        {window("kitty", "kitty", true), PasteChord::controlShiftV},
        {window("Alacritty", "Alacritty"), PasteChord::controlShiftV},  // no desktop entry found
        {window("xfce4-terminal", "Xfce4-terminal", true), PasteChord::controlShiftV},
        {window("XTerm", "XTerm"), PasteChord::shiftInsert},
        {window("URxvt", "URxvt"), PasteChord::shiftInsert},
        {window("st-256color", "st-256color"), PasteChord::shiftInsert},
        // A terminal by its desktop entry whose paste key is not known: nothing is typed into it.
        {window("com.example.NewTerm", "NewTerm", true), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardPaste::chordFor(c.window), c.chord) << c.window.appId.toStdString();
}

TEST(TerminalPaste, SendsTheTerminalsChordAndSaysWhenItOnlyCopied) {
    ScopedLanguage language{"en"};
    struct Case {
        DesktopWindow target;
        QList<PasteChord> chords;
        QList<quint32> keys;
        bool primary;
        ClipboardPaste::Outcome outcome;
    };
    const Case cases[] = {
        {window("org.gnome.TextEditor", "Gnome-text-editor"), {PasteChord::controlV}, {55}, false,
         ClipboardPaste::Outcome::pasted},
        {window("lxterminal", "Lxterminal", true), {PasteChord::controlShiftV}, {55}, false,
         ClipboardPaste::Outcome::pasted},
        {window("XTerm", "XTerm"), {PasteChord::shiftInsert}, {118}, true, ClipboardPaste::Outcome::pasted},
        {window("com.example.NewTerm", "NewTerm", true), {}, {}, false, ClipboardPaste::Outcome::copiedForTerminal},
    };
    for (const Case& c : cases) {
        const std::string name = c.target.appId.toStdString();
        // New fakes for each row, since sent keys and the primary selection would otherwise carry
        // over into the next one.
        FakePasteboard board;
        FakeDesktopWindows windows;
        FakePasteKeys keys;
        windows.active = c.target;
        ASSERT_TRUE(board.write({{"text/plain", "ls -la"}}));
        // Starts empty, so a callback that never runs fails the comparison. Nothing advances the
        // fake clock before the checks, so the outcome has to arrive without time passing.
        std::optional<ClipboardPaste::Outcome> outcome;
        ClipboardPaste::paste({&board, &windows, &keys, std::make_shared<FakeClock>()}, c.target, board.count,
                              nullptr, [&](ClipboardPaste::Outcome o) { outcome = o; });
        EXPECT_EQ(outcome, c.outcome) << name;
        EXPECT_EQ(keys.chords, c.chords) << name;
        EXPECT_EQ(keys.sent, c.keys) << name;
        EXPECT_EQ(board.primary.has_value(), c.primary) << name;
        if (c.primary) {
            EXPECT_EQ(board.primary, (PasteboardFormats{{"text/plain", "ls -la"}})) << name;
        }
    }
    EXPECT_EQ(ClipboardPaste::message(ClipboardPaste::Outcome::copiedForTerminal),
              QString("Copied — paste with your terminal's paste key"));
    // Nested inside the English scope, this shows that the message follows the language current at
    // the call.
    ScopedLanguage polish{"pl"};
    EXPECT_EQ(ClipboardPaste::message(ClipboardPaste::Outcome::copiedForTerminal),
              QString("Skopiowano — wklej klawiszem wklejania terminala"));
}

TEST(TerminalPaste, ShiftInsertIsNotSentWhenThePrimarySelectionCannotBeSet) {
    FakePasteboard board;
    FakeDesktopWindows windows;
    FakePasteKeys keys;
    const DesktopWindow xterm = window("XTerm", "XTerm");
    windows.active = xterm;
    board.copyFrom({{"text/plain", "someone else's"}});  // not the program's own content
    std::optional<ClipboardPaste::Outcome> outcome;
    ClipboardPaste::paste({&board, &windows, &keys, std::make_shared<FakeClock>()}, xterm, board.count, nullptr,
                          [&](ClipboardPaste::Outcome o) { outcome = o; });
    // XTerm has a known chord, yet the paste ends as a plain copy: xterm takes Shift+Insert from
    // the primary selection, which would not hold the entry.
    EXPECT_EQ(outcome, ClipboardPaste::Outcome::copiedForTerminal);
    EXPECT_TRUE(keys.sent.isEmpty());
}
