// A second process that takes something of a file (a lock, a transaction) and holds it until told to let go: a
// forked child runs the taking, says whether it holds, and waits until released, then ends.
#pragma once

#include <sys/types.h>

#include <functional>

namespace Velkor::TestSupport {

class HoldingChild {
public:
    // Forks the child, which runs take: 0 means it holds, and it waits until released, runs done (where given) and
    // ends; any other value ends it at once with that status. Waits (at most two minutes) until the child holds or
    // has ended. The child runs after a fork: take and done call only what is safe there.
    explicit HoldingChild(const std::function<int()>& take, const std::function<void()>& done = {});
    // Releases the child and waits for it.
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // The child said it holds.
    bool Held() const { return held_; }
    // The child's process number, also once it has ended (-1 where it could not be started).
    pid_t Pid() const { return pid_; }
    // Tells the child to let go and waits until it has ended. Safe to call again.
    void Release();

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool held_ = false;
    bool ended_ = false;
};

}  // namespace Velkor::TestSupport
