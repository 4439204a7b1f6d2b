#include "platform/RootFolderCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/PosixAcl.h"
#include "platform/SystemNames.h"

namespace Velkor {

namespace {

// The most folders a path is looked at through, from the top of the file system: far more than any real path has.
constexpr int kMostLevels = 256;

// The most ranges a user namespace's map has (the system's own limit is 340), and the most bytes of it read.
constexpr size_t kMostMapLines = 340;
constexpr size_t kMostMapBytes = 16384;

// The first user namespace as /proc/<pid>/ns/user names it: its number is fixed by the system.
constexpr std::string_view kFirstUserNamespace = "user:[4026531837]";


// The words of a line, split at blanks.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const size_t begin = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > begin) {
            words.push_back(line.substr(begin, at - begin));
        }
    }
    return words;
}

// The whole of a small file of the system's, at most `most` bytes; empty where it cannot be read.
std::optional<std::string> ReadSmallFile(const char* path, size_t most)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t length = 0;
    while (text.size() < most && (length = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(length));
    }
    ::close(fd);
    if (length < 0 || text.size() >= most) {
        return std::nullopt;
    }
    return text;
}

// The parent of an absolute path without trailing separators ("/" for a name below the root).
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string Absolute(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) {
            return {};
        }
        absolute = std::string(here) + "/" + absolute;
    }
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

// The path as the system resolves it, every link followed, where it is there; else that of the nearest folder above
// it that is. Empty when none can be resolved.
std::string NearestResolved(const std::string& path)
{
    std::string candidate = Absolute(path);
    for (int level = 0; level < kMostLevels && !candidate.empty(); ++level) {
        char resolved[PATH_MAX];
        if (::realpath(candidate.c_str(), resolved) != nullptr) {
            return resolved;
        }
        if (candidate == "/") {
            break;
        }
        candidate = ParentOf(candidate);
    }
    return {};
}

// The writer an entry of the folder's access list names, where one lets another user or group write it.
std::string AccessListWriter(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    AccessList list;
    const AccessListRead read = ReadAccessList(fd, list);
    ::close(fd);
    if (read != AccessListRead::Extended) {
        return {};
    }
    for (const AclEntry& entry : list) {
        if ((EffectivePermissions(list, entry) & kAclWrite) == 0) {
            continue;
        }
        if (entry.tag == AclTag::User && entry.id != 0) {
            return UserWords(entry.id);
        }
        if (entry.tag == AclTag::Group) {
            return GroupWords(entry.id);
        }
    }
    return {};
}

// Whether the folder (its details given) keeps root off: `above` for a folder above the ones root uses, which may be
// written by others where it has the sticky bit.
std::optional<RootFolderRefusal> Judge(const std::string& folder, const struct stat& info, bool above)
{
    RootFolderRefusal refusal;
    refusal.folder = folder;
    refusal.owner = info.st_uid;
    refusal.mode = info.st_mode & 07777;
    if (info.st_uid != 0) {
        refusal.reason = RootRefusalReason::OtherOwner;
        refusal.ownerName = KnownUserName(info.st_uid);
        return refusal;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (above && (info.st_mode & S_ISVTX) != 0)) {
        return std::nullopt;
    }
    refusal.ownerName = KnownUserName(0);
    refusal.writer = AccessListWriter(folder);
    refusal.reason = refusal.writer.empty() ? RootRefusalReason::OpenToOthers : RootRefusalReason::AccessListWrite;
    return refusal;
}

// Judges the folder the path resolves to (or the nearest one above it that is there) as one root uses, and every
// folder above it as one above.
std::optional<RootFolderRefusal> JudgeChain(const std::string& path)
{
    const std::string resolved = NearestResolved(path);
    if (resolved.empty()) {
        // Nothing of the path can be looked at: nothing of it can be judged safe.
        RootFolderRefusal refusal;
        refusal.folder = path;
        refusal.reason = RootRefusalReason::Unexamined;
        return refusal;
    }
    // "/", then each folder on the way down to the path itself.
    std::vector<std::string> chain = {"/"};
    for (size_t slash = resolved.find('/', 1); slash != std::string::npos; slash = resolved.find('/', slash + 1)) {
        chain.push_back(resolved.substr(0, slash));
    }
    if (resolved != "/") {
        chain.push_back(resolved);
    }
    for (size_t level = 0; level < chain.size(); ++level) {
        const bool last = level + 1 == chain.size();
        struct stat info {};
        if (::lstat(chain[level].c_str(), &info) != 0) {
            RootFolderRefusal refusal;
            refusal.folder = chain[level];
            refusal.reason = RootRefusalReason::Unexamined;
            return refusal;
        }
        if (std::optional<RootFolderRefusal> refusal = Judge(chain[level], info, !last)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// A range of users of a user namespace's map: the first inside it, the one outside it that the first is, and how many.
struct UserRange {
    uid_t first = 0;
    uid_t firstOutside = 0;
    uint64_t count = 0;
};

// The ranges of a user namespace's map (/proc/<pid>/uid_map: a line of "<first inside> <first outside> <count>" for
// each); nothing where the text is not of that form.
std::optional<std::vector<UserRange>> UserMapRanges(std::string_view uidMap)
{
    std::vector<UserRange> ranges;
    while (!uidMap.empty()) {
        const size_t end = uidMap.find('\n');
        const std::string_view line = uidMap.substr(0, end);
        uidMap.remove_prefix(end == std::string_view::npos ? uidMap.size() : end + 1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) {
            continue;
        }
        uint64_t first = 0;
        uint64_t firstOutside = 0;
        uint64_t count = 0;
        if (ranges.size() >= kMostMapLines || words.size() != 3 || !ParseDecimalDigits(words[0], first) ||
            !ParseDecimalDigits(words[1], firstOutside) || !ParseDecimalDigits(words[2], count) || first > UINT32_MAX ||
            firstOutside > UINT32_MAX || count == 0 || count > UINT32_MAX) {
            return std::nullopt;
        }
        ranges.push_back({static_cast<uid_t>(first), static_cast<uid_t>(firstOutside), count});
    }
    return ranges;
}

}  // namespace

std::optional<uid_t> OutsideUserOf(std::string_view uidMap, uid_t inside)
{
    const std::optional<std::vector<UserRange>> ranges = UserMapRanges(uidMap);
    if (!ranges) {
        return std::nullopt;
    }
    std::optional<uid_t> outside;
    for (const UserRange& range : *ranges) {
        if (inside < range.first || inside - range.first >= range.count) {
            continue;
        }
        const uint64_t user = uint64_t{range.firstOutside} + (inside - range.first);
        if (user <= UINT32_MAX) {
            outside = static_cast<uid_t>(user);
        }
    }
    return outside;
}

std::optional<uid_t> OutsideUserOfRoot(std::string_view uidMap)
{
    return OutsideUserOf(uidMap, 0);
}

uid_t ThisProcessOutsideUser()
{
    const uid_t self = ::geteuid();
    const std::optional<std::string> map = ReadSmallFile("/proc/self/uid_map", kMostMapBytes);
    return map ? OutsideUserOf(*map, self).value_or(self) : self;
}

RootStanding RootStandingOf(std::string_view uidMap, std::optional<bool> firstNamespace, uid_t topFolderOwner)
{
    const std::optional<std::vector<UserRange>> ranges = UserMapRanges(uidMap);
    const std::optional<uid_t> outside = OutsideUserOfRoot(uidMap);
    // A map of user 0 alone gives it that one user's power; one of more users (an unprivileged container's range)
    // gives it root's over the files of every account mapped.
    const bool zeroAlone = ranges && ranges->size() == 1 && ranges->front().first == 0 && ranges->front().count == 1;
    if (outside && *outside != 0 && zeroAlone) {
        return {RootPower::MappedUser, *outside};
    }
    if (firstNamespace.value_or(true) || !outside || !zeroAlone) {
        return {RootPower::Root, 0};
    }
    // User 0 of a namespace whose map gives root of the namespace above: root's power only where that one is root
    // too, all the way up; then root's own files are seen as root's here, "/" first.
    if (topFolderOwner == 0) {
        return {RootPower::Root, 0};
    }
    return {RootPower::Unmapped, 0};
}

RootStanding ThisProcessRootStanding()
{
    const std::optional<std::string> map = ReadSmallFile("/proc/self/uid_map", kMostMapBytes);
    std::optional<bool> first;
    char name[64];
    const ssize_t length = ::readlink("/proc/self/ns/user", name, sizeof name);
    if (length > 0 && static_cast<size_t>(length) < sizeof name) {
        first = std::string_view(name, static_cast<size_t>(length)) == kFirstUserNamespace;
    }
    struct stat top {};
    const uid_t topOwner = ::lstat("/", &top) == 0 ? top.st_uid : 0;
    return RootStandingOf(map.value_or(std::string()), first, topOwner);
}

std::optional<RootFolderRefusal> RefuseFoldersForRoot(const std::string& folder, const std::vector<std::string>& inside)
{
    // User 0 of a user namespace without root's power is judged as the user it is outside, whom nothing keeps off.
    if (::geteuid() != 0 || ThisProcessRootStanding().power != RootPower::Root) {
        return std::nullopt;
    }
    if (std::optional<RootFolderRefusal> refusal = JudgeChain(folder)) {
        return refusal;
    }
    const std::string base = Absolute(folder);
    for (const std::string& name : inside) {
        const std::string path = base + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            continue;  // not there: root makes it, in a folder judged already
        }
        if (S_ISLNK(info.st_mode)) {
            // Where it leads, and every folder above that; a link that leads nowhere leaves the start to fail there.
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) == nullptr) {
                continue;
            }
            if (std::optional<RootFolderRefusal> refusal = JudgeChain(resolved)) {
                return refusal;
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            continue;  // a file at its place, which the start moves aside in a folder of root's
        }
        if (std::optional<RootFolderRefusal> refusal = Judge(path, info, false)) {
            return refusal;
        }
    }
    return std::nullopt;
}

std::string RootRefusalWords(const RootFolderRefusal& refusal)
{
    switch (refusal.reason) {
    case RootRefusalReason::OtherOwner:
        return refusal.ownerName.empty()
                   ? "is user " + std::to_string(refusal.owner) + "'s"
                   : "is user " + refusal.ownerName + "'s (uid " + std::to_string(refusal.owner) + ")";
    case RootRefusalReason::AccessListWrite:
        return "is root's but lets " + refusal.writer + " write it through its access list";
    case RootRefusalReason::Unexamined: return "cannot be examined";
    case RootRefusalReason::OpenToOthers: break;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(refusal.mode & 07777));
    return std::string("is root's but can be written by other accounts (mode ") + mode + ")";
}

std::string RootRefusalAdvice(const RootFolderRefusal& refusal)
{
    const std::string serial =
        "; to read a serial device no root is needed, membership of the device's group gives it (dialout on Debian)";
    switch (refusal.reason) {
    case RootRefusalReason::OtherOwner: return "start the program as that user" + serial;
    case RootRefusalReason::AccessListWrite:
        return "start the program as that user, or let no account but root write the folder" + serial;
    case RootRefusalReason::OpenToOthers:
    case RootRefusalReason::Unexamined: break;
    }
    return "let no account but root write the folder, or start the program as the user it is meant for" + serial;
}

std::string RootRefusalLineOfTool(const RootFolderRefusal& refusal, const std::string& folder)
{
    return "run as root, it writes nothing in " + folder + ", as " + refusal.folder + " " + RootRefusalWords(refusal) +
           ": what another account can change there could turn what root writes; " + RootRefusalAdvice(refusal);
}

}  // namespace Velkor
