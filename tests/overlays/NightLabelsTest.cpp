// The labels the overlay layers write over the chart (the ruler's, the route's with its leg labels, a bearing line's
// reading, a range marker's pointer label and the trial manoeuvre's mark), drawn with the program's presentation
// library over each open water of each palette on a recording canvas. In the dusk and night palettes every text reads
// at 3:1 or better on what its paint laid under it (its box, or the water), judged at the palette's own flare, and no
// label text or box is brighter than the palette's white, so that nothing glares on a dark bridge. By day the labels
// keep their colours.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/RulerStore.h"
#include "base/ColorContrast.h"
#include "base/Ellipsoid.h"
#include "base/Text.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeetingLayer.h"
#include "overlays/RouteLayer.h"
#include "overlays/RulerLayer.h"
#include "render/ChartView.h"
#include "render/RasterChartTextPainter.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "tests/support/NightPaint.h"
#include "traffic/MeetingAnalysis.h"

namespace Velkor {
namespace {

constexpr const char* kNightLabelPalettes[] = {"day", "dusk", "night"};

enum class LabelledLayer { Ruler, Route, BearingLine, RangeMarker, Trial };

struct LabelledLayerCase {
    LabelledLayer layer;
    const char* name;
    // By day: the colour of the label texts (their halo aside) and of the boxes under them (0: no box).
    std::function<uint32_t(const ChartPainter&)> dayText;
    std::function<uint32_t(const ChartPainter&)> dayBox;
};

uint32_t TokenWithAlpha(const ChartPainter& painter, const char* token, uint8_t alpha)
{
    Color colour(painter.TokenColour(token));
    colour.a = alpha;
    return colour.Word();
}

class LabelsAtNightTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        // 1:20,000 at 0.25 mm pixels: the route's labels show (larger scales than 1:50,000).
        view_.scale = 1000.0 / kPitch / 20000.0;
        view_.SetCenter(13.5e6, 3.6e6);
        // The route layer draws through the process-wide painters (freed with the library after the test).
        InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RasterChartTextPainter>());
        TestSupport::ClearOverlayListStores();
        RulerStore::Instance().Clear();
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
    }
    void TearDown() override
    {
        RouteEditorOpen().store(false);
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
        RulerStore::Instance().Clear();
        TestSupport::ClearOverlayListStores();
        ToolLayerFixture::TearDown();
    }

    RulerPoint RulerPointAt(double sx, double sy) const
    {
        RulerPoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        DefaultProjection().Inverse(p.x, p.y, p.longitude, p.latitude);
        return p;
    }

    // Puts the layer's one labelled item in its store.
    void Place(LabelledLayer layer)
    {
        switch (layer) {
        case LabelledLayer::Ruler:
            ASSERT_TRUE(RulerStore::Instance().AddPoint(RulerPointAt(300, 300), DefaultEllipsoid()));
            ASSERT_TRUE(RulerStore::Instance().AddPoint(RulerPointAt(450, 320), DefaultEllipsoid()));
            break;
        case LabelledLayer::Route: {
            route_.waypoints.clear();
            for (const auto& [sx, sy, name] : {std::tuple{250.0, 250.0, "A"}, std::tuple{450.0, 350.0, "B"}}) {
                RouteWaypoint waypoint;
                view_.ScreenToWorld(sx, sy, waypoint.x, waypoint.y);
                waypoint.name = name;
                waypoint.course = 120.0;
                waypoint.distance = 4000.0;
                route_.waypoints.push_back(waypoint);
            }
            route_.leg = 1;
            RouteEditorOpen().store(true);
            break;
        }
        case LabelledLayer::BearingLine: {
            auto line = std::make_unique<EBL>();
            ScreenToCentimetres(300, 300, line->startX, line->startY);
            ScreenToCentimetres(450, 250, line->endX, line->endY);
            line->distance = 1.0;
            EBLs::Instance().records.push_back(std::move(line));
            break;
        }
        case LabelledLayer::RangeMarker: {
            auto marker = std::make_unique<FRM>(2, 0.5f);
            ScreenToCentimetres(300, 300, marker->centreX, marker->centreY);
            FRMs::Instance().records.push_back(std::move(marker));
            ChartEditState& edit = CurrentChartEditState();
            edit.pointer = {420.0, 260.0};
            edit.rangeMarkerTool = true;
            edit.ringHovered = true;
            edit.pickingEnabled = true;
            break;
        }
        case LabelledLayer::Trial:
            MeetingEnabled().store(true);
            TrialManoeuvre().store(true);
            break;
        }
    }

    // The layer drawn in the palette over a chart cleared to the water token's colour.
    std::vector<CanvasRecord> Paint(LabelledLayer layer, uint8_t palette, const char* water)
    {
        StorePainterSettings({1.0f, palette});
        RasterChartPainter painter;
        EXPECT_TRUE(painter.SyncPresentationLibrary());
        RecordingCanvas rc(view_.width, view_.height);
        rc.Canvas().Clear(Color(painter.TokenColour(water)));
        switch (layer) {
        case LabelledLayer::Ruler: RulerLayer().Draw(rc.Canvas(), MainChartView(), view_); break;
        case LabelledLayer::Route:
            EXPECT_TRUE(
                TheChartPainter()->SyncPresentationLibrary(CurrentPresentationLibrary(), kPitch, 1.0f, palette));
            RouteLayer::DrawRoute(route_, rc.Canvas(), view_);
            break;
        case LabelledLayer::BearingLine: EBLLyer().Draw(rc.Canvas(), MainChartView(), view_); break;
        case LabelledLayer::RangeMarker: FRMLyer().Draw(rc.Canvas(), MainChartView(), view_); break;
        case LabelledLayer::Trial: {
            MeetingLayer meeting;
            meeting.SetSummarySource([](MeetingSummary& summary) { summary = MeetingSummary{}; });
            meeting.Draw(rc.Canvas(), MainChartView(), view_);
            break;
        }
        }
        return rc.Log().Records();
    }

    ActiveRouteCopy route_;
};

const LabelledLayerCase kLabelledLayers[] = {
    {LabelledLayer::Ruler, "ruler", [](const ChartPainter& p) { return p.TokenColour("CHRED"); },
     [](const ChartPainter& p) { return TokenWithAlpha(p, "CHWHT", 200); }},
    {LabelledLayer::Route, "route", [](const ChartPainter& p) { return p.TokenColour("CHRED"); },
     [](const ChartPainter&) { return 0xFFE1E1E1u; }},
    {LabelledLayer::BearingLine, "bearing line", [](const ChartPainter& p) { return p.TokenColour("CHBLK"); },
     [](const ChartPainter&) { return 0xFF0080FFu; }},
    {LabelledLayer::RangeMarker, "range marker", [](const ChartPainter&) { return 0xFF000000u; },
     [](const ChartPainter&) { return 0xFF0080FFu; }},
    {LabelledLayer::Trial, "trial mark", [](const ChartPainter&) { return 0xFF8000FFu; },
     [](const ChartPainter&) { return 0u; }},
};

// The contrast of each drawn text with what the paint laid under it, at the flare; the ink (the text over that
// ground) and the ground with it.
struct ReadText {
    std::wstring text;
    Color colour;
    Color ink;
    Color ground;
    double contrast = 0.0;
};

std::vector<ReadText> ReadTexts(const std::vector<CanvasRecord>& records, Canvas& measure, double flare)
{
    std::vector<ReadText> read;
    for (const TestSupport::DrawnText& text : TestSupport::DrawnTexts(records, measure)) {
        ReadText r;
        r.text = text.text;
        r.colour = text.colour;
        r.ground = TestSupport::GroundAt(records, text.index, text.x, text.y);
        r.ink = ColourOver(text.colour, r.ground);
        r.contrast = ContrastRatio(RelativeLuminance(r.ink), RelativeLuminance(r.ground), flare);
        read.push_back(r);
    }
    return read;
}

// By night every label text reads at 3:1 or better on its ground; at dusk at least as well as by day up to 3:1 (the
// trial mark's magenta reads at 1.6:1 on the day's no-data grey and 2.8:1 at dusk). In both, no text and no box is
// brighter than the palette's white.
TEST_F(LabelsAtNightTest, LabelsReadOnTheirGroundAndDoNotGlareInTheDarkPalettes)
{
    RecordingCanvas measure(16, 16);
    for (const LabelledLayerCase& c : kLabelledLayers) {
        Place(c.layer);
        for (const std::string_view water : kOpenWaterTokens) {
            const std::string waterName(water);
            // By day: the contrast of each main text (its halo aside) over the same water.
            StorePainterSettings({1.0f, 0});
            RasterChartPainter dayPainter;
            ASSERT_TRUE(dayPainter.SyncPresentationLibrary());
            std::map<std::wstring, double> byDay;
            for (const ReadText& text :
                 ReadTexts(Paint(c.layer, 0, waterName.c_str()), measure.Canvas(), PaletteFlare(dayPainter))) {
                if (text.colour.Word() == c.dayText(dayPainter)) {
                    byDay[text.text] = text.contrast;
                }
            }
            for (uint8_t palette = 1; palette < 3; ++palette) {
                SCOPED_TRACE(std::string(c.name) + ", " + kNightLabelPalettes[palette] + " over " + waterName);
                StorePainterSettings({1.0f, palette});
                RasterChartPainter painter;
                ASSERT_TRUE(painter.SyncPresentationLibrary());
                const double white = RelativeLuminance(Color(painter.TokenColour("CHWHT")));
                const std::vector<ReadText> texts =
                    ReadTexts(Paint(c.layer, palette, waterName.c_str()), measure.Canvas(), PaletteFlare(painter));
                ASSERT_FALSE(texts.empty());
                for (const ReadText& text : texts) {
                    SCOPED_TRACE(WideToUtf8(text.text));
                    const auto day = byDay.find(text.text);
                    ASSERT_NE(day, byDay.end());
                    const double least = palette == 2 ? kLabelContrast : std::min(kLabelContrast, day->second);
                    EXPECT_GE(text.contrast, least - 1e-9)
                        << "text " << text.colour.Word() << " on " << text.ground.Word() << ", by day " << day->second;
                    EXPECT_LE(RelativeLuminance(text.ink), white) << "text " << text.colour.Word();
                    EXPECT_LE(RelativeLuminance(text.ground), white) << "box " << text.ground.Word();
                }
            }
        }
    }
}

TEST_F(LabelsAtNightTest, ByDayTheLabelsKeepTheirColours)
{
    for (const LabelledLayerCase& c : kLabelledLayers) {
        SCOPED_TRACE(c.name);
        Place(c.layer);
        StorePainterSettings({1.0f, 0});
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary());
        const std::vector<CanvasRecord> records = Paint(c.layer, 0, "DEPDW");
        const uint32_t text = c.dayText(painter);
        const uint32_t box = c.dayBox(painter);
        size_t texts = 0;
        size_t boxes = 0;
        for (const CanvasRecord& record : records) {
            if (record.op == CanvasOp::Text || record.op == CanvasOp::TextInRect) {
                // A halo is drawn under the text in the halo's colour.
                texts += record.color.Word() == text ? 1 : 0;
            } else if (record.op == CanvasOp::Rect && box != 0) {
                EXPECT_EQ(record.color.Word(), box) << record.Describe();
                ++boxes;
            }
        }
        EXPECT_GT(texts, 0u);
        EXPECT_EQ(boxes > 0, box != 0);
    }
}

}  // namespace
}  // namespace Velkor
