/*
 * Checks a one-element vector with a matcher that compares elements in order.
 */
#include <gtest/gtest.h>
#include <vector>
TEST(Mock, Test)
{
    EXPECT_THAT(std::vector<int>{1}, testing::ElementsAre(1));
}
