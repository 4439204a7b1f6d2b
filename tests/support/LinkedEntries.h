// What the tests of symbolic links inside the working folder share (base/WorkingFolderLinks.h): the working folder set
// for a test's scope, a colleague's link with its owner as the program's lines and messages name him, and a listing
// of a folder that shows any change made below it.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/WorkingFolderLinks.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor::TestSupport {

// The working folder set while it lives, forgotten at its end.
class ScopedWorkingFolderOnDisk {
public:
    explicit ScopedWorkingFolderOnDisk(const std::string& folder) { SetWorkingFolderOnDisk(folder); }
    ~ScopedWorkingFolderOnDisk() { SetWorkingFolderOnDisk({}); }
    ScopedWorkingFolderOnDisk(const ScopedWorkingFolderOnDisk&) = delete;
    ScopedWorkingFolderOnDisk& operator=(const ScopedWorkingFolderOnDisk&) = delete;
};

// The owner of the link (read from the link itself) and his name in the user database; empty without one.
inline uid_t LinkOwner(const std::string& link, std::string& name)
{
    struct stat info {};
    ::lstat(link.c_str(), &info);
    const passwd* user = ::getpwuid(info.st_uid);
    name = user == nullptr ? std::string() : std::string(user->pw_name);
    return info.st_uid;
}

// Makes a link at the path to the target, a colleague's (kAnotherUserId) where this process may give it away, and
// returns its owner as a line names him: "user nobody (uid 65534)", "user uid 4242" without a name.
inline std::string PutColleaguesLink(const std::string& target, const std::string& at)
{
    std::filesystem::create_symlink(target, at);
    (void)::lchown(at.c_str(), kAnotherUserId, kAnotherUserId);
    std::string name;
    const uid_t owner = LinkOwner(at, name);
    return name.empty() ? "user uid " + std::to_string(owner) : "user " + name + " (uid " + std::to_string(owner) + ")";
}

// The link's owner in the toasts' words ("用户 nobody"), and for the failure message with his number ("用户
// nobody（uid 65534）"); "uid 4242" without a name.
inline std::string LinkOwnerToastWords(const std::string& link)
{
    std::string name;
    const uid_t owner = LinkOwner(link, name);
    return name.empty() ? "uid " + std::to_string(owner) : "用户 " + name;
}
inline std::string LinkOwnerScreenWords(const std::string& link)
{
    std::string name;
    const uid_t owner = LinkOwner(link, name);
    const std::string number = "uid " + std::to_string(owner);
    return name.empty() ? number : "用户 " + name + "（" + number + "）";
}

// Every entry below the folder, sorted: a link with what it names, a folder as such, a file with its size and the hash
// of its bytes, so that any change shows in a listing short enough to read.
inline std::vector<std::string> ContentsBelow(const std::string& folder)
{
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.is_symlink()) {
            contents.push_back(path + " -> " + std::filesystem::read_symlink(path).string());
        } else if (entry.is_directory()) {
            contents.push_back(path + " folder");
        } else {
            const std::string bytes = ReadWholeFile(path);
            contents.push_back(path + " " + std::to_string(bytes.size()) + " " +
                               std::to_string(std::hash<std::string>{}(bytes)));
        }
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

}  // namespace Velkor::TestSupport
