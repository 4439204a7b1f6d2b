/*
 * One test runs on an empty fixture; CHECKED_TWICE would evaluate its argument twice.
 */
#include <vector>
// TEST(InAComment, IsNotAUse)
#define CHECKED_TWICE(x) EXPECT_EQ(x, x)
class Fixture : public ::testing::Test {};
TEST_F(Fixture, Test) { EXPECT_TRUE(true); }
