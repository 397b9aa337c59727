// The decisions of the taken-over switching shortcut, as sequences of key events.
#include "windows/SystemShortcutPolicy.h"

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

constexpr quint32 Tab = 48, Esc = 53, Cmd = 0x100, Shift = 0x200, Opt = 0x800, Ctrl = 0x1000;

INSTANTIATE_TEST_SUITE_P(
    Table, PolicyTable,
    ::testing::Values(
        PolicyCase{"CommandTabStepsAndReleasesOnce",
                   {Tab, Cmd},
                   {{'d', Tab, Cmd, D::next}, {'u', Tab, Cmd, D::swallow}, {'d', Tab, Cmd | Shift, D::previous},
                    {'u', Tab, Cmd | Shift, D::swallow}, {'m', 0, Cmd | Shift}, {'m', 0, 0, D::pass, true},
                    {'m', 0, 0, D::pass, false}}},
        PolicyCase{"OptionTabIgnoresCommandRelease",
                   {Tab, Opt},
                   {{'d', Tab, Opt, D::next}, {'m', 0, Opt}, {'m', 0, 0, D::pass, true}}},
        PolicyCase{"OptionTabReleaseOfOtherModifierReportsNothing",
                   {Tab, Opt},
                   {{'d', Tab, Opt, D::next}, {'m', 0, Opt | Cmd}, {'m', 0, Opt}}},
        PolicyCase{"EscapeCancelsAndEndsTheGesture",
                   {Tab, Cmd},
                   {{'d', Tab, Cmd, D::next}, {'d', Esc, Cmd, D::cancel}, {'u', Esc, Cmd, D::swallow},
                    {'m', 0, 0, D::pass, false}}},
        PolicyCase{"EscapeWithoutGesturePasses", {Tab, Cmd}, {{'d', Esc, Cmd, D::pass}, {'u', Esc, Cmd, D::pass}}},
        PolicyCase{"OtherModifiersPass",
                   {Tab, Cmd},
                   {{'d', Tab, Cmd | Ctrl, D::pass}, {'u', Tab, Cmd | Ctrl, D::pass}, {'m', 0, 0, D::pass, false}}},
        PolicyCase{"CapturedKeyUpSwallowedOnce",
                   {Tab, Cmd},
                   {{'d', Tab, Cmd, D::next}, {'u', Tab, Cmd, D::swallow}, {'u', Tab, Cmd, D::pass}}},
        PolicyCase{"ShortcutWithShiftStepsBackWithoutIt",
                   {Tab, Opt | Shift},
                   {{'d', Tab, Opt | Shift, D::next}, {'d', Tab, Opt, D::previous}}},
        PolicyCase{"ControlGestureWatchesControl",
                   {Tab, Ctrl | Cmd},
                   {{'d', Tab, Ctrl | Cmd, D::next}, {'m', 0, Ctrl}, {'m', 0, Cmd, D::pass, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemShortcutPolicy, SuspendedPressesDecideNothingAndReleaseIsNotReported) {
    SystemShortcutPolicy policy;
    policy.shortcut = {Tab, Cmd};
    EXPECT_EQ(policy.keyDown(Tab, Cmd, /*suspended=*/true), D::pass);
    EXPECT_FALSE(policy.switching);
    EXPECT_EQ(policy.keyDown(Tab, Cmd), D::next);
    EXPECT_FALSE(policy.modifierReleased(0, /*suspended=*/true));
    EXPECT_FALSE(policy.switching);
}

}  // namespace
