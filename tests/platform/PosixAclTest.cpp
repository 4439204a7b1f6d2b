// The access-list reader and writer: the kernel's bytes of "system.posix_acl_access" (as a list that setfacl set was
// read back from a file) decode to their entries and encode back byte for byte; bytes that are no list are refused;
// only lists the kernel takes are valid; and on a file system that keeps lists, what setfacl sets is read as getfacl
// shows it, and what is written getfacl shows, through a file's descriptor and a folder's O_PATH descriptor alike.
#include "platform/PosixAcl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AccessLists.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<std::string> Texts(const AccessList& list)
{
    std::vector<std::string> texts;
    for (const AclEntry& entry : SortedAccessList(list)) {
        texts.push_back(AclEntryText(entry));
    }
    return texts;
}

// The bytes the kernel gave for "user::rwx user:65534:rwx group::--- mask::rwx other::---" (setfacl -m u:65534:rwx on
// a folder of mode 0700, read with getxattr), and a named group entry written out by hand in the same layout: tag
// 0x0008, permissions 6, id 100, little-endian.
constexpr const char* kKernelList = "02000000"
                                    "01000700ffffffff"
                                    "02000700feff0000"
                                    "04000000ffffffff"
                                    "10000700ffffffff"
                                    "20000000ffffffff";
constexpr const char* kGroupEntry = "0800060064000000";

TEST(PosixAclTest, TheKernelsBytesReadAsTheirEntriesAndEncodeBackByteForByte)
{
    const std::optional<AccessList> decoded = DecodeAccessList(FromHex(kKernelList));
    ASSERT_TRUE(decoded.has_value());
    const AccessList expected = {{AclTag::Owner, 7, kAclNoId},
                                 {AclTag::User, 7, 65534},
                                 {AclTag::OwningGroup, 0, kAclNoId},
                                 {AclTag::Mask, 7, kAclNoId},
                                 {AclTag::Other, 0, kAclNoId}};
    EXPECT_EQ(*decoded, expected);
    EXPECT_TRUE(IsValidAccessList(*decoded));
    // Given in any order, the entries are written in the kernel's.
    AccessList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(EncodeAccessList(shuffled), FromHex(kKernelList));

    // A named group comes after the owning group, before the mask.
    const std::string withGroup =
        std::string(kKernelList).substr(0, 8 + 16 * 3) + kGroupEntry + std::string(kKernelList).substr(8 + 16 * 3);
    const std::optional<AccessList> grouped = DecodeAccessList(FromHex(withGroup));
    ASSERT_TRUE(grouped.has_value());
    EXPECT_EQ(Texts(*grouped), (std::vector<std::string>{"user::rwx", "user:65534:rwx", "group::---", "group:100:rw-",
                                                         "mask::rwx", "other::---"}));
    AccessList added = expected;
    added.push_back({AclTag::Group, kAclRead | kAclWrite, 100});
    EXPECT_EQ(EncodeAccessList(added), FromHex(withGroup));
}

TEST(PosixAclTest, BytesThatAreNoListAreRefused)
{
    const std::string whole = FromHex(kKernelList);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"a header cut short", whole.substr(0, 3)},
        {"an entry cut short", whole.substr(0, whole.size() - 1)},
        {"another version", FromHex("01000000") + whole.substr(4)},
        {"an unknown tag", whole + FromHex("40000700ffffffff")},
        {"permissions beyond rwx", whole + FromHex("08000800e8030000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeAccessList(c.bytes).has_value());
    }
    // The header alone is a list without entries, which no file takes.
    const std::optional<AccessList> empty = DecodeAccessList(FromHex("02000000"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(IsValidAccessList(*empty));
}

TEST(PosixAclTest, OnlyListsTheKernelTakesAreValidAndTheMaskBoundsTheGroupClass)
{
    const AclEntry owner{AclTag::Owner, 6, kAclNoId};
    const AclEntry group{AclTag::OwningGroup, 6, kAclNoId};
    const AclEntry other{AclTag::Other, 0, kAclNoId};
    const AclEntry mask{AclTag::Mask, 4, kAclNoId};
    const AclEntry pilot{AclTag::User, 6, 1000};
    struct Case {
        const char* name;
        AccessList list;
        bool valid;
    };
    const Case cases[] = {
        {"the mode's three entries", {owner, group, other}, true},
        {"with a mask and no named entry", {owner, group, mask, other}, true},
        {"a named user with a mask", {owner, pilot, group, mask, other}, true},
        {"a named user without a mask", {owner, pilot, group, other}, false},
        {"no others' entry", {owner, group}, false},
        {"two owners", {owner, owner, group, other}, false},
        {"one named user twice", {owner, pilot, pilot, group, mask, other}, false},
        {"a named user without an id", {owner, {AclTag::User, 6, kAclNoId}, group, mask, other}, false},
        {"permissions beyond rwx", {owner, group, {AclTag::Other, 8, kAclNoId}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidAccessList(c.list), c.valid);
    }
    const AccessList masked = {owner, pilot, group, mask, other};
    EXPECT_EQ(EffectivePermissions(masked, pilot), kAclRead);
    EXPECT_EQ(EffectivePermissions(masked, group), kAclRead);
    EXPECT_EQ(EffectivePermissions(masked, owner), kAclRead | kAclWrite) << "the owner is not of the group class";
    EXPECT_EQ(EffectivePermissions({owner, group, other}, group), kAclRead | kAclWrite) << "no mask: nothing bounds";
    EXPECT_EQ(Texts(AccessListOfMode(0751)), (std::vector<std::string>{"user::rwx", "group::r-x", "other::--x"}));
}

TEST(PosixAclTest, WhatSetfaclSetsIsReadAsGetfaclShowsItAndWhatIsWrittenGetfaclShows)
{
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    TestSupport::TempDir temp;
    if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
        GTEST_SKIP() << TestSupport::kNoAccessListsHere;
    }
    const std::string file = temp.WriteFile("file", "x");
    const std::string folder = temp.MakeDir("folder");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    // Without a list of its own, a file's list is its mode.
    const int plain = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    AccessList list;
    EXPECT_EQ(ReadAccessList(plain, list), AccessListRead::ModeOnly);
    EXPECT_EQ(Texts(list), TestSupport::Getfacl(file));

    // Set by setfacl: read through the file's descriptor and through an O_PATH descriptor of the folder.
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rw-,g:100:r--"}, file));
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx,m::r-x"}, folder));
    EXPECT_EQ(ReadAccessList(plain, list), AccessListRead::Extended);
    EXPECT_EQ(Texts(list), TestSupport::Getfacl(file));
    EXPECT_TRUE(HasNamedEntries(list));
    const int folderPath = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderPath, 0);
    EXPECT_EQ(ReadAccessList(folderPath, list), AccessListRead::Extended);
    EXPECT_EQ(Texts(list), TestSupport::Getfacl(folder));
    const auto named = std::find_if(list.begin(), list.end(), [](const AclEntry& e) { return e.tag == AclTag::User; });
    ASSERT_NE(named, list.end());
    EXPECT_EQ(EffectivePermissions(list, *named), kAclRead | kAclExecute) << "setfacl's mask r-x bounds it";

    // Written here: getfacl shows it, and the kernel makes the mask the mode's group bits.
    const AccessList written = {{AclTag::Owner, kAclRead | kAclWrite, kAclNoId},
                                {AclTag::Group, kAclRead | kAclWrite, 4242},
                                {AclTag::User, kAclRead, 65534},
                                {AclTag::OwningGroup, 0, kAclNoId},
                                {AclTag::Mask, kAclRead | kAclWrite, kAclNoId},
                                {AclTag::Other, 0, kAclNoId}};
    ASSERT_TRUE(WriteAccessList(plain, written));
    EXPECT_EQ(TestSupport::Getfacl(file), (std::vector<std::string>{"user::rw-", "user:65534:r--", "group::---",
                                                                    "group:4242:rw-", "mask::rw-", "other::---"}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    ASSERT_TRUE(WriteAccessList(
        folderPath, {{AclTag::Owner, 7, kAclNoId}, {AclTag::OwningGroup, 5, kAclNoId}, {AclTag::Other, 0, kAclNoId}}));
    EXPECT_EQ(TestSupport::Getfacl(folder), (std::vector<std::string>{"user::rwx", "group::r-x", "other::---"}));
    EXPECT_FALSE(WriteAccessList(plain, {{AclTag::Owner, 6, kAclNoId}})) << "a list the kernel would not take";

    // Removed: the mode alone again, as it stood with the list's mask as its group bits.
    ASSERT_TRUE(RemoveAccessList(plain));
    EXPECT_EQ(TestSupport::Getfacl(file), (std::vector<std::string>{"user::rw-", "group::rw-", "other::---"}));
    EXPECT_EQ(ReadAccessList(plain, list), AccessListRead::ModeOnly);
    EXPECT_TRUE(RemoveAccessList(plain)) << "a file without a list";
    ::close(plain);
    ::close(folderPath);
}

}  // namespace
}  // namespace Velkor
