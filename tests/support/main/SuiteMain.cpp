// The main of every suite executable (helmward_test_suite, cmake/Helmward.cmake): GoogleTest's own, except that a run
// in which every test that ran was skipped (GTEST_SKIP) and none failed ends with HELMWARD_SKIPPED_EXIT_STATUS, which
// the suites' CTest entries take as "skipped" (SKIP_RETURN_CODE). A run in which one test passed ends with 0, and one
// in which a test failed with GoogleTest's failure status, whatever skipped beside them.
#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.Passed() && run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
        run.failed_test_count() == 0) {
        std::printf("Every test that ran was skipped: exit status %d, which CTest shows as skipped.\n",
                    HELMWARD_SKIPPED_EXIT_STATUS);
        std::fflush(stdout);
        return HELMWARD_SKIPPED_EXIT_STATUS;
    }
    return result;
}
