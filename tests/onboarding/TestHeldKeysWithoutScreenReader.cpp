// tolvane-test: display dbus serial
// Alone: its busy rounds load every core on purpose, which would starve the tests beside it.
// A held key acts once without an assistive tool, on a quiet and a busy machine, where Qt marks
// some of the display's repeats and takes others for new presses.
#include "onboarding/HeldKeyDrive.h"

#include <gtest/gtest.h>

namespace {

TEST(HeldKeysWithoutScreenReader, AHeldKeyActsOnceOnEveryControl) {
    HeldKeyDrive::holdEveryKeyOnEveryControl(false);
}

}  // namespace
