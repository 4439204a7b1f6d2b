// The labels the overlay layers write over the chart (the ruler's, the route's with its leg labels, a bearing line's
// reading, a range marker's pointer label and the trial manoeuvre's mark), drawn with the program's presentation
// library over each open water of each palette on a recording canvas. In the dusk and night palettes every text reads
// at 3:1 or better on what its paint laid under it (its box, or the water), judged at the palette's own flare, and no
// label text or box is brighter than the palette's white, so that nothing glares on a dark bridge. By day the labels
// keep their colours.
//
// The measuring tools' labels (the ruler's, a bearing line's, a range marker's ring label and that of a circle being
// drawn) are drawn through their layers into an image over each open water at dusk and at night and measured label
// by label from the pixels: the box's colour is the colour most of its pixels show, the text's the pixel of the box
// farthest from it in luminance, and the two are compared by the usual measure of text on a screen (flare 0.05 of
// full white). At dusk every label reads at 3:1 or better; at night, where the palette's dim white reads at about
// 2:1 against its black and nothing better is to be had, every label reads at the best contrast of any two colours
// of the palette. With HELMWARD_PICTURES_DIR set, the labels as measured are written there as
// tool-labels-dusk.png and tool-labels-night.png (one row per open water, one column per tool).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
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
#include "chart/ColorTable.h"
#include "overlays/CObjLyr.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeetingLayer.h"
#include "overlays/RouteLayer.h"
#include "overlays/RulerLayer.h"
#include "overlays/SelectedMarks.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/RasterChartTextPainter.h"
#include "tests/overlays/support/MemoryMarkStore.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "tests/support/NightPaint.h"
#include "traffic/MeetingAnalysis.h"
#include "ui/DisplayModePalette.h"
#include "ui/UserMarks.h"

namespace Velkor {
namespace {

constexpr const char* kNightLabelPalettes[] = {"day", "dusk", "night"};

enum class LabelledLayer { Ruler, Route, BearingLine, RangeMarker, Trial, CircleDrawn };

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
        SetDisplayModePalette(0);
        TestSupport::ClearOverlayListStores();
        RulerStore::Instance().Clear();
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
    }
    void TearDown() override
    {
        InstallUserMarkStore(nullptr);
        // The edit layer publishes whether a tool is in use for the selection frames.
        PublishToolShown(false);
        SetDisplayModePalette(0);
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
        case LabelledLayer::CircleDrawn: {
            // A circle mark being drawn: its centre placed, its radius following the pointer, labelled there.
            marks_.Add(7, 4);
            InstallUserMarkStore(&marks_);
            ChartEditState& edit = CurrentChartEditState();
            edit = ChartEditState{};
            edit.toolShown = true;
            edit.geometry = EditGeometry::Circle;
            edit.objectId = 7;
            edit.mode = EditMode::AddingPoints;
            DoublePoint centre;
            view_.ScreenToWorld(250.0, 330.0, centre.x, centre.y);
            edit.points = {centre};
            edit.pointer = {330.0, 380.0};
            break;
        }
        }
    }

    // The layer drawn in the palette over a chart cleared to the water token's colour.
    std::vector<CanvasRecord> Paint(LabelledLayer layer, uint8_t palette, const char* water)
    {
        RecordingCanvas rc(view_.width, view_.height);
        PaintOn(rc, layer, palette, water);
        return rc.Log().Records();
    }

    // The same on the recording canvas given, which keeps the pixels drawn too.
    void PaintOn(RecordingCanvas& rc, LabelledLayer layer, uint8_t palette, const char* water)
    {
        StorePainterSettings({1.0f, palette});
        // The screens' colours follow the chart's palette, as the palette button sets both (the rings' green).
        SetDisplayModePalette(palette);
        RasterChartPainter painter;
        EXPECT_TRUE(painter.SyncPresentationLibrary());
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
        case LabelledLayer::CircleDrawn: PPU::CObjLyr().Draw(rc.Canvas(), MainChartView(), view_); break;
        }
    }

    ActiveRouteCopy route_;
    TestSupport::MemoryMarkStore marks_;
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
                texts += record.color.Word() == text ? 1u : 0u;
            } else if (record.op == CanvasOp::Rect && box != 0) {
                EXPECT_EQ(record.color.Word(), box) << record.Describe();
                ++boxes;
            }
        }
        EXPECT_GT(texts, 0u);
        EXPECT_EQ(boxes > 0, box != 0);
    }
}

// A tool label as drawn: the colour most pixels of its box show, and the pixel of the box farthest from that in
// luminance (the core of the text's strokes).
struct DrawnToolLabel {
    std::wstring text;
    Color box;
    Color ink;
    double contrast = 0.0;
};

// The boxes the labels of the paint stand on: for each text, the last rectangle filled before it that holds the
// middle of its box. Its pixels are read inside the rectangle, a pixel in from its edges.
std::vector<DrawnToolLabel> MeasureToolLabels(const std::vector<CanvasRecord>& records, Image& image, Canvas& measure)
{
    std::vector<DrawnToolLabel> labels;
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        ADD_FAILURE() << "the image cannot be read";
        return labels;
    }
    const int width = image.Width();
    const int height = image.Height();
    for (const TestSupport::DrawnText& text : TestSupport::DrawnTexts(records, measure)) {
        DrawnToolLabel label;
        label.text = text.text;
        RectF box;
        bool found = false;
        for (size_t i = text.index; i-- > 0 && !found;) {
            RectF filled;
            if (records[i].op != CanvasOp::Rect || !TestSupport::FilledBox(records[i], filled)) {
                continue;
            }
            const RectF screen = TestSupport::MappedBox(records[i].transform, filled);
            if (text.x >= screen.left && text.x <= screen.right && text.y >= screen.top && text.y <= screen.bottom) {
                box = screen;
                found = true;
            }
        }
        if (!found) {
            ADD_FAILURE() << WideToUtf8(text.text) << ": no box under the label";
            continue;
        }
        std::map<uint32_t, int> counts;
        std::vector<Color> pixels;
        const int left = std::max(0, static_cast<int>(std::ceil(box.left)) + 1);
        const int top = std::max(0, static_cast<int>(std::ceil(box.top)) + 1);
        const int right = std::min(width, static_cast<int>(std::floor(box.right)) - 1);
        const int bottom = std::min(height, static_cast<int>(std::floor(box.bottom)) - 1);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                // Blue, green, red, alpha; the ground is opaque, so the premultiplied bytes are the colour.
                const uint8_t* p = lock.PixelAt(x, y);
                const Color colour(p[2], p[1], p[0], 255);
                pixels.push_back(colour);
                ++counts[colour.Word()];
            }
        }
        if (pixels.empty()) {
            ADD_FAILURE() << WideToUtf8(text.text) << ": an empty box";
            continue;
        }
        label.box = Color(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first);
        const double boxLuminance = RelativeLuminance(label.box);
        label.ink = *std::max_element(pixels.begin(), pixels.end(), [boxLuminance](const Color& a, const Color& b) {
            return std::abs(RelativeLuminance(a) - boxLuminance) < std::abs(RelativeLuminance(b) - boxLuminance);
        });
        label.contrast = ScreenContrast(label.ink, label.box);
        labels.push_back(label);
    }
    return labels;
}

// The best contrast any two colours of the painter's palette give by that measure: its brightest against its
// darkest.
double BestContrastOfPalette(const ChartPainter& painter)
{
    double brightest = 0.0;
    double darkest = 1.0;
    for (const uint32_t colour : painter.CurrentColorTable()->colors) {
        brightest = std::max(brightest, RelativeLuminance(Color(colour)));
        darkest = std::min(darkest, RelativeLuminance(Color(colour)));
    }
    return ContrastRatio(brightest, darkest, kScreenFlare);
}

// The part of each paint the sheets show: where the tools' labels stand.
constexpr int kSheetLeft = 200;
constexpr int kSheetTop = 150;
constexpr int kSheetCellWidth = 420;
constexpr int kSheetCellHeight = 260;

const struct {
    LabelledLayer layer;
    const char* name;
} kToolLabelLayers[] = {
    {LabelledLayer::Ruler, "ruler"},
    {LabelledLayer::BearingLine, "bearing line"},
    {LabelledLayer::RangeMarker, "range marker"},
    {LabelledLayer::CircleDrawn, "circle being drawn"},
};

TEST_F(LabelsAtNightTest, ToolLabelsReadAtThreeToOneAtDuskAndAtThePalettesBestAtNight)
{
    constexpr double kWantedAtDusk = 3.0;
    constexpr size_t kTools = std::size(kToolLabelLayers);
    constexpr size_t kWaters = std::size(kOpenWaterTokens);
    RecordingCanvas measure(16, 16);
    // By palette (dusk, night): the contrast the labels must reach, and the sheet of what was measured.
    double wanted[3] = {};
    double best[3] = {};
    Image sheets[3];
    for (uint8_t palette = 1; palette < 3; ++palette) {
        StorePainterSettings({1.0f, palette});
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary());
        ASSERT_NE(painter.CurrentColorTable(), nullptr);
        best[palette] = BestContrastOfPalette(painter);
        // What the palette allows: at dusk its white reads on its black far above 3:1, at night at about 2:1.
        if (palette == 1) {
            ASSERT_GT(best[palette], 3.0);
        } else {
            ASSERT_NEAR(best[palette], 2.0, 0.1);
        }
        wanted[palette] = palette == 1 ? kWantedAtDusk : best[palette];
        ASSERT_TRUE(sheets[palette].Create(kSheetCellWidth * static_cast<int>(kTools),
                                           kSheetCellHeight * static_cast<int>(kWaters)));
    }
    for (size_t t = 0; t < kTools; ++t) {
        const auto& tool = kToolLabelLayers[t];
        Place(tool.layer);
        for (uint8_t palette = 1; palette < 3; ++palette) {
            for (size_t w = 0; w < kWaters; ++w) {
                const std::string water(kOpenWaterTokens[w]);
                SCOPED_TRACE(std::string(tool.name) + ", " + kNightLabelPalettes[palette] + " over " + water);
                RecordingCanvas rc(view_.width, view_.height);
                PaintOn(rc, tool.layer, palette, water.c_str());
                rc.Canvas().EndDraw();
                const std::vector<DrawnToolLabel> labels =
                    MeasureToolLabels(rc.Log().Records(), rc.Image(), measure.Canvas());
                ASSERT_FALSE(labels.empty());
                for (const DrawnToolLabel& label : labels) {
                    SCOPED_TRACE(WideToUtf8(label.text));
                    // A hundredth below the wanted contrast is the rounding of the colours, not a worse choice.
                    EXPECT_GE(label.contrast, wanted[palette] - 0.01)
                        << "ink " << std::hex << label.ink.Word() << " on " << label.box.Word() << std::dec
                        << ", the palette's best " << best[palette];
                }
                ImagePixelLock from;
                ImagePixelLock to;
                ASSERT_TRUE(from.Lock(rc.Image()));
                ASSERT_TRUE(to.Lock(sheets[palette]));
                for (int y = 0; y < kSheetCellHeight; ++y) {
                    std::copy_n(
                        from.PixelAt(kSheetLeft, kSheetTop + y), kSheetCellWidth * 4,
                        to.PixelAt(static_cast<int>(t) * kSheetCellWidth, static_cast<int>(w) * kSheetCellHeight + y));
                }
            }
        }
    }
    const char* folder = std::getenv("HELMWARD_PICTURES_DIR");
    for (uint8_t palette = 1; palette < 3 && folder != nullptr; ++palette) {
        std::vector<uint8_t> png;
        ASSERT_TRUE(sheets[palette].EncodePng(png));
        const std::string path = std::string(folder) + "/tool-labels-" + kNightLabelPalettes[palette] + ".png";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
}

}  // namespace
}  // namespace Velkor
