#include "tests/support/StoreLockHolder.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <sqlite3.h>

namespace Velkor::TestSupport {

namespace {

// The generous bound of every wait here; it only bounds a failure.
constexpr int kWaitLimitMs = 120000;

// What the child says through its pipe.
constexpr char kHeld = 'L';
constexpr char kFailed = 'F';
// What the test says to a child started idle.
constexpr char kTake = 'T';

// Reads one byte, waiting at most the limit; 0 when none came.
char ReadByte(int fd, int limitMs)
{
    pollfd descriptor{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&descriptor, 1, limitMs);
    } while (ready < 0 && errno == EINTR);
    char byte = 0;
    if (ready != 1 || read(fd, &byte, 1) != 1) {
        return 0;
    }
    return byte;
}

void WriteByte(int fd, char byte)
{
    ssize_t written = 0;
    do {
        written = write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
}

// The child: holds the lock until the release pipe says so (or closes), or, with a hold time, until that has passed
// since it took the lock, then commits; its exit code 0 when it did. Started idle, it first waits for the word to take
// the lock (ending at once on any other word); a child that let go by itself ends only when told, so that the word
// to let go never meets a closed pipe.
[[noreturn]] void HoldLock(const std::string& path, int reportFd, int releaseFd, bool idle, int holdMs)
{
    if (idle && ReadByte(releaseFd, kWaitLimitMs) != kTake) {
        _exit(0);
    }
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        WriteByte(reportFd, kFailed);
        _exit(1);
    }
    WriteByte(reportFd, kHeld);
    const bool told = ReadByte(releaseFd, holdMs > 0 ? holdMs : kWaitLimitMs) != 0;
    const bool committed = sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    if (!told && holdMs > 0) {
        ReadByte(releaseFd, kWaitLimitMs);
    }
    _exit(committed ? 0 : 2);
}

}  // namespace

StoreLockHolder::StoreLockHolder(const std::string& path) : StoreLockHolder(path, false, 0) {}

StoreLockHolder::StoreLockHolder(const std::string& path, StartIdle idle) : StoreLockHolder(path, true, idle.holdMs) {}

StoreLockHolder::StoreLockHolder(const std::string& path, bool idle, int holdMs) : idle_(idle)
{
    int report[2];
    int release[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(report[0]);
        close(release[1]);
        HoldLock(path, report[1], release[0], idle, holdMs);
    }
    close(report[1]);
    close(release[0]);
    releaseFd_ = release[1];
    reportFd_ = report[0];
    if (!idle) {
        Take();
    }
}

bool StoreLockHolder::Take()
{
    if (reportFd_ < 0) {
        return held_;
    }
    if (child_ > 0) {
        if (idle_) {
            WriteByte(releaseFd_, kTake);
        }
        held_ = ReadByte(reportFd_, kWaitLimitMs) == kHeld;
    }
    close(reportFd_);
    reportFd_ = -1;
    return held_;
}

StoreLockHolder::~StoreLockHolder()
{
    Release();
}

bool StoreLockHolder::Release()
{
    if (released_) {
        return committed_;
    }
    released_ = true;
    if (reportFd_ >= 0) {
        close(reportFd_);
        reportFd_ = -1;
    }
    if (releaseFd_ >= 0) {
        WriteByte(releaseFd_, 'R');
        close(releaseFd_);
        releaseFd_ = -1;
    }
    if (child_ <= 0) {
        return false;
    }
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(child_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    committed_ = reaped == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return committed_;
}

int RunWithoutReadOverride(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0) {
            _exit(kNoReadOverrideUnavailable);
        }
        const __u32 readOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective &= ~readOverride;
        data[0].permitted &= ~readOverride;
        data[0].inheritable &= ~readOverride;
        if (syscall(SYS_capset, &header, data) != 0) {
            _exit(kNoReadOverrideUnavailable);
        }
        _exit(body());
    }
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace Velkor::TestSupport
