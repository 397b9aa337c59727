#pragma once

#include <gtest/gtest.h>

// Runs the tests; a run whose every test skipped (none passed, none failed) ends with 77, which
// ctest's SKIP_RETURN_CODE (tests/CMakeLists.txt) reports as skipped rather than passed.
inline int runTestsTellingSkipped() {
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const bool allSkipped = unit.skipped_test_count() > 0 && unit.successful_test_count() == 0;
    return status == 0 && allSkipped ? 77 : status;
}
