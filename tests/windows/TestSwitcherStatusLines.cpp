// The status block of the switcher's settings page: the registration line, the fallback line and
// its cause, the test line and the error texts, in each mode and in both languages.
#include "support/ScopedLanguage.h"
#include "windows/switcher/SwitcherStatusLines.h"

#include <gtest/gtest.h>

namespace {

constexpr VaneShortcut kCmdTabShortcut{48, 0x100}, kOptTabShortcut{48, 0x800};

struct StatusCase {
    const char* name;
    SwitcherStatusLines::Input input;
    QStringList english;
    QString firstSymbol;
};

class StatusBlock : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBlock, Lines) {
    ScopedLanguage english{"en"};
    const StatusCase& c = GetParam();
    const QList<SwitcherStatusLines::Line> lines = SwitcherStatusLines::compose(c.input);
    QStringList texts;
    for (const auto& line : lines) texts << line.text;
    EXPECT_EQ(texts, c.english);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().symbol, c.firstSymbol);
}

SwitcherStatusLines::Input input(bool enabled, bool prefer, bool active, bool trusted, std::optional<VaneShortcut> registered,
                                 std::optional<VaneShortcut> received = {}, std::optional<QString> error = {},
                                 std::optional<QString> tapError = {}, std::optional<QString> activation = {}) {
    return {enabled, prefer, active, trusted, kCmdTabShortcut, registered, received, error, tapError, activation};
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusBlock,
    ::testing::Values(
        // Off: no test line (switching off cleared the last press), errors still shown.
        StatusCase{"Disabled", input(false, true, false, true, std::nullopt, std::nullopt, QString("busy"), QString("tap")),
                   {"Switcher disabled", "busy", "tap"}, "pause.circle"},
        StatusCase{"CommandTabRunning", input(true, true, true, true, kCmdTabShortcut),
                   {"Registered shortcut: Super+Tab", "Press Super+Tab to test. Preview opens window without using shortcut."},
                   "keyboard"},
        StatusCase{"CommandTabPressed", input(true, true, true, true, kCmdTabShortcut, kCmdTabShortcut),
                   {"Registered shortcut: Super+Tab", "Received press Super+Tab"}, "keyboard"},
        StatusCase{"NoSessionFallback", input(true, true, false, false, kOptTabShortcut),
                   {"Super+Tab is not active", "No X11 session. Registered fallback shortcut: Alt+Tab.",
                    "Press Alt+Tab to test. Preview opens window without using shortcut."},
                   "lock.circle"},
        StatusCase{"OverrideFailedFallback", input(true, true, false, true, kOptTabShortcut),
                   {"Super+Tab is not active", "Override failed. Registered fallback shortcut: Alt+Tab.",
                    "Press Alt+Tab to test. Preview opens window without using shortcut."},
                   "lock.circle"},
        StatusCase{"NotActiveNoFallback", input(true, true, false, true, std::nullopt), {"Super+Tab is not active"}, "lock.circle"},
        StatusCase{"CustomRefused", input(true, false, false, true, std::nullopt, std::nullopt, QString("Shortcut Alt+Tab is busy")),
                   {"Failed to register shortcut", "Shortcut Alt+Tab is busy"}, "exclamationmark.circle"},
        // The last choice that did not come forward is told after the shortcut's lines.
        StatusCase{"ActivationFailed", input(true, true, true, true, kCmdTabShortcut, kCmdTabShortcut, {}, {}, QString("not forward")),
                   {"Registered shortcut: Super+Tab", "Received press Super+Tab", "not forward"}, "keyboard"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusBlockPolish, ComposedLinesSwitchLanguage) {
    ScopedLanguage polish{"pl"};
    QStringList texts;
    for (const auto& line : SwitcherStatusLines::compose(input(true, true, false, false, kOptTabShortcut))) texts << line.text;
    EXPECT_EQ(texts, (QStringList{"Super+Tab nie jest aktywny", "Brak sesji X11. Zarejestrowany skrót awaryjny: Alt+Tab.",
                                  "Naciśnij Alt+Tab, aby sprawdzić. Podgląd otwiera okno bez używania skrótu."}));
}

}  // namespace
