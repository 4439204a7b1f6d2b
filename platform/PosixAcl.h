// A file's or folder's POSIX access list, read and written as the kernel keeps it: the extended attribute
// "system.posix_acl_access", a 4-byte version (2) followed by 8-byte entries of a tag (16 bits), permissions (16 bits)
// and an id (32 bits, the user's or group's number for a named entry, kAclNoId for the others), all little-endian, in
// the order the kernel wants them (by tag, then by id). A file without that attribute has the minimal list its mode
// bits give; where it has one, the mode's group bits are the list's mask, which bounds every named entry and the
// owning group's entry.
//
// No library of the system's is needed: the layout is fixed and small.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// The name of the extended attribute that holds the access list.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";
// The version word the kernel writes and reads.
inline constexpr uint32_t kAccessListVersion = 2;
// The id of an entry that names nobody (the owner's, the owning group's, the mask and others).
inline constexpr uint32_t kAclNoId = 0xFFFFFFFFu;

// The kinds of entry, with the kernel's numbers.
enum class AclTag : uint16_t {
    Owner = 0x01,        // the file's owner (ACL_USER_OBJ)
    User = 0x02,         // a named user
    OwningGroup = 0x04,  // the file's group (ACL_GROUP_OBJ)
    Group = 0x08,        // a named group
    Mask = 0x10,         // the bound of every entry of the group class
    Other = 0x20,        // everybody else
};

// Permission bits of an entry.
inline constexpr uint16_t kAclRead = 4;
inline constexpr uint16_t kAclWrite = 2;
inline constexpr uint16_t kAclExecute = 1;

struct AclEntry {
    AclTag tag = AclTag::Other;
    uint16_t permissions = 0;
    uint32_t id = kAclNoId;

    bool operator==(const AclEntry&) const = default;
};

using AccessList = std::vector<AclEntry>;

// The entries of the attribute's bytes; empty when they are no access list (a size that is not 4 + 8n, another
// version, an unknown tag, permissions beyond rwx). The order is kept as given.
std::optional<AccessList> DecodeAccessList(std::string_view bytes);
// The attribute's bytes for the entries, sorted into the kernel's order.
std::string EncodeAccessList(const AccessList& list);

// A list the kernel takes: one owner's, one owning group's and one others' entry, a mask exactly where there is a
// named entry, at most one entry per named user or group, no permissions beyond rwx.
bool IsValidAccessList(const AccessList& list);

// The list the mode's permission bits give alone (owner, owning group, others).
AccessList AccessListOfMode(mode_t mode);
// Whether the list has named entries (a list the mode bits alone cannot hold).
bool HasNamedEntries(const AccessList& list);
// What the entry grants in effect: its permissions, bounded by the list's mask where it is of the group class (a
// named entry or the owning group's) and the list has one.
uint16_t EffectivePermissions(const AccessList& list, const AclEntry& entry);
// The list in the kernel's order.
AccessList SortedAccessList(AccessList list);

// What reading a file's list found.
enum class AccessListRead : uint8_t {
    Extended = 0,  // the file has a list of its own (it may be minimal)
    ModeOnly = 1,  // the file has none: its mode bits are its list
    Failed = 2,    // the attribute could not be read, or is no list (errno set; EINVAL for one that is no list)
};

// Reads the list of the file or folder open at the descriptor (an O_PATH descriptor too, also of a link's target
// never: the descriptor's own file). `list` receives the entries of an extended list, else the mode's.
AccessListRead ReadAccessList(int fd, AccessList& list);
// The list the system judges the file or folder open at the descriptor by: its own (ReadAccessList), or, where that
// cannot be read or is no list the kernel takes, the list of `mode` (the file's mode as its caller examined it).
AccessList AccessListOrMode(int fd, mode_t mode);
// Writes the list (sorted into the kernel's order) to the file or folder open at the descriptor; the kernel sets the
// mode's permission bits from it. False with errno set (ENOTSUP: the file system keeps no lists).
bool WriteAccessList(int fd, const AccessList& list);
// Removes the file's list, so that its mode bits alone are its list; true also when it had none.
bool RemoveAccessList(int fd);

// One entry as getfacl names it with numbers ("user:1000:rw-", "mask::rwx").
std::string AclEntryText(const AclEntry& entry);

}  // namespace Velkor
