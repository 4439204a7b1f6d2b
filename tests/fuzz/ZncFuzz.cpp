// Opens arbitrary bytes as a ZNC cell and, when they open, reads everything the cell holds: every group's entries
// by InitAll and by a rectangle, their feature records and geometry blocks, the reference block and the
// portrayal-record block. Nothing may read out of bounds, crash or run without end; every loaded instruction list
// writes and reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/PortrayalRecords.h"
#include "tests/chart/CellDigest.h"
#include "tests/chart/InstructionFixture.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    const std::vector<uint8_t> bytes(data, data + size);
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    tables.HiddenPointPositions[{9, 0, 0}] = MakePositionList({{1, 2}});
    tables.HiddenLines = {{10, 0, 1}};
    tables.HiddenAreas = {{12, 5, 5}};
    const TestSupport::CellDigest digest = TestSupport::DigestCell(bytes, tables);
    Check(digest.opened || digest.reads.empty());

    ZNCFile cell;
    if (!cell.OpenMemory(data, size)) {
        return 0;
    }
    Check(size >= ZNCFile::kHeaderSize && cell.SoundingDivisor() != 0);
    CurrentFeature feature;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        // The western half of the group's box, edges included for points.
        const int32_t middle = static_cast<int32_t>((static_cast<int64_t>(group.x1) + group.x2) / 2);
        ZNCFile::FeatureIterator cursor;
        cursor.InitInRect(cell, group, {group.x1, group.y1, middle, group.y2});
        for (int entries = 0; entries < TestSupport::kDigestEntryLimit && cursor.Next(); ++entries) {
            if (cursor.EntrySize() != ZNCFile::kExtentEntrySize) {
                const ZNCFile::PointEntry point = cursor.CurrentPoint();
                Check(point.x >= group.x1 && point.x <= middle);
            }
            cell.ReadFeatureRecord(cursor.CurrentRecordOffset(), feature);
        }
    }

    static const std::unique_ptr<PresentationLibrary> library = TestSupport::MakeInstructionLibrary();
    PortrayalRecordPool::Instance().Clear();
    if (cell.LoadPortrayalRecords(*library)) {
        const int32_t count = cell.PortrayalRecordCount();
        Check(count > 0);
        for (int32_t number = 1; number <= count; ++number) {
            const PortrayalRecord* record = cell.PortrayalRecordAt(number);
            Check(record != nullptr);
            std::vector<uint8_t> list;
            record->instructions.Encode(list, *library);
            InstList again;
            Check(again.Decode(list.data(), list.size(), *library));
            Check(again.Count() == record->instructions.Count());
            std::vector<uint8_t> rewritten;
            again.Encode(rewritten, *library);
            Check(rewritten == list);
        }
        Check(cell.PortrayalRecordAt(count + 1) == nullptr);
        for (int32_t g = 0; g < cell.GroupCount(); ++g) {
            const int32_t primary = cell.Group(g).primaryRecord;
            Check((cell.PortrayalRecordAt(primary) != nullptr) == (primary >= 1 && primary <= count));
        }
    }
    PortrayalRecordPool::Instance().Clear();
    return 0;
}
