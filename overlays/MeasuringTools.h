// The pilot's measuring tools on the chart: bearing lines (a line from a start to an end point, read as a rhumb-line
// distance and course) and range markers (rings a fixed spacing apart around a centre). Each kind lives in one
// process-wide list, persisted in the tool file "userdb/UserTool.lst": a data source with two attribute-only layers,
//   - "EBL": "Distance" (text column, bound as a double; -1 marks a line never placed), "Azi" (likewise), "GEOM"
//     (blob: start x, y, end x, y, int32 little-endian world centimetres), "Reserved1", "Reserved2";
//   - "FRM": "Radius" (ring spacing in nautical miles, bound as a double), "Center" (blob: x, y int32), "Count"
//     (integer), "Reserved1", "Reserved2".
// Reading takes a GEOM blob in 8-byte steps (start, then end; a shorter blob leaves a point unset) and only the
// first 8 bytes of a Center blob.
//
// Positions are world centimetres of the chart projection (Mercator metres x 100); kUnsetCoordinate marks a
// coordinate or target that is not set. Distances are rhumb-line ground metres.
//
// Threads: everything runs on the UI thread. A list's mutex is held while its records are refilled, appended to or
// removed from, and while a row is written; file reads and line saves run with the render thread paused. The UI
// thread's layers iterate the records without the mutex. Every file operation opens, uses and closes its own
// connection; a write that fails rolls back, and memory changes only after the file did.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/UserListFile.h"

namespace Velkor {

constexpr int32_t kUnsetCoordinate = std::numeric_limits<int32_t>::max();
constexpr std::string_view kToolFileName = "UserTool.lst";
constexpr std::string_view kBearingLineLayer = "EBL";
constexpr std::string_view kRangeMarkerLayer = "FRM";
constexpr double kMetresPerNauticalMile = 1852.0;

// The tool file holds both layers, each with the fields the stores read and write ("Distance", "Azi", "GEOM"; "Radius",
// "Center", "Count"); kinds and further fields are not checked.
bool HasToolFileLayout(const DataSource& file);

// The tool file's path: the one set for tests, else the working folder's "userdb/UserTool.lst".
std::string ToolFilePath();
// Replaces the tool file's path; empty returns to the working folder's.
void SetToolFilePath(std::string path);

// One bearing line.
class EBL {
public:
    virtual ~EBL() = default;

    bool HasStart() const { return startX != kUnsetCoordinate && startY != kUnsetCoordinate; }
    bool HasEnd() const { return endX != kUnsetCoordinate && endY != kUnsetCoordinate; }

    int32_t id = 0;
    double distance = -1.0;  // metres; -1 until both ends were placed
    double azimuth = 0.0;    // rhumb course from start to end, degrees
    int32_t startX = kUnsetCoordinate;
    int32_t startY = kUnsetCoordinate;
    int32_t endX = kUnsetCoordinate;
    int32_t endY = kUnsetCoordinate;
    int32_t startTarget = kUnsetCoordinate;  // MMSI the start follows
    int32_t endTarget = kUnsetCoordinate;
    bool startOnOwnShip = false;  // wins over the target
    bool endOnOwnShip = false;
};

// One range marker.
class FRM {
public:
    FRM() = default;
    FRM(int32_t ringCount, float ringSpacing) : spacing(ringSpacing), count(ringCount) {}
    virtual ~FRM() = default;

    bool HasCentre() const { return centreX != kUnsetCoordinate && centreY != kUnsetCoordinate; }

    // Writes one field of the marker's row: which 0 the spacing ("Radius"), anything else the centre ("Center").
    // True when written and committed.
    bool Save(int which);
    // Whether a ring passes strictly within the tolerance (centimetres) of the point (world centimetres): the
    // innermost such ring becomes the grabbed one. A miss clears the grabbed flag; a count <= 0 never hits.
    bool HitTestRing(IntPoint point, double tolerance);
    // Sets the spacing so that the grabbed ring passes through the point, unless the outer ring would then reach an
    // edge of the world square (compared in Mercator metres at the centre's latitude). Saves the spacing when not
    // grabbed.
    void DragRingTo(IntPoint point);

    int32_t id = 0;
    float spacing = 0.0f;  // nautical miles between rings
    int32_t centreX = kUnsetCoordinate;
    int32_t centreY = kUnsetCoordinate;
    int32_t count = 0;
    int32_t centreTarget = kUnsetCoordinate;
    bool onOwnShip = false;
    bool grabbed = false;
    uint32_t grabbedRing = 1;  // 1-based
};

// The bearing lines.
class EBLs {
public:
    static EBLs& Instance();
    virtual ~EBLs();

    // True at once when loaded. With create and nothing (or an empty file) at the path: makes the file whole with
    // both empty layers (DataSource::CreateWhole; a file with content is never replaced) and marks both lists
    // loaded. Otherwise checks the file (fileError) and reads the lines (render thread paused) and answers the
    // loaded flag; a file that cannot be used is kept as it is.
    bool OpenToolFile(bool create);
    // Empties the list, reads the "EBL" rows and deletes the placeholder rows (Distance within 1e-6 of -1) from the
    // file. The list stays unloaded when the file or its layer does not open.
    void ReadRows();
    // Stores a placeholder line (Distance -1) and appends it once committed: its id, or -1.
    int32_t AddEbl();
    // Sets the start from points[0] and, for exactly two points, the end from points[1]; computes distance and
    // azimuth when both ends are set (otherwise they stay as they were) and saves the line. False for an unknown id.
    bool SetEndpoints(int32_t id, const std::vector<IntPoint>& points);
    // Writes the line's row; committed only when the save gives the line's id. True when committed.
    bool SaveEbl(const EBL& line);
    // Deletes the row of that id, then the record; an unknown id or a failed delete changes nothing.
    void DeleteSelected(int32_t id);
    // Deletes every record and clears the loaded flag.
    void Clear();
    EBL* Find(int32_t id);

    std::mutex mutex;
    std::vector<std::unique_ptr<EBL>> records;
    std::atomic<bool> loaded{false};
    // Why the tool file cannot be used, as OpenToolFile last found it: None when it can; CannotCreate when it could
    // not be made.
    std::atomic<ListFileError> fileError{ListFileError::None};
};

// The range markers.
class FRMs {
public:
    static FRMs& Instance();
    virtual ~FRMs();

    // True at once when loaded; false without a file (never creates it); otherwise reads the markers (render thread
    // paused) and answers the loaded flag.
    bool Load();
    // Empties the list and reads every "FRM" row.
    void ReadRows();
    // Stores a marker without a centre and appends it once committed: its id, or -1.
    int32_t AddFrm(int32_t count, float spacing);
    // Deletes the row of that id, then the record; an unknown id or a failed delete changes nothing.
    void DeleteSelected(int32_t id);
    // Deletes every marker (render thread paused) and clears the loaded flag.
    void Clear();
    FRM* Find(int32_t id);

    std::mutex mutex;
    std::vector<std::unique_ptr<FRM>> records;
    std::atomic<bool> loaded{false};
};

// Where an anchored point is now, world metres: the own ship's position (read under the own-ship mutex) when
// onOwnShip, else the position of the target of that MMSI (read under the target table's mutex, projected forward)
// when target is set. False, outputs untouched, when the point follows nothing, or the own ship has no position, or
// the target has left the table or reports a latitude beyond +-90 or a longitude beyond +-180 degrees.
bool AnchorWorldPosition(bool onOwnShip, int32_t target, double& x, double& y);

// Which point of a tool an anchor moves.
enum class ToolPoint : uint8_t {
    LineStart,
    LineEnd,
    Centre,
};

// Moves an anchored point of a line or marker to its anchor's position (AnchorWorldPosition): the stored
// centimetres, and the matching point of the chart edit state when this tool is the one being edited (its tool on,
// shown, the edited id the tool's): point 1 for a line's end when two points are held, point 0 for a start or a
// centre when at least one is. Nothing changes when the anchor has no position. UI thread.
void FollowToolAnchor(ToolPoint which, int32_t id, bool onOwnShip, int32_t target, int32_t& storedX, int32_t& storedY);

// The GEOM blob of a line, 16 bytes.
std::vector<uint8_t> EncodeBearingLineGeometry(const EBL& line);
// Reads a GEOM blob into the line's points: the first 8 bytes the start, the next 8 the end.
void DecodeBearingLineGeometry(const uint8_t* blob, size_t size, EBL& line);
// The Center blob of a marker, 8 bytes.
std::vector<uint8_t> EncodeRangeMarkerCentre(const FRM& marker);
// Reads the first 8 bytes of a Center blob into the marker's centre.
void DecodeRangeMarkerCentre(const uint8_t* blob, size_t size, FRM& marker);
// Rhumb distance (metres) and course (degrees) between two world-centimetre points on the chart set's projection
// and ellipsoid; false (outputs untouched) when they cannot be computed.
bool ToolRhumbInverse(IntPoint from, IntPoint to, double& distance, double& course);

}  // namespace Velkor
