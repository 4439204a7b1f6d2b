// The portrayal records of compiled Chart 1 cells: each feature's group names the look-up rows the S-52 rule picks
// for it, in the binary instruction form the portrayal reads.
#include <gtest/gtest.h>

#include "chart/Instructions.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

// The feature group of the point feature with the identification number and subdivision.
const ZNCFile::FeatureGroup* PointGroup(const ZNCFile& cell, const std::string& name, uint32_t number,
                                        uint16_t subdivision)
{
    // The key also holds a third part, read as AGEN in the read-back test, which is left out of
    // the match here. The first feature with the given number and subdivision wins, with points
    // searched before soundings.
    const References references = ReadReferences(Chart1Compiled(name));
    const CellEntries entries = ReadEntries(cell);
    for (const auto* section : {&references.points, &references.soundings}) {
        for (const auto& [key, offset] : *section) {
            if (std::get<0>(key) == number && std::get<1>(key) == subdivision) {
                // The reference section leads from the key to a record offset, and the entry at
                // that offset holds the group's index. The pointer comes from the cell and not
                // from the two local maps, so it outlives them.
                return &cell.Group(entries.byRecord.find(offset)->second.group);
            }
        }
    }
    return nullptr;
}

// Gives -2 when there is no record, no instruction, or a first instruction that is not SY. The
// tests run in this order because At(0) needs a non-empty list and the cast below needs the kind
// to be SY.
int32_t FirstSymbol(const PortrayalRecord* record)
{
    if (record == nullptr || record->instructions.Empty() || record->instructions.At(0).Kind() != InstKind::SY) {
        return -2;
    }
    return static_cast<const InstSY&>(record->instructions.At(0)).symbol;
}

class Chart1Portrayal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for its effect alone, and before the library is asked for.
        CompilerSetup::Get();
        library_ = CurrentPresentationLibrary();
        ASSERT_NE(library_, nullptr);
    }
    // The pool is shared by the whole process, so each test leaves it empty for the next one. The
    // cells are locals of the test bodies and are already destroyed when this runs.
    void TearDown() override { PortrayalRecordPool::Instance().Clear(); }

    const PresentationLibrary* library_ = nullptr;
};

TEST_F(Chart1Portrayal, ALateralBuoyGetsTheSymbolsOfItsShapeAndColours)
{
    ZNCFile cell;
    ASSERT_TRUE(cell.Open(Chart1Compiled("AA4C1XMS")));
    ASSERT_TRUE(cell.LoadPortrayalRecords(*library_));
    // The conical buoy in red, green and red (BOYSHP 1, COLOUR 3,4,3): BOYLAT14 in simplified symbols, the
    // conical buoy BOYCON01 on the paper chart, both with the buoy's name.
    const ZNCFile::FeatureGroup* group = PointGroup(cell, "AA4C1XMS", 987133168u, 265);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->objectClass, 17);
    EXPECT_EQ(group->scale, 150000);
    // The primary record holds the simplified symbol and the alternate record the paper chart
    // symbol.
    const PortrayalRecord* simplified = cell.PortrayalRecordAt(group->primaryRecord);
    const PortrayalRecord* paper = cell.PortrayalRecordAt(group->alternateRecord);
    EXPECT_EQ(FirstSymbol(simplified), library_->symbols.IndexOf("BOYLAT14"));
    EXPECT_EQ(FirstSymbol(paper), library_->symbols.IndexOf("BOYCON01"));
    // Must stop the test on failure, since the next line reads the second instruction.
    ASSERT_EQ(simplified->instructions.Count(), 2u);
    EXPECT_EQ(simplified->instructions.At(1).Kind(), InstKind::TE);
    EXPECT_EQ(simplified->displayPriority, 8);
    EXPECT_EQ(simplified->radar, 1);  // over radar
    EXPECT_EQ(simplified->displayCategory, 2);
    EXPECT_EQ(simplified->viewingGroup, 27010);
}

TEST_F(Chart1Portrayal, SoundingsAndDepthAreasGoToTheirProcedures)
{
    ZNCFile cell;
    ASSERT_TRUE(cell.Open(Chart1Compiled("AA4C1XMS")));
    ASSERT_TRUE(cell.LoadPortrayalRecords(*library_));
    int soundingGroups = 0, depthGroups = 0;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        const PortrayalRecord* record = cell.PortrayalRecordAt(group.primaryRecord);
        ASSERT_NE(record, nullptr);
        // Class 129 counts with whatever geometry its group has, class 42 only with geometry 3.
        // Other groups are checked for a primary record and nothing else.
        if (group.objectClass == 129 || (group.objectClass == 42 && group.geometry == 3)) {
            ASSERT_EQ(record->instructions.Count(), 1u);
            ASSERT_EQ(record->instructions.At(0).Kind(), InstKind::CS);
            EXPECT_EQ(static_cast<const InstCS&>(record->instructions.At(0)).procedure,
                      group.objectClass == 129 ? CsProcedure::SOUNDG : CsProcedure::DEPARE);
            ++(group.objectClass == 129 ? soundingGroups : depthGroups);
        }
    }
    // Without these two checks the test would also pass if the loop had met no such group.
    EXPECT_GT(soundingGroups, 0);
    EXPECT_GT(depthGroups, 0);
}

TEST_F(Chart1Portrayal, EachDistinctRecordIsStoredOnce)
{
    for (const std::string& name : Chart1Cells()) {
        SCOPED_TRACE(name);
        ZNCFile cell;
        ASSERT_TRUE(cell.Open(Chart1Compiled(name)));
        ASSERT_TRUE(cell.LoadPortrayalRecords(*library_));
        // Record numbers start at 1, so the last one equals the count. Three records give the
        // pairs 1-2, 1-3 and 2-3.
        for (int32_t a = 1; a <= cell.PortrayalRecordCount(); ++a) {
            for (int32_t b = a + 1; b <= cell.PortrayalRecordCount(); ++b) {
                // Compares addresses, not contents: two numbers in one cell must not lead to the
                // same record object.
                EXPECT_NE(cell.PortrayalRecordAt(a), cell.PortrayalRecordAt(b)) << a << " and " << b;
            }
        }
    }
}

}  // namespace
}  // namespace Velkor::CompilerTest
