// Puts the temporary folders of TempDir (tests/support/TempDir.h) on the system's memory file system ("/dev/shm")
// for the lifetime of the guard, when there is one that can be written, and restores TMPDIR afterwards. For tests
// that make and sync many small files where only a process's death matters, not a power cut: a sync costs nothing
// there, however busy the disk is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Velkor::TestSupport {

class ScopedMemoryTempFolder {
public:
    ScopedMemoryTempFolder()
    {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        if (access("/dev/shm", W_OK | X_OK) == 0) {
            setenv("TMPDIR", "/dev/shm", 1);
        }
    }
    ~ScopedMemoryTempFolder()
    {
        if (hadOld_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    ScopedMemoryTempFolder(const ScopedMemoryTempFolder&) = delete;
    ScopedMemoryTempFolder& operator=(const ScopedMemoryTempFolder&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace Velkor::TestSupport
