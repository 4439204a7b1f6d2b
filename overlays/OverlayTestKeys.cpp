/*
 * Puts the overlays into a state chosen by a key code. RunOverlayTestKey picks one handler, which
 * gathers its data from the view, the ships or the stores, then changes the edit state, places a
 * request or publishes a selection. The result tells whether the key did anything: handlers that
 * find no usable data return false. Shared data is copied out under its own mutex, and each lock
 * is released before the next is taken.
 */
#include "overlays/OverlayTestKeys.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/RulerStore.h"
#include "base/ViewTransform.h"
#include "overlays/CPALyr.h"
#include "overlays/MeasuringTools.h"
#include "overlays/SelectedMarks.h"
#include "render/ChartView.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"
#include "ui/UserMarks.h"

namespace Velkor {

namespace {

constexpr unsigned kKeyCpa = 0x50;       // 'P'
constexpr unsigned kKeyRuler = 0x55;     // 'U'
constexpr unsigned kKeyEdit = 0x45;      // 'E'
constexpr unsigned kKeyTools = 0x42;     // 'B'
constexpr unsigned kKeyMarks = 0x53;     // 'S'
constexpr unsigned kKeyMapTips = 0x54;   // 'T'
// The target card's construction colours.
constexpr uint32_t kCpaColour = 0xFFFF0000;
constexpr uint32_t kCrossingColour = 0xFF0000D2;

// Returns a copy, so a handler computes all its positions from one transform even if the view
// moves meanwhile.
ViewTransform MainViewTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// An mmsi left at kNoMmsi means that no target was found; the position then has no meaning.
struct NearestTarget {
    uint32_t mmsi = kNoMmsi;
    DoublePoint at;
};

// The target nearest the own ship (projected positions); none without a placed own ship or target.
NearestTarget NearestToOwnShip()
{
    DoublePoint own;
    {
        // The inner block ends this lock before the target table's is taken, so the two are never
        // held together.
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(state.Mutex());
        own = {state.ownShip.x, state.ownShip.y};
    }
    NearestTarget nearest;
    // A coordinate at or above kNotProjected marks a ship without a position; the negated form
    // rejects NaN as well.
    if (!(own.x < kNotProjected) || !(own.y < kNotProjected)) {
        return nearest;
    }
    double best = std::numeric_limits<double>::infinity();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    for (const auto& target : table.Targets()) {
        if (target == nullptr || !(target->x < kNotProjected) || !(target->y < kNotProjected)) {
            continue;
        }
        const double d = std::hypot(target->x - own.x, target->y - own.y);
        // Starting from infinity, the first placed target is taken, and the strict comparison
        // keeps the earlier of two equally near ones.
        if (d < best) {
            best = d;
            nearest = {target->mmsi, {target->x, target->y}};
        }
    }
    return nearest;
}

void RedrawMainView()
{
    ChartView& view = MainChartView();
    if (view.Enabled()) {
        RequestViewRedraw({}, &view);
    }
}

// NearestToOwnShip locks the target table itself, so it has to finish before the table is locked
// again below to set the picked target. That picked target is also what ShowPickedTips reads.
// Without a target or a layer nothing is changed.
bool RequestCpa()
{
    const NearestTarget target = NearestToOwnShip();
    const auto layer = CPALyr::Current();
    if (target.mmsi == kNoMmsi || layer == nullptr) {
        return false;
    }
    layer->SetRequest({target.mmsi, kCpaColour, kCrossingColour, true, true});
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        table.pickedMmsi = target.mmsi;
    }
    RedrawMainView();
    return true;
}

bool PlaceRuler()
{
    const ViewTransform t = MainViewTransform();
    // Shares of the view's width and height: a view of 1000 by 800 pixels at the origin gets
    // points at (200, 640), (330, 560) and (500, 640).
    const double fractions[3][2] = {{0.2, 0.8}, {0.33, 0.7}, {0.5, 0.8}};
    bool added = false;
    for (const auto& f : fractions) {
        // The call stands left of the || so that it runs for all three points; the other way
        // round, the first success would skip the rest.
        added = AddRulerPoint(static_cast<int32_t>(t.x + f[0] * t.width), static_cast<int32_t>(t.y + f[1] * t.height)) ||
                added;
    }
    return added;
}

bool StartLineEdit()
{
    const ViewTransform t = MainViewTransform();
    ChartEditState& edit = CurrentChartEditState();
    // Cleared first, so that the fields set below are not wiped and nothing of an earlier edit
    // mixes with them.
    edit.Clear();
    edit.geometry = EditGeometry::Line;
    edit.mode = EditMode::AddingPoints;
    edit.editing = true;
    edit.toolShown = true;
    const double placed[2][2] = {{0.6, 0.25}, {0.72, 0.35}};
    for (const auto& f : placed) {
        DoublePoint p;
        // Edit points are kept in world coordinates but the pointer in screen coordinates, so only
        // the points are converted. In a 1000 by 800 view at the origin they start from (600, 200)
        // and (720, 280).
        t.ScreenToWorld(t.x + f[0] * t.width, t.y + f[1] * t.height, p.x, p.y);
        edit.points.push_back(p);
    }
    edit.pointer = {t.x + 0.8 * t.width, t.y + 0.22 * t.height};
    const NearestTarget target = NearestToOwnShip();
    // With a target found, the line snaps to it: the cursor point takes its world position, and
    // the pointer set above is replaced by the same place on the screen.
    edit.snapOnObject = target.mmsi != kNoMmsi;
    if (edit.snapOnObject) {
        edit.cursorPoint = target.at;
        double sx = 0.0;
        double sy = 0.0;
        t.WorldToScreenF(target.at.x, target.at.y, sx, sy);
        edit.pointer = {sx, sy};
    }
    RedrawMainView();
    return true;
}

// Takes the first line with both ends and the first range marker with a centre; one of them is
// enough, and with both the two tool flags are set together. The search comes before the edit
// state is cleared, so a failed key leaves a running edit alone.
bool SelectTools()
{
    EBLs& lines = EBLs::Instance();
    FRMs& markers = FRMs::Instance();
    const EBL* line = nullptr;
    for (const auto& record : lines.records) {
        if (record != nullptr && record->HasStart() && record->HasEnd()) {
            line = record.get();
            break;
        }
    }
    const FRM* marker = nullptr;
    for (const auto& record : markers.records) {
        if (record != nullptr && record->HasCentre()) {
            marker = record.get();
            break;
        }
    }
    if (line == nullptr && marker == nullptr) {
        return false;
    }
    ChartEditState& edit = CurrentChartEditState();
    edit.Clear();
    edit.toolShown = true;
    if (line != nullptr) {
        edit.bearingLineTool = true;
        edit.geometry = EditGeometry::Line;
        // The stored coordinates are divided by 100 for the edit state, so 12345 becomes 123.45.
        edit.points = {{line->startX / 100.0, line->startY / 100.0}, {line->endX / 100.0, line->endY / 100.0}};
    }
    if (marker != nullptr) {
        edit.rangeMarkerTool = true;
        edit.objectId = marker->id;
    }
    RedrawMainView();
    return true;
}

// Selects the first two marks that have points, or the single one there is. With none it returns
// before the tool flag or the published selection is touched.
bool SelectMarks()
{
    UserMarkStore* store = InstalledUserMarkStore();
    if (store == nullptr) {
        return false;
    }
    std::vector<int32_t> ids;
    for (const UserMark* mark : store->Marks()) {
        if (mark != nullptr && !mark->points.empty() && ids.size() < 2) {
            ids.push_back(mark->id);
        }
    }
    if (ids.empty()) {
        return false;
    }
    // The frames show while no tool is.
    CurrentChartEditState().toolShown = false;
    PublishToolShown(false);
    PublishSelectedMarkIds(std::move(ids));
    RedrawMainView();
    return true;
}

// Needs a picked target that is still in the table and has a position. The position is copied out
// and the table unlocked before MainViewTransform takes the view's mutex.
bool ShowPickedTips()
{
    uint32_t mmsi = kNoMmsi;
    DoublePoint at;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        mmsi = table.pickedMmsi;
        const ShipRecord* record = mmsi != kNoMmsi ? table.Find(mmsi) : nullptr;
        if (record == nullptr || !(record->x < kNotProjected) || !(record->y < kNotProjected)) {
            return false;
        }
        at = {record->x, record->y};
    }
    double sx = 0.0;
    double sy = 0.0;
    MainViewTransform().WorldToScreenF(at.x, at.y, sx, sy);
    ShowMapTips(static_cast<int32_t>(mmsi), sx, sy);
    return true;
}

}  // namespace

bool RunOverlayTestKey(unsigned key)
{
    switch (key) {
    case kKeyCpa: return RequestCpa();
    case kKeyRuler: return PlaceRuler();
    case kKeyEdit: return StartLineEdit();
    case kKeyTools: return SelectTools();
    case kKeyMarks: return SelectMarks();
    case kKeyMapTips: return ShowPickedTips();
    default: return false;
    }
}

}  // namespace Velkor
