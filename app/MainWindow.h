// The program's main window: the one view-host window that the main dialog shows over the whole screen. On top of
// hosting the view tree it paints the chart under it, runs the 10 ms timer that decides when the window is painted
// again (a change waits, a frame at most, for the finished chart of the view's new transform that the render thread
// is drawing, so that one input makes one present showing the new chart) and stops following the own ship when a
// drag has pushed it out of the free chart area, handles the navigation keys, turns the chart gestures of the root
// view (wheel, pinch, drag, two-finger tap) into view changes, and saves the chart centre and scale when it closes.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/ViewHostWindow.h"
#include "render/MainChartViewPaint.h"

namespace Velkor {

class KeyValueTable;
class ShellCore;
struct ChartToolInput;
struct LayerList;
struct ViewTransform;

// How long the save of the chart's centre and scale at the close waits for a settings store that another program
// holds locked, in milliseconds, before it gives up and says so on standard error.
constexpr int64_t kViewSaveLockWaitMs = 5000;

// The ids of the views that narrow the free chart area.
constexpr int32_t kToolBarViewId = 101;
constexpr int32_t kInformationShelfViewId = 111;

// The map-tips popups, through the panels' hooks (nothing while they are empty): a popup for the target beside the
// screen point (nothing for MMSI INT_MAX), reusing the first unpinned one; or one for the chart point there. Used by
// the chart taps, the ship search, the meeting block and the meeting layer's pick.
void ShowMapTips(int32_t mmsi, double x, double y);
void ShowPointTips(double x, double y);
// The first map-tips popup that is not pinned hidden, through the panels' hook (nothing while it is empty): the ship
// search gives up locating its ship.
void HideMapTips();
// Every map-tips popup that shows a ship closed, pinned ones too, through the panels' hook (nothing while it is
// empty): where the ship stores change hands (playback entered, left or begun anew, the AIS service switched off),
// so that no card goes on showing a ship of the side that had them.
void CloseShipTips();
// Every map-tips popup that shows one of the ships given (MMSIs) closed, pinned ones too, through the panels' hook
// (nothing while it is empty): the ships of a replayed day that left the table when the next listed day began.
void CloseShipTipsOf(const std::vector<uint32_t>& mmsis);
// While the main chart view follows the own ship, the own ship's screen point becomes the follow anchor (what
// MainWindow::UpdateFollowAnchor does; for code that has no main window at hand).
void RefreshFollowAnchor();
// The line on standard error that lists a view's layers of a kind ("raster", "overlay") in drawing order by their
// classes: "Helmward - Corvane: raster layers: Velkor::CORLyr ...".
std::string ViewLayersLine(std::string_view kind, const LayerList& list);
// The clipboard text of a ruler point: "x":"<longitude>",CR LF "y":"<latitude>", the numbers in the default stream
// format (6 significant digits).
std::string RulerClipboardText(double longitude, double latitude);

class MainWindow : public ViewHostWindow {
public:
    // Neither is owned; the store may be closed (then nothing is saved).
    MainWindow(WindowPort* port, ShellCore* core, KeyValueTable* store);

    // The UI timer.
    void Timer() override;
    // Called by the message loop in every round, before its paint: a change of the chart seen now starts the wait
    // for its new chart, and a paint is asked for at once when the render thread has finished the chart of the view
    // as it is now (or nothing is being drawn for it), or when the wait has lasted a frame: the new chart does not
    // wait for the next timer step.
    void TakeRenderedChart();
    // Milliseconds until a paint that waits for the chart stops waiting (0: now), -1 when none waits; the message
    // loop waits no longer than that.
    int32_t ChartWaitLeft() const;

    // Keeps the own ship where it is on the screen while following: its screen point becomes the follow anchor.
    void UpdateFollowAnchor();
    // Puts the text on the clipboard.
    void CopyTextToClipboard(const std::string& text);

    // The free chart area: the main view's viewport less the tool bar on the left and the shown information shelf on
    // the right (left, top, right, bottom in pixels).
    RectI FreeChartArea(const ViewTransform& transform);

    // --- The chart's taps and presses (app/ChartTaps.cpp) ---
    // The window's mouse: the left press, the move and the release run their own steps before the view tree gets
    // the event, and set the root's repaint flag after it.
    void Mouse(const uiMouseEvent& event, unsigned modifiers) override;
    // The root view's handlers on the chart (window pixels).
    // A tap, step by step until one takes it: the last click point; a notice pin shows its name; the bearing-line and
    // range-marker edits (the chart edit hooks); while the ruler is on, a ruler point at the tap (its position goes to
    // the clipboard); the target under the point is picked and its map tips shown; the meeting layer tests the
    // point.
    void OnChartClick(float x, float y);
    // Turns the ruler off and empties it while it is on; else selects the bearing line or range marker under it
    // (the chart edit hooks); else zooms in when nothing is being edited.
    void OnChartDoubleTap(float x, float y);
    // The chart point's map tips and the measure point there; nothing while a range ring is dragged.
    void OnChartLongPress(float x, float y);
    // Takes the ruler's last point back while the ruler is on; else ends the bearing-line or range-marker edit, or
    // the adding or moving of edit points.
    void OnChartRightDown(float x, float y);
    // While the ruler is on its last point follows the pointer; the root is repainted.
    void OnChartMouseMove(float x, float y);
    // Grabs the first edit point within 1.5 mm of the press (not while points are being added).
    void GrabEditPoint(float x, float y);
    // True when the window point lies within 3 mm of the own ship.
    bool HitOwnShip(float x, float y);
    // The waypoint editor opened at the edited route's point (the chart edits' hook), then the point alone selected
    // (while a route is edited and the editor is there) and the chart redrawn.
    void OpenWaypointEditor(int32_t index);
    // The coordinate editor opened at the edited mark's point (the chart edits' hook), then the point alone selected
    // (while a mark is edited and the editor is there) and the chart redrawn.
    void OpenCoordinateEditor(int32_t index);
    // A tap that no edit took: the bearing-line edit ended, and the range-marker edit with the edit state; while
    // nothing else is edited, the topmost user mark within 1.5 mm of the window point becomes the plot list's
    // selection (cleared on a miss), or, with a coordinate or waypoint editor open, its points the edit points.
    void SelectUserMarkAt(float x, float y);

    // The last tap on the chart (client pixels); every left release sets it to (0, 0) before the view tree turns
    // the release into a tap.
    int32_t lastClickX = 0;
    int32_t lastClickY = 0;
    // The client position of the last mouse move and left press.
    int32_t lastMouseX = 0;
    int32_t lastMouseY = 0;
    int32_t lastLeftDownX = 0;
    int32_t lastLeftDownY = 0;
    // Tick milliseconds (32 bits, wrapping) of the last paint asked for by the one-second rule.
    uint32_t lastRepaintTick = 0;
    // The timer saw a change that is not painted yet (it waits for the chart being drawn).
    bool PaintPending() const { return paintPending_; }

protected:
    // The screen build: the scale bar's and north arrow's places, the chart gestures on the root view, the panels
    // of the main view (the panels' hooks), the day palette, the online requests, the view host's own start, and
    // the display scale from the pixel pitch.
    void InitViewHost() override;
    // Closing: the view host goes, then the chart centre and scale are saved when they changed, together or not at
    // all; a store held by another program is waited for (kViewSaveLockWaitMs), and a save that fails is said on
    // standard error with the store and the reason.
    void ReleaseViewHost() override;
    // The navigation keys, then the root pack's key callback.
    bool KeyDown(unsigned virtualKey, unsigned modifiers) override;
    // The chart, the pins, the view tree, the edit field; under the test reports (app/TestReports.h) a "chart" report
    // once the frame shows a finished chart image it has not reported, and a "toast" report once the frame shows
    // another toast, or none after one.
    void Paint() override;

private:
    void InstallChartGestures();
    // The root view's tap, double tap, long press, right press, press and move handlers.
    void InstallChartTaps();
    // The steps of a chart tap, in their order; a step that takes the tap gives true.
    bool TapShowsPin(float x, float y);
    bool TapAddsRulerPoint(float x, float y);
    void TapPicksTarget(float x, float y);
    void TapAsksMeetingLayer(float x, float y);
    // While a route is edited: the cursor point added (appended, or inserted before the selected point), the route
    // saved and the editor opened at the new point; a point outside the world square takes the tap and adds nothing;
    // a failed save puts the points back and says "保存失败". False when the edit takes no point.
    bool TapAddsRoutePoint();
    // The release of a grabbed point of the edited route: a dragged point is stored where it was dropped (nothing
    // outside the world square) and the route saved; the editor is opened at the point.
    void DropRoutePoint();
    // While a mark is edited: the cursor point added and saved, the editor opened at it; for a circle the second
    // point sets the radius (metres between the two, stored in centimetres) and is not kept. A point outside the
    // world square takes the tap and adds nothing; a failed save puts the points back and says "保存失败". False
    // when the edit takes no point.
    bool TapAddsMarkPoint();
    // The release of a grabbed point of the edited mark: a dragged point is saved where it was dropped (a circle
    // keeps its stored radius) and the editor opened at it; nothing outside the world square.
    void DropMarkPoint();
    // The window's own steps of a left press, a move and a left release, before the view tree's.
    void LeftButtonDown(float x, float y);
    void MouseMoved(float x, float y);
    void LeftButtonUp(float x, float y);
    // The event's point with what the bearing-line and range-marker edits read of the window.
    ChartToolInput ToolInput(float x, float y);

    // A paint is asked for from now (tick milliseconds), unless one is pending already.
    void NotePaintPending(uint32_t now);
    // The pending paint still waits for the chart being drawn for the view's current transform (a frame at most).
    bool ChartComing(uint32_t now) const;

    ShellCore* core_;
    KeyValueTable* store_;
    bool paintPending_ = false;
    uint32_t paintPendingSince_ = 0;
    // The finished chart image the last "chart" report named (0: none yet).
    uint64_t reportedChartImage_ = 0;
    // The toast text the last "toast" report named (empty: none shown).
    std::wstring reportedToast_;
    // What the chart showed in the frame the window shows.
    MainChartPaintReport shownChart_;
};

}  // namespace Velkor
