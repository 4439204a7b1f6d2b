/*
 * Reads the display scale and hidden feature tables from byte streams and works out the latitude
 * correction for scales. The file variants check and open the path, then pass the reader to the
 * stream loaders. These take header, counts and records strictly in file order, as nothing moves
 * the reader back. A table is emptied before the first read and again when a record fails, so
 * callers do not see half a table.
 */
#include "chart/ChartSetTables.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "base/FileSystem.h"
#include "base/LittleEndian.h"
#include "base/MercatorProjection.h"
#include "chart/ByteReader.h"

namespace Velkor {

namespace {

constexpr int32_t kFeatureKeyRecordSize = 20;
// Pairs of a position list reserved ahead of reading them; longer lists grow as their bytes arrive.
constexpr int32_t kPairReserveLimit = 4096;

// Lets a loader give its reason and return false in one statement; callers that pass no error
// pointer get only the false.
bool Fail(TableLoadError* error, TableLoadError reason)
{
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

// Overwrites a reason left in the caller's variable by an earlier load.
bool Succeed(TableLoadError* error)
{
    if (error != nullptr) {
        *error = TableLoadError::None;
    }
    return true;
}

// Only a regular file: opening a named pipe for reading would wait for a writer.
bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(ToNativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Needs 8 readable bytes. For example, 2A 00 00 00 01 00 02 00 gives the key 42, 1, 2.
FeatureKey KeyFromBytes(const uint8_t* bytes)
{
    return FeatureKey{LoadLittleEndian<int32_t>(bytes), LoadLittleEndian<uint16_t>(bytes + 4),
                      LoadLittleEndian<uint16_t>(bytes + 6)};
}

// Reads count 20-byte records into the set; false on a short record.
bool ReadKeySection(IReader& reader, int32_t count, std::set<FeatureKey>& keys)
{
    uint8_t record[kFeatureKeyRecordSize];
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadExact(reader, record, kFeatureKeyRecordSize)) {
            return false;
        }
        keys.insert(KeyFromBytes(record));
    }
    return true;
}

// On failure the lists read so far stay in the map; LoadFeatureTables clears them.
bool ReadPositionSection(IReader& reader, int32_t count, std::map<FeatureKey, PositionList>& lists,
                         TableLoadError& reason)
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t head[12];
        if (!ReadExact(reader, head, sizeof(head))) {
            reason = TableLoadError::ShortRecord;
            return false;
        }
        const int32_t pairs = LoadLittleEndian<int32_t>(head + 8);
        // Tested before the cast to size_t below, where a negative count would turn into a huge
        // one. Unlike a negative section count, it fails the whole load.
        if (pairs <= 0) {
            reason = TableLoadError::BadPairCount;
            return false;
        }
        std::vector<IntPoint> positions;
        // A record that claims 2,000,000,000 pairs reserves room for 4096 and fails with
        // ShortRecord once the bytes run out.
        positions.reserve(static_cast<size_t>(std::min(pairs, kPairReserveLimit)));
        for (int32_t p = 0; p < pairs; ++p) {
            uint8_t pair[8];
            if (!ReadExact(reader, pair, sizeof(pair))) {
                reason = TableLoadError::ShortRecord;
                return false;
            }
            positions.push_back(IntPoint{LoadLittleEndian<int32_t>(pair), LoadLittleEndian<int32_t>(pair + 4)});
        }
        lists[KeyFromBytes(head)] = MakePositionList(std::move(positions));
    }
    return true;
}

}  // namespace

bool LoadScaleTable(IReader& reader, ScaleTable& table, TableLoadError* error)
{
    table.clear();
    uint8_t header[8];
    // The letters are compared only after all 8 bytes were read, so a short stream never leads to
    // a look at unset bytes.
    if (!ReadExact(reader, header, sizeof(header)) || header[0] != 'S' || header[1] != 'M' || header[2] != 'C') {
        return Fail(error, TableLoadError::BadHeader);
    }
    uint32_t count = 0;
    if (!ReadValue(reader, count)) {
        return Fail(error, TableLoadError::CountUnreadable);
    }
    // Records are read one at a time: the count is never used to allocate.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[9];
        if (!ReadExact(reader, record, sizeof(record))) {
            table.clear();
            return Fail(error, TableLoadError::ShortRecord);
        }
        // For example, 2A 00 00 00 50 C3 00 00 03 stores scale 50000 for object code 42 and
        // geometry 3.
        table[ScaleTableKey{LoadLittleEndian<int32_t>(record), record[8]}] = LoadLittleEndian<int32_t>(record + 4);
    }
    return Succeed(error);
}

bool LoadScaleTableFile(const std::string& path, ScaleTable& table, TableLoadError* error)
{
    // Emptied before the path is checked, so a missing file does not leave the previous entries in
    // place.
    table.clear();
    FileReader reader;
    if (!IsRegularFile(path) || !reader.Open(path)) {
        return Fail(error, TableLoadError::FileMissing);
    }
    return LoadScaleTable(reader, table, error);
}

bool LoadFeatureTables(IReader& reader, FeatureTables& tables, TableLoadError* error)
{
    tables.Clear();
    uint8_t header[8];
    if (!ReadExact(reader, header, sizeof(header)) || header[0] != 'F' || header[1] != 'T' || header[2] != 'B') {
        return Fail(error, TableLoadError::BadHeader);
    }
    // Checked before the counts are read: 20170818 is refused, 20170819 is accepted.
    if (LoadLittleEndian<int32_t>(header + 4) < kFeatureTableMinimumVersion) {
        return Fail(error, TableLoadError::OldVersion);
    }
    uint8_t countBytes[16];
    if (!ReadExact(reader, countBytes, sizeof(countBytes))) {
        return Fail(error, TableLoadError::CountUnreadable);
    }
    int32_t counts[4];
    for (size_t i = 0; i < 4; ++i) {
        // A count of -5 becomes 0, and its section then takes no bytes from the stream.
        counts[i] = std::max(0, LoadLittleEndian<int32_t>(countBytes + 4 * i));
    }
    // ReadKeySection reports only false, and a cut-off record is its one way to fail, so this
    // default covers it. ReadPositionSection sets its own reason.
    TableLoadError reason = TableLoadError::ShortRecord;
    // The sections follow each other without markers, so these calls must stay in file order; a
    // swap would read one section's bytes as another's.
    if (!ReadKeySection(reader, counts[0], tables.HiddenPoints) ||
        !ReadPositionSection(reader, counts[1], tables.HiddenPointPositions, reason) ||
        !ReadKeySection(reader, counts[2], tables.HiddenLines) ||
        !ReadKeySection(reader, counts[3], tables.HiddenAreas)) {
        tables.Clear();
        return Fail(error, reason);
    }
    return Succeed(error);
}

bool FeatureTables::Load(const std::string& path, TableLoadError* error)
{
    Clear();
    FileReader reader;
    if (!IsRegularFile(path) || !reader.Open(path)) {
        return Fail(error, TableLoadError::FileMissing);
    }
    return LoadFeatureTables(reader, *this, error);
}

double ScaleLatitudeFactor(const MercatorProjection& projection, double x1, double y1, double x2, double y2)
{
    const double midX = (x1 + x2) / 2.0;
    const double midY = (y1 + y2) / 2.0;
    // Written as a negated comparison because NaN compares false and so takes this return too; a
    // plain <= would let it through to the projection.
    if (!(std::fabs(midY) > 1e-6)) {
        return 1.0;  // on the equator, or a middle that is not a number
    }
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(midX, midY, longitude, latitude);
    if (!(std::fabs(latitude) > 1e-10)) {
        return 1.0;
    }
    const double phi = std::clamp(latitude, -kLatitudeLimit, kLatitudeLimit) * kDegreesToRadians;
    const double sine = std::sin(phi);
    // On a sphere, with e2 at 0, latitude 60 gives cos 60 = 0.5, so a scale is halved there.
    return std::cos(phi) / std::sqrt(1.0 - projection.e2 * sine * sine);
}

}  // namespace Velkor
