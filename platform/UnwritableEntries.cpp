#include "platform/UnwritableEntries.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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

// Whether the path lies below the folder (both without trailing separators).
bool Below(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// The first link on the way from `top` down to the path (below `top`), the path's own name included; empty where
// there is none, or where an entry on the way is not there. One step a name of the path.
std::string FirstLinkBelow(const std::string& path, const std::string& top)
{
    size_t at = top == "/" ? 0 : top.size();
    while (at < path.size()) {
        const size_t next = path.find('/', at + 1);
        const std::string step = path.substr(0, next);
        struct stat info {};
        if (::lstat(step.c_str(), &info) != 0) {
            return {};
        }
        if (S_ISLNK(info.st_mode)) {
            return step;
        }
        if (next == std::string::npos) {
            break;
        }
        at = next;
    }
    return {};
}

// The entry at the path where it is another account's and this user may not write it; a link followed (the caller
// decided that the entry is what the link leads to, and names the link).
std::optional<UnwritableEntry> UnwritableFollowed(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (info.st_uid == ::geteuid() || MayWrite(path, folder)) {
        return std::nullopt;
    }
    return UnwritableEntry{path, folder, info.st_uid, KnownUserName(info.st_uid), info.st_mode & 07777};
}

// The same for a link at the path: named as the link, with where it leads and whose it is.
std::optional<UnwritableEntry> UnwritableThroughLink(const std::string& path)
{
    std::optional<UnwritableEntry> entry = UnwritableFollowed(path);
    struct stat info {};
    if (!entry || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return entry;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    entry->link = true;
    entry->linkTarget = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    entry->linkOwner = info.st_uid;
    entry->linkOwnerName = KnownUserName(info.st_uid);
    return entry;
}

}  // namespace

std::optional<UnwritableEntry> UnwritableEntryAt(const std::string& path, const std::string& top)
{
    const std::string entryPath = WithoutTrailingSlashes(path);
    const std::string topPath = WithoutTrailingSlashes(top);
    if (entryPath.empty()) {
        return std::nullopt;
    }
    if (entryPath == topPath) {
        return UnwritableFollowed(entryPath);
    }
    if (Below(entryPath, topPath)) {
        const std::string link = FirstLinkBelow(entryPath, topPath);
        return UnwritableThroughLink(link.empty() ? entryPath : link);
    }
    return UnwritableThroughLink(entryPath);
}

std::vector<UnwritableEntry> UnwritableEntriesOnTheWay(const std::string& path, const std::string& top)
{
    std::vector<UnwritableEntry> entries;
    const std::string entryPath = WithoutTrailingSlashes(path);
    std::string topPath = WithoutTrailingSlashes(top);
    if (entryPath.empty()) {
        return entries;
    }
    if (entryPath == topPath) {
        // The working folder itself, and the folder holding it.
        if (auto entry = UnwritableFollowed(entryPath)) {
            entries.push_back(std::move(*entry));
        }
        const std::string above = FolderOf(entryPath);
        if (!above.empty()) {
            if (auto entry = UnwritableFollowed(above)) {
                entries.push_back(std::move(*entry));
            }
        }
        return entries;
    }
    if (!Below(entryPath, topPath)) {
        topPath = FolderOf(entryPath);
    }
    // Nothing behind a link is looked at: where one stands on the way, the way starts at it.
    const std::string link = topPath.empty() ? std::string() : FirstLinkBelow(entryPath, topPath);
    const std::string start = link.empty() ? entryPath : link;
    if (auto entry = UnwritableThroughLink(start)) {
        entries.push_back(std::move(*entry));
    }
    std::string folder = FolderOf(start);
    for (int level = 0; !folder.empty() && level < kMostLevels; ++level) {
        if (auto entry = UnwritableFollowed(folder)) {
            entries.push_back(std::move(*entry));
        }
        if (folder.size() <= topPath.size()) {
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
    // A link among the entries is given no command: it would act through the link.
    std::vector<const UnwritableEntry*> given;
    for (const UnwritableEntry& entry : entries) {
        if (!entry.link) {
            given.push_back(&entry);
        }
    }
    if (given.empty() && !entries.empty()) {
        mend.kind = MendKind::ReplaceLinks;
        return mend;
    }
    // The working folder by the folder its place leads to: `chown -R` given a link changes only the link.
    const std::string realFolder = ResolvedPath(folder);
    if (!FolderSharedWithOthers(folder)) {
        mend.kind = MendKind::GiveFolderBack;
        mend.command = "sudo chown -R " + ShellWord(mend.user + ":") + " " + ShellWord(realFolder);
        return mend;
    }
    mend.kind = MendKind::GiveUserAccess;
    std::string files;
    std::string folders;
    for (const UnwritableEntry* entry : given) {
        const std::string named = entry->path == folder ? realFolder : PathInResolvedFolder(entry->path);
        (entry->folder ? folders : files) += " " + ShellWord(named);
    }
    // -R -P: a link at a name given, or met below a folder, is skipped, never followed.
    if (!files.empty()) {
        mend.command = "sudo setfacl -R -P -m " + ShellWord("u:" + mend.user + ":rw") + files;
    }
    if (!folders.empty()) {
        mend.command += std::string(mend.command.empty() ? "" : " && ") + "sudo setfacl -R -P -m " +
                        ShellWord("u:" + mend.user + ":rwX") + folders;
    }
    return mend;
}

std::string OwnerWords(uid_t owner, const std::string& ownerName)
{
    const std::string number = "uid " + std::to_string(owner);
    return ownerName.empty() ? number : "user " + ownerName + " (" + number + ")";
}

}  // namespace Velkor
