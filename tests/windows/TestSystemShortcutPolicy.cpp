// The decisions of the taken-over switching shortcut, as sequences of key events.
#include "windows/switcher/SystemShortcutPolicy.h"

#include <gtest/gtest.h>

namespace {

using D = SystemShortcutPolicy::Decision;

// One step: a key down ("d"), key up ("u") or modifier change ("m") and what must come of it.
struct Step {
    char kind;
    quint32 keyCode;
    quint32 modifiers;
    D decision = D::pass;   // for d and u
    bool release = false;   // for m
};

struct PolicyCase {
    const char* name;
    VaneShortcut shortcut;
    std::vector<Step> steps;
};

class PolicyTable : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyTable, Decides) {
    SystemShortcutPolicy policy;
    policy.shortcut = GetParam().shortcut;
    int i = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(i++);
        if (step.kind == 'd') EXPECT_EQ(policy.keyDown(step.keyCode, step.modifiers), step.decision);
        else if (step.kind == 'u') EXPECT_EQ(policy.keyUp(step.keyCode), step.decision);
        else EXPECT_EQ(policy.modifierReleased(step.modifiers), step.release);
    }
}

constexpr quint32 KeyTab = 48, KeyEsc = 53, ModCmd = 0x100, ModShift = 0x200, ModOpt = 0x800, ModCtrl = 0x1000;

INSTANTIATE_TEST_SUITE_P(
    Table, PolicyTable,
    ::testing::Values(
        PolicyCase{"CommandTabStepsAndReleasesOnce",
                   {KeyTab, ModCmd},
                   {{'d', KeyTab, ModCmd, D::next}, {'u', KeyTab, ModCmd, D::swallow}, {'d', KeyTab, ModCmd | ModShift, D::previous},
                    {'u', KeyTab, ModCmd | ModShift, D::swallow}, {'m', 0, ModCmd | ModShift}, {'m', 0, 0, D::pass, true},
                    {'m', 0, 0, D::pass, false}}},
        PolicyCase{"OptionTabIgnoresCommandRelease",
                   {KeyTab, ModOpt},
                   {{'d', KeyTab, ModOpt, D::next}, {'m', 0, ModOpt}, {'m', 0, 0, D::pass, true}}},
        PolicyCase{"OptionTabReleaseOfOtherModifierReportsNothing",
                   {KeyTab, ModOpt},
                   {{'d', KeyTab, ModOpt, D::next}, {'m', 0, ModOpt | ModCmd}, {'m', 0, ModOpt}}},
        PolicyCase{"EscapeCancelsAndEndsTheGesture",
                   {KeyTab, ModCmd},
                   {{'d', KeyTab, ModCmd, D::next}, {'d', KeyEsc, ModCmd, D::cancel}, {'u', KeyEsc, ModCmd, D::swallow},
                    {'m', 0, 0, D::pass, false}}},
        PolicyCase{"EscapeWithoutGesturePasses", {KeyTab, ModCmd}, {{'d', KeyEsc, ModCmd, D::pass}, {'u', KeyEsc, ModCmd, D::pass}}},
        PolicyCase{"OtherModifiersPass",
                   {KeyTab, ModCmd},
                   {{'d', KeyTab, ModCmd | ModCtrl, D::pass}, {'u', KeyTab, ModCmd | ModCtrl, D::pass}, {'m', 0, 0, D::pass, false}}},
        PolicyCase{"CapturedKeyUpSwallowedOnce",
                   {KeyTab, ModCmd},
                   {{'d', KeyTab, ModCmd, D::next}, {'u', KeyTab, ModCmd, D::swallow}, {'u', KeyTab, ModCmd, D::pass}}},
        PolicyCase{"ShortcutWithShiftStepsBackWithoutIt",
                   {KeyTab, ModOpt | ModShift},
                   {{'d', KeyTab, ModOpt | ModShift, D::next}, {'d', KeyTab, ModOpt, D::previous}}},
        PolicyCase{"ControlGestureWatchesControl",
                   {KeyTab, ModCtrl | ModCmd},
                   {{'d', KeyTab, ModCtrl | ModCmd, D::next}, {'m', 0, ModCtrl}, {'m', 0, ModCmd, D::pass, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemShortcutPolicy, SuspendedPressesDecideNothingAndReleaseIsNotReported) {
    SystemShortcutPolicy policy;
    policy.shortcut = {KeyTab, ModCmd};
    EXPECT_EQ(policy.keyDown(KeyTab, ModCmd, /*suspended=*/true), D::pass);
    EXPECT_FALSE(policy.switching);
    EXPECT_EQ(policy.keyDown(KeyTab, ModCmd), D::next);
    EXPECT_FALSE(policy.modifierReleased(0, /*suspended=*/true));
    EXPECT_FALSE(policy.switching);
}

}  // namespace
