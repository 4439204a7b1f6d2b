// The coordinate list: rows for the points being edited, their position texts, and the selection that taps with
// Ctrl and Shift make.
#include "ui/CoordList.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "ui/EditPoints.h"
#include "ui/uiKeyboardState.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using UI::CCoordList;

// Tests the coordinate list's selection rules, its position texts and what its rows draw. At turns
// longitude and latitude into the projected coordinates in which the edit points are kept. The
// fixture lends its own points and selection to the list through InstallEditPoints, so a test can
// change either one directly and the list sees it. Most taps go straight to the model with the
// state of Ctrl and Shift fixed; the last test sends mouse events through the root pack instead.
DoublePoint At(double longitude, double latitude)
{
    DoublePoint p;
    DefaultProjection().Forward(longitude, latitude, p.x, p.y);
    return p;
}

// Holds ten points, from 121.00, 31.00 to 121.09, 31.09 in steps of 0.01 degrees, and a list of
// 400 by 300 pixels. The points are installed before the layout because the list takes its rows
// from them.
class CoordListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 10; ++i) {
            points.push_back(At(121.0 + i * 0.01, 31.0 + i * 0.01));
        }
        // Passes the addresses of the members, not copies. Resizing points later in a test
        // therefore changes what the list finds without another install.
        InstallEditPoints(&points, &selection);
        list = new CCoordList;
        // The qualified name is needed: this file's two-argument At hides TestSupport::At for an
        // unqualified call.
        list->SetX(TestSupport::At(0))->SetWidth(Fixed(400))->SetY(TestSupport::At(0))->SetHeight(Fixed(300));
        ASSERT_TRUE(f.root.AddToRoot(list));
        ASSERT_EQ(f.root.Layout(), 0);
        list->OnTapRow = [this](int index) { taps.push_back(index); };
    }
    void TearDown() override
    {
        // The list goes before the points are uninstalled, so no row is left that could ask for
        // them.
        f.root.RemoveView(list->id, true);
        // The installed pointers refer to members of this fixture and would dangle once it is
        // destroyed.
        InstallEditPoints(nullptr, nullptr);
    }

    // A tap on the row with the keys held.
    void Tap(int index, bool control, bool shift)
    {
        // Declared before the scope that refers to it, so it is destroyed after that scope. The
        // held keys apply to this one tap.
        FixedKeyboardState keys(control, shift);
        ScopedKeyboardState held(keys);
        // Skips hit testing, so a test can also tap an index whose point no longer exists.
        list->Model().TapRow(index);
    }
    std::set<int> Selected() const { return selection; }

    std::vector<DoublePoint> points;
    // Written by the list on taps and, in the drawing test, set directly by the test.
    std::set<int> selection;
    // The row indexes reported through OnTapRow, in order.
    std::vector<int> taps;
    RootFixture f;
    CCoordList* list = nullptr;
};

TEST_F(CoordListTest, TheSelectionSequenceOfPlainShiftAndCtrlTaps)
{
    Tap(2, false, false);
    EXPECT_EQ(Selected(), (std::set<int>{2}));
    Tap(5, false, true);
    EXPECT_EQ(Selected(), (std::set<int>{2, 3, 4, 5}));
    // Ctrl takes row 3 out of {2, 3, 4, 5} and still makes it the anchor, although it is no longer
    // selected.
    Tap(3, true, false);
    EXPECT_EQ(Selected(), (std::set<int>{2, 4, 5}));
    EXPECT_EQ(list->Model().anchor, 3);
    // Shift replaces the selection with the range from the anchor, 3, to the tapped row, 1. Rows 4
    // and 5 drop out, row 3 comes back, and the anchor stays where it was for the next Shift tap.
    Tap(1, false, true);
    EXPECT_EQ(Selected(), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(list->Model().anchor, 3);
    EXPECT_EQ(taps, (std::vector<int>{2, 5, 3, 1}));
}

// Without an anchor there is no range to build, so the tap acts like a plain one.
TEST_F(CoordListTest, TheFirstShiftTapSelectsTheRowAndMakesItTheAnchor)
{
    Tap(6, false, true);
    EXPECT_EQ(Selected(), (std::set<int>{6}));
    EXPECT_EQ(list->Model().anchor, 6);
}

TEST_F(CoordListTest, CtrlShiftAddsTheRangeToTheSelection)
{
    Tap(4, false, false);
    Tap(0, true, false);  // anchor 0, selection {0, 4}
    Tap(4, true, false);  // anchor 4, selection {0}
    Tap(9, true, false);  // anchor 9, selection {0, 9}
    Tap(4, true, false);  // anchor 4 again, 4 back in: {0, 4, 9}
    // With both keys the range 4 to 7 is added to {0, 4, 9} instead of replacing it, so 0 and 9
    // survive. The anchor stays at 4.
    Tap(7, true, true);
    EXPECT_EQ(Selected(), (std::set<int>{0, 4, 5, 6, 7, 9}));
    EXPECT_EQ(list->Model().anchor, 4);
}

// A plain tap selects and does not toggle; taking a row out again needs Ctrl.
TEST_F(CoordListTest, APlainTapOnTheOnlySelectedRowKeepsIt)
{
    Tap(3, false, false);
    Tap(3, false, false);
    EXPECT_EQ(Selected(), (std::set<int>{3}));
}

TEST_F(CoordListTest, ATapOnARowWhosePointIsGoneClearsAndStillReports)
{
    Tap(3, false, false);
    // Leaves points 0 and 1 without reloading the list. The plain tap on row 5 then finds no point
    // and clears the selection, which still held the vanished 3.
    points.resize(2);
    Tap(5, false, false);
    EXPECT_TRUE(Selected().empty());
    Tap(1, true, false);
    Tap(6, true, false);  // Ctrl on a gone row changes nothing
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(taps, (std::vector<int>{3, 5, 1, 6}));
}

// Format 0 gives minutes with three decimals and a hemisphere letter: 2.25 degrees is 2°15.000E,
// and -2.25 gives W instead of a minus sign. Format 1 gives minutes and seconds with one decimal
// and no letter.
TEST_F(CoordListTest, RowsShowTheNumberAndThePositionInDegreesAndMinutes)
{
    std::wstring latitude;
    std::wstring longitude;
    UI::CCoordModel::PositionTexts(At(2.25, 31.5), 0, latitude, longitude);
    EXPECT_EQ(latitude, L"31°30.000N");
    EXPECT_EQ(longitude, L"2°15.000E");
    UI::CCoordModel::PositionTexts(At(-2.25, -31.5), 0, latitude, longitude);
    EXPECT_EQ(latitude, L"31°30.000S");
    EXPECT_EQ(longitude, L"2°15.000W");
    UI::CCoordModel::PositionTexts(At(2.25, 31.5), 1, latitude, longitude);
    EXPECT_EQ(latitude, L"31°30'0.0\"");
    EXPECT_EQ(longitude, L"2°15'0.0\"");

    points[0] = At(2.25, 31.5);
    list->ReloadData();
    ASSERT_FALSE(list->visiblePacks.empty());
    uiView* first = &list->visiblePacks[0]->rootGroup;
    EXPECT_EQ(first->frame, (RectF{0, 0, 400, 30}));  // 6 mm at 0.2 mm per pixel
    // Set after the reload and without another one, so the highlight shows that a row reads the
    // selection when it is drawn.
    selection = {0};
    ViewDrawing drawing(first);
    // The number shown is the row index plus one.
    EXPECT_EQ(DrawnTexts(drawing.canvas.Log()), (std::vector<std::string>{"1", "31°30.000N", "2°15.000E"}));
    const auto texts = drawing.Of(CanvasOp::Text);
    EXPECT_EQ(texts[0].color, Color(0xE83B494Bu));
    EXPECT_FLOAT_EQ(texts[0].fontSize, 15);
    const auto rects = drawing.Of(CanvasOp::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color, (Color{51, 133, 255, 64}));
    const auto lines = drawing.Of(CanvasOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The separating line lies on the row's bottom edge, y = 30, across the full width.
    EXPECT_EQ(lines[0].coords, (std::vector<float>{0, 30, 400, 30}));
}

TEST_F(CoordListTest, ListRowsFollowThePointsAndTapsArriveThroughTheRootPack)
{
    EXPECT_EQ(list->Model().Count(), 10u);
    EXPECT_EQ(list->visiblePacks.size(), 10u);  // 10 rows of 30 px fill the 300 px list
    EXPECT_EQ(list->Model().ItemView(10), nullptr);
    SplitClock clock;
    ScopedClock scoped(clock);
    clock.Advance(600);
    // y = 75 falls in the third row, from 60 to 90, which has index 2.
    f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, 200, 75});
    clock.Advance(30);
    f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, 200, 75});
    EXPECT_EQ(taps, std::vector<int>{2});
    EXPECT_EQ(Selected(), (std::set<int>{2}));
    // A row for a point that is gone draws nothing.
    uiView* last = &list->visiblePacks[9]->rootGroup;
    points.resize(5);
    ViewDrawing nothing(last);
    EXPECT_TRUE(nothing.All().empty());
}

}  // namespace
}  // namespace Velkor
