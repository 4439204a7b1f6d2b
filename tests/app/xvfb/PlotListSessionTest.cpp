// The plot list in the real program on the X server that xvfb-run started for this test, over the Chart 1 charts
// and a "usermark.lst" of a line mark and a point mark written into the user folder: a real click on the tool bar's
// "标绘" shows the list with its "自由标绘" header, a click on the line's row fits the chart to the line (the chart
// right of the shelf changes), and "添加" opens the add-plot form in the middle of the screen. The screens go into
// the build folder as helmward-xvfb-plot-list.png and helmward-xvfb-plot-list-form.png.
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/UserListWriter.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel: the tool bar's buttons are 10 mm high with 3 mm between them and the lowest ("航线") 3 mm
// above the screen's bottom; "标绘" is the third from the bottom. The tool shelf is 60 mm wide right of the 10 mm
// tool bar and as high as the screen; in the plot list the title row is 8 mm, a group header 10 mm and each mark row
// 15 mm, and the buttons share the bottom 8 mm ("添加" the left 0.3).
constexpr int kLineRowY = 32 + 40 + 30;
constexpr int kRowProbeX = kShelfLeft + 200;
constexpr int kAddX = kShelfLeft + 36;
constexpr int kAddY = 800 - 16;
// The add-plot form: 80 mm wide and centred, from 0.3 to 0.75 of the screen's height; a point near its bottom left
// corner shows its background 0xE83B494B.
constexpr int kFormProbeX = 640 - 160 + 8;
constexpr int kFormProbeY = 600 - 8;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

Writers::UserListRow MarkRow(const std::string& style, int64_t prim, const std::string& name,
                             const std::vector<std::pair<double, double>>& positions)
{
    std::vector<Writers::WriterPoint> points;
    for (const auto& [x, y] : TestSupport::RouteCentimetres(positions)) {
        points.push_back(Writers::WriterPoint{x, y});
    }
    Writers::UserListRow row;
    row.name = style;
    row.prim = prim;
    row.geometry = Writers::PackListGeometry(points);
    row.last = int64_t{1765500000};
    row.json = std::string(R"({"markName":")") + name +
               R"(","markType":0,"toDistance":500.0,"active":false,"centertX":0,"centertY":0,"rad":0.0,"minScale":0})";
    return row;
}

class PlotListSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    // The group header: the palette's mid grey.
    bool ListShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t header = At(screen, kRowProbeX, kHeaderY);
        return std::abs(Channel(header, 16) - 0x80) < 0x10 && std::abs(Channel(header, 8) - 0x80) < 0x10 &&
               std::abs(Channel(header, 0) - 0x80) < 0x10;
    }
    // The form's background (red 0x4B, green 0x49, blue 0x3B, nearly opaque) over the masked chart.
    bool FormShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t pixel = At(screen, kFormProbeX, kFormProbeY);
        return std::abs(Channel(pixel, 16) - 0x4B) < 0x14 && std::abs(Channel(pixel, 8) - 0x49) < 0x14 &&
               std::abs(Channel(pixel, 0) - 0x3B) < 0x14;
    }
};

TEST_F(PlotListSessionTest, TheLinesRowFitsTheChartAndAddOpensTheForm)
{
    const fs::path userFolder = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(userFolder);
    std::string error;
    ASSERT_TRUE(
        Writers::WriteUserList((userFolder / "usermark.lst").string(),
                               {MarkRow("航道边线", 2, "北侧边线", {{15.02, -5.12}, {15.03, -5.10}, {15.04, -5.11}}),
                                MarkRow("默认符号", 1, "锚位", {{15.10, -5.02}})},
                               &error))
        << error;

    Program program(executable_, SessionEnvironment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
    EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
    // Away from the panels, so nothing shows a hover look.
    pace_ = ClickPace{.restX = 1200, .restY = 60};

    ASSERT_TRUE(ClickUntil(kToolX, kPlotY, [this](const std::vector<uint32_t>& screen) { return ListShown(screen); }))
        << "the plot list did not open";
    const std::optional<ChartScreen> listed = CaptureChart(program);
    ASSERT_TRUE(listed.has_value()) << "no chart drawn";

    // The line's row: the chart fitted to the line, drawn for its new view.
    const size_t from = ReportCount(program);
    ClickAt(kRowProbeX, kLineRowY);
    MovePointer(pace_.restX, pace_.restY);
    std::optional<ChartScreen> fitted;
    EXPECT_TRUE(WaitFor(
        [&] {
            fitted = CaptureChart(program, from);
            return fitted.has_value() && !SameView(fitted->chart, listed->chart);
        },
        kReportLimit))
        << "the chart was not fitted to the line";
    ASSERT_TRUE(fitted.has_value());
    EXPECT_TRUE(WritePng(fitted->pixels, screenWidth_, screenHeight_, "helmward-xvfb-plot-list.png"));
    size_t changed = 0;
    for (int y = 100; y < 700; y += 8) {
        for (int x = 400; x < 1000; x += 8) {
            changed += At(listed->pixels, x, y) != At(fitted->pixels, x, y) ? 1u : 0u;
        }
    }
    EXPECT_GT(changed, 500u);
    EXPECT_FALSE(FormShown(fitted->pixels));

    EXPECT_TRUE(ClickUntil(kAddX, kAddY, [this](const std::vector<uint32_t>& screen) { return FormShown(screen); }))
        << "the add-plot form did not open";
    EXPECT_TRUE(SettledArea(480, 240, 320, 360).has_value()) << "the add-plot form kept changing";
    EXPECT_TRUE(Screenshot("helmward-xvfb-plot-list-form.png"));

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor
