/*
 * Turns the bytes of the access list attribute into entries and back, and moves them between an
 * open descriptor and the file system. Reading goes through DecodeAccessList, with
 * AccessListOfMode standing in where the file keeps no list; writing goes through
 * IsValidAccessList and then EncodeAccessList, which sorts. Decoding checks the form alone, so a
 * list that was read can still fail IsValidAccessList, and AccessListOrMode asks for that reason.
 * Attribute calls go to the descriptor first and are repeated through its /proc path on EBADF.
 */
#include "platform/PosixAcl.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace Velkor {

namespace {

// A minimal list of three entries thus takes 4 + 8 * 3 = 28 bytes.
constexpr size_t kHeaderBytes = 4;
constexpr size_t kEntryBytes = 8;
// The most bytes of a list that are read: far more entries than any file system keeps.
constexpr size_t kMostListBytes = kHeaderBytes + kEntryBytes * 8192;

// Built byte by byte, so neither the machine's byte order nor the alignment of the bytes matters.
// The caller makes sure that four bytes are there from `at`.
uint32_t ReadLittle32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Through unsigned char first: where char is signed, a byte of 0xFF would become -1 and
        // set all the higher bits too.
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

uint16_t ReadLittle16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// Lowest byte first: the version 2 in 4 bytes becomes 02 00 00 00. Bits beyond `size` bytes are
// dropped.
void AppendLittle(std::string& out, uint32_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

bool KnownTag(uint16_t tag)
{
    // The enum has a fixed underlying type, so the cast is defined for any 16-bit number; 0x03,
    // say, matches no case and is refused.
    switch (static_cast<AclTag>(tag)) {
    case AclTag::Owner:
    case AclTag::User:
    case AclTag::OwningGroup:
    case AclTag::Group:
    case AclTag::Mask:
    case AclTag::Other: return true;
    }
    return false;
}

bool Named(AclTag tag)
{
    return tag == AclTag::User || tag == AclTag::Group;
}

// The path through which the path-based calls reach the file open at the descriptor: an O_PATH descriptor takes no
// calls of the f-family.
std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

ssize_t GetAttribute(int fd, void* buffer, size_t size)
{
    const ssize_t got = ::fgetxattr(fd, kAccessListAttribute, buffer, size);
    // Only EBADF leads to the second try. Other errors, such as ENODATA or ERANGE, are answers
    // that ReadAccessList tells apart by errno.
    if (got >= 0 || errno != EBADF) {
        return got;
    }
    return ::getxattr(DescriptorPath(fd).c_str(), kAccessListAttribute, buffer, size);
}

}  // namespace

std::optional<AccessList> DecodeAccessList(std::string_view bytes)
{
    // The size comes first: under 4 bytes the subtraction would wrap and the version could not be
    // read. 28 bytes pass as three entries, 30 are refused, and 4 alone give a list without
    // entries.
    if (bytes.size() < kHeaderBytes || (bytes.size() - kHeaderBytes) % kEntryBytes != 0 ||
        ReadLittle32(bytes, 0) != kAccessListVersion) {
        return std::nullopt;
    }
    AccessList list;
    for (size_t at = kHeaderBytes; at < bytes.size(); at += kEntryBytes) {
        const uint16_t tag = ReadLittle16(bytes, at);
        const uint16_t permissions = ReadLittle16(bytes, at + 2);
        if (!KnownTag(tag) || permissions > (kAclRead | kAclWrite | kAclExecute)) {
            return std::nullopt;
        }
        list.push_back({static_cast<AclTag>(tag), permissions, ReadLittle32(bytes, at + 4)});
    }
    return list;
}

AccessList SortedAccessList(AccessList list)
{
    // Others, user 1001, user 1000 becomes user 1000, user 1001, others. Entries equal in tag and
    // id keep the order they came in.
    std::stable_sort(list.begin(), list.end(), [](const AclEntry& a, const AclEntry& b) {
        if (a.tag != b.tag) {
            return static_cast<uint16_t>(a.tag) < static_cast<uint16_t>(b.tag);
        }
        return a.id < b.id;
    });
    return list;
}

std::string EncodeAccessList(const AccessList& list)
{
    std::string out;
    AppendLittle(out, kAccessListVersion, 4);
    for (const AclEntry& entry : SortedAccessList(list)) {
        AppendLittle(out, static_cast<uint16_t>(entry.tag), 2);
        AppendLittle(out, entry.permissions, 2);
        // The kernel writes no id for an entry that names nobody; it reads none either.
        AppendLittle(out, Named(entry.tag) ? entry.id : kAclNoId, 4);
    }
    return out;
}

// The order of the entries is not judged, since encoding sorts them anyway.
bool IsValidAccessList(const AccessList& list)
{
    int owners = 0;
    int owningGroups = 0;
    int others = 0;
    int masks = 0;
    bool named = false;
    std::set<std::pair<uint16_t, uint32_t>> ids;
    for (const AclEntry& entry : list) {
        if (entry.permissions > (kAclRead | kAclWrite | kAclExecute)) {
            return false;
        }
        switch (entry.tag) {
        case AclTag::Owner: ++owners; break;
        case AclTag::OwningGroup: ++owningGroups; break;
        case AclTag::Other: ++others; break;
        case AclTag::Mask: ++masks; break;
        case AclTag::User:
        case AclTag::Group:
            named = true;
            // The tag is part of the key, so user 1000 and group 1000 may stand side by side,
            // while a second user 1000 is refused.
            if (entry.id == kAclNoId || !ids.insert({static_cast<uint16_t>(entry.tag), entry.id}).second) {
                return false;
            }
            break;
        }
    }
    // A mask is needed where a named entry is, and allowed without one.
    return owners == 1 && owningGroups == 1 && others == 1 && masks <= 1 && (!named || masks == 1);
}

// Mode 0640 gives 6, 4 and 0. The file type and the bits above 0777 are masked away.
AccessList AccessListOfMode(mode_t mode)
{
    return {{AclTag::Owner, static_cast<uint16_t>((mode >> 6) & 7u), kAclNoId},
            {AclTag::OwningGroup, static_cast<uint16_t>((mode >> 3) & 7u), kAclNoId},
            {AclTag::Other, static_cast<uint16_t>(mode & 7u), kAclNoId}};
}

bool HasNamedEntries(const AccessList& list)
{
    return std::any_of(list.begin(), list.end(), [](const AclEntry& entry) { return Named(entry.tag); });
}

uint16_t EffectivePermissions(const AccessList& list, const AclEntry& entry)
{
    if (!Named(entry.tag) && entry.tag != AclTag::OwningGroup) {
        return entry.permissions;
    }
    // An entry of rwx (7) under a mask of r-x (5) grants 7 & 5 = 5.
    const auto mask =
        std::find_if(list.begin(), list.end(), [](const AclEntry& item) { return item.tag == AclTag::Mask; });
    return mask == list.end() ? entry.permissions : static_cast<uint16_t>(entry.permissions & mask->permissions);
}

AccessListRead ReadAccessList(int fd, AccessList& list)
{
    // Cleared first, so that a failure leaves no old entries with the caller.
    list.clear();
    // Room for 32 entries (260 bytes), so that a usual list needs one call.
    std::string bytes(kHeaderBytes + kEntryBytes * 32, '\0');
    ssize_t got = GetAttribute(fd, bytes.data(), bytes.size());
    if (got < 0 && errno == ERANGE) {
        // A long list: its size asked first, within the bound.
        const ssize_t size = GetAttribute(fd, nullptr, 0);
        if (size < 0) {
            return AccessListRead::Failed;
        }
        if (static_cast<size_t>(size) > kMostListBytes) {
            errno = EINVAL;
            return AccessListRead::Failed;
        }
        bytes.assign(static_cast<size_t>(size), '\0');
        // A list that has grown since its size was asked gives ERANGE again, which ends as Failed
        // below.
        got = GetAttribute(fd, bytes.data(), bytes.size());
    }
    if (got < 0) {
        if (errno != ENODATA && errno != ENOTSUP) {
            return AccessListRead::Failed;
        }
        // No list of its own, or a file system that keeps none: the mode bits decide.
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return AccessListRead::Failed;
        }
        list = AccessListOfMode(info.st_mode);
        return AccessListRead::ModeOnly;
    }
    // Cut to the bytes received: the zeros left over would read as entries of tag 0, which
    // decoding refuses.
    bytes.resize(static_cast<size_t>(got));
    std::optional<AccessList> decoded = DecodeAccessList(bytes);
    if (!decoded) {
        errno = EINVAL;
        return AccessListRead::Failed;
    }
    list = std::move(*decoded);
    return AccessListRead::Extended;
}

AccessList AccessListOrMode(int fd, mode_t mode)
{
    AccessList list;
    // `mode` serves only these two cases; a file without a list gets the bits ReadAccessList has
    // just read from it.
    if (ReadAccessList(fd, list) == AccessListRead::Failed || !IsValidAccessList(list)) {
        list = AccessListOfMode(mode);
    }
    return list;
}

bool WriteAccessList(int fd, const AccessList& list)
{
    // Checked before anything is written, so a refused list leaves the file as it was.
    if (!IsValidAccessList(list)) {
        errno = EINVAL;
        return false;
    }
    const std::string bytes = EncodeAccessList(list);
    if (::fsetxattr(fd, kAccessListAttribute, bytes.data(), bytes.size(), 0) == 0) {
        return true;
    }
    if (errno != EBADF) {
        return false;
    }
    return ::setxattr(DescriptorPath(fd).c_str(), kAccessListAttribute, bytes.data(), bytes.size(), 0) == 0;
}

bool RemoveAccessList(int fd)
{
    int result = ::fremovexattr(fd, kAccessListAttribute);
    if (result != 0 && errno == EBADF) {
        result = ::removexattr(DescriptorPath(fd).c_str(), kAccessListAttribute);
    }
    // errno is that of the last call made. With no list there, or none possible, the mode bits
    // already decide, which is what was asked for.
    return result == 0 || errno == ENODATA || errno == ENOTSUP;
}

std::string AclEntryText(const AclEntry& entry)
{
    std::string kind;
    switch (entry.tag) {
    case AclTag::Owner:
    case AclTag::User: kind = "user"; break;
    case AclTag::OwningGroup:
    case AclTag::Group: kind = "group"; break;
    case AclTag::Mask: kind = "mask"; break;
    case AclTag::Other: kind = "other"; break;
    }
    // The id tells apart the two tags that share a word: "user::rw-" is the owner, "user:1000:rw-"
    // a named user.
    const std::string id = Named(entry.tag) ? std::to_string(entry.id) : std::string();
    std::string permissions = "---";
    if ((entry.permissions & kAclRead) != 0) {
        permissions[0] = 'r';
    }
    if ((entry.permissions & kAclWrite) != 0) {
        permissions[1] = 'w';
    }
    if ((entry.permissions & kAclExecute) != 0) {
        permissions[2] = 'x';
    }
    return kind + ":" + id + ":" + permissions;
}

}  // namespace Velkor
