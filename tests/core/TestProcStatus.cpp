/*
 * Checks that effectiveUid takes the Uid line's second number, and nothing without one.
 */
#include "core/ProcStatus.h"

#include <gtest/gtest.h>

TEST(ProcStatus, EffectiveUidIsTheSecondValueOfTheUidLine) {
    EXPECT_EQ(ProcStatus::effectiveUid("Name:\tnode\nUid:\t1000\t1001\t1000\t1000\n"), 1001u);
    EXPECT_FALSE(ProcStatus::effectiveUid("Name:\tnode\n"));
}
