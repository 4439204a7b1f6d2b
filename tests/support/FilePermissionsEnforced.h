// File permissions enforced on the calling thread, also for root: while the guard lives, the thread works without
// the capabilities that let root read and write any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), and so do the
// threads it starts meanwhile (a new thread takes its creator's capabilities). The capabilities stay permitted and
// come back when the guard ends. A test of a file of mode 000 runs its code inside the guard, and skips, saying so,
// where Enforced() is false.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace Velkor::TestSupport {

class FilePermissionsEnforced {
public:
    // probeFolder: a folder where a file of mode 000 may be made to see that it cannot be read.
    explicit FilePermissionsEnforced(const std::string& probeFolder)
    {
        if (geteuid() == 0) {
            header_.version = _LINUX_CAPABILITY_VERSION_3;
            header_.pid = 0;  // the calling thread
            if (syscall(SYS_capget, &header_, saved_) != 0) {
                return;
            }
            __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            if (syscall(SYS_capset, &header_, lowered) != 0) {
                return;
            }
            lowered_ = true;
        }
        enforced_ = ProbeCannotRead(probeFolder + "/.permission-probe");
    }

    ~FilePermissionsEnforced()
    {
        if (lowered_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }

    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

    // A file of mode 000 cannot be opened by this thread.
    bool Enforced() const { return enforced_; }

private:
    static bool ProbeCannotRead(const std::string& path)
    {
        const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0000);
        if (made < 0) {
            return false;
        }
        close(made);
        chmod(path.c_str(), 0000);
        const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool refused = opened < 0;
        if (opened >= 0) {
            close(opened);
        }
        std::remove(path.c_str());
        return refused;
    }

    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
    bool enforced_ = false;
};

}  // namespace Velkor::TestSupport
