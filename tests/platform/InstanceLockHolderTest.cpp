// The holder of a lock file as the system's list of file locks names it (LockHolderOf): the process the list gives
// for the exclusive lock, only where it still has the file open. The list keeps the number of the process that took
// the lock, which stays with its descriptor wherever the descriptor goes; a process at that number that no longer
// has the file is no holder, and a second start neither names it nor asks as it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/instance/LockFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// A child that takes the file's lock exclusive and, where it hands it on, starts a child of its own that keeps the
// descriptor and closes its own: the lock stays, in the list under the first child's number. Both wait until
// released.
class LockTaker {
public:
    LockTaker(const std::string& path, bool handsOn)
    {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            return;
        }
        release_ = release[1];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::_exit(1);
            }
            pid_t keeper = -1;
            if (handsOn) {
                keeper = ::fork();
                if (keeper < 0) {
                    ::_exit(2);
                }
                if (keeper == 0) {
                    // Keeps the descriptor, and with it the lock, until released.
                    ::close(ready[1]);
                    char word = 0;
                    while (::read(release[0], &word, 1) < 0) {
                    }
                    ::_exit(0);
                }
                ::close(fd);
            }
            const char byte = 'L';
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(3);
            }
            char word = 0;
            while (::read(release[0], &word, 1) < 0) {
            }
            int status = 0;
            if (keeper > 0) {
                ::waitpid(keeper, &status, 0);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockTaker()
    {
        if (release_ >= 0) {
            ::close(release_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    LockTaker(const LockTaker&) = delete;
    LockTaker& operator=(const LockTaker&) = delete;

    bool Locked() const { return locked_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

TEST(InstanceLockHolderTest, TheListedTakerIsTheHolderOnlyWhileItHasTheFile)
{
    TestSupport::TempDir temp;
    const std::string path = temp.WriteFile("working.lock", "");
    const struct {
        const char* what;
        bool handsOn;
        bool named;
    } cases[] = {
        {"the taker keeps its descriptor", false, true},
        {"the taker handed its descriptor to a child and closed its own", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockTaker taker(path, c.handsOn);
        ASSERT_TRUE(taker.Locked());
        // Opened after the children forked, so that none of them has this descriptor.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The lock is there either way: this process cannot take it.
        EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
        EXPECT_EQ(InstanceLockDetail::LockHolderOf(fd), c.named ? taker.Pid() : 0);
        ::close(fd);
    }
}

}  // namespace
}  // namespace Velkor
