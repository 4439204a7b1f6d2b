// The colours of the labels the overlay layers write over the chart, with the program's presentation library: the
// halo only where it is lighter than the text, and the target layer's names readable on the open sea of every
// palette: their ink differs from the sea by a contrast of at least 3 (judged against a flare of 5 % of the palette's
// own white, as a screen dimmed for the night is seen), and the label as drawn reads on the side of the sea its text
// lies on (a light name on the night sea brightens the pixels of its box; it does not darken them into a blot with
// a halo darker than the sea).
#include "overlays/ChartLabelColours.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ColorContrast.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/ShipLayer.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/overlays/ShipLayerFixture.h"
#include "tests/support/portrayal/RecordingLibrary.h"

namespace Velkor {
namespace {

constexpr const char* kPaletteNames[] = {"day", "dusk", "night"};
// The open sea a name may stand on: no data, and the depth shades from deep to very shallow.
constexpr const char* kSeaTokens[] = {"NODTA", "DEPDW", "DEPMD", "DEPMS", "DEPVS"};

// The built-in library, loaded for the test and freed after it, and a painter on one of its palettes.
class BuiltInLibrary {
public:
    BuiltInLibrary()
    {
        TestSupport::FreeLibraryAndPainters();
        LoadPresentationLibrary();
    }
    ~BuiltInLibrary() { TestSupport::FreeLibraryAndPainters(); }
    BuiltInLibrary(const BuiltInLibrary&) = delete;
    BuiltInLibrary& operator=(const BuiltInLibrary&) = delete;

    const PresentationLibrary* Get() const { return CurrentPresentationLibrary(); }
};

// Mean of the pixels' luma (0.2126 R + 0.7152 G + 0.0722 B on their stored values) inside the box.
double MeanLuma(Image& image, const RectF& box)
{
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return -1.0;
    }
    const int left = std::max(0, static_cast<int>(box.left));
    const int top = std::max(0, static_cast<int>(box.top));
    const int right = std::min(image.Width(), static_cast<int>(box.right) + 1);
    const int bottom = std::min(image.Height(), static_cast<int>(box.bottom) + 1);
    double sum = 0.0;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = lock.PixelAt(x, y);
            sum += 0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0];
            ++count;
        }
    }
    return count > 0 ? sum / count : -1.0;
}

double Luma(Color colour)
{
    return 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b;
}

TEST(ChartLabelColours, TheHaloIsDrawnOnlyWhereItIsLighterThanTheText)
{
    BuiltInLibrary library;
    ASSERT_NE(library.Get(), nullptr);
    struct Case {
        uint8_t palette;
        bool haloDrawn;
    };
    // Black names on a light halo by day; light names with no halo at dusk and at night.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(kPaletteNames[c.palette]);
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary(library.Get(), 0.25f, 1.0f, c.palette));
        const ChartLabelColours colours = LabelColoursOf(painter, "SHIPS", "DEPMD");
        EXPECT_EQ(colours.text, painter.TokenColour("SHIPS"));
        EXPECT_EQ(colours.halo, painter.TokenColour("DEPMD"));
        EXPECT_EQ(colours.haloDrawn, c.haloDrawn);

        RasterChartTextPainter text;
        text.halo = !c.haloDrawn;
        UseLabelColours(text, colours);
        EXPECT_EQ(text.textColour, colours.text);
        EXPECT_EQ(text.haloColour, colours.halo);
        EXPECT_EQ(text.halo, c.haloDrawn);
    }
}

// The brightest text colour and the darkest box colour are read from the palette's own tokens, in each palette the
// lightest and the darkest of their lists; at dusk and at night the library's white information text "UINFD" (as
// light as its "CHWHT") and its black background "UIBCK".
TEST(ChartLabelColours, BrightestTextAndDarkestBoxComeFromThePalette)
{
    BuiltInLibrary library;
    for (uint8_t palette = 0; palette < 3; ++palette) {
        SCOPED_TRACE(kPaletteNames[palette]);
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary(library.Get(), 0.25f, 1.0f, palette));
        const uint32_t text = BrightestTextColour(painter);
        const uint32_t box = DarkestBoxColour(painter);
        for (const std::string_view token : kTextColourTokens) {
            EXPECT_GE(RelativeLuminance(Color(text)), RelativeLuminance(Color(painter.TokenColour(token)))) << token;
        }
        for (const std::string_view token : kBoxColourTokens) {
            EXPECT_LE(RelativeLuminance(Color(box)), RelativeLuminance(Color(painter.TokenColour(token)))) << token;
        }
        EXPECT_NE(text, 0u);
        EXPECT_NE(box, 0u);
        if (palette != 0) {
            EXPECT_EQ(text, painter.TokenColour("UINFD"));
            EXPECT_EQ(box, painter.TokenColour("UIBCK"));
            EXPECT_NEAR(RelativeLuminance(Color(text)), RelativeLuminance(Color(painter.TokenColour("CHWHT"))), 1e-3);
        }
    }
}

TEST(ChartLabelColours, TokensThePaletteLacksGiveNoColourAndNoHalo)
{
    BuiltInLibrary library;
    RasterChartPainter painter;
    ASSERT_TRUE(painter.SyncPresentationLibrary(library.Get(), 0.25f, 1.0f, 2));
    const ChartLabelColours colours = LabelColoursOf(painter, "SHIPS", "NOSUCH");
    EXPECT_EQ(colours.halo, 0u);
    EXPECT_FALSE(colours.haloDrawn);
}

// The labels' boxes and the colours of fixed marks in each palette of the program's library: the day keeps the
// colours it is drawn in; the dusk and night palettes (dark ground: "UIBCK" darker than "CHBLK") get dark boxes,
// the library's brightest text on its darkest box for the tool labels, and nothing brighter than the palette's
// white.
TEST(ChartLabelColours, BoxesAndMarksFollowTheDarkPalettes)
{
    BuiltInLibrary library;
    ASSERT_NE(library.Get(), nullptr);
    constexpr uint32_t kDayBox = 0xC8FFEDC9u;  // the ruler's: "CHWHT" by day at alpha 200
    constexpr uint32_t kDayText = 0xFF000000u;
    constexpr uint32_t kTrial = 0xFF8000FFu;
    for (uint8_t palette = 0; palette < 3; ++palette) {
        SCOPED_TRACE(kPaletteNames[palette]);
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary(library.Get(), 0.25f, 1.0f, palette));
        const bool dark = palette != 0;
        EXPECT_EQ(DarkPalette(painter), dark);
        const double white = RelativeLuminance(Color(painter.TokenColour("CHWHT")));
        EXPECT_DOUBLE_EQ(PaletteFlare(painter), 0.05 * white);

        Color box(painter.TokenColour("UIBCK"));
        box.a = 200;
        EXPECT_EQ(LabelBoxOf(painter, kDayBox), dark ? box.Word() : kDayBox);

        const ToolLabelColours tool = ToolLabelColoursOf(painter, kDayText);
        const ToolLabelColours ruler = ToolLabelColoursOf(painter, kDayText, kDayBox);
        if (dark) {
            // The library's white information text on its black background, both opaque.
            EXPECT_EQ(tool.text, painter.TokenColour("UINFD"));
            EXPECT_EQ(tool.box, painter.TokenColour("UIBCK"));
            EXPECT_EQ(ruler.text, tool.text);
            EXPECT_EQ(ruler.box, tool.box);
            EXPECT_EQ(Color(tool.box).a, 255);
            EXPECT_LE(RelativeLuminance(Color(tool.text)), white);
            EXPECT_LE(RelativeLuminance(Color(tool.box)), white);
        } else {
            EXPECT_EQ(tool.box, kToolLabelDayBox);
            EXPECT_EQ(tool.text, kDayText);
            EXPECT_EQ(ruler.box, kDayBox);
            EXPECT_EQ(ruler.text, kDayText);
        }
        EXPECT_GE(PaletteContrast(painter, tool.text, tool.box), kLabelContrast);
        // By the usual measure of text on a screen: 3:1 by day and at dusk, and the night white's 2:1 on black.
        EXPECT_GE(ScreenContrast(Color(tool.text), Color(tool.box)), palette == 2 ? 1.95 : kToolLabelContrast);

        // The trial mark: as it is where it is no brighter than the white (day, dusk), dimmed to it at night.
        const uint32_t trial = NoBrighterThanWhite(painter, kTrial);
        EXPECT_LE(RelativeLuminance(Color(trial)), std::max(white, RelativeLuminance(Color(kTrial))));
        if (RelativeLuminance(Color(kTrial)) <= white) {
            EXPECT_EQ(trial, kTrial);
        } else {
            EXPECT_LE(RelativeLuminance(Color(trial)), white);
            EXPECT_GE(LeastOpenWaterContrast(painter, trial), kLabelContrast);
        }
    }
}

// Route labels must read on all water: the library's red by day with its halo; where that red is as dark as some
// water (dusk, night) and no halo is drawn, the palette's white. A text that reads already keeps its colour.
TEST(ChartLabelColours, LabelsOnTheWaterFallBackWhereTheyDoNotRead)
{
    BuiltInLibrary library;
    for (uint8_t palette = 0; palette < 3; ++palette) {
        SCOPED_TRACE(kPaletteNames[palette]);
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary(library.Get(), 0.25f, 1.0f, palette));
        const ChartLabelColours route = WaterLabelColoursOf(painter, "CHRED", "DEPMS", "CHWHT");
        EXPECT_EQ(route.halo, painter.TokenColour("DEPMS"));
        if (palette == 0) {
            EXPECT_EQ(route.text, painter.TokenColour("CHRED"));
            EXPECT_TRUE(route.haloDrawn);
        } else {
            EXPECT_LT(LeastOpenWaterContrast(painter, painter.TokenColour("CHRED")), kLabelContrast);
            EXPECT_EQ(route.text, painter.TokenColour("CHWHT"));
            EXPECT_FALSE(route.haloDrawn);
            EXPECT_GE(LeastOpenWaterContrast(painter, route.text), kLabelContrast);
        }
        const ChartLabelColours names = WaterLabelColoursOf(painter, "SHIPS", "DEPMD", "CHWHT");
        EXPECT_EQ(names.text, painter.TokenColour("SHIPS"));
    }
}

// The target layer over the built-in library in each palette, with one named target on a plain sea.
class TargetNameColoursTest : public TestSupport::ShipLayerTest {
protected:
    void SetUp() override
    {
        TestSupport::FreeLibraryAndPainters();
        // The program's own sizes: 0.25 mm pixels and chart texts at 0.7.
        StorePixelSizeMm(0.25f);
        CurrentPortrayalSettings().TextScale = 0.7f;
        TestSupport::ShipLayerTest::SetUp();
        LoadPresentationLibrary();
        ASSERT_NE(CurrentPresentationLibrary(), nullptr);
    }
    void TearDown() override
    {
        TestSupport::ShipLayerTest::TearDown();
        TestSupport::FreeLibraryAndPainters();
        CurrentPortrayalSettings().TextScale = 1.0f;
        StorePixelSizeMm(kDefaultPixelSizeMm);
    }

    void UsePalette(uint8_t key)
    {
        CurrentPortrayalSettings().PaletteKey = key;
        ASSERT_TRUE(TheChartPainter()->SyncPresentationLibrary(CurrentPresentationLibrary(), PixelSizeMm(), 1.0f, key));
    }
};

TEST_F(TargetNameColoursTest, NamesReadOnTheOpenSeaOfEveryPalette)
{
    const ViewTransform view = TestSupport::ShipLayerView(20000.0);
    ShipRecord& target = Place(413000001, view, 500, 400, 9000, 2000);
    const std::string name = "CROSSER";
    std::copy(name.begin(), name.end(), target.name);
    for (uint8_t palette = 0; palette < 3; ++palette) {
        UsePalette(palette);
        const Color white(TheChartPainter()->TokenColour("CHWHT"));
        const double flare = 0.05 * RelativeLuminance(white);
        for (const char* token : kSeaTokens) {
            SCOPED_TRACE(std::string(kPaletteNames[palette]) + " over " + token);
            const Color sea(TheChartPainter()->TokenColour(token));
            RecordingCanvas recording(view.width, view.height);
            recording.Canvas().Clear(sea);
            ChartView chartView;
            ShipLayer layer;
            layer.Draw(recording.Canvas(), chartView, view);

            std::vector<CanvasRecord> labels;
            for (const CanvasRecord& record : recording.Log().Records()) {
                if (record.op == CanvasOp::Text && record.text == L"CROSSER") {
                    labels.push_back(record);
                }
            }
            ASSERT_FALSE(labels.empty());
            // The text is drawn last, over its halo when there is one.
            const CanvasRecord& text = labels.back();
            EXPECT_GE(ContrastRatio(RelativeLuminance(text.color), RelativeLuminance(sea), flare), 3.0);

            Canvas& canvas = recording.Canvas();
            canvas.SetFont(text.fontFamily, text.fontSize, text.italic, text.bold);
            const RectF box = canvas.MeasureText(text.coords[0], text.coords[1], text.text);
            canvas.EndDraw();
            ASSERT_GT(box.Width(), 0.0f);
            const double drawn = MeanLuma(recording.Image(), box);
            const double ground = Luma(sea);
            // Drawn, the name moves its box at least a tenth of the way from the sea towards its text's colour.
            const double towardsText = (drawn - ground) / (Luma(text.color) - ground);
            EXPECT_GE(towardsText, 0.1) << "box " << drawn << ", sea " << ground << ", text " << Luma(text.color);
        }
    }
}

}  // namespace
}  // namespace Velkor
