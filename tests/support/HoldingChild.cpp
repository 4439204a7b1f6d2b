/*
 * Forks a child that takes something and holds it, with two pipes between the processes. The child
 * writes one byte to the first once it holds, then blocks reading the second; the parent releases
 * it by closing its end, so the child also lets go if the parent dies. Release then reaps the
 * child, and the destructor calls it.
 */
#include "tests/support/HoldingChild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Velkor::TestSupport {

HoldingChild::HoldingChild(const std::function<int()>& take, const std::function<void()>& done)
{
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int taken = take();
        if (taken != 0) {
            ::_exit(taken);
        }
        const char held = 'L';
        if (::write(ready[1], &held, 1) != 1) {
            ::_exit(125);
        }
        char word = 0;
        // End of file, not a byte, is the release; only an interrupted read is repeated.
        while (::read(release[0], &word, 1) < 0 && errno == EINTR) {
        }
        if (done) {
            done();
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    // A child that ends without holding closes its pipe, which wakes the poll too; the read then
    // gets 0 bytes and this stays false.
    held_ = pid_ > 0 && ::poll(&wait, 1, 120000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == 'L';
    ::close(ready[0]);
}

HoldingChild::~HoldingChild()
{
    Release();
}

void HoldingChild::Release()
{
    if (releaseFd_ >= 0) {
        ::close(releaseFd_);
        releaseFd_ = -1;
    }
    if (pid_ > 0 && !ended_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Prevents a second wait for a process number that may by then belong to another process.
        ended_ = true;
    }
}

}  // namespace Velkor::TestSupport
