// One layer of an open data source: its registry facts, its schema, and the operations on its features.
//
// Writing goes through the layer's edit record: NewFeature (or EditFeature with an id), any number of value
// setters and SetShape, then SaveFeature. A save writes the feature row and, for geometric layers, the feature's
// R*Tree row; the two are written together or not at all. Several saves that must stand or fall together are
// wrapped by the caller in "begin" / "commit" with a TransactionGuard (chart/DataSource.h).
//
// Reading goes through OpenQuery, which prepares a row cursor (base/SqlCursor.h) from a DataSourceFilter.
//
// Every identifier that enters a statement text is back-quoted with its back-quotes doubled, and every value is
// bound as a parameter; only the caller's own condition and tail texts are taken as SQL.
//
// A layer is used by the thread that uses its data source; it lives from the data source's open (or CreateLayer)
// to its close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FieldInfo.h"
#include "base/GeoShape.h"
#include "base/GeometryTypes.h"
#include "base/SqlCursor.h"
#include "base/Value.h"

namespace Velkor {

class DataSource;
class InstList;
class PresentationLibrary;

// Layer kinds, the registry's TYPE column. Any other stored value behaves as an attribute-only layer.
enum class LayerKind : uint8_t {
    Points = 1,            // no geometry column; the point is the R*Tree row (x1 = x2, y1 = y2)
    Lines = 2,             // geometry blob in VELKOR_GE and a box in the R*Tree
    Areas = 3,             // geometry blob in VELKOR_GE and a box in the R*Tree
    AttributesOnly = 100,  // neither geometry nor R*Tree (the only kind the program creates)
    Shapes = 101,          // geometry blob of any kind in VELKOR_GE and a box in the R*Tree
};

// Kinds 1, 2, 3 and 101.
bool IsGeometricKind(LayerKind kind);

// What a query selects. The filter owns its texts.
struct DataSourceFilter {
    SpatialFilter filterKind = SpatialFilter::None;
    std::string condition;    // extra SQL condition, empty = none
    std::string tail;         // text appended to the statement (such as "ORDER BY VELKOR_ID"), empty = none
    IntRect rect;             // query rectangle (Rectangle and NearPoint)
    IntPoint point;           // proximity point (NearPoint)
    double tolerance = 0.0;   // proximity distance (NearPoint)
    int32_t minimumSize = 0;  // layer kinds 2, 3, 101: leave out features whose box is smaller than this in both
                              // width and height; 0 = none
};

// The edit record of a layer: the feature being written and the values set since the last reset.
struct FeatureEdit {
    uint32_t id = 0;  // 0: a new feature; otherwise the VELKOR_ID of the feature being edited
    uint8_t shapeType = kShapeNone;
    GeoShapeStorage shape;            // points and part counts (part counts only with two or more parts)
    std::map<int32_t, Value> values;  // by field index, ascending

    void Reset();
    // The shape as a view of the record's own arrays.
    GeoShape Shape() const;
};

class DataSourceLayer {
public:
    DataSourceLayer(DataSource* owner, std::string name, LayerKind kind);
    ~DataSourceLayer();
    DataSourceLayer(const DataSourceLayer&) = delete;
    DataSourceLayer& operator=(const DataSourceLayer&) = delete;

    DataSource* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    LayerKind Kind() const { return kind_; }
    bool IsGeometric() const { return IsGeometricKind(kind_); }
    int32_t Count() const { return count_; }
    // Minimum x and y, maximum x and y of the features, in the layer's integer coordinates.
    const IntRect& Extent() const { return extent_; }
    int32_t ScaleMinimum() const { return scaleMinimum_; }
    int32_t ScaleMaximum() const { return scaleMaximum_; }
    bool IsHidden() const { return hidden_; }
    // Set by every save that changes the count or extent and by every delete; UpdateStats clears it.
    bool StatisticsStale() const { return statisticsStale_; }

    // The schema, read once from the registry's FIELDS blob and kept. A blob that is missing, short or otherwise
    // unreadable gives an empty list. Null when the registry holds no row for the layer or cannot be read.
    const FieldList* Fields();

    // Counts the features (and for geometric layers takes the extent from the R*Tree) and writes both into the
    // registry; on success stores them here and clears the stale mark.
    bool UpdateStats();

    // Starts a new feature (id 0), or an edit of the feature with the given id. Either empties the edit record
    // without reading the stored feature, so a save writes only what is set afterwards.
    bool NewFeature();
    bool EditFeature(uint32_t id);

    // Set the value of a field by its index in Fields(). False without an edit record, without a schema, or for an
    // index outside it. Setting a field again replaces its value.
    bool SetInt(int32_t index, int32_t value);
    bool SetInt64(int32_t index, int64_t value);
    bool SetDouble(int32_t index, double value);
    bool SetText(int32_t index, std::string_view text);
    bool SetBlob(int32_t index, const std::vector<uint8_t>& bytes);
    // A null pointer or a length of 0 or less stores an empty blob.
    bool SetBlobBytes(int32_t index, const void* bytes, int64_t length);

    // The geometry of the feature being written (geometric layers). Copies the shape; false without an edit
    // record, for a type above 3, or for part counts that are not positive or do not add up to the point count.
    // A point layer stores the box of the shape's points.
    bool SetShape(const GeoShape& shape);

    // The edit record (null before the first NewFeature or EditFeature).
    const FeatureEdit* Edit() const { return edit_.get(); }

    // Writes the edit record: inserts a new feature (id 0) or updates the edited one. Returns the feature id, 0 on
    // failure. A geometric layer's new feature needs a shape. An update must change exactly one stored feature.
    // A failed save leaves no part of the feature written.
    int32_t SaveFeature();

    // Deletes the feature and, for geometric layers, its R*Tree row; an id that does not exist succeeds.
    bool DeleteFeature(uint32_t id);

    // Prepares the cursor for the filter. fields is the list of fields to read (null: none), not owned: it must
    // outlive the cursor. A rectangle or proximity filter on an attribute-only layer fails, as does a proximity
    // filter on a point layer (its rows hold no shape to test) and an unknown filter kind. A proximity filter
    // always selects the geometry, which the cursor's test reads.
    bool OpenQuery(const DataSourceFilter& filter, SqlCursor& cursor, const FieldList* fields, bool readGeometry,
                   bool readBox) const;

    // The layer's drawing style: the instruction list serialised in the registry's STYLE blob, decoded with the
    // library's names. False, with the list empty, for a NULL STYLE or one shorter than its count says. A list
    // that holds an unknown instruction, or one cut short, keeps the instructions before it (and is true).
    bool ReadStyle(InstList& list, const PresentationLibrary& library) const;
    // The serialised instruction list of the layer's style: the bytes after the STYLE blob's 32-bit count. False
    // (body empty) for a NULL STYLE or one shorter than its count says.
    bool ReadStyleBytes(std::vector<uint8_t>& body) const;

private:
    friend class DataSource;

    // The registry facts, as the data source reads them on open.
    void SetRegistryFacts(int32_t count, const IntRect& extent, int32_t scaleMinimum, int32_t scaleMaximum,
                          bool hidden);
    bool SetValue(int32_t index, const Value& value);
    int32_t InsertFeature();
    int32_t UpdateFeature();
    bool WriteRtreeInsert(int64_t id, const IntRect& box) const;
    bool WriteRtreeUpdate(int64_t id, const IntRect& box) const;

    DataSource* owner_;
    std::string name_;
    LayerKind kind_;
    int32_t count_ = 0;
    IntRect extent_;
    int32_t scaleMinimum_ = 0;
    int32_t scaleMaximum_ = 0;
    bool hidden_ = false;
    std::unique_ptr<FieldList> fields_;
    bool statisticsStale_ = false;
    std::unique_ptr<FeatureEdit> edit_;
};

// The FIELDS blob of the registry (little-endian): a signed 32-bit field count n (0 or less: no fields), then n
// entries of one field-kind byte, an unsigned 16-bit name length m and m name bytes.
std::vector<uint8_t> EncodeFieldsBlob(const FieldList& fields);
// Fills fields (emptied first) from a FIELDS blob, each entry through FieldList::AddField. False, and the list
// left empty, when the blob is shorter than its count says.
bool DecodeFieldsBlob(std::span<const uint8_t> blob, FieldList& fields);

// The instruction bytes of a STYLE blob (an unsigned 32-bit count c, then c bytes): false when the blob holds fewer
// than 4 + c bytes.
bool StyleBlobBody(std::span<const uint8_t> blob, std::span<const uint8_t>& body);

}  // namespace Velkor
