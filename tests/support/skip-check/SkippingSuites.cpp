// The fixture of the skip check (cmake/SkippedSuiteSelfTest.cmake): test suites whose CTest entries must show as
// skipped, passed or failed by what their tests did, registered as the suite executables' are.
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Every test of the suite skips in its fixture: the suite's entry is skipped.
class AllSkipSuite : public ::testing::Test {
protected:
    void SetUp() override { GTEST_SKIP() << "what the suite needs is not on this machine"; }
};

TEST_F(AllSkipSuite, First)
{
    ADD_FAILURE() << "runs after its fixture skipped";
}

TEST_F(AllSkipSuite, Second)
{
    ADD_FAILURE() << "runs after its fixture skipped";
}

// One test passes; the two that say GTEST_SKIP have entries of their own: the one that skips is skipped, the one
// that failed before it skipped has failed.
TEST(MixedSuite, Passes)
{
    EXPECT_EQ(1 + 1, 2);
}

TEST(MixedSuite, Skips)
{
    GTEST_SKIP() << "what the test needs is not on this machine";
}

TEST(MixedSuite, FailsThenSkips)
{
    ADD_FAILURE() << "a deliberate failure";
    GTEST_SKIP() << "a skip after a failure";
}

// One test skips in the fixture, the other fails: the suite's entry fails.
class SkipAndFailSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()) == "Skips") {
            GTEST_SKIP() << "what the test needs is not on this machine";
        }
    }
};

TEST_F(SkipAndFailSuite, Skips)
{
    ADD_FAILURE() << "runs after its fixture skipped";
}

TEST_F(SkipAndFailSuite, Fails)
{
    ADD_FAILURE() << "a deliberate failure";
}

// A test that passes beside one that skips in the fixture: the suite's entry passes.
class PassAndSkipSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()) == "Skips") {
            GTEST_SKIP() << "what the test needs is not on this machine";
        }
    }
};

TEST_F(PassAndSkipSuite, Skips)
{
    ADD_FAILURE() << "runs after its fixture skipped";
}

TEST_F(PassAndSkipSuite, Passes)
{
    SUCCEED();
}

}  // namespace
