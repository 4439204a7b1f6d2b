// Every network test runs with the loopback-only guard on, also when the suite is started by hand: the variable is
// set before main, while the process has a single thread.
#include <cstdlib>

namespace {

const bool loopbackOnly = [] { return setenv("HELMWARD_LOOPBACK_ONLY", "1", 1) == 0; }();

}  // namespace
