// An empty test, which passes because it checks nothing.
TEST(Ignored, InAFixtureFolder) {}
