/*
 * Packs two little-endian chart tables, a scale table and a feature table, and hands the finished
 * bytes to WriteBytesToFile. Each table is a header with its counts followed by records laid end
 * to end, with no length words or padding, so a reader depends on the counts and the field order
 * to find its way. Counts normally come from the vectors, but the feature table and its position
 * records can carry declared ones instead, which change the number written and not the records
 * that follow.
 */
#include "tests/support/writers/ChartSetTablesWriter.h"

#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor::Writers {

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    PutU32(out, static_cast<uint32_t>(value));
}

// A key takes 8 bytes, 4 for the id and 2 for each part, and opens both kinds of feature table
// record.
void PutKey(std::vector<uint8_t>& out, const FeatureKeyBytes& key)
{
    PutI32(out, key.id);
    PutU16(out, key.part1);
    PutU16(out, key.part2);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

int32_t CountOf(size_t size)
{
    // Counts are signed in the file, so a larger size stops at 2147483647 and doesn't turn
    // negative.
    return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

}  // namespace

std::vector<uint8_t> ScaleTableHeader(uint32_t count, const std::array<uint8_t, 5>& unread)
{
    std::vector<uint8_t> out{'S', 'M', 'C'};
    out.insert(out.end(), unread.begin(), unread.end());
    PutU32(out, count);
    return out;
}

std::vector<uint8_t> ScaleRecordBytes(const ScaleRecord& record)
{
    std::vector<uint8_t> out;
    out.reserve(kScaleRecordSize);
    PutI32(out, record.objectCode);
    PutI32(out, record.scale);
    out.push_back(record.geometry);
    return out;
}

std::vector<uint8_t> ScaleTableBytes(const ScaleTableFile& file)
{
    // The same limited count goes into the header and bounds the loop, so the two agree even if
    // records beyond it are left out.
    const size_t count = file.records.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : file.records.size();
    std::vector<uint8_t> out = ScaleTableHeader(static_cast<uint32_t>(count), file.unread);
    // Reserving after the header is assigned keeps its 12 bytes and spares regrowth as the 9-byte
    // records are added.
    out.reserve(kScaleTableHeaderSize + kScaleRecordSize * count);
    for (size_t i = 0; i < count; ++i) {
        Append(out, ScaleRecordBytes(file.records[i]));
    }
    return out;
}

bool WriteScaleTableFile(const std::string& path, const ScaleTableFile& file)
{
    return WriteBytesToFile(path, ScaleTableBytes(file));
}

std::vector<uint8_t> FeatureTableHeader(int32_t version, const std::array<int32_t, 4>& counts, uint8_t unread)
{
    // Three letters, the unread byte, the version and four counts make 24 bytes.
    std::vector<uint8_t> out{'F', 'T', 'B', unread};
    PutI32(out, version);
    for (int32_t count : counts) {
        PutI32(out, count);
    }
    return out;
}

std::vector<uint8_t> FeatureKeyRecordBytes(const FeatureKeyRecord& record)
{
    std::vector<uint8_t> out;
    out.reserve(kFeatureKeyRecordSize);
    PutKey(out, record.key);
    out.insert(out.end(), record.unread.begin(), record.unread.end());
    return out;
}

std::vector<uint8_t> PositionRecordBytes(const PositionRecord& record)
{
    std::vector<uint8_t> out;
    out.reserve(kPositionRecordHeadSize + 8 * record.positions.size());
    PutKey(out, record.key);
    // A declared count replaces only this number; all the positions are still written. With two
    // positions and none declared, the count is 2 and the record takes 8 + 4 + 2 * 8 = 28 bytes.
    PutI32(out, record.declaredCount ? *record.declaredCount : CountOf(record.positions.size()));
    for (const auto& [x, y] : record.positions) {
        PutI32(out, x);
        PutI32(out, y);
    }
    return out;
}

std::vector<uint8_t> FeatureTableBytes(const FeatureTableFile& file)
{
    // The counts stand in the order of the four loops below: points, positions, lines, areas.
    // Changing one order without the other would make a reader take records of one group for
    // another, as nothing in the bytes marks where a group ends.
    const std::array<int32_t, 4> counts =
        file.declaredCounts ? *file.declaredCounts
                            : std::array<int32_t, 4>{CountOf(file.points.size()), CountOf(file.positions.size()),
                                                     CountOf(file.lines.size()), CountOf(file.areas.size())};
    std::vector<uint8_t> out = FeatureTableHeader(file.version, counts, file.unread);
    for (const FeatureKeyRecord& record : file.points) {
        Append(out, FeatureKeyRecordBytes(record));
    }
    for (const PositionRecord& record : file.positions) {
        Append(out, PositionRecordBytes(record));
    }
    for (const FeatureKeyRecord& record : file.lines) {
        Append(out, FeatureKeyRecordBytes(record));
    }
    for (const FeatureKeyRecord& record : file.areas) {
        Append(out, FeatureKeyRecordBytes(record));
    }
    return out;
}

bool WriteFeatureTableFile(const std::string& path, const FeatureTableFile& file)
{
    return WriteBytesToFile(path, FeatureTableBytes(file));
}

}  // namespace Velkor::Writers
