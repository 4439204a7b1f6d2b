// Reads everything a cell holds through the reader and writes down what each read gave, so that a damaged cell
// can be compared with the intact one read by read. Used by the robustness tests and the fuzz target.
#pragma once

#include <map>
#include <string>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/ZNCFeature.h"
#include "chart/ZNCFile.h"

namespace Velkor::TestSupport {

// Turns what a cell holds into named strings and a failure count, so that two cells can be
// compared key by key. DigestCell opens the bytes and passes the cell to DigestOpenCell, which
// walks the groups, then the coverage, then the suppressed features. Entry keys are built from
// group and entry number, and the helpers add a suffix for geometry, rings and record. The helpers
// share one CellReadState, so each copies its result into a string before the next read reuses the
// state. A failed read stores no key of its own, and the walk goes on.
struct CellDigest {
    bool opened = false;
    // Why the open failed (None when it opened).
    CellOpenError openError = CellOpenError::None;
    // Read name -> what it gave, for the reads that succeeded.
    std::map<std::string, std::string> reads;
    // Reads that failed.
    int failures = 0;
};

// Caps the entries walked per group, so that a damaged index cannot make the walk long.
constexpr int kDigestEntryLimit = 4096;

// The caller passes the same feature object for every entry. It is only read here after
// ReadFeatureRecord succeeds, so values left from an earlier entry never reach the digest.
inline void DigestFeatureRecord(CellDigest& digest, const ZNCFile& cell, int32_t offset, const std::string& name,
                                CurrentFeature& feature)
{
    if (!cell.ReadFeatureRecord(offset, feature)) {
        ++digest.failures;
        return;
    }
    std::string out = std::to_string(feature.BodySize()) + '/' + std::to_string(feature.AttributeCount()) + '/' +
                      std::to_string(feature.FirstArrayPosition()) + '/' +
                      std::to_string(feature.SecondArrayPosition());
    // Only these codes are looked up, and an absent one adds nothing to the string. A changed
    // attribute with another code shows up only through the sizes and positions above.
    for (int32_t code : {6, 18, 87, 116, 179}) {
        if (auto value = feature.FindAttribute(code)) {
            out += '|' + std::to_string(code) + '=' + std::string(*value);
        }
    }
    // The block is optional. The word "block" is written even when it serialises to no bytes, so
    // an empty block still differs from a missing one.
    if (const FeatureValueBlock* block = feature.ValueBlock()) {
        std::vector<uint8_t> bytes;
        block->Serialise(bytes);
        out += "|block";
        for (uint8_t b : bytes) {
            out += ' ' + std::to_string(b);
        }
    }
    digest.reads[name + " record"] = std::move(out);
}

// The full point count comes first, but only the first 64 points are written out. A change in
// point 65 or later therefore goes unseen unless the count or a part value changes too.
inline std::string DigestPoints(const PointBuffer& points)
{
    std::string out = std::to_string(points.PointCount()) + " points";
    for (const IntPoint& p : points.PointSpan().first(std::min<size_t>(points.PointSpan().size(), 64))) {
        out += ' ' + std::to_string(p.x) + ',' + std::to_string(p.y);
    }
    for (int32_t part : points.PartSpan()) {
        out += " |" + std::to_string(part);
    }
    return out;
}

inline void DigestGeometry(CellDigest& digest, const ZNCFile& cell, const ZNCFile::ExtentEntry& entry, bool area,
                           const std::string& name, CellReadState& state)
{
    ZNCFile::AreaData& areaData = state.currentAreaGeometry;
    // An area is read through its LineData base, so the edge code below serves both kinds.
    // areaData refers to the same object and gives the ring data afterwards.
    ZNCFile::LineData& data = area ? static_cast<ZNCFile::LineData&>(areaData) : state.currentLineGeometry;
    if (!data.Read(cell, entry.geometryOffset, entry.geometrySize)) {
        ++digest.failures;
        return;
    }
    std::string out = std::to_string(data.FeatureFlags()) + '/' + std::to_string(data.EdgeCount());
    // EdgeCount comes from the cell and may be large in a damaged one, so at most 64 edges are
    // listed, while the full count is already in the string.
    for (int32_t i = 0; i < data.EdgeCount() && i < 64; ++i) {
        out += ' ' + std::to_string(data.EdgeFlags(i)) + ':' + std::to_string(data.EdgeOffset(i)) + ':' +
               std::to_string(data.EdgeSize(i));
    }
    if (area) {
        out += " rings " + std::to_string(areaData.RingCount());
        for (int32_t i = 0; i < areaData.RingCount() && i < 64; ++i) {
            out += ' ' + std::to_string(areaData.RingEdgeCount(i));
        }
    }
    digest.reads[name + " geometry"] = std::move(out);
    if (area) {
        // The rings are built from the area data that Read has just filled, so this must come
        // after it. If it fails, the geometry key stays and only the rings key is absent.
        if (cell.LoadAreaPoints(areaData, state.edgePoints, state.points)) {
            digest.reads[name + " rings"] = DigestPoints(state.points);
        } else {
            ++digest.failures;
        }
    }
}

// Reads every group's entries, records and geometry, and the reference block of an open cell.
inline CellDigest DigestOpenCell(ZNCFile& cell, const FeatureTables& tables)
{
    CellDigest digest;
    digest.opened = cell.IsOpen();
    if (!digest.opened) {
        return digest;
    }
    // Declared before state, which is constructed on it, and so destroyed after it.
    PointBuffer points;
    CellReadState state(points);
    CurrentFeature& feature = state.currentFeature;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, group);
        int entries = 0;
        // The limit is tested before Next, so the cursor is not advanced past it. A group cut
        // short here reports 4096 entries and no failure.
        for (; entries < kDigestEntryLimit && cursor.Next(); ++entries) {
            const std::string name = "g" + std::to_string(g) + " e" + std::to_string(entries);
            // Built with an explicit size, because entry bytes may contain zeros that would end a
            // C string early.
            digest.reads[name] = std::string(reinterpret_cast<const char*>(cursor.EntryBytes()),
                                             static_cast<size_t>(cursor.EntrySize()));
            // The entry size tells whether the entry carries an extent. Other entries have no
            // geometry offset to follow and go straight to their record.
            if (cursor.EntrySize() == ZNCFile::kExtentEntrySize) {
                DigestGeometry(digest, cell, cursor.CurrentExtent(), group.geometry == ZNCFile::kGeometryArea, name,
                               state);
            }
            DigestFeatureRecord(digest, cell, cursor.CurrentRecordOffset(), name, feature);
        }
        digest.reads["g" + std::to_string(g) + " entries"] = std::to_string(entries);
    }
    // Keyed by category: a damaged cell may lose some areas and still yield the others.
    std::map<int, int> coverage;
    int coverageCount = 0;
    cell.ForEachCoverage(
        state, 7,
        [&](const PointBuffer& rings, uint8_t category) {
            // Areas are numbered within their category: categories 1, 2, 1 give "1 #0", "2 #0" and
            // "1 #1". Losing an area shifts the numbers only of later ones in the same category.
            digest.reads["coverage " + std::to_string(category) + " #" + std::to_string(coverage[category]++)] =
                DigestPoints(rings);
            ++coverageCount;
            return true;
        },
        {});
    digest.reads["coverage entries"] = std::to_string(coverageCount);
    if (cell.LoadIndex(tables)) {
        const SuppressedFeatures* hidden = cell.Suppressed();
        // Null is written as "none", which keeps it apart from a present but empty list, written
        // as "0 0 0 0".
        digest.reads["suppressed"] = hidden == nullptr ? "none"
                                                       : std::to_string(hidden->points.size()) + " " +
                                                             std::to_string(hidden->pointLists.size()) + " " +
                                                             std::to_string(hidden->lines.size()) + " " +
                                                             std::to_string(hidden->areas.size());
    } else {
        ++digest.failures;
    }
    return digest;
}

// Opens the bytes and digests the cell.
inline CellDigest DigestCell(const std::vector<uint8_t>& bytes, const FeatureTables& tables)
{
    ZNCFile cell;
    if (!cell.OpenMemory(bytes.data(), bytes.size())) {
        CellDigest failed;
        failed.openError = cell.LastOpenError();
        return failed;
    }
    // The digest holds its own strings, so it stays valid after the cell is destroyed on return.
    return DigestOpenCell(cell, tables);
}

}  // namespace Velkor::TestSupport
