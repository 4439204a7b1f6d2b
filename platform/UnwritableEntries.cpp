#include "platform/UnwritableEntries.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/PosixAcl.h"
#include "platform/SystemNames.h"

namespace Velkor {

namespace {

// The most folders looked at between an entry and the working folder: far more than the working folder holds.
constexpr int kMostLevels = 16;
// The most group members looked at.
constexpr int kMostMembers = 4096;
// What SQLite appends to a database's name for the files it keeps beside it: its rollback journal, its write-ahead log
// and that log's shared-memory index.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder holding the path's entry; empty for a bare name or the root.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The user's own group (his primary group), where the user database has him.
std::optional<gid_t> OwnGroupOf(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return found->pw_gid;
}

// Whether the group holds a user other than the owner: a member the group database names other than him, or a group
// that is not his own (its members then are others, whether named or holding it as their own group). A group the
// database does not know counts as holding others.
bool GroupHoldsOthers(gid_t gid, uid_t owner)
{
    const std::optional<gid_t> ownGroup = OwnGroupOf(owner);
    if (!ownGroup || *ownGroup != gid) {
        return true;
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return true;
    }
    const std::string ownerName = KnownUserName(owner);
    int looked = 0;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr && looked < kMostMembers;
         ++member, ++looked) {
        if (ownerName.empty() || ownerName != *member) {
            return true;
        }
    }
    return false;
}

bool MayWrite(const std::string& path, bool folder)
{
    return ::faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<UnwritableEntry> UnwritableEntryAt(const std::string& path)
{
    const std::string entryPath = WithoutTrailingSlashes(path);
    struct stat info {};
    if (entryPath.empty() || ::stat(entryPath.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (info.st_uid == ::geteuid() || MayWrite(entryPath, folder)) {
        return std::nullopt;
    }
    return UnwritableEntry{entryPath, folder, info.st_uid, KnownUserName(info.st_uid), info.st_mode & 07777};
}

std::vector<UnwritableEntry> UnwritableEntriesOnTheWay(const std::string& path, const std::string& top)
{
    std::vector<UnwritableEntry> entries;
    const std::string entryPath = WithoutTrailingSlashes(path);
    const std::string topPath = WithoutTrailingSlashes(top);
    if (auto entry = UnwritableEntryAt(entryPath)) {
        entries.push_back(std::move(*entry));
    }
    const bool below = !topPath.empty() && entryPath != topPath && entryPath.size() > topPath.size() &&
                       entryPath.compare(0, topPath.size(), topPath) == 0 &&
                       (topPath == "/" || entryPath[topPath.size()] == '/');
    std::string folder = FolderOf(entryPath);
    for (int level = 0; !folder.empty() && level < kMostLevels; ++level) {
        if (auto entry = UnwritableEntryAt(folder)) {
            entries.push_back(std::move(*entry));
        }
        if (!below || folder.size() <= topPath.size()) {
            break;
        }
        folder = FolderOf(folder);
    }
    return entries;
}

std::vector<UnwritableEntry> UnusableJournalsBeside(const std::string& databasePath)
{
    std::vector<UnwritableEntry> journals;
    const std::string database = WithoutTrailingSlashes(databasePath);
    if (database.empty()) {
        return journals;
    }
    for (const char* suffix : kJournalSuffixes) {
        const std::string path = database + suffix;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid == ::geteuid() ||
            ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) {
            continue;
        }
        journals.push_back(UnwritableEntry{path, false, info.st_uid, KnownUserName(info.st_uid), info.st_mode & 07777});
    }
    return journals;
}

std::string DatabaseOfJournal(const std::string& path)
{
    for (const std::string_view suffix : kJournalSuffixes) {
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return path.substr(0, path.size() - suffix.size());
        }
    }
    return {};
}

bool FolderSharedWithOthers(const std::string& folder)
{
    const int fd = ::open(WithoutTrailingSlashes(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    const AccessList list = AccessListOrMode(fd, info.st_mode);
    ::close(fd);
    for (const AclEntry& entry : list) {
        if ((EffectivePermissions(list, entry) & kAclWrite) == 0) {
            continue;
        }
        switch (entry.tag) {
        case AclTag::Other: return true;
        case AclTag::OwningGroup:
            if (GroupHoldsOthers(info.st_gid, info.st_uid)) {
                return true;
            }
            break;
        case AclTag::Group:
            if (GroupHoldsOthers(static_cast<gid_t>(entry.id), info.st_uid)) {
                return true;
            }
            break;
        case AclTag::User:
            if (static_cast<uid_t>(entry.id) != info.st_uid) {
                return true;
            }
            break;
        case AclTag::Owner:
        case AclTag::Mask: break;
        }
    }
    return false;
}

EntryMend MendOfEntries(const std::vector<UnwritableEntry>& entries, const std::string& workingFolder)
{
    EntryMend mend;
    const uid_t self = ::geteuid();
    const std::string selfName = KnownUserName(self);
    mend.user = selfName.empty() ? std::to_string(self) : selfName;
    const std::string folder = WithoutTrailingSlashes(workingFolder);

    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid != self && info.st_uid != 0 && !MayWrite(folder, true)) {
        struct stat above {};
        const std::string programFolder = FolderOf(folder);
        if (programFolder.empty() || ::stat(programFolder.c_str(), &above) != 0 || above.st_uid != self) {
            mend.kind = MendKind::StartAsOwner;
            mend.folderOwner = OwnerWords(info.st_uid, KnownUserName(info.st_uid));
            return mend;
        }
    }
    if (!FolderSharedWithOthers(folder)) {
        mend.kind = MendKind::GiveFolderBack;
        mend.command = "sudo chown -R " + ShellWord(mend.user + ":") + " " + ShellWord(folder);
        return mend;
    }
    mend.kind = MendKind::GiveUserAccess;
    std::string files;
    std::string folders;
    for (const UnwritableEntry& entry : entries) {
        (entry.folder ? folders : files) += " " + ShellWord(entry.path);
    }
    if (!files.empty()) {
        mend.command = "sudo setfacl -m " + ShellWord("u:" + mend.user + ":rw") + files;
    }
    if (!folders.empty()) {
        mend.command += std::string(mend.command.empty() ? "" : " && ") + "sudo setfacl -R -m " +
                        ShellWord("u:" + mend.user + ":rwX") + folders;
    }
    return mend;
}

std::string ShellWord(std::string_view word)
{
    bool plain = !word.empty();
    for (const char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::strchr("_-./:@%+,=", c) != nullptr;
        if (!safe || c == '\0') {
            plain = false;
            break;
        }
    }
    if (plain) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string OwnerWords(uid_t owner, const std::string& ownerName)
{
    const std::string number = "uid " + std::to_string(owner);
    return ownerName.empty() ? number : "user " + ownerName + " (" + number + ")";
}

}  // namespace Velkor
