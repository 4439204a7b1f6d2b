#include "tests/tools/cellcompiler/CompilerFixture.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "chart/PresentationLibraryLoader.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::CompilerTest {

namespace {

class ReleaseAtEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        Compiler::ReleaseGdal();
        FreePresentationLibraryGlobals();
    }
};

[[maybe_unused]] ::testing::Environment* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseAtEnd);

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

CompilerSetup& CompilerSetup::Get()
{
    static CompilerSetup setup;
    return setup;
}

CompilerSetup::CompilerSetup()
{
    LoadPresentationLibrary();
    std::ifstream in(HELMWARD_S52_DAI, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ParseDaiLibrary(text, dai_));
    lookups_ = std::make_unique<Compiler::LookupTable>(dai_.lookups, CurrentS57Dictionary());
    std::string error;
    EXPECT_TRUE(Compiler::BuildS57Schema(HELMWARD_S57_CATALOGUE_DIR, CurrentS57Dictionary(), schema_, error)) << error;
    EXPECT_TRUE(Compiler::WriteS57Schema(schema_, schemaFolder_.Path(), error)) << error;
    Compiler::PrepareGdal(schemaFolder_.Path());
}

Compiler::CompileContext CompilerSetup::Context() const
{
    Compiler::CompileContext context;
    context.library = CurrentPresentationLibrary();
    context.dictionary = CurrentS57Dictionary();
    context.lookups = lookups_.get();
    context.schema = &schema_;
    return context;
}

const std::vector<std::string>& Chart1Cells()
{
    static const std::vector<std::string> cells = {"AA4C1XMS", "AA5C1AB1", "AA5C1AB2",
                                                   "AA5C1CDE", "AA5C1FOO", "AA5C1HIO"};
    return cells;
}

std::string Chart1Source(const std::string& cell)
{
    return std::string(HELMWARD_CHART1_S57) + "/" + cell + ".000";
}

std::string Chart1Compiled(const std::string& cell)
{
    return std::string(HELMWARD_CHART1_DIR) + "/" + cell + ".znc";
}

References ReadReferences(const std::string& path)
{
    References references;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 120) {
        ADD_FAILURE() << path << " is not a cell";
        return references;
    }
    const size_t block = U32(bytes, 112);
    if (block == 0 || block + 24 > bytes.size()) {
        ADD_FAILURE() << path << " has no reference block";
        return references;
    }
    size_t at = block + 24;
    std::map<Key, int32_t>* sections[] = {&references.points, &references.soundings, &references.lines,
                                          &references.areas};
    for (size_t section = 0; section < 4; ++section) {
        const uint32_t count = U32(bytes, block + 8 + 4 * section);
        for (uint32_t i = 0; i < count && at + 12 <= bytes.size(); ++i, at += 12) {
            const Key key{U32(bytes, at), U16(bytes, at + 4), U16(bytes, at + 6)};
            (*sections[section])[key] = static_cast<int32_t>(U32(bytes, at + 8));
        }
    }
    return references;
}

CellEntries ReadEntries(const ZNCFile& cell)
{
    CellEntries entries;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, group);
        while (cursor.Next()) {
            CellEntries::Entry entry;
            entry.group = g;
            if (group.geometry != 1) {
                entry.extent = cursor.CurrentExtent();
                entries.byGeometry[entry.extent.geometryOffset] = entry;
            } else if (cursor.EntrySize() == ZNCFile::kSoundingEntrySize) {
                entry.sounding = cursor.CurrentSounding();
                entries.byRecord.emplace(entry.sounding.recordOffset, entry);
            } else {
                entry.point = cursor.CurrentPoint();
                entries.byRecord.emplace(entry.point.recordOffset, entry);
            }
        }
    }
    return entries;
}

}  // namespace Velkor::CompilerTest
