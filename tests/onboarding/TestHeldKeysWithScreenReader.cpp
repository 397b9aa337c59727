// tolvane-test: display dbus serial
// Alone: its busy rounds load every core on purpose, which would starve the tests beside it.
// A held key acts once with a screen reader listening on the accessibility bus (a real AT-SPI
// client, pyatspi, listening to focus changes and every key), on a quiet and a busy machine: Qt's
// bridge hands each key event to the reader and delivers a copy later, without its server time.
#include "onboarding/HeldKeyDrive.h"

#include <gtest/gtest.h>

namespace {

TEST(HeldKeysWithScreenReader, AHeldKeyActsOnceOnEveryControl) {
    HeldKeyDrive::holdEveryKeyOnEveryControl(true);
}

}  // namespace
