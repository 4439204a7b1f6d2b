// The single-instance lock's files as the tests write them by hand: a process that holds a lock file with a content
// of its own (a crashed copy's record left there, an earlier copy's nothing, another user's or another machine's
// copy), and the records the program's copies write, per user ("<pid> <state>" in 32 bytes) and in the working
// folder's lock (that line, then the holder's user, machine, per-user lock file, socket and reason, and "end").
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Velkor::TestSupport {

// The lock held by this process on the path, with the content written into the lock file, until the object goes.
class HandWrittenHolder {
public:
    HandWrittenHolder(const std::string& path, std::string_view content)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
                  ::write(fd_, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    }
    ~HandWrittenHolder()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HandWrittenHolder(const HandWrittenHolder&) = delete;
    HandWrittenHolder& operator=(const HandWrittenHolder&) = delete;
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// A record of the program's own form: "<pid> <state>" and blanks to 31 characters, then the line end.
inline std::string RecordText(int64_t pid, std::string_view state)
{
    std::string text = std::to_string(pid) + " " + std::string(state);
    text.resize(31, ' ');
    return text + "\n";
}

// The working folder's record as a holder writes it: the per-user record's line, its user ("user <uid> <name>") and
// machine, its per-user lock file where it holds one, its socket line ("socket <path>\n", "socket\n" for none, empty
// while its socket is not yet made), a failed start's reason, and "end".
inline std::string WorkingRecordText(int64_t pid, std::string_view state, uid_t uid, const std::string& user,
                                     const std::string& host, const std::string& lock, const std::string& socketLine,
                                     const std::string& reason = {})
{
    return RecordText(pid, state) + "user " + std::to_string(uid) + (user.empty() ? "" : " " + user) + "\nhost " +
           host + "\n" + (lock.empty() ? "" : "lock " + lock + "\n") + socketLine +
           (reason.empty() ? "" : "reason " + reason + "\n") + "end\n";
}

}  // namespace Velkor::TestSupport
