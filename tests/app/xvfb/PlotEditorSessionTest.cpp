// The plot coordinate editor in the real program on the X server that xvfb-run started for this test, over the
// Chart 1 charts and a "usermark.lst" of one point mark written into the user folder: real clicks on the tool bar's
// "标绘", "添加", the name field (a typed name), "线", the first line style and "确定", then three clicks on the
// chart: the line is stored with its three points and the coordinate editor stands in the plot list's place listing
// them (helmward-xvfb-plot-editor.png); after a restart the file still holds the line with its three points.
#include <array>
#include <cstring>

#include "base/SqliteBase.h"
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/UserListWriter.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel (4 pixels a millimetre): "标绘" is the third tool-bar button from the bottom; the tool shelf
// is 60 mm wide right of the 10 mm tool bar; the plot list's title row is 8 mm and a group header 10 mm, and "添加"
// takes the left 0.3 of its bottom 8 mm row.
constexpr int kRowProbeX = kShelfLeft + 200;
constexpr int kAddX = kShelfLeft + 36;
constexpr int kAddY = 800 - 16;
// The add-plot form: 80 mm wide and centred (x 480 to 800), from 0.3 to 0.75 of the screen's height (y 240 to
// 600); an 8 mm title; the name row 1 mm below it and the plot-kind and geometry rows 3 mm apart, each 6 mm high,
// their fields from 0.3 of the form's width to 5 mm short of its right; the geometry options share their row
// equally ("点", "线", "面", "圆"); the style list from 3 mm below the geometry row, 2 mm in from the sides, with
// 10 mm rows; "确定" 13.5 mm left of "取消", whose right is 5.5 mm in and whose bottom is 3 mm up.
constexpr int kNameFieldX = 700;
constexpr int kNameFieldY = 240 + 32 + 4 + 12;
constexpr int kGeometryY = 240 + 32 + 4 + 24 + 12 + 24 + 12 + 12;
constexpr int kLineOptionX = 576 + 51 + 25;
constexpr int kFirstStyleX = 640;
constexpr int kFirstStyleY = kGeometryY + 12 + 12 + 20;
constexpr int kOkX = 703;
constexpr int kOkY = 576;
constexpr int kFormProbeX = 640 - 160 + 8;
constexpr int kFormProbeY = 600 - 8;
// The three taps on the chart, right of the shelf.
constexpr std::array<std::array<int, 2>, 3> kTaps{{{520, 300}, {700, 420}, {900, 320}}};
// The editor is half the shelf's height high; its background shows 1 mm above its bottom.
constexpr int kEditorProbeX = kShelfLeft + 8;
constexpr int kEditorProbeY = 400 - 2;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

Writers::UserListRow AnchorRow()
{
    std::vector<Writers::WriterPoint> points;
    for (const auto& [x, y] : TestSupport::RouteCentimetres({{15.10, -5.02}})) {
        points.push_back(Writers::WriterPoint{x, y});
    }
    Writers::UserListRow row;
    row.name = std::string("默认符号");
    row.prim = int64_t{1};
    row.geometry = Writers::PackListGeometry(points);
    row.last = int64_t{1765500000};
    row.json = std::string(
        R"({"markName":"锚位","markType":0,"toDistance":500.0,"active":false,"centertX":0,"centertY":0,"rad":0.0,"minScale":0})");
    return row;
}

class PlotEditorSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    bool Near(uint32_t pixel, int red, int green, int blue) const
    {
        return std::abs(Channel(pixel, 16) - red) < 0x14 && std::abs(Channel(pixel, 8) - green) < 0x14 &&
               std::abs(Channel(pixel, 0) - blue) < 0x14;
    }
    bool ListShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t header = At(screen, kRowProbeX, kHeaderY);
        return std::abs(Channel(header, 16) - 0x80) < 0x10 && std::abs(Channel(header, 8) - 0x80) < 0x10 &&
               std::abs(Channel(header, 0) - 0x80) < 0x10;
    }
    bool FormShown(const std::vector<uint32_t>& screen) const
    {
        return Near(At(screen, kFormProbeX, kFormProbeY), 0x4B, 0x49, 0x3B);
    }
    bool EditorShown(const std::vector<uint32_t>& screen) const
    {
        return Near(At(screen, kEditorProbeX, kEditorProbeY), 0x4B, 0x49, 0x3B);
    }
    // The points (centimetres) of the line marks in the mark file.
    std::vector<std::vector<std::array<int32_t, 2>>> StoredLines()
    {
        std::vector<std::vector<std::array<int32_t, 2>>> lines;
        SqliteBase file;
        if (!file.Open((work_ / "Velkor.Pilot" / "userdb" / "usermark.lst").string())) {
            return lines;
        }
        SqlStatement query;
        if (!query.Prepare(file, "SELECT GEOM FROM \"Default\" WHERE PRIM=2")) {
            return lines;
        }
        while (query.Step() == kSqlRow) {
            std::vector<std::array<int32_t, 2>> points;
            size_t size = 0;
            const uint8_t* blob = query.ColumnBlob(0, size);
            for (size_t at = 0; blob != nullptr && at + 8 <= size; at += 8) {
                std::array<int32_t, 2> point{};
                std::memcpy(point.data(), blob + at, 8);
                points.push_back(point);
            }
            lines.push_back(points);
        }
        return lines;
    }
};

TEST_F(PlotEditorSessionTest, ThreeClicksAfterTheAddPlotFormMakeALineThatARestartKeeps)
{
    const fs::path userFolder = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(userFolder);
    std::string error;
    ASSERT_TRUE(Writers::WriteUserList((userFolder / "usermark.lst").string(), {AnchorRow()}, &error)) << error;
    std::vector<std::array<int32_t, 2>> placed;
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
        pace_ = ClickPace{.restX = 1200, .restY = 700};
        ASSERT_TRUE(ClickUntil(kToolX, kPlotY, [this](const std::vector<uint32_t>& screen) {
            return ListShown(screen);
        })) << "the plot list did not open";
        ASSERT_TRUE(ClickUntil(kAddX, kAddY, [this](const std::vector<uint32_t>& screen) { return FormShown(screen); }))
            << "the add-plot form did not open";
        TypeInto(kNameFieldX, kNameFieldY, "north", 3);
        // "线": the line styles fill the list under the geometry row; the first style chosen.
        EXPECT_TRUE(ClickUntilChanged(kLineOptionX, kGeometryY, 480, kGeometryY + 12, 320, kOkY - kGeometryY - 36, 1.0))
            << "the line styles did not show";
        EXPECT_TRUE(ClickUntilChanged(kFirstStyleX, kFirstStyleY, kFirstStyleX - 30, kFirstStyleY - 18, 60, 36, 1.0))
            << "the first style was not chosen";
        EXPECT_TRUE(Screenshot("helmward-xvfb-plot-editor-form.png"));
        ClickAt(kOkX, kOkY);
        ASSERT_TRUE(WaitFor([&] { return !FormShown(CaptureScreen()); }, kReportLimit))
            << "the add-plot form stayed open";
        ASSERT_TRUE(WaitFor([&] { return StoredLines().size() == 1; }, kReportLimit));

        // Each tap on the chart stores its point at once.
        for (size_t k = 0; k < kTaps.size(); ++k) {
            ClickAt(kTaps[k][0], kTaps[k][1]);
            MovePointer(1200, 700);
            EXPECT_TRUE(WaitFor(
                [&] {
                    const auto lines = StoredLines();
                    return lines.size() == 1 && lines[0].size() == k + 1;
                },
                kReportLimit))
                << "point " << k + 1 << " was not stored";
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto lines = StoredLines();
                return lines.size() == 1 && lines[0].size() == 3;
            },
            kReportLimit));
        EXPECT_TRUE(WaitFor([&] { return EditorShown(CaptureScreen()); }, kReportLimit))
            << "the coordinate editor did not open";
        EXPECT_TRUE(SettledArea(kShelfLeft, 0, kShelfWidth, 400).has_value()) << "the coordinate editor kept changing";
        EXPECT_TRUE(Screenshot("helmward-xvfb-plot-editor.png"));
        placed = StoredLines()[0];
        // From left to right on the screen: east is up the x axis.
        EXPECT_LT(placed[0][0], placed[1][0]);
        EXPECT_LT(placed[1][0], placed[2][0]);
        // Down the screen is south.
        EXPECT_GT(placed[0][1], placed[1][1]);
        EndProgram(program);
    }
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u);
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
        const auto lines = StoredLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], placed);
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor
