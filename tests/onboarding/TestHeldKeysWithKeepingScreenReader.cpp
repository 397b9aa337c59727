// tolvane-test: display dbus serial
// Alone: its busy round loads every core on purpose, which would starve the tests beside it.
// A screen reader that keeps some presses for itself (a real AT-SPI client whose synchronous,
// preemptive keystroke listener says it consumed them, as a screen reader does with its own
// commands): the presses it kept never decide what a later press is.
#include "onboarding/HeldKeyDrive.h"

#include <gtest/gtest.h>

namespace {

TEST(HeldKeysWithKeepingScreenReader, KeptPressesNeitherEatNorDoubleLaterOnes) {
    HeldKeyDrive::keptPressesCostNothing();
}

}  // namespace
