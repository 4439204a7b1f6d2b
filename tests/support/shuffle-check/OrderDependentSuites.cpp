// Two test suites that pass one at a time but not in one process: each counts the runs in a process-wide counter
// and expects to be the first. Run suite by suite (as CTest runs the suite executables' entries) both pass; run
// whole, whichever comes second fails. The fixture of the shuffled runner's own check (ShuffledSuiteSelfTest.cmake);
// it is built and run by that check only, never registered as a suite.
#include <gtest/gtest.h>

namespace {

int& RunsInThisProcess()
{
    static int runs = 0;
    return runs;
}

TEST(FirstOrderDependentSuite, ExpectsToRunAlone)
{
    EXPECT_EQ(++RunsInThisProcess(), 1);
}

TEST(SecondOrderDependentSuite, ExpectsToRunAlone)
{
    EXPECT_EQ(++RunsInThisProcess(), 1);
}

}  // namespace
