/*
 * The test takes its macros and matcher through the fixture header.
 */
#include "tests/base/Fixture.h"
TEST(ViaHeader, Test) { EXPECT_THAT(1, ::testing::Eq(1)); }
