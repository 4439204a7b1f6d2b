// The bearing-line layer on a recording canvas at 0.25 mm per pixel, day palette: what is drawn for lines on, across
// and off the screen, the label's text and units, and a reading that does not change with the zoom.
#include "overlays/EBLLyer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/MeasuringTools.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "tests/overlays/support/ToolLayerFixture.h"

namespace Velkor {
namespace {

// What one pass of the layer put on the recording canvas, reduced to what the tests compare;
// positions, colours and pen widths are not kept.
struct Drawing {
    size_t lines = 0;
    size_t dots = 0;
    std::vector<std::wstring> labels;
};

class EBLLyerTest : public ToolLayerFixture {
protected:
    // A line between two pixels of the view.
    void AddLine(double sx1, double sy1, double sx2, double sy2)
    {
        auto line = std::make_unique<EBL>();
        // The pixels become ground coordinates under the view in force at this call, so the line
        // stays put on the ground when a test changes the view afterwards.
        ScreenToCentimetres(sx1, sy1, line->startX, line->startY);
        ScreenToCentimetres(sx2, sy2, line->endX, line->endY);
        line->distance = 1.0;
        EBLs::Instance().records.push_back(std::move(line));
    }

    Drawing Draw()
    {
        Drawing drawing;
        for (const CanvasRecord& record : DrawRecords<EBLLyer>()) {
            switch (record.op) {
            // A stroke counts as one line whether the layer issues it as a plain line or as a
            // path, so the tests do not depend on which of the two it uses.
            case CanvasOp::Line:
            case CanvasOp::Path:
                ++drawing.lines;
                break;
            case CanvasOp::Ellipse:
                ++drawing.dots;
                break;
            case CanvasOp::Text:
                drawing.labels.push_back(record.text);
                break;
            default:
                break;
            }
        }
        return drawing;
    }
};

TEST_F(EBLLyerTest, DrawsLinesWhoseScreenBoxMeetsTheView)
{
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        bool drawn;
    };
    // The verdict is for the line as a whole: the crossing line has neither end on the screen, yet
    // its stroke, both end dots and its label are all expected.
    const Case cases[] = {
        {"inside", 100, 100, 300, 200, true},
        {"crossing with both ends off screen", -500, 300, 1300, 300, true},
        {"wholly left of the screen", -900, 100, -100, 500, false},
        {"wholly below the screen", 100, 700, 700, 1500, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The records live in a shared instance, so without this the lines of earlier cases would
        // add to the counts.
        EBLs::Instance().records.clear();
        AddLine(test.x1, test.y1, test.x2, test.y2);
        const Drawing drawing = Draw();
        EXPECT_EQ(drawing.lines, test.drawn ? 1U : 0U);
        EXPECT_EQ(drawing.dots, test.drawn ? 2U : 0U);
        EXPECT_EQ(drawing.labels.size(), test.drawn ? 1U : 0U);
    }
    // A line with an unset end draws nothing.
    EBLs::Instance().records.clear();
    // These are the pixels of the "inside" case, which does draw, so the unset end alone accounts
    // for the zero.
    AddLine(100, 100, 300, 200);
    EBLs::Instance().records[0]->endX = kUnsetCoordinate;
    EXPECT_EQ(Draw().lines, 0U);
}

TEST_F(EBLLyerTest, LabelsReadMetresThenNauticalMiles)
{
    struct Case {
        double metres;
        std::wstring distance;
    };
    const Case cases[] = {
        {500.0, FormatDistanceNm(500.0)},
        {925.0, FormatDistanceNm(925.0)},
        {5000.0, FormatDistanceNm(5000.0)},
        {200000.0, FormatDistanceNm(200000.0)},
    };
    for (const Case& test : cases) {
        // 45.25 is exact in binary and lies halfway between two tenths; the expected text takes
        // the even one, 45.2.
        const std::wstring label = BearingLineLabel(test.metres, 45.25);
        EXPECT_EQ(label, L"距离 " + test.distance + L"\r\n方位角 45.2\u00B0") << test.metres;
    }
    EXPECT_NE(BearingLineLabel(500.0, 0.0).find(L"m"), std::wstring::npos);
    // "nm" also contains "m", so the search above would pass for miles too; this one rules them
    // out.
    EXPECT_EQ(BearingLineLabel(500.0, 0.0).find(L"nm"), std::wstring::npos);
    EXPECT_NE(BearingLineLabel(5000.0, 0.0).find(L"nm"), std::wstring::npos);
    // 185300 / 1852 is about 100.05, just past the hundred miles where the figure gives way to
    // ">100nm".
    EXPECT_NE(BearingLineLabel(185300.0, 0.0).find(L">100nm"), std::wstring::npos);
    // An azimuth that rounds to 360 reads 0.
    EXPECT_EQ(BearingLineLabel(500.0, 359.96), L"距离 " + FormatDistanceNm(500.0) + L"\r\n方位角 0.0\u00B0");
}

TEST_F(EBLLyerTest, TheReadingDoesNotChangeWithTheZoom)
{
    // Must come before the zoom, while 21 by 23 pixels is still a short distance. A reading taken
    // from whole pixels at the later scale would jump in 5 km steps and differ.
    AddLine(390, 290, 411, 313);
    const Drawing near = Draw();
    ASSERT_EQ(near.labels.size(), 1U);
    view_.scale = 0.05 / 250.0;  // 5 km to the pixel: the ends fall on a few pixels
    view_.SetCenter(13.5e6, 3.6e6);
    const Drawing far = Draw();
    ASSERT_EQ(far.labels.size(), 1U);
    EXPECT_EQ(WideToUtf8(near.labels[0]), WideToUtf8(far.labels[0]));
}

}  // namespace
}  // namespace Velkor
