/*
 * One passing test that needs only the GoogleTest header.
 */
#include <gtest/gtest.h>
TEST(Good, Test) { EXPECT_EQ(1, 1); }
