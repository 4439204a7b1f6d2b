// The option row: equal widths, the choice set from outside and by taps, the lock, and the option's drawing.
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiOptionList.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using UI::uiOptionList;

// Builds a laid-out list of three options in a root and drives it by mouse. The options come back
// from the list's model, so a test reads the same items that the clicks reach.
struct OptionFixture {
    // Three options in a horizontal list 60 mm (300 px) wide and 8 mm high.
    explicit OptionFixture(float width = 300)
    {
        // The root needs its frame before the layout at the end, since the list is placed and its
        // options are sized in that pass.
        f.root.rootGroup.frame = RectF{0, 0, 400, 300};
        list = new uiOptionList;
        list->orientation = uiOrientation::Horizontal;
        list->SetX(At(50))->SetWidth(Fixed(width))->SetY(At(100))->SetHeight(Fixed(40));
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(f.root.AddToRoot(list));
        list->AddOption(L"点");
        list->AddOption(L"线");
        list->AddOption(L"面");
        EXPECT_EQ(f.root.Layout(), 0);
    }
    // The cast is unchecked: i must be below the number of blocks, and each block must be an
    // option item.
    uiOptionItem* Option(size_t i) { return static_cast<uiOptionItem*>(list->Model().blocks[i]); }
    std::vector<bool> Marks()
    {
        std::vector<bool> marks;
        for (size_t i = 0; i < list->Model().blocks.size(); ++i) {
            marks.push_back(Option(i)->selected);
        }
        return marks;
    }
    void ClickOption(size_t i)
    {
        // The origin is in window coordinates and valid only after a layout. Option 2 starts at
        // 250 and is 100 wide, so the click lands at (300, 120).
        const uiPack& pack = Option(i)->pack;
        const float x = pack.originX + pack.rootGroup.frame.Width() / 2;
        const float y = pack.originY + pack.rootGroup.frame.Height() / 2;
        // Time passes before the press as well, so two clicks in a row have their presses 630
        // apart and count as separate taps.
        clock.Advance(600);
        f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        clock.Advance(30);
        f.root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
    }

    // Declared before the members that follow, so the clock exists when scoped takes it and
    // outlives both scoped and the root.
    SplitClock clock;
    ScopedClock scoped{clock};
    RootFixture f;
    uiOptionList* list = nullptr;
};

TEST(OptionListTest, OptionsShareTheWidthAndTakeTheirValuesInOrder)
{
    OptionFixture o;
    EXPECT_EQ(o.list->optionCount, 3);
    EXPECT_FLOAT_EQ(o.list->listWidth, 300);
    EXPECT_FLOAT_EQ(o.list->listHeight, 40);
    ASSERT_EQ(o.list->visiblePacks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(o.Option(i)->value, static_cast<int>(i));
        EXPECT_FLOAT_EQ(o.Option(i)->Width(), 100);  // 20 mm each
        EXPECT_FLOAT_EQ(o.Option(i)->Height(), 40);
        EXPECT_FLOAT_EQ(o.Option(i)->pack.originX, 50 + 100 * static_cast<float>(i));
    }
    uiOptionItem loose;
    EXPECT_FLOAT_EQ(loose.Width(), 60);  // 12 mm outside a list
    EXPECT_FLOAT_EQ(loose.Height(), 0);
}

TEST(OptionListTest, SetSelectedWithAnUnknownValueUnmarksAllAndKeepsTheChoice)
{
    OptionFixture o;
    o.list->SetSelected(1);
    EXPECT_EQ(o.Marks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(o.list->selectedValue, 1);
    // The values run from 0 to 2, so 7 matches no option. Afterwards the marks and selectedValue
    // disagree, so neither can be derived from the other.
    o.list->SetSelected(7);
    EXPECT_EQ(o.Marks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(o.list->selectedValue, 1);
}

TEST(OptionListTest, TapsChooseReportAgainAndStopWhileLocked)
{
    OptionFixture o;
    std::vector<int> reported;
    o.list->OnSelect = [&](int value) { reported.push_back(value); };
    o.ClickOption(2);
    // Tapping the chosen option again neither clears it nor stays silent: the callback gets 2 a
    // second time.
    o.ClickOption(2);
    EXPECT_EQ(reported, (std::vector<int>{2, 2}));
    EXPECT_EQ(o.Marks(), (std::vector<bool>{false, false, true}));
    o.list->locked = true;
    o.ClickOption(0);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(o.list->selectedValue, 2);
}

TEST(OptionListTest, AnOptionDrawsItsCircleDiscAndTextAndNothingBelowFourMillimetres)
{
    SetDisplayModePalette(0);
    OptionFixture o;
    // Only a selected option has the disc, which is drawn after the circle and so lies on top of
    // it.
    o.list->SetSelected(0);
    ViewDrawing drawing(&o.Option(0)->pack.rootGroup);
    const auto ellipses = drawing.Of(CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    // Coordinates are relative to the option, hence 0 and not 50. Vertically, 20 pixels centred in
    // 40 run from 10 to 30.
    EXPECT_EQ(ellipses[0].coords, (std::vector<float>{0, 10, 20, 30}));  // the 4 mm circle at the left, centred
    EXPECT_EQ(ellipses[0].color, ModeColorText());
    EXPECT_EQ(ellipses[0].strokeColor, Color(0xE83B494Bu));
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{5, 15, 15, 25}));  // the disc, 1 mm inside
    EXPECT_EQ(ellipses[1].color, Color(0xFF804000u));
    const auto texts = drawing.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"点");
    EXPECT_FLOAT_EQ(texts[0].fontSize, 24);

    // The mouse over the option fills the circle in the hover colour.
    o.f.root.mouse.x = 60;
    // The point (60, 120) is in window coordinates, inside option 0, which spans 50 to 150 by 100
    // to 140. No event is sent: drawing reads the position from the root.
    o.f.root.mouse.y = 120;
    ViewDrawing hovered(&o.Option(0)->pack.rootGroup);
    EXPECT_EQ(hovered.Of(CanvasOp::Ellipse)[0].color, Color(0xE89A860Fu));

    OptionFixture narrow(3 * 18);  // 18 px = 3.6 mm per option
    ViewDrawing nothing(&narrow.Option(0)->pack.rootGroup);
    EXPECT_TRUE(nothing.All().empty());
}

}  // namespace
}  // namespace Velkor
