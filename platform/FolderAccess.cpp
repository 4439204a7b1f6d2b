#include "platform/FolderAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/SystemNames.h"

namespace Velkor {

namespace {

constexpr mode_t kClassBits = 07;
constexpr mode_t kGroupBits = 070;
constexpr mode_t kOtherBits = 07;

// Changes the mode of the file open at the descriptor; an O_PATH descriptor is reached through its /proc name.
bool ChangeMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0) {
        return true;
    }
    if (errno != EBADF) {
        return false;
    }
    return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode) == 0;
}

uint16_t Permissions(mode_t bits)
{
    return static_cast<uint16_t>(bits & kClassBits);
}

const AclEntry* FindEntry(const AccessList& list, AclTag tag)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [tag](const AclEntry& entry) { return entry.tag == tag; });
    return found == list.end() ? nullptr : &*found;
}

bool IsNamedWriter(const NewEntryAccess& access, const AclEntry& entry)
{
    return std::any_of(access.namedWriters.begin(), access.namedWriters.end(),
                       [&entry](const AclEntry& writer) { return writer.tag == entry.tag && writer.id == entry.id; });
}

// The rule as it holds for the entry examined. Where the entry does not have the folder's group although that group
// may write the folder, its maker is not in the group and the system lets him neither give it the group nor keep a new
// folder's set-group bit (the owner of a shared install who is not in its group); the group is then a named writer of
// the entry, so that its members reach what he made as they reach what they make.
NewEntryAccess AccessOfEntry(NewEntryAccess access, const struct stat& entry)
{
    if (access.group && entry.st_gid != *access.group) {
        const AclEntry group{AclTag::Group, kAclRead | kAclWrite, *access.group};
        if (!IsNamedWriter(access, group)) {
            access.namedWriters.push_back(group);
        }
    }
    return access;
}

// The entry's own access list with the named writers given what a new entry gets; its owner, owning group and others
// as the mode says.
AccessList NewEntryList(const NewEntryAccess& access, mode_t mode, bool folder)
{
    const uint16_t given = folder ? (kAclRead | kAclWrite | kAclExecute) : (kAclRead | kAclWrite);
    AccessList list = {{AclTag::Owner, Permissions(mode >> 6), kAclNoId},
                       {AclTag::OwningGroup, Permissions(mode >> 3), kAclNoId},
                       {AclTag::Other, Permissions(mode), kAclNoId}};
    uint16_t mask = Permissions(mode >> 3);
    for (const AclEntry& writer : access.namedWriters) {
        list.push_back({writer.tag, given, writer.id});
        mask |= given;
    }
    list.push_back({AclTag::Mask, mask, kAclNoId});
    return SortedAccessList(std::move(list));
}

// Examines the entry open at the descriptor: false (errno set) where it cannot be examined or is neither a plain file
// nor a folder.
bool ExaminePlainEntry(int entryFd, struct stat& entry)
{
    if (::fstat(entryFd, &entry) != 0) {
        return false;
    }
    if (!S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// The mode the rule gives the plain file or folder examined: the group's bits (and a folder's set-group bit) only
// where it has the folder's group.
mode_t ModeOfEntry(const NewEntryAccess& access, const struct stat& entry)
{
    mode_t mode = S_ISDIR(entry.st_mode) ? access.folderMode : access.fileMode;
    if (!access.group || entry.st_gid != *access.group) {
        mode &= ~static_cast<mode_t>(S_ISGID | kGroupBits);
    }
    return mode;
}

Narrowing NarrowAccessList(const NewEntryAccess& access, int entryFd, const AccessList& current, bool groupAllowed,
                           bool othersAllowed, mode_t mode)
{
    AccessList narrowed;
    bool named = false;
    for (const AclEntry& entry : current) {
        AclEntry kept = entry;
        switch (entry.tag) {
        case AclTag::User:
        case AclTag::Group:
            if (!IsNamedWriter(access, entry)) {
                continue;
            }
            named = true;
            break;
        case AclTag::OwningGroup: kept.permissions = groupAllowed ? entry.permissions : 0; break;
        case AclTag::Other: kept.permissions = othersAllowed ? entry.permissions : 0; break;
        case AclTag::Owner:
        case AclTag::Mask: break;
        }
        narrowed.push_back(kept);
    }
    if (!named) {
        // No named entry is left: the mode alone holds what remains (the owning group within the old mask).
        const AclEntry* owningGroup = FindEntry(narrowed, AclTag::OwningGroup);
        const uint16_t group = owningGroup != nullptr ? EffectivePermissions(current, *owningGroup) : 0;
        const mode_t newMode = (mode & ~static_cast<mode_t>(0777)) | (mode & 0700) |
                               static_cast<mode_t>(static_cast<unsigned>(group) << 3) |
                               (othersAllowed ? (mode & kOtherBits) : 0);
        if (!RemoveAccessList(entryFd) || !ChangeMode(entryFd, newMode)) {
            return Narrowing::Failed;
        }
        return Narrowing::Narrowed;
    }
    if (SortedAccessList(narrowed) == SortedAccessList(current)) {
        return Narrowing::Unchanged;
    }
    return WriteAccessList(entryFd, narrowed) ? Narrowing::Narrowed : Narrowing::Failed;
}

// The groups the user database gives the user (his own and those that list him); none where it does not know him.
std::vector<gid_t> GroupsOfUser(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    // Asked again with the size it gives where the first guess is short; a bounded number of times.
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 4; ++tries) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            return groups;
        }
        groups.resize(static_cast<size_t>(std::max(count, static_cast<int>(groups.size()) * 2)));
    }
    return {found->pw_gid};
}

constexpr uint16_t kReadWrite = kAclRead | kAclWrite;

// Whether the entry (examined as `entry`, its list `list`) lets one who is in the groups `member` is true of, and has
// no named entry of his own, read and write it, as the system judges: the group class's entries of his groups, else
// every account's.
template <typename Member>
bool GroupClassLetsReadAndWrite(const struct stat& entry, const AccessList& list, const Member& member)
{
    bool inGroupClass = false;
    for (const AclEntry& item : list) {
        const bool matches = (item.tag == AclTag::OwningGroup && member(entry.st_gid)) ||
                             (item.tag == AclTag::Group && member(item.id));
        if (matches) {
            inGroupClass = true;
            if ((EffectivePermissions(list, item) & kReadWrite) == kReadWrite) {
                return true;
            }
        }
    }
    if (inGroupClass) {
        return false;
    }
    const AclEntry* other = FindEntry(list, AclTag::Other);
    return other != nullptr && (other->permissions & kReadWrite) == kReadWrite;
}

// Whether the entry open at the descriptor lets the user, another than its owner, read and write it, as the system
// judges: his named entry, else the group class's entries of the groups he is in, else every account's.
bool ModeLetsUserReadAndWrite(uid_t uid, int entryFd)
{
    struct stat entry {};
    if (::fstat(entryFd, &entry) != 0) {
        return false;
    }
    const AccessList list = AccessListOrMode(entryFd, entry.st_mode);
    for (const AclEntry& item : list) {
        if (item.tag == AclTag::User && item.id == uid) {
            return (EffectivePermissions(list, item) & kReadWrite) == kReadWrite;
        }
    }
    const std::vector<gid_t> groups = GroupsOfUser(uid);
    return GroupClassLetsReadAndWrite(
        entry, list, [&groups](uint32_t gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); });
}

// Whether the entry open at the descriptor lets the members of the group read and write it, as the system judges for
// a member in no other group: the group's entries of the group class (its owning group, its named entry), else every
// account's.
bool ModeLetsGroupReadAndWrite(gid_t group, int entryFd)
{
    struct stat entry {};
    if (::fstat(entryFd, &entry) != 0) {
        return false;
    }
    return GroupClassLetsReadAndWrite(entry, AccessListOrMode(entryFd, entry.st_mode),
                                      [group](uint32_t gid) { return gid == group; });
}

// Whether this process is in the group (its own or a supplementary one), as the system judges what it may give.
bool ProcessInGroup(gid_t group)
{
    if (::getegid() == group) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

struct LeftOutReports {
    std::mutex mutex;
    LeftOutReport report;
    // The lines told so far (the first kMostLeftOutLinesKept of them).
    std::set<std::string> told;
};

LeftOutReports& TheLeftOutReports()
{
    static LeftOutReports reports;
    return reports;
}

void TellLeftOut(const std::string& line)
{
    LeftOutReport report;
    {
        LeftOutReports& reports = TheLeftOutReports();
        std::lock_guard lock(reports.mutex);
        if (reports.told.count(line) != 0) {
            return;
        }
        if (reports.told.size() < kMostLeftOutLinesKept) {
            reports.told.insert(line);
        }
        report = reports.report;
    }
    if (report) {
        report(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Whether an account that the rule of the folder's entries gives nothing may search the folder open at the descriptor
// (O_PATH too), and so reach what is in it: its owning group where that group may not write it, every account where
// not every account may, a named entry of its access list that is no writer of it. Its owner is not asked: he may
// always give himself what he lacks. A folder that cannot be examined may be reached.
bool SearchableBeyondItsWriters(int folderFd)
{
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return true;
    }
    const NewEntryAccess access = AccessForNewEntries(folderFd);
    const AccessList list = AccessListOrMode(folderFd, folder.st_mode);
    return std::any_of(list.begin(), list.end(), [&access, &list](const AclEntry& entry) {
        if ((EffectivePermissions(list, entry) & kAclExecute) == 0) {
            return false;
        }
        switch (entry.tag) {
        case AclTag::OwningGroup: return !access.group.has_value();
        case AclTag::Other: return (access.fileMode & kOtherBits) == 0;
        case AclTag::User:
        case AclTag::Group: return !IsNamedWriter(access, entry);
        case AclTag::Owner:
        case AclTag::Mask: break;
        }
        return false;
    });
}

// The walk goes into a folder only where something in it may be reachable by an account the rule keeps out: where the
// folder was wider than the rule it was judged by (now narrowed, or not narrowable), or where an account that may not
// write it may still search it. Below a folder that keeps out everyone its rule does, nobody else reaches anything,
// whatever the entries' own modes, so a start after the narrowing opens nothing below it.
bool WalkedInto(Narrowing narrowing, int folderFd)
{
    return narrowing != Narrowing::Unchanged || SearchableBeyondItsWriters(folderFd);
}

class NarrowingWalk {
public:
    NarrowingWalk(const std::function<bool(std::string_view name)>& leave, NarrowingLimits limits)
        : leave_(leave), limits_(limits)
    {
    }

    Narrowing Entry(const NewEntryAccess& access, int entryFd)
    {
        const Narrowing narrowing = NarrowToAccess(access, entryFd);
        switch (narrowing) {
        case Narrowing::Narrowed: ++count_.narrowed; break;
        case Narrowing::Failed: ++count_.failed; break;
        case Narrowing::Unchanged: break;
        }
        return narrowing;
    }

    // The entries of the folder open at folderFd (a descriptor that can be read), depth the folder's depth below the
    // walk's top; then the folders among them that the walk goes into (WalkedInto).
    void Folder(int folderFd, int depth)
    {
        const NewEntryAccess access = AccessForNewEntries(folderFd);
        const int listing = ::dup(folderFd);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (dir == nullptr) {
            if (listing >= 0) {
                ::close(listing);
            }
            ++count_.failed;
            return;
        }
        std::vector<Subfolder> subfolders;
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == ".." || (depth == 0 && Left(name))) {
                continue;
            }
            if (count_.looked >= limits_.entries) {
                count_.cut = true;
                break;
            }
            ++count_.looked;
            const int entry = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (entry < 0) {
                continue;  // gone meanwhile
            }
            struct stat info {};
            // A file with more than one name is left as it is: another of its names may be outside the folder (a
            // colleague may link a file of this user's he may write into a folder of his).
            if (::fstat(entry, &info) == 0 &&
                (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1))) {
                // Another user's entry is not changed (Unchanged), but the walk goes into his folder where an account
                // the rule keeps out may search it: this user's own entries there are his to narrow.
                const Narrowing narrowing = Entry(access, entry);
                if (S_ISDIR(info.st_mode) && WalkedInto(narrowing, entry)) {
                    subfolders.push_back({name, info.st_dev, info.st_ino});
                }
            }
            ::close(entry);
        }
        ::closedir(dir);
        for (const Subfolder& subfolder : subfolders) {
            if (depth + 1 > limits_.depth) {
                count_.cut = true;
                break;
            }
            const int sub = ::openat(folderFd, subfolder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                continue;
            }
            struct stat info {};
            // Still the folder that was looked at (nothing put in its place since).
            if (::fstat(sub, &info) == 0 && info.st_dev == subfolder.device && info.st_ino == subfolder.inode) {
                Folder(sub, depth + 1);
            }
            ::close(sub);
        }
    }

    const NarrowingCount& Count() const { return count_; }

private:
    struct Subfolder {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
    };

    bool Left(const std::string& name) const { return leave_ && leave_(name); }

    const std::function<bool(std::string_view name)>& leave_;
    NarrowingLimits limits_;
    NarrowingCount count_;
};

}  // namespace

NewEntryAccess AccessForNewEntries(const struct stat& folder, const AccessList& list, uid_t maker)
{
    NewEntryAccess access;
    if (!S_ISDIR(folder.st_mode)) {
        return access;
    }
    const bool othersWrite = (folder.st_mode & S_IWOTH) != 0;
    if (othersWrite && (folder.st_mode & S_ISVTX) != 0) {
        // Every account may write it, and the sticky bit keeps each from the others' entries: the maker's alone.
        return access;
    }
    bool groupWrites = (folder.st_mode & S_IWGRP) != 0;
    if (const AclEntry* owningGroup = FindEntry(list, AclTag::OwningGroup)) {
        // Under a list the mode's group bits are its mask: the owning group's own entry decides, within it.
        groupWrites = (EffectivePermissions(list, *owningGroup) & kAclWrite) != 0;
    }
    for (const AclEntry& entry : list) {
        if ((entry.tag == AclTag::User || entry.tag == AclTag::Group) &&
            (EffectivePermissions(list, entry) & kAclWrite) != 0) {
            access.namedWriters.push_back({entry.tag, kAclRead | kAclWrite, entry.id});
        }
    }
    const AclEntry owner{AclTag::User, kAclRead | kAclWrite, folder.st_uid};
    if (maker != folder.st_uid && folder.st_uid != 0 && !IsNamedWriter(access, owner)) {
        // What another user makes in the folder its owner can use as his own.
        access.namedWriters.push_back(owner);
    }
    // A sticky folder's rule goes on in the folders made in it.
    const mode_t sticky = (groupWrites || othersWrite) ? (folder.st_mode & S_ISVTX) : 0;
    access.fileMode = 0600 | (groupWrites ? 0060 : 0) | (othersWrite ? 0006 : 0);
    access.folderMode = 0700 | (groupWrites ? (S_ISGID | 0070) : 0) | (othersWrite ? 0007 : 0) | sticky;
    if (groupWrites) {
        access.group = folder.st_gid;
    }
    return access;
}

NewEntryAccess AccessForNewEntries(int folderFd)
{
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return {};
    }
    return AccessForNewEntries(folder, AccessListOrMode(folderFd, folder.st_mode), ::geteuid());
}

bool GiveNewEntryAccess(int folderFd, int entryFd, std::optional<OwnerLeftOut>* ownerLeftOut,
                        std::optional<GroupLeftOut>* groupLeftOut)
{
    if (ownerLeftOut != nullptr) {
        ownerLeftOut->reset();
    }
    if (groupLeftOut != nullptr) {
        groupLeftOut->reset();
    }
    struct stat entry {};
    if (!ExaminePlainEntry(entryFd, entry)) {
        return false;
    }
    // The rule for the entry's maker: its owner.
    struct stat folderInfo {};
    const NewEntryAccess access =
        ::fstat(folderFd, &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)
            ? AccessForNewEntries(folderInfo, AccessListOrMode(folderFd, folderInfo.st_mode), entry.st_uid)
            : NewEntryAccess{};
    const bool folder = S_ISDIR(entry.st_mode);
    int groupError = 0;
    if (access.group && entry.st_gid != *access.group) {
        // Given where the system lets this user (one in the group, or root); otherwise the group's bits go below and
        // the group is given a named entry instead (AccessOfEntry).
        if (::fchownat(entryFd, "", static_cast<uid_t>(-1), *access.group, AT_EMPTY_PATH) != 0) {
            groupError = errno;
        }
        if (::fstat(entryFd, &entry) != 0) {
            return false;
        }
    }
    const NewEntryAccess ruled = AccessOfEntry(access, entry);
    const mode_t mode = ModeOfEntry(ruled, entry);
    if (ruled.namedWriters.empty()) {
        // A list the entry took from a default list of the folder goes: the rule's mode alone decides.
        return RemoveAccessList(entryFd) && ChangeMode(entryFd, mode);
    }
    if (ChangeMode(entryFd, mode) && WriteAccessList(entryFd, NewEntryList(ruled, mode, folder))) {
        return true;
    }
    const int error = errno;
    const AclEntry owner{AclTag::User, kAclRead | kAclWrite, folderInfo.st_uid};
    if (ownerLeftOut != nullptr && IsNamedWriter(access, owner) && owner.id != entry.st_uid &&
        !ModeLetsUserReadAndWrite(owner.id, entryFd)) {
        *ownerLeftOut = OwnerLeftOut{owner.id, error};
    }
    if (groupLeftOut != nullptr && access.group && entry.st_gid != *access.group &&
        !ModeLetsGroupReadAndWrite(*access.group, entryFd)) {
        *groupLeftOut =
            GroupLeftOut{*access.group, entry.st_uid, folder, ProcessInGroup(*access.group), groupError, error};
    }
    errno = error;
    return false;
}

std::string OwnerLeftOutText(const std::string& path, const OwnerLeftOut& leftOut)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    // The commands name the folder as the system resolves it: chgrp and chmod given a link act on what it leads to.
    // The entry was just made at its name, never a link.
    const std::string realFolder = ResolvedPath(folder);
    const std::string realPath = PathInResolvedFolder(path);
    const std::string why = leftOut.error == ENOTSUP ? "the file system keeps no access lists to give him an entry"
                                                     : "an entry of its access list for him could not be written";
    return path + " cannot be read or written by " + UserWords(leftOut.owner) + ", the owner of its folder: " + why +
           " (" + std::strerror(leftOut.error) + "), and neither its group nor every account may read and write it; " +
           "to share the folder, let a group that holds both users have it with the set-group bit (its owner: chgrp " +
           "<group> " + ShellWord(realFolder) + "; chmod 2770 " + ShellWord(realFolder) +
           ") and give that group what was made there (chgrp <group> " + ShellWord(realPath) + "; chmod g+rwX " +
           ShellWord(realPath) + ")";
}

std::string GroupLeftOutText(const std::string& path, const GroupLeftOut& leftOut)
{
    const std::string groupName = KnownGroupName(leftOut.group);
    const std::string groupWord = ShellWord(groupName.empty() ? std::to_string(leftOut.group) : groupName);
    const std::string listWhy = leftOut.error == ENOTSUP
                                    ? "the file system keeps no access lists to give the group an entry"
                                    : "an entry of its access list for the group could not be written";
    std::string line =
        path + " cannot be read or written by " + GroupWords(leftOut.group) + ", which may write its folder: ";
    if (leftOut.makerInGroup) {
        line += "the file system did not let it be given that group (" +
                std::string(std::strerror(leftOut.groupError)) + "), and " + listWhy + " (" +
                std::strerror(leftOut.error) +
                "); to share it, keep the shared install on a file system that keeps its files' groups or access "
                "lists";
        return line;
    }
    const std::string userName = KnownUserName(leftOut.maker);
    const std::string userWord = ShellWord(userName.empty() ? std::to_string(leftOut.maker) : userName);
    line += UserWords(leftOut.maker) + ", who made it, is not in that group, so the system does not let him give it " +
            "that group" + (leftOut.folder ? " or keep its set-group bit" : "") + ", and " + listWhy + " (" +
            std::strerror(leftOut.error) + "); to share it, let him into that group (sudo usermod -a -G " + groupWord +
            " " + userWord + "; then he logs in again) and give the group what he made there (chgrp " + groupWord +
            " " + ShellWord(path) + "; chmod " + (leftOut.folder ? "g+rwxs " : "g+rw ") + ShellWord(path) + ")";
    return line;
}

void SetLeftOutReport(LeftOutReport report)
{
    LeftOutReports& reports = TheLeftOutReports();
    std::lock_guard lock(reports.mutex);
    reports.report = std::move(report);
}

bool GiveNewEntryAccessTellingLeftOut(int folderFd, int entryFd, const std::string& path)
{
    std::optional<OwnerLeftOut> owner;
    std::optional<GroupLeftOut> group;
    if (GiveNewEntryAccess(folderFd, entryFd, &owner, &group)) {
        return true;
    }
    const int error = errno;
    if (owner) {
        TellLeftOut(OwnerLeftOutText(path, *owner));
    }
    if (group) {
        TellLeftOut(GroupLeftOutText(path, *group));
    }
    errno = error;
    return false;
}

Narrowing NarrowToAccess(const NewEntryAccess& access, int entryFd)
{
    struct stat entry {};
    if (::fstat(entryFd, &entry) != 0) {
        return Narrowing::Failed;
    }
    if (entry.st_uid != ::geteuid() || (!S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode))) {
        return Narrowing::Unchanged;
    }
    const bool groupAllowed = access.group && entry.st_gid == *access.group;
    const bool othersAllowed = (access.fileMode & kOtherBits) != 0;
    AccessList current;
    const AccessListRead read = ReadAccessList(entryFd, current);
    if (read == AccessListRead::Failed) {
        return Narrowing::Failed;
    }
    if (read == AccessListRead::Extended && HasNamedEntries(current)) {
        return NarrowAccessList(AccessOfEntry(access, entry), entryFd, current, groupAllowed, othersAllowed,
                                entry.st_mode);
    }
    mode_t mode = entry.st_mode & 07777;
    if (!groupAllowed) {
        mode &= ~kGroupBits;
    }
    if (!othersAllowed) {
        mode &= ~kOtherBits;
    }
    if (mode == (entry.st_mode & 07777)) {
        return Narrowing::Unchanged;
    }
    return ChangeMode(entryFd, mode) ? Narrowing::Narrowed : Narrowing::Failed;
}

bool WithinAccess(const NewEntryAccess& access, int entryFd)
{
    struct stat entry {};
    if (!ExaminePlainEntry(entryFd, entry)) {
        return false;
    }
    const mode_t mode = ModeOfEntry(access, entry);
    AccessList current;
    if ((entry.st_mode & 07000 & ~mode) != 0 || ReadAccessList(entryFd, current) == AccessListRead::Failed) {
        return false;
    }
    // Each entry within what the rule's own list gives the same entry (nothing where it gives none): the mask is no
    // grant of its own, it bounds the others.
    const AccessList given = NewEntryList(AccessOfEntry(access, entry), mode, S_ISDIR(entry.st_mode));
    return std::all_of(current.begin(), current.end(), [&current, &given](const AclEntry& item) {
        if (item.tag == AclTag::Mask) {
            return true;
        }
        const auto rule = std::find_if(given.begin(), given.end(), [&item](const AclEntry& ruled) {
            return ruled.tag == item.tag && ruled.id == item.id;
        });
        const uint16_t allowed = rule == given.end() ? 0 : rule->permissions;
        return (EffectivePermissions(current, item) & ~allowed) == 0;
    });
}

NarrowingCount NarrowFolderTree(const std::string& folder, const std::function<bool(std::string_view name)>& leave,
                                NarrowingLimits limits)
{
    NarrowingWalk walk(leave, limits);
    Narrowing narrowing = Narrowing::Unchanged;
    int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top >= 0) {
        // The folder itself, at every walk: readable only by those who may write it. A sticky folder every account
        // may write is shared with every account on purpose (its entries are each maker's alone): it is left as it is.
        struct stat topStat {};
        const bool everyAccountsSticky = ::fstat(top, &topStat) == 0 && (topStat.st_mode & S_IWOTH) != 0 &&
                                         (topStat.st_mode & S_ISVTX) != 0;
        if (!everyAccountsSticky) {
            narrowing = walk.Entry(AccessForNewEntries(top), top);
        }
    } else if (errno == ELOOP || errno == ENOTDIR) {
        // A link at its place, as the program uses it: followed, and the folder it leads to left as it is.
        top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (top < 0) {
        return walk.Count();
    }
    if (WalkedInto(narrowing, top)) {
        walk.Folder(top, 0);
    }
    ::close(top);
    return walk.Count();
}

}  // namespace Velkor
