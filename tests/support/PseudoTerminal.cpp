/*
 * Holds the master side of a pseudo-terminal: set-up leaves either an open master with its slave's
 * path, or -1 and an empty path.
 */
#include "tests/support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Velkor::TestSupport {

PseudoTerminal::PseudoTerminal()
{
    // O_NOCTTY keeps this from becoming the process's controlling terminal; O_CLOEXEC keeps
    // executed programs from holding the master open.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        return;
    }
    char name[128] = {};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof(name)) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal()
{
    CloseMaster();
}

bool PseudoTerminal::Write(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the next one resumes after those taken.
        const ssize_t written = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool PseudoTerminal::WaitForSlaveClosed(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // No events are requested because poll reports POLLHUP regardless; a master of -1 is
        // ignored, so the wait times out.
        pollfd entry = {master_, 0, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
        if (ready > 0 && (entry.revents & POLLHUP) != 0) {
            return true;
        }
    }
}

void PseudoTerminal::CloseMaster()
{
    if (master_ >= 0) {
        ::close(master_);
        // The destructor calls this again, and -1 stops a second close of a number that may be
        // reused.
        master_ = -1;
    }
}

}  // namespace Velkor::TestSupport
