// A folder of another local user's (kAnotherUserId, tests/support/AnotherUser.h), made by root in a test's temporary
// folder, for the tests of what the program makes there when it runs as root: a program folder or a working folder
// of a pilot's that a start as root (sudo) uses. Only root can give a folder to another user; a test skips, saying
// kNoFolderOfAnotherUser, where Made() is false. And what every entry below a folder belongs to, read with lstat (a
// link itself, never what it leads to).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/AnotherUser.h"

namespace Velkor::TestSupport {

// Why a test skips where the folder could not be made.
inline constexpr const char* kNoFolderOfAnotherUser =
    "only root can make a folder of another user's and make files in it as root, and this process is not root";

// The owner of the other user's folder and of everything made in it, "uid:gid".
inline std::string AnotherUsersOwner()
{
    return std::to_string(kAnotherUserId) + ":" + std::to_string(kAnotherUserId);
}

// "uid:gid" of what stands at the path (a link itself); "missing" when nothing does.
inline std::string OwnerOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

// Every entry below the folder (not the folder itself), depth first, as paths without a trailing separator; links
// are listed and never followed.
inline void ListEverythingBelow(const std::string& folder, std::vector<std::string>& out)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
        out.push_back(path);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            subfolders.push_back(path);
        }
    }
    ::closedir(dir);
    for (const std::string& subfolder : subfolders) {
        ListEverythingBelow(subfolder, out);
    }
}

// The entries below the folder that are not the other user's, each as "<path> <uid:gid>".
inline std::vector<std::string> EntriesNotOfAnotherUser(const std::string& folder)
{
    std::vector<std::string> everything;
    ListEverythingBelow(folder, everything);
    std::vector<std::string> others;
    for (const std::string& path : everything) {
        const std::string owner = OwnerOf(path);
        if (owner != AnotherUsersOwner()) {
            others.push_back(path + " " + owner);
        }
    }
    return others;
}

// A new folder of the other user's (mode 0755) at the path, whose folder must exist.
class FolderOfAnotherUser {
public:
    explicit FolderOfAnotherUser(std::string path) : path_(std::move(path))
    {
        if (!path_.empty() && path_.back() != '/') {
            path_ += '/';
        }
        made_ = ::geteuid() == 0 && ::mkdir(path_.c_str(), 0755) == 0 &&
                ::chown(path_.c_str(), kAnotherUserId, kAnotherUserId) == 0;
    }

    // The folder is there and the other user's.
    bool Made() const { return made_; }
    // The folder, with a trailing "/".
    const std::string& Path() const { return path_; }
    // Path() + relative.
    std::string Join(std::string_view relative) const { return path_ + std::string(relative); }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace Velkor::TestSupport
