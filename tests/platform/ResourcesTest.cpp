/*
 * Checks the lookup of binary blobs by module, name and type, from the generated table through to
 * registration and removal. Registered blobs outlast a test, so the tests that register also
 * unregister their own names.
 */
#include "platform/Resources.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor::TestSupport {
std::span<const EmbeddedResource> EmbeddedTestResources();
}

namespace Velkor {
namespace {

std::string AsText(std::span<const uint8_t> bytes)
{
    // The length is passed along, so zero bytes in a blob do not end the text early.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(EmbeddedResources, GeneratedTableHoldsTheFilesBytes)
{
    std::span<const EmbeddedResource> table = TestSupport::EmbeddedTestResources();
    // Stops the test before the indexing below could run past the table.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_STREQ(table[0].name, "TINY_BLOB");
    EXPECT_STREQ(table[0].type, "TEST_RES");
    std::string expected = TestSupport::ReadWholeFile(HELMWARD_TEST_DATA_DIR "/tiny.bin");
    // Two empty strings would compare equal, so the file must have bytes for the comparison to
    // prove anything.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(AsText({table[0].data, table[0].size}), expected);
    EXPECT_STREQ(table[1].name, "EMPTY_BLOB");
    EXPECT_EQ(table[1].size, 0u);
}

TEST(ModuleResources, RegisteredBlobsAreFoundByNameAndType)
{
    RegisterResources(TestSupport::EmbeddedTestResources());
    std::span<const uint8_t> tiny = FindModuleResource(L"", "TINY_BLOB", "TEST_RES");
    EXPECT_EQ(AsText(tiny), TestSupport::ReadWholeFile(HELMWARD_TEST_DATA_DIR "/tiny.bin"));
    EXPECT_TRUE(FindModuleResource(L"", "TINY_BLOB", "OTHER").empty());
    EXPECT_TRUE(FindModuleResource(L"", "tiny_blob", "TEST_RES").empty());
    // Registered, but with size 0: the result is as empty as for an unknown name.
    EXPECT_TRUE(FindModuleResource(L"", "EMPTY_BLOB", "TEST_RES").empty());

    UnregisterResource("TINY_BLOB", "TEST_RES");
    EXPECT_TRUE(FindModuleResource(L"", "TINY_BLOB", "TEST_RES").empty());
    UnregisterResource("EMPTY_BLOB", "TEST_RES");
}

TEST(ModuleResources, OnlyTheExecutableIsAModule)
{
    static const uint8_t blob[] = {1, 2, 3};
    RegisterResource("NAMED", "TEST_RES", blob);
    EXPECT_TRUE(IsModuleLoaded(L""));
    EXPECT_FALSE(IsModuleLoaded(L"helmward"));
    EXPECT_FALSE(IsModuleLoaded(L"helmward64"));
    EXPECT_EQ(FindModuleResource(L"", "NAMED", "TEST_RES").size(), 3u);
    // The blob just found under the empty module name is not found under another.
    EXPECT_TRUE(FindModuleResource(L"helmward", "NAMED", "TEST_RES").empty());
    UnregisterResource("NAMED", "TEST_RES");
}

TEST(ModuleResources, ALaterRegistrationReplacesAnEarlierOne)
{
    static const uint8_t first[] = {1};
    static const uint8_t second[] = {2, 2};
    // Sizes 1 and 2 tell the outcomes apart: appending would give 3.
    RegisterResource("TWICE", "TEST_RES", first);
    RegisterResource("TWICE", "TEST_RES", second);
    std::span<const uint8_t> found = FindModuleResource(L"", "TWICE", "TEST_RES");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], 2);
    UnregisterResource("TWICE", "TEST_RES");
}

}  // namespace
}  // namespace Velkor
