// Cells read from two threads at once through the chart set's cell lock: one thread walks every feature of a cell
// (records, geometry, area rings into the shared point buffer) while another opens other cells, so that the cell
// store closes the least recently used ones, and reads them through the same read state; the UI thread meanwhile
// closes cells and reloads the tables. Meant to run under ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "chart/CellStore.h"
#include "chart/ChartSet.h"
#include "chart/ZNCFile.h"
#include "tests/chart/ZncSamples.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

constexpr int kCells = 24;

std::string Name(int index)
{
    return "T" + std::to_string(100 + index);
}

// Walks every entry of every group: the record, and the geometry of lines and areas with the rings of areas. The
// number of reads that succeeded.
int WalkCell(const ZNCFile& cell, CellReadState& state)
{
    int reads = 0;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, group);
        while (cursor.Next()) {
            reads += cell.ReadFeatureRecord(cursor.CurrentRecordOffset(), state.currentFeature) ? 1 : 0;
            if (cursor.EntrySize() != ZNCFile::kExtentEntrySize) {
                continue;
            }
            const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
            if (group.geometry == ZNCFile::kGeometryArea) {
                if (state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize) &&
                    cell.LoadAreaPoints(state.currentAreaGeometry, state.edgePoints, state.points)) {
                    ++reads;
                }
            } else if (state.currentLineGeometry.Read(cell, entry.geometryOffset, entry.geometrySize)) {
                ++reads;
            }
        }
    }
    return reads;
}

TEST(ChartSetThreads, CellsOpenOnOneThreadWhileAnotherWalksFeatures)
{
    TestSupport::TempDir dir;
    const std::vector<uint8_t> bytes = TestSupport::WriteZncCell(TestSupport::MixedCell());
    Writers::CatalogFile catalogue;
    for (int i = 0; i < kCells; ++i) {
        ASSERT_TRUE(Writers::WriteBytesToFile(dir.Join(Name(i) + ".znc"), bytes));
        Writers::CatalogRecord record;
        record.name = Name(i);
        record.x1 = 1000.0 * i;
        record.y1 = 0.0;
        record.x2 = 1000.0 * i + 500.0;
        record.y2 = 500.0;
        catalogue.records.push_back(record);
    }
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), catalogue));
    ChartSet set(dir.Path());
    ASSERT_TRUE(set.LoadCatalogFile());
    std::vector<const CatalogCell*> entries;
    for (int i = 0; i < kCells; ++i) {
        entries.push_back(set.FindCell(Name(i)));
        ASSERT_NE(entries.back(), nullptr);
    }

    int expectedReads = 0;
    {
        ChartSet::CellLock lock = set.LockCells();
        ZNCFile* cell = lock.OpenCellFile(*entries[0]);
        ASSERT_NE(cell, nullptr);
        expectedReads = WalkCell(*cell, lock.State());
    }
    ASSERT_GT(expectedReads, 50);

    constexpr int kRounds = 150;
    std::atomic<int> badWalks{0};
    std::atomic<int> failedOpens{0};
    std::atomic<bool> walking{true};
    std::thread walker([&] {
        for (int round = 0; round < kRounds; ++round) {
            ChartSet::CellLock lock = set.LockCells();
            ZNCFile* cell = lock.OpenCellFile(*entries[0]);
            if (cell == nullptr) {
                ++failedOpens;
                continue;
            }
            if (WalkCell(*cell, lock.State()) != expectedReads) {
                ++badWalks;
            }
        }
        walking = false;
    });
    std::thread opener([&] {
        int round = 0;
        while (walking || round < kRounds) {
            ChartSet::CellLock lock = set.LockCells();
            const int index = 1 + round % (kCells - 1);
            ZNCFile* cell = lock.OpenCellFile(*entries[static_cast<size_t>(index)]);
            if (cell == nullptr) {
                ++failedOpens;
            } else {
                ZNCFile::FeatureIterator cursor;
                cursor.InitAll(*cell, cell->Group(0));
                if (!cursor.Next() ||
                    !cell->ReadFeatureRecord(cursor.CurrentRecordOffset(), lock.State().currentFeature)) {
                    ++badWalks;
                }
            }
            ++round;
        }
    });
    // The UI thread closes the walked cell and reloads the tables now and then, as the space listeners do.
    for (int round = 0; round < 40; ++round) {
        set.ApplyFileChange(round % 2 == 0 ? ChartFileKind::Cell : ChartFileKind::ScaleTableFile, Name(0));
        std::this_thread::yield();
    }
    walker.join();
    opener.join();
    EXPECT_EQ(badWalks.load(), 0);
    EXPECT_EQ(failedOpens.load(), 0);

    ChartSet::CellLock lock = set.LockCells();
    ASSERT_NE(set.CellStoreIfMade(), nullptr);
    EXPECT_LE(set.CellStoreIfMade()->UsedNames().size(), CellStore::kMaxOpenCells);
}

}  // namespace
}  // namespace Velkor
