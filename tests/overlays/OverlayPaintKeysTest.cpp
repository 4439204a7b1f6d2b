// What the overlay layers write into their paint keys (TrackingLayer::PreparePaint): the same key while nothing they
// draw changes, another one for every input of their drawing (the view, the pitch, the palettes, the text scale,
// their data, the pointer and the tool state), and no key at all while a selection frame is shown or a map tips
// popup is being placed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "base/PixelSize.h"
#include "chart/PortrayalSettings.h"
#include "overlays/CObjLyr.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/RulerLayer.h"
#include "overlays/SelectEBLLyr.h"
#include "overlays/SelectFRMLyr.h"
#include "render/ChartView.h"
#include "render/PaintKey.h"
#include "render/RasterChartPainter.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {
namespace {

// Asks overlay layers for the paint key of their current drawing and compares it before and after
// single changes to their inputs. The tests fill the process-wide records and tool state, then
// hand a layer and a table of named changes to ExpectEveryChangeChangesTheKey, which gets its keys
// from KeyOf. The changes add up, so the order of a table is part of the test. One test compares
// planned label colours with those of a painter instead, and the last one covers the states in
// which no key is given. SetUp and TearDown return the shared state to a known start.
class OverlayPaintKeysTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        // Two separate palette settings: the rings' colour step changes this one, while most other
        // palette steps go through SettingChange. Both have to start at 0, or a step that sets a
        // palette might change nothing.
        SetDisplayModePalette(0);
        SettingChange::Palette(0)();
        // Kept because several tests set the scale to 1.5; TearDown puts this value back.
        textScale_ = CurrentPortrayalSettings().TextScale;
    }
    void TearDown() override
    {
        // All of this outlives a test, so a ruler point, a switch or a ship left behind would
        // enter the keys of the next one.
        RulerStore::Instance().Clear();
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(SourceMode::None);
        {
            // The ship's record is guarded by the mutex, while the source mode above is stored
            // without it. The block ends the lock before the settings are restored.
            std::lock_guard lock(own.Mutex());
            own.ownShip.Reset();
        }
        SettingChange::TextScale(textScale_)();
        SettingChange::Palette(0)();
        SetDisplayModePalette(0);
        ToolLayerFixture::TearDown();
    }

    PaintKey KeyOf(TrackingLayer& layer)
    {
        // Starting from an empty key, the result holds just what this one call wrote. A false
        // return, meaning that the layer gives no key, fails the test here.
        PaintKey key;
        EXPECT_TRUE(layer.PreparePaint(chartView_, view_, key));
        return key;
    }

    // The layer's key is the same twice over, then changes with every change of the table (each applied to what the
    // changes before it left).
    void ExpectEveryChangeChangesTheKey(TrackingLayer& layer,
                                        const std::vector<std::pair<std::string, std::function<void()>>>& changes)
    {
        PaintKey before = KeyOf(layer);
        // Two calls without a change must agree. A key that took in a counter, a clock or the
        // address of a temporary would fail here.
        EXPECT_EQ(KeyOf(layer), before);
        // Each step is compared with the state just before it, not with the start. A step that
        // puts back an old value would still pass, as long as it differs from its predecessor.
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            change();
            const PaintKey after = KeyOf(layer);
            EXPECT_FALSE(after == before);
            // Asking again after the change shows that the new key is settled and that preparing
            // it does not itself alter an input.
            EXPECT_EQ(KeyOf(layer), after);
            before = after;
        }
    }

    // Adds a marker centred on a screen point and returns a reference to it. The records hold
    // pointers, so the marker stays where it is when the vector grows, and a caller may keep the
    // reference while further markers are added.
    FRM& AddMarker(double sx, double sy)
    {
        auto marker = std::make_unique<FRM>(4, 0.5f);
        // Numbered from 1 by the count of records, which stays unique as long as a test removes
        // none.
        marker->id = static_cast<int32_t>(FRMs::Instance().records.size()) + 1;
        ScreenToCentimetres(sx, sy, marker->centreX, marker->centreY);
        FRMs::Instance().records.push_back(std::move(marker));
        return *FRMs::Instance().records.back();
    }

    // Shifts the view without touching its scale, so the key has to take in the offset itself and
    // not just the zoom.
    void Pan(double dx) { view_.offsetX += dx; }

    ChartView chartView_;
    float textScale_ = 1.0f;
};

TEST_F(OverlayPaintKeysTest, TheRangeMarkersKeyEveryInputOfTheirRingsAndLabels)
{
    FRMLyer layer;
    FRM& marker = AddMarker(400, 300);
    ChartEditState& edit = CurrentChartEditState();
    // Set before the first key, so the pointer step later is a real move, from (300, 200) to (320,
    // 210).
    edit.pointer = {300.0, 200.0};
    // The labels step switches on the tool and the hover, and the steps for the pointer, the drag
    // line and the text scale build on that. Moved ahead of it, they would be tried without the
    // labels shown.
    ExpectEveryChangeChangesTheKey(layer, {
                                              {"centre", [&] { marker.centreX += 5000; }},
                                              {"spacing", [&] { marker.spacing = 0.6f; }},
                                              {"count", [&] { marker.count = 5; }},
                                              {"a marker", [&] { AddMarker(100, 100); }},
                                              {"ring colour", [] { SetDisplayModePalette(2); }},
                                              {"pitch", [] { StorePixelSizeMm(0.3f); }},
                                              {"pan", [&] { Pan(7.0); }},
                                              {"labels",
                                               [&] {
                                                   edit.rangeMarkerTool = true;
                                                   edit.ringHovered = true;
                                               }},
                                              {"pointer",
                                               [&] {
                                                   edit.pointer = {320.0, 210.0};
                                               }},
                                              {"drag line",
                                               [&] {
                                                   // The three flags go on together as one step: the
                                                   // marker is grabbed, the button is down and the
                                                   // pointer is dragging.
                                                   marker.grabbed = true;
                                                   edit.pressed = true;
                                                   edit.dragging = true;
                                               }},
                                              {"text scale", [] { SettingChange::TextScale(1.5f)(); }},
                                          });
}

TEST_F(OverlayPaintKeysTest, TheBearingLinesKeyTheirEndsColoursAndLabels)
{
    EBLLyer layer;
    auto line = std::make_unique<EBL>();
    line->id = 1;
    ScreenToCentimetres(100, 100, line->startX, line->startY);
    ScreenToCentimetres(500, 400, line->endX, line->endY);
    // Taken before the pointer is moved into the records. The move hands over ownership and leaves
    // the object in place, so the changes below still reach the line that the layer draws.
    EBL& ebl = *line;
    EBLs::Instance().records.push_back(std::move(line));
    // No tool is switched on here, yet the text scale must change the key: the labels of the
    // bearing lines do not wait for a tool as those of the rings do.
    ExpectEveryChangeChangesTheKey(layer, {
                                              {"end", [&] { ebl.endX += 3000; }},
                                              {"start", [&] { ebl.startY -= 3000; }},
                                              {"palette", [] { SettingChange::Palette(2)(); }},
                                              {"text scale", [] { SettingChange::TextScale(1.5f)(); }},
                                              {"pitch", [] { StorePixelSizeMm(0.3f); }},
                                              {"pan", [&] { Pan(-4.0); }},
                                          });
}

// The plans the kept pictures are drawn from hold the tool labels' colours of the palette in use: after a change to
// the night palette the labels are drawn in the night colours, not in those of the palette they were first planned in.
TEST_F(OverlayPaintKeysTest, TheToolLabelsArePlannedInThePaletteInUse)
{
    auto line = std::make_unique<EBL>();
    line->id = 1;
    ScreenToCentimetres(100, 100, line->startX, line->startY);
    ScreenToCentimetres(500, 400, line->endX, line->endY);
    EBLs::Instance().records.push_back(std::move(line));
    AddMarker(400, 300);
    ChartEditState& edit = CurrentChartEditState();
    // The tool and the hover bring out the ring's label. Without them the check of the label flag
    // in the loop would fail and its colours would mean little.
    edit.rangeMarkerTool = true;
    edit.ringHovered = true;
    edit.pickingEnabled = true;
    edit.pointer = {300.0, 200.0};

    struct Planned {
        ToolLabelColours line;
        ToolLabelColours marker;
    };
    std::vector<Planned> planned;
    // The day palette comes first, so a colour kept from the first plan would show on the
    // following turns. The explicit uint8_t values give the list the type of the loop variable.
    for (const uint8_t palette : {uint8_t{0}, uint8_t{2}, uint8_t{1}}) {
        // Cast because a uint8_t is streamed as a character, which would make the trace
        // unreadable.
        SCOPED_TRACE(static_cast<int>(palette));
        // Both palette settings move together, so the lines and the rings are planned in the same
        // palette.
        SettingChange::Palette(palette)();
        SetDisplayModePalette(palette);
        // A new painter on each turn, synced before it is asked for colours, gives the expected
        // values. The plans below get only the view and have to find the palette themselves.
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary());
        ASSERT_NE(painter.CurrentColorTable(), nullptr);

        const BearingLineDrawing lines = PlanBearingLines(view_);
        ASSERT_TRUE(lines.ready);
        ASSERT_EQ(lines.lines.size(), 1U);
        const ToolLabelColours lineLabel = ToolLabelColoursOf(painter, painter.TokenColour("CHBLK"));
        EXPECT_EQ(lines.textColour, lineLabel.text);
        EXPECT_EQ(lines.labelBoxColour, lineLabel.box);

        const RangeMarkerDrawing markers = PlanRangeMarkers(view_);
        ASSERT_EQ(markers.markers.size(), 1U);
        EXPECT_TRUE(markers.markers[0].label);
        // The ring labels start from fixed opaque black, whereas the line labels start from the
        // palette's CHBLK. The two expected colour pairs are therefore worked out separately.
        const ToolLabelColours markerLabel = ToolLabelColoursOf(painter, Color(0, 0, 0, 255).Word());
        EXPECT_EQ(markers.labelTextColour, markerLabel.text);
        EXPECT_EQ(markers.labelBoxColour, markerLabel.box);
        planned.push_back({lineLabel, markerLabel});
    }
    // By day the orange box; at night the palette's darkest.
    ASSERT_EQ(planned.size(), 3U);
    // The checks in the loop compare two results from the same palette and would pass if both
    // stayed with the first one. These compare across palettes and with a constant, so the palette
    // must really have taken effect.
    EXPECT_EQ(planned[0].line.box, kToolLabelDayBox);
    EXPECT_EQ(planned[0].marker.box, kToolLabelDayBox);
    EXPECT_NE(planned[1].line.box, planned[0].line.box);
    EXPECT_NE(planned[1].marker.box, planned[0].marker.box);
}

TEST_F(OverlayPaintKeysTest, TheRulerKeysItsPointsColoursAndView)
{
    RulerLayer layer;
    for (int i = 0; i < 3; ++i) {
        RulerPoint point;
        // The world position comes first and the longitude and latitude are derived from it, so
        // both descriptions of the point agree. The three points lie at screen x 100, 200 and 300.
        view_.ScreenToWorld(100.0 + 100.0 * i, 200.0, point.x, point.y);
        CurrentTrafficProjection().Inverse(point.x, point.y, point.longitude, point.latitude);
        // Fatal if a point is refused, since the keys below are meant for a ruler that already has
        // three.
        ASSERT_TRUE(RulerStore::Instance().AddPoint(point, RulerEllipsoid()));
    }
    ExpectEveryChangeChangesTheKey(layer, {
                                              {"a point",
                                               [&] {
                                                   RulerPoint point;
                                                   view_.ScreenToWorld(500.0, 260.0, point.x, point.y);
                                                   CurrentTrafficProjection().Inverse(point.x, point.y, point.longitude,
                                                                                      point.latitude);
                                                   // A fourth point, off the row of the first three.
                                                   // Its result is not checked here; a refused point
                                                   // would show as an unchanged key.
                                                   RulerStore::Instance().AddPoint(point, RulerEllipsoid());
                                               }},
                                              {"palette", [] { SettingChange::Palette(1)(); }},
                                              {"text scale", [] { SettingChange::TextScale(1.5f)(); }},
                                              {"pan", [&] { Pan(3.0); }},
                                          });
}

TEST_F(OverlayPaintKeysTest, TheMeetingLayerKeysWhatItDrawsOfTheSummaryButNotItsTime)
{
    MeetingLayer layer;
    MeetingSummary summary;
    summary.valid = 1;
    view_.ScreenToWorld(400.0, 300.0, summary.waypointX, summary.waypointY);
    ShipMeeting::ShipInfo entry;
    entry.mmsi = 413000001;
    entry.name = "EAST";
    entry.meetFound = 1;
    entry.kind = MeetingKind::SameDirection;
    view_.ScreenToWorld(420.0, 280.0, entry.meetX, entry.meetY);
    summary.items.push_back(entry);
    // The source copies the summary each time the layer asks for it. The changes below edit the
    // local object and reach the layer with the next key, without any notice to it.
    layer.SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    MeetingEnabled().store(true);
    PaintKey before = KeyOf(layer);
    // Had the time gone into the key, each new summary would force a repaint even when the picture
    // stayed the same.
    summary.time += 1000;
    EXPECT_EQ(KeyOf(layer), before) << "the summary's time is not drawn";
    // The picked number is that of the one item, so picking it concerns something drawn. Switching
    // the layer off stands last, so the earlier steps are tried while it is on.
    ExpectEveryChangeChangesTheKey(layer, {
                                              {"meeting point", [&] { summary.items[0].meetX += 50.0; }},
                                              {"name", [&] { summary.items[0].name = "EASTERN"; }},
                                              {"conflict", [&] { summary.items[0].conflict = 1; }},
                                              {"radius", [&] { summary.radius = 3000.0; }},
                                              {"picked", [&] { layer.SetPickedMmsi(413000001); }},
                                              {"trial", [] { TrialManoeuvre().store(true); }},
                                              {"palette", [] { SettingChange::Palette(2)(); }},
                                              {"pan", [&] { Pan(5.0); }},
                                              {"switch", [] { MeetingEnabled().store(false); }},
                                          });
}

TEST_F(OverlayPaintKeysTest, LayersDescribedByWhatTheyDrawKeyTheirDrawing)
{
    // The line edit follows the pointer; the own ship her position.
    PPU::CObjLyr edit;
    ChartEditState& state = CurrentChartEditState();
    // Puts the editor in the middle of adding points to a line, with three points set at screen x
    // 100, 180 and 260. The pointer step then moves the pointer by 10 pixels and leaves the points
    // alone.
    state.toolShown = true;
    state.geometry = EditGeometry::Line;
    state.mode = EditMode::AddingPoints;
    for (int i = 0; i < 3; ++i) {
        DoublePoint p;
        view_.ScreenToWorld(100.0 + 80.0 * i, 300.0, p.x, p.y);
        state.points.push_back(p);
    }
    state.pointer = {500.0, 320.0};
    ExpectEveryChangeChangesTheKey(edit, {
                                             {"pointer",
                                              [&] {
                                                  state.pointer = {510.0, 320.0};
                                              }},
                                             {"point", [&] { state.points[1].y += 200.0; }},
                                             {"palette", [] { SettingChange::Palette(2)(); }},
                                         });

    OwnShipLayer own;
    OwnShipState& ship = OwnShipState::Instance();
    ship.sourceMode.store(SourceMode::OwnAis);
    // Places the ship at a screen x and fills in both forms of her position from it, so they
    // cannot disagree. The lock ends with the call, before the layer is asked for a key.
    const auto place = [&](double sx) {
        std::lock_guard lock(ship.Mutex());
        ShipRecord& record = ship.ownShip;
        view_.ScreenToWorld(sx, 300.0, record.x, record.y);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentTrafficProjection().Inverse(record.x, record.y, longitude, latitude);
        // Stored as millionths of a degree and rounded, not cut off: 121.4999999 degrees becomes
        // 121500000, where a plain cast would give 121499999.
        record.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        record.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        // Speed, course and heading are the same on each call, so the position step changes
        // nothing but the place.
        record.sog = 3000;
        record.cog = 9000;
        record.heading = 9000;
    };
    place(400.0);
    // The position step moves the ship by just 4 pixels, which must already be enough for another
    // key.
    ExpectEveryChangeChangesTheKey(own, {
                                            {"position", [&] { place(404.0); }},
                                            {"palette", [] { SettingChange::Palette(1)(); }},
                                        });
}

TEST_F(OverlayPaintKeysTest, TheSelectionLayersAreKeyedOnlyWhileTheyDrawNoFrame)
{
    PPU::SelectEBLLyr lines;
    PPU::SelectFRMLyr markers;
    ChartEditState& edit = CurrentChartEditState();
    // Filled with values other than zero, so the zeroing checked below is visible.
    edit.bearingLineDeleteBox = EditBox{1.0f, 2.0f, 3.0f, 4.0f};
    edit.rangeMarkerDeleteBox = EditBox{1.0f, 2.0f, 3.0f, 4.0f};
    PaintKey key;
    EXPECT_TRUE(lines.PreparePaint(chartView_, view_, key));
    EXPECT_TRUE(markers.PreparePaint(chartView_, view_, key));
    // Both layers wrote into the same key and it is still empty. A true return with nothing
    // written is a valid answer: the layer draws nothing, so there is nothing to tell apart.
    EXPECT_EQ(key.Size(), 0U);
    // What their draw would have done: the delete boxes zeroed.
    EXPECT_EQ(edit.bearingLineDeleteBox.right, 0.0f);
    EXPECT_EQ(edit.rangeMarkerDeleteBox.right, 0.0f);

    // The state for a selection frame: tool shown, editor idle, two points set and the layer's own
    // tool on.
    edit.toolShown = true;
    edit.mode = EditMode::Idle;
    edit.bearingLineTool = true;
    edit.points = {{1.0, 2.0}, {3.0, 4.0}};
    EXPECT_FALSE(lines.PreparePaint(chartView_, view_, key));
    // The tools are swapped rather than added, so each layer's refusal is tied to its own tool.
    // After a false return the key's content is not looked at.
    edit.bearingLineTool = false;
    edit.rangeMarkerTool = true;
    EXPECT_FALSE(markers.PreparePaint(chartView_, view_, key));
}

}  // namespace
}  // namespace Velkor
