/*
 * Keeps bearing lines and range markers in memory in step with their rows in the tool file.
 * Reading turns rows into records through the text and blob decoders. Adding and deleting change
 * the file first and the list after, while moving a line's ends changes the record first and then
 * saves its row. Both lists share that file and a loaded flag each; OpenToolFile or Load must have
 * succeeded before a list's mutex is taken, because the read they may start locks the same
 * non-recursive mutex. The rest is geometry: rhumb distances, ring hits and drags, and points that
 * follow a ship.
 */
#include "overlays/MeasuringTools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "app/ChartEditState.h"
#include "base/FileSystem.h"
#include "base/LittleEndian.h"
#include "base/SqlCursor.h"
#include "base/Text.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "overlays/DataSourceWrite.h"
#include "overlays/RouteFile.h"
#include "overlays/RouteProgress.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"

namespace Velkor {

namespace {

constexpr std::string_view kUserFolder = "userdb/";
constexpr std::string_view kDistanceField = "Distance";
constexpr std::string_view kAzimuthField = "Azi";
constexpr std::string_view kGeometryField = "GEOM";
constexpr std::string_view kRadiusField = "Radius";
constexpr std::string_view kCentreField = "Center";
constexpr std::string_view kCountField = "Count";
constexpr std::string_view kReserved1Field = "Reserved1";
constexpr std::string_view kReserved2Field = "Reserved2";
// A stored distance this close to -1 marks a line that was added and never placed.
constexpr double kPlaceholderDistance = -1.0;
// Allows for rounding in the stored text: -1.0000005 still counts as a placeholder, -1.00001 does
// not. An empty Distance reads as 0 and so is not one.
constexpr double kPlaceholderTolerance = 1e-6;

// The path lives in a function-local static, built at first use, so it can be set before anything
// else here has run. Empty means no override.
std::string& PathOverride()
{
    static std::string path;
    return path;
}

// A double stored in a text column; 0 when the column is empty or holds no number.
double TextAsDouble(const std::string& text)
{
    if (text.empty()) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A number followed by other text counts up to where it stops: "12.5x" gives 12.5. Text
    // without a number, an overflow to infinity and "nan" all give 0, so no caller has to deal
    // with a non-finite value.
    return end != text.c_str() && std::isfinite(value) ? value : 0.0;
}

// The text a double is stored as in a text column: the shortest that reads back to the same value (a double set
// on a text field would be written with six digits only).
std::string DoubleText(double value)
{
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room. It writes no terminating zero, hence the string is built from the two pointers.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool IsPlaceholderDistance(double distance)
{
    return std::fabs(distance - kPlaceholderDistance) <= kPlaceholderTolerance;
}

// The rows of one layer of the tool file, read with a query over all of them; false when the file, the layer or the
// query does not open.
template <class Row>
bool ReadToolLayer(DataSource& file, std::string_view layerName, Row&& row)
{
    // The caller owns the connection and still has it open afterwards; EBLs::ReadRows uses that to
    // delete rows once the query is over.
    if (!file.Open(ToolFilePath())) {
        return false;
    }
    DataSourceLayer* layer = file.FindLayer(layerName);
    if (layer == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    SqlCursor cursor;
    if (!layer->OpenQuery(filter, cursor, layer->Fields(), false, false)) {
        return false;
    }
    while (cursor.Next()) {
        row(cursor);
    }
    // Closed before returning, so that no query is still running on the connection when the caller
    // writes through it.
    cursor.Close();
    // True means that the query opened; a layer without rows gives true as well, with the row
    // function never called.
    return true;
}

// Deletes the row of that id from the layer as a statement of its own; true when the file let it. A damaged file is
// never written.
bool DeleteToolRow(std::string_view layerName, int32_t id)
{
    // The id is cast to unsigned below, where -1 would turn into 4294967295, so ids that cannot
    // belong to a stored row stop here.
    if (id <= 0) {
        return false;
    }
    DataSource file;
    if (!file.Open(ToolFilePath()) || !file.IsIntact()) {
        return false;
    }
    DataSourceLayer* layer = file.FindLayer(layerName);
    const bool deleted = layer != nullptr && layer->DeleteFeature(static_cast<uint32_t>(id));
    file.Close();
    return deleted;
}

// Takes no lock and hands out a pointer the list keeps owning. It survives the list growing, since
// the records are held by unique_ptr, but not a delete, a Clear or a new read.
template <class Record>
Record* FindRecord(const std::vector<std::unique_ptr<Record>>& records, int32_t id)
{
    const auto found = std::find_if(records.begin(), records.end(),
                                    [id](const std::unique_ptr<Record>& record) { return record->id == id; });
    return found != records.end() ? found->get() : nullptr;
}

// Removes the record of that id, keeping the order of the others, once its row is gone from the file.
template <class Record>
void DeleteRecord(std::mutex& mutex, std::vector<std::unique_ptr<Record>>& records, std::string_view layerName,
                  int32_t id)
{
    std::lock_guard lock(mutex);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [id](const std::unique_ptr<Record>& record) { return record->id == id; });
    // The order of the two tests matters: an unknown id never opens the file, and a row that could
    // not be deleted keeps its record, so list and file stay alike. The mutex is held across the
    // file work, which keeps the iterator good for the erase.
    if (found == records.end() || !DeleteToolRow(layerName, id)) {
        return;
    }
    records.erase(found);
}

}  // namespace

// Passed to OpenCheckedDataSource as the test of an existing file. Both layers must be there even
// when just one kind of tool is wanted, which is why a new file is made with both at once.
bool HasToolFileLayout(const DataSource& file)
{
    const auto hasFields = [&file](std::string_view layerName, std::initializer_list<std::string_view> names) {
        DataSourceLayer* layer = file.FindLayer(layerName);
        // A missing layer and a layer without a field list end the same way, as a failed check.
        const FieldList* fields = layer != nullptr ? layer->Fields() : nullptr;
        if (fields == nullptr) {
            return false;
        }
        for (const std::string_view name : names) {
            if (fields->IndexOf(name) < 0) {
                return false;
            }
        }
        return true;
    };
    return hasFields(kBearingLineLayer, {kDistanceField, kAzimuthField, kGeometryField}) &&
           hasFields(kRangeMarkerLayer, {kRadiusField, kCentreField, kCountField});
}

std::string ToolFilePath()
{
    if (!PathOverride().empty()) {
        return PathOverride();
    }
    return JoinPath(WorkingFolder()) + std::string(kUserFolder) + std::string(kToolFileName);
}

void SetToolFilePath(std::string path)
{
    PathOverride() = std::move(path);
}

std::vector<uint8_t> EncodeBearingLineGeometry(const EBL& line)
{
    return EncodeRouteGeometry({{line.startX, line.startY}, {line.endX, line.endY}});
}

// A point the blob does not reach keeps the value it had. ReadRows passes a fresh line, so with 8
// bytes the start is set and the end stays kUnsetCoordinate.
void DecodeBearingLineGeometry(const uint8_t* blob, size_t size, EBL& line)
{
    const std::vector<RoutePoint> points = DecodeRoutePoints(blob, size, 2);
    if (!points.empty()) {
        line.startX = points[0].first;
        line.startY = points[0].second;
    }
    if (points.size() > 1) {
        line.endX = points[1].first;
        line.endY = points[1].second;
    }
}

std::vector<uint8_t> EncodeRangeMarkerCentre(const FRM& marker)
{
    return EncodeRouteGeometry({{marker.centreX, marker.centreY}});
}

void DecodeRangeMarkerCentre(const uint8_t* blob, size_t size, FRM& marker)
{
    const std::vector<RoutePoint> points = DecodeRoutePoints(blob, size, 1);
    if (!points.empty()) {
        marker.centreX = points[0].first;
        marker.centreY = points[0].second;
    }
}

// Turns both points into latitude and longitude with one copy of the route geometry, so they share
// projection and ellipsoid, and then solves the rhumb line on the ellipsoid. The result is
// therefore ground metres, not stretched Mercator metres.
bool ToolRhumbInverse(IntPoint from, IntPoint to, double& distance, double& course)
{
    const RouteGeometry geometry = CurrentRouteGeometry();
    double latitude1 = 0.0;
    double longitude1 = 0.0;
    double latitude2 = 0.0;
    double longitude2 = 0.0;
    RoutePointPosition({from.x, from.y}, geometry.projection, latitude1, longitude1);
    RoutePointPosition({to.x, to.y}, geometry.projection, latitude2, longitude2);
    // RhumbInverse takes the course before the distance, the reverse of this function's own
    // parameters; swapping them would compile without a word, as both are doubles.
    return geometry.ellipsoid.RhumbInverse(latitude1, longitude1, latitude2, longitude2, course, distance);
}

// --- Bearing lines ---

EBLs& EBLs::Instance()
{
    static EBLs lines;
    return lines;
}

EBLs::~EBLs()
{
    std::lock_guard lock(mutex);
    records.clear();
}

EBL* EBLs::Find(int32_t id)
{
    return FindRecord(records, id);
}

// Frees the records, so pointers from Find are dead afterwards. The flag goes down with them: an
// unloaded list is an empty one, and the next OpenToolFile reads the file again.
void EBLs::Clear()
{
    std::lock_guard lock(mutex);
    records.clear();
    loaded.store(false);
}

// Ends in one of three ways: already loaded, file newly made, or existing file checked and read.
// It must be called without the list's mutex, which ReadRows and Clear lock.
bool EBLs::OpenToolFile(bool create)
{
    if (loaded.load()) {
        return true;
    }
    const std::string path = ToolFilePath();
    const ListFileError presence = ListFilePresence(path);
    const bool holdsNothing = presence == ListFileError::Missing || presence == ListFileError::Empty;
    // Without create, a missing file goes on to the check below, which records the reason in
    // fileError, and the read then leaves the list unloaded.
    if (create && holdsNothing) {
        // A file of 0 bytes holds nothing: it is made anew, whole, with both layers; a file that has meanwhile got
        // content is kept.
        DataSource file;
        // Distance, azimuth and radius are text columns because their values are written through
        // DoubleText, which keeps every digit needed to read the same double back.
        if (file.CreateWhole(path, PublishMode::KeepContent, [](DataSource& made) {
                FieldList lineFields;
                lineFields.AddField(kDistanceField, kFieldText);
                lineFields.AddField(kAzimuthField, kFieldText);
                lineFields.AddField(kGeometryField, kFieldBlob);
                lineFields.AddField(kReserved1Field, kFieldText);
                lineFields.AddField(kReserved2Field, kFieldBlob);
                FieldList markerFields;
                markerFields.AddField(kRadiusField, kFieldText);
                markerFields.AddField(kCentreField, kFieldBlob);
                markerFields.AddField(kCountField, kFieldInt);
                markerFields.AddField(kReserved1Field, kFieldText);
                markerFields.AddField(kReserved2Field, kFieldBlob);
                return made.CreateLayer(kBearingLineLayer, lineFields) != nullptr &&
                       made.CreateLayer(kRangeMarkerLayer, markerFields) != nullptr;
            })) {
            file.Close();
            fileError.store(ListFileError::None);
            loaded.store(true);
            // The new file has no rows of either kind, so the markers count as loaded too and
            // FRMs::Load need not open it.
            FRMs::Instance().loaded.store(true);
            return true;
        }
        // Tells a real failure from a lost race. If the path still looks as it did before, the
        // file could not be made; if it has changed, something else put content there, and that
        // file is opened below like any existing one.
        if (ListFilePresence(path) == presence) {
            fileError.store(ListFileError::CannotCreate);
            return false;
        }
    }
    {
        DataSource file;
        // The finding is kept for others to read and does not stop the read below: a damaged file
        // whose rows can still be queried gives its lines. The block ends the checking connection
        // before ReadRows opens its own.
        fileError.store(OpenCheckedDataSource(file, path, &HasToolFileLayout));
    }
    // Holds the render thread over the whole refill, during which the list is first emptied and
    // later replaced.
    RenderPauseGuard pause;
    ReadRows();
    return loaded.load();
}

// Rows are gathered in a local list without the mutex, which is then taken just to move them in.
// As Clear comes first, a failed read leaves the list empty and unloaded rather than stale.
void EBLs::ReadRows()
{
    Clear();
    DataSource file;
    std::vector<int32_t> placeholders;
    std::vector<std::unique_ptr<EBL>> read;
    const bool opened = ReadToolLayer(file, kBearingLineLayer, [&](const SqlCursor& cursor) {
        const int32_t id = cursor.ColumnInt(0);
        const double distance = TextAsDouble(cursor.GetText(kDistanceField));
        if (IsPlaceholderDistance(distance)) {
            // Only noted here, because the query is still running; the row is deleted after the
            // cursor has closed. The return leaves the row function, not ReadRows.
            placeholders.push_back(id);
            return;
        }
        auto line = std::make_unique<EBL>();
        line->id = id;
        line->distance = distance;
        line->azimuth = TextAsDouble(cursor.GetText(kAzimuthField));
        size_t size = 0;
        const uint8_t* blob = cursor.GetBlob(kGeometryField, size);
        DecodeBearingLineGeometry(blob, size, *line);
        read.push_back(std::move(line));
    });
    if (!opened) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        records = std::move(read);
        // The placeholders go from the file too, unless it is damaged: such a file is never written.
        DataSourceLayer* layer = file.FindLayer(kBearingLineLayer);
        // The integrity check is made only when there is a placeholder to delete. A row that stays
        // in the file does no harm to the list: it is left out again at the next read.
        const bool writable = !placeholders.empty() && file.IsIntact();
        for (const int32_t id : placeholders) {
            if (writable && id > 0) {
                layer->DeleteFeature(static_cast<uint32_t>(id));
            }
        }
    }
    loaded.store(true);
    file.Close();
}

int32_t EBLs::AddEbl()
{
    auto line = std::make_unique<EBL>();
    // Has to come before the lock, since it may refill the list under the same mutex.
    if (!OpenToolFile(true)) {
        return -1;
    }
    std::lock_guard lock(mutex);
    DataSource file;
    DataSourceWrite write(file, ToolFilePath());
    DataSourceLayer* layer = write.Ready() ? file.FindLayer(kBearingLineLayer) : nullptr;
    // Only Distance is written, as -1. If the line never gets both ends, the next ReadRows
    // recognises the row by that value and drops it.
    if (layer == nullptr || !layer->NewFeature() ||
        !layer->SetText(FieldIndex(*layer, kDistanceField), DoubleText(kPlaceholderDistance))) {
        return -1;
    }
    const int32_t id = layer->SaveFeature();
    // The record joins the list after the commit, with the row's own id, so every listed line has
    // a row. Returning earlier leaves the write uncommitted.
    if (id <= 0 || !write.Commit()) {
        return -1;
    }
    line->id = id;
    records.push_back(std::move(line));
    return id;
}

bool EBLs::SetEndpoints(int32_t id, const std::vector<IntPoint>& points)
{
    EBL* line = Find(id);
    if (line == nullptr) {
        return false;
    }
    // One point, or three and more, move just the start. With no points the line keeps its ends,
    // but it is still measured and saved again.
    if (!points.empty()) {
        line->startX = points[0].x;
        line->startY = points[0].y;
        if (points.size() == 2) {
            line->endX = points[1].x;
            line->endY = points[1].y;
        }
    }
    // Against an unset end the reading would be measured to the far corner of the world: keep the old one.
    if (line->HasStart() && line->HasEnd()) {
        // Measured into locals, so that a failed computation leaves the line's old reading whole.
        double distance = 0.0;
        double azimuth = 0.0;
        if (ToolRhumbInverse({line->startX, line->startY}, {line->endX, line->endY}, distance, azimuth)) {
            line->distance = distance;
            line->azimuth = azimuth;
        }
    }
    // A line that was found means a loaded list, so this returns at once and does not reread the
    // file, which would free the line in use.
    if (OpenToolFile(true)) {
        RenderPauseGuard pause;
        SaveEbl(*line);
    }
    return true;
}

// Locks the list's mutex itself, so the caller must not hold it. A line without both ends is saved
// with distance -1 and still counts as a placeholder at the next read.
bool EBLs::SaveEbl(const EBL& line)
{
    std::lock_guard lock(mutex);
    DataSource file;
    DataSourceWrite write(file, ToolFilePath());
    DataSourceLayer* layer = write.Ready() ? file.FindLayer(kBearingLineLayer) : nullptr;
    if (layer == nullptr || line.id <= 0 || !layer->EditFeature(static_cast<uint32_t>(line.id)) ||
        !layer->SetText(FieldIndex(*layer, kDistanceField), DoubleText(line.distance)) ||
        !layer->SetText(FieldIndex(*layer, kAzimuthField), DoubleText(line.azimuth)) ||
        !layer->SetBlob(FieldIndex(*layer, kGeometryField), EncodeBearingLineGeometry(line))) {
        return false;
    }
    return layer->SaveFeature() == line.id && write.Commit();
}

void EBLs::DeleteSelected(int32_t id)
{
    // Passing false keeps a delete from creating a file just to find nothing in it.
    if (!OpenToolFile(false)) {
        return;
    }
    DeleteRecord(mutex, records, kBearingLineLayer, id);
}

// --- Range markers ---

FRMs& FRMs::Instance()
{
    static FRMs markers;
    return markers;
}

FRMs::~FRMs()
{
    // At exit: the render thread is gone, and the engine a pause would go through may be too.
    std::lock_guard lock(mutex);
    records.clear();
}

FRM* FRMs::Find(int32_t id)
{
    return FindRecord(records, id);
}

void FRMs::Clear()
{
    // The pause is taken before the mutex, and when the call comes through Load and ReadRows it
    // nests inside the one Load already holds.
    RenderPauseGuard pause;
    std::lock_guard lock(mutex);
    records.clear();
    loaded.store(false);
}

bool FRMs::Load()
{
    if (loaded.load()) {
        return true;
    }
    // Making the file is left to EBLs::OpenToolFile, so while the list is unloaded and no file
    // exists, AddFrm gives -1.
    if (!FileExists(ToolFilePath())) {
        return false;
    }
    RenderPauseGuard pause;
    ReadRows();
    return loaded.load();
}

void FRMs::ReadRows()
{
    Clear();
    DataSource file;
    std::vector<std::unique_ptr<FRM>> read;
    const bool opened = ReadToolLayer(file, kRangeMarkerLayer, [&](const SqlCursor& cursor) {
        auto marker = std::make_unique<FRM>();
        marker->id = cursor.ColumnInt(0);
        marker->spacing = static_cast<float>(TextAsDouble(cursor.GetText(kRadiusField)));
        const int64_t count = cursor.GetInt64(kCountField);
        // Brings a stored count into int32 range before narrowing: -3 becomes 0, which draws no
        // hit in HitTestRing, and 5000000000 becomes 2147483647 instead of wrapping.
        marker->count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
        size_t size = 0;
        const uint8_t* blob = cursor.GetBlob(kCentreField, size);
        DecodeRangeMarkerCentre(blob, size, *marker);
        read.push_back(std::move(marker));
    });
    file.Close();
    if (!opened) {
        return;
    }
    std::lock_guard lock(mutex);
    records = std::move(read);
    loaded.store(true);
}

int32_t FRMs::AddFrm(int32_t count, float spacing)
{
    auto marker = std::make_unique<FRM>(count, spacing);
    if (!Load()) {
        return -1;
    }
    std::lock_guard lock(mutex);
    DataSource file;
    DataSourceWrite write(file, ToolFilePath());
    DataSourceLayer* layer = write.Ready() ? file.FindLayer(kRangeMarkerLayer) : nullptr;
    if (layer == nullptr || !layer->NewFeature() ||
        !layer->SetText(FieldIndex(*layer, kRadiusField), DoubleText(static_cast<double>(spacing))) ||
        !layer->SetInt(FieldIndex(*layer, kCountField), count)) {
        return -1;
    }
    const int32_t id = layer->SaveFeature();
    if (id <= 0 || !write.Commit()) {
        return -1;
    }
    marker->id = id;
    records.push_back(std::move(marker));
    return id;
}

void FRMs::DeleteSelected(int32_t id)
{
    if (!Load()) {
        return;
    }
    DeleteRecord(mutex, records, kRangeMarkerLayer, id);
}

// Locks the list's mutex although it belongs to a single marker, so neither this nor DragRingTo,
// which may call it, can run under that mutex. A marker that was never stored has id 0 and is
// refused.
bool FRM::Save(int which)
{
    std::lock_guard lock(FRMs::Instance().mutex);
    DataSource file;
    DataSourceWrite write(file, ToolFilePath());
    DataSourceLayer* layer = write.Ready() ? file.FindLayer(kRangeMarkerLayer) : nullptr;
    if (layer == nullptr || id <= 0 || !layer->EditFeature(static_cast<uint32_t>(id))) {
        return false;
    }
    const bool set = which == 0
                         ? layer->SetText(FieldIndex(*layer, kRadiusField), DoubleText(static_cast<double>(spacing)))
                         : layer->SetBlob(FieldIndex(*layer, kCentreField), EncodeRangeMarkerCentre(*this));
    return set && layer->SaveFeature() == id && write.Commit();
}

bool FRM::HitTestRing(IntPoint point, double tolerance)
{
    double distance = 0.0;
    double course = 0.0;
    if (HasCentre() && std::isfinite(spacing) && ToolRhumbInverse({centreX, centreY}, point, distance, course)) {
        // Both sides are compared in centimetres. With a spacing of 0.5 and a tolerance of 6000, a
        // point 1900 m out misses ring 1 (926 m, off by 97400) and hits ring 2 (1852 m, off by
        // 4800).
        for (int32_t ring = 1; ring <= count; ++ring) {
            const double radius = ring * static_cast<double>(spacing) * kMetresPerNauticalMile;
            if (tolerance > std::fabs(distance * 100.0 - radius * 100.0)) {
                grabbed = true;
                grabbedRing = static_cast<uint32_t>(ring);
                return true;
            }
            // The rings further out only move away from the point (a count read from a file may be huge).
            if (spacing <= 0.0f || radius * 100.0 - distance * 100.0 >= tolerance) {
                break;
            }
        }
    }
    // The ring number is left as it was, so a later DragRingTo still works on the ring grabbed
    // last, or on ring 1 if there was none.
    grabbed = false;
    return false;
}

void FRM::DragRingTo(IntPoint point)
{
    double distance = 0.0;
    double course = 0.0;
    if (!HasCentre() || grabbedRing == 0 || !ToolRhumbInverse({centreX, centreY}, point, distance, course)) {
        return;
    }
    // Dragging ring 2 of 4 to 1852 m puts the outer ring at 1852 / 2 * 4 = 3704 m. Ring 0 was
    // refused above, so the division is sound.
    const double outer = distance / grabbedRing * count;
    // The outer radius in Mercator metres at the centre: the world's edges are measured in them.
    const RouteGeometry geometry = CurrentRouteGeometry();
    double latitude = 0.0;
    double longitude = 0.0;
    RoutePointPosition({centreX, centreY}, geometry.projection, latitude, longitude);
    const double parallel = geometry.projection.ParallelRadius(latitude);
    // Mercator stretches lengths by the reference radius over the parallel's radius: where the
    // parallel is half as large, 3704 m on the ground become 7408 m on the chart. A parallel of
    // radius 0 would divide by zero, so the length is then left unscaled.
    const double outerMercator = parallel > 0.0 ? outer * geometry.projection.referenceRadius / parallel : outer;
    const double w = kHalfWorldWidth;
    const PlanePoint centre{centreX / 100.0, centreY / 100.0};
    const PlanePoint edges[4][2] = {{{-w, -w}, {w, -w}}, {{w, w}, {w, -w}}, {{w, w}, {-w, w}}, {{-w, -w}, {-w, w}}};
    for (const auto& edge : edges) {
        double edgeDistance = 0.0;
        PlanePoint foot;
        PointToSegmentDistance(centre, edge[0], edge[1], edgeDistance, foot);
        // Written as a negated "less than" so that a NaN refuses the drag too, as does an outer
        // ring that just touches the edge. The spacing is set only after all four sides have
        // passed.
        if (!(outerMercator < std::fabs(edgeDistance))) {
            return;
        }
    }
    spacing =
        static_cast<float>(distance) / static_cast<float>(kMetresPerNauticalMile) / static_cast<float>(grabbedRing);
    // During a grab only memory changes, which spares a file write per move; the row gets the
    // spacing from Save(0) or from a call made with the flag cleared.
    if (!grabbed) {
        Save(0);
    }
}

namespace {

// Millionths of a degree.
constexpr int32_t kAnchorLatitudeLimit = 90000000;
constexpr int32_t kAnchorLongitudeLimit = 180000000;

bool IsWorldPosition(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < kNotProjected && std::fabs(y) < kNotProjected;
}

}  // namespace

bool AnchorWorldPosition(bool onOwnShip, int32_t target, double& x, double& y)
{
    if (onOwnShip) {
        OwnShipState& own = OwnShipState::Instance();
        double ownX = 0.0;
        double ownY = 0.0;
        {
            std::lock_guard<std::mutex> lock(own.Mutex());
            ownX = own.ownShip.x;
            ownY = own.ownShip.y;
        }
        // An own ship without a position ends the search: the target is not tried in its place.
        if (!IsWorldPosition(ownX, ownY)) {
            return false;
        }
        x = ownX;
        y = ownY;
        return true;
    }
    if (target == kUnsetCoordinate) {
        return false;
    }
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        // The record is only used under the table's mutex, so both coordinates are copied out
        // together and the projection runs after the lock is released.
        const ShipRecord* record = table.Find(static_cast<uint32_t>(target));
        if (record == nullptr) {
            return false;
        }
        latitude = record->latitude;
        longitude = record->longitude;
    }
    if (latitude < -kAnchorLatitudeLimit || latitude > kAnchorLatitudeLimit || longitude < -kAnchorLongitudeLimit ||
        longitude > kAnchorLongitudeLimit) {
        return false;
    }
    // The table holds millionths of a degree, so 12500000 becomes 12.5. Longitude goes first,
    // matching x before y.
    CurrentRouteGeometry().projection.Forward(longitude / 1e6, latitude / 1e6, x, y);
    return true;
}

void FollowToolAnchor(ToolPoint which, int32_t id, bool onOwnShip, int32_t target, int32_t& storedX, int32_t& storedY)
{
    double x = 0.0;
    double y = 0.0;
    if (!AnchorWorldPosition(onOwnShip, target, x, y)) {
        return;
    }
    ChartEditState& edit = CurrentChartEditState();
    // A line's start and end share the bearing line tool; the centre belongs to the range marker
    // tool. The tool has to be checked along with the id, because line and marker ids come from
    // separate layers and can be equal.
    const bool toolOn = which == ToolPoint::Centre ? edit.rangeMarkerTool : edit.bearingLineTool;
    if (toolOn && edit.toolShown && edit.objectId == id) {
        if (which == ToolPoint::LineEnd) {
            if (edit.points.size() == 2) {
                edit.points[1] = {x, y};
            }
        } else if (!edit.points.empty()) {
            edit.points[0] = {x, y};
        }
    }
    // The edit state above holds metres, the stored point centimetres: 1234.56 m becomes 123456.
    // Only the coordinates move here; a line's distance and azimuth are not measured again, and
    // nothing is written to the file.
    MetresToCentimetres(x, y, storedX, storedY);
}

}  // namespace Velkor
