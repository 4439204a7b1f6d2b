// The ready-made lists: views handed in by the owner (with and without spacing, cached packs, reload, handing the
// views back, deletion) and rows of text (sizes, drawing, the pressed and hover looks).
#include <algorithm>

#include <gtest/gtest.h>

#include "ListTestSupport.h"
#include "UiTestSupport.h"
#include "render/CanvasRecorder.h"
#include "ui/uiForm.h"
#include "ui/uiTextList.h"
#include "ui/uiViewList.h"

namespace Velkor {
namespace {

using TestSupport::EventLog;
using TestSupport::InputFixture;
using TestSupport::LoggingView;
using TestSupport::PlaceInRoot;

constexpr float Mm(float millimetres)
{
    return millimetres * InputFixture::kPixelsPerMm;
}

// A view that fills the pack it is in and logs attach, detach and deletion.
LoggingView<>* FillingView(EventLog& log, uint64_t name)
{
    auto* view = new LoggingView<>(log, name);
    uiView::FillPack(view);
    return view;
}

TEST(ViewListTest, EntriesTakeTheirSizesAndTheSpacingWrapsEachViewInAFormBelowItsGap)
{
    EventLog log;
    InputFixture f;
    auto* list = new uiViewList;
    list->spacing = uiLength::Mm(2);
    list->entries.push_back({FillingView(log, 1), uiLength::Mm(10)});
    list->entries.push_back({FillingView(log, 2), std::function<float(float)>([](float scale) { return 6 / scale; })});
    list->entries.push_back({FillingView(log, 3), uiLength::Px(30)});
    ASSERT_TRUE(PlaceInRoot(f.root, list, 50, 40, 100, Mm(40)));
    list->ReloadData();

    // 50 + 10, 30 + 10, and the last 30 + 10 + 10 pixels.
    EXPECT_EQ(list->itemStarts, (std::vector<float>{0, 60, 100}));
    EXPECT_FLOAT_EQ(list->contentLength, 150);
    ASSERT_EQ(list->visiblePacks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        uiView* view = list->entries[i].view;
        // The view lives in a wrapper form's pack; the form lies 10 pixels down its item pack.
        ASSERT_NE(view->hostPack, nullptr);
        EXPECT_NE(view->hostPack, list->visiblePacks[i]);
        const auto& rootChildren = list->visiblePacks[i]->rootGroup.children;
        ASSERT_EQ(rootChildren.size(), 1u);
        auto* wrapper = dynamic_cast<uiForm*>(rootChildren[0]);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(&wrapper->pack, view->hostPack);
        EXPECT_FLOAT_EQ(wrapper->frame.top, 10);
        EXPECT_FLOAT_EQ(wrapper->frame.Width(), 100);
        EXPECT_FLOAT_EQ(wrapper->pack.originY, 40 + list->itemStarts[i] + 10);
        EXPECT_EQ(view->frame, (RectF{0, 0, 100, wrapper->frame.Height()}));
    }
    EXPECT_FLOAT_EQ(dynamic_cast<uiForm*>(list->visiblePacks[1]->rootGroup.children[0])->frame.Height(), 30);
    f.root.RemoveView(list->id, true);
}

TEST(ViewListTest, WithoutSpacingAViewSitsInItsPackByItsOwnRulesAndEachItemKeepsItsPackWhileTheListLives)
{
    EventLog log;
    InputFixture f;
    auto* list = new uiViewList;
    for (uint64_t i = 0; i < 20; ++i) {
        auto* view = new LoggingView<>(log, i);
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(5)));
        view->SetWidth(uiDimension::Fixed(uiLength::Px(20)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(2)));
        view->SetHeight(uiDimension::Fixed(uiLength::Px(10)));
        list->entries.push_back({view, uiLength::Mm(8)});
    }
    ASSERT_TRUE(PlaceInRoot(f.root, list, 50, 40, 100, Mm(40)));
    list->ReloadData();
    uiView* first = list->entries[0].view;
    uiPack* firstPack = list->visiblePacks[0];
    EXPECT_EQ(first->hostPack, firstPack);
    EXPECT_EQ(first->frame, (RectF{5, 2, 25, 12}));

    // Scrolled away and back, item 0 comes back in the same pack with its view untouched.
    log.entries.clear();
    list->ScrollTo(Mm(100));
    list->ScrollTo(0);
    EXPECT_EQ(list->visiblePacks[0], firstPack);
    EXPECT_EQ(first->hostPack, firstPack);
    // Only the items scrolled to for the first time joined packs; no view left one.
    EXPECT_EQ(std::count_if(log.entries.begin(), log.entries.end(),
                            [](const std::string& entry) { return entry.rfind("detach", 0) == 0; }),
              0);
    EXPECT_NE(std::count(log.entries.begin(), log.entries.end(), "attach 12"), 0);

    // A reload gives every item a new pack: the views leave the old ones and join new ones.
    list->ReloadData();
    EXPECT_NE(std::count(log.entries.begin(), log.entries.end(), "detach 0"), 0);
    EXPECT_EQ(first->hostPack, list->visiblePacks[0]);
    EXPECT_EQ(first->frame, (RectF{5, 2, 25, 12}));

    // Removing the list with deletion deletes every view, shown or not.
    log.entries.clear();
    f.root.RemoveView(list->id, true);
    EXPECT_EQ(std::count_if(log.entries.begin(), log.entries.end(),
                            [](const std::string& entry) { return entry.rfind("delete", 0) == 0; }),
              20);
}

TEST(ViewListTest, HandedBackViewsHaveLeftTheirPacksSoTheCallerMayDeleteOrReuseThemAtOnce)
{
    EventLog log;
    InputFixture f;
    auto* list = new uiViewList;
    list->orientation = uiOrientation::Horizontal;
    list->spacing = uiLength::Px(4);
    for (uint64_t i = 0; i < 6; ++i) {
        list->entries.push_back({FillingView(log, i), uiLength::Px(50)});
    }
    ASSERT_TRUE(PlaceInRoot(f.root, list, 0, 0, 120, 40));
    list->ReloadData();
    // A horizontal list measures widths: 54 each and 58 for the last.
    EXPECT_FLOAT_EQ(list->contentLength, 5 * 54 + 58);
    ASSERT_FALSE(list->visiblePacks.empty());
    const auto* wrapper = dynamic_cast<uiForm*>(list->visiblePacks[0]->rootGroup.children[0]);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->frame, (RectF{4, 0, 54, 40}));

    std::vector<uiView*> views = list->GetViews();
    ASSERT_EQ(views.size(), 6u);
    EXPECT_TRUE(list->entries.empty());
    for (uiView* view : views) {
        EXPECT_EQ(view->hostPack, nullptr);
        EXPECT_EQ(view->parent, nullptr);
    }
    // Two go into another list; the rest are deleted before the first list is reloaded or drawn again.
    auto* other = new uiViewList;
    other->entries.push_back({views[0], uiLength::Px(30)});
    other->entries.push_back({views[1], uiLength::Px(30)});
    ASSERT_TRUE(PlaceInRoot(f.root, other, 0, 100, 120, 80));
    other->ReloadData();
    EXPECT_EQ(views[1]->hostPack, other->visiblePacks[1]);
    for (size_t i = 2; i < views.size(); ++i) {
        delete views[i];
    }
    f.Wait(10);
    RecordingCanvas rc(400, 300);
    f.root.Draw(&rc.Canvas());
    list->ReloadData();
    EXPECT_FLOAT_EQ(list->contentLength, 0);
    EXPECT_TRUE(list->visiblePacks.empty());
}

// --- Text rows ---

// The fill rectangles of the recorded drawing, each as its four coordinates plus its colour word.
struct Fill {
    std::vector<float> coords;
    uint32_t colour;
    float translateY;
};

std::vector<Fill> Fills(const CanvasRecorder& log)
{
    std::vector<Fill> fills;
    for (const CanvasRecord& record : log.Records()) {
        if (record.op == CanvasOp::Rect && record.mode == PaintMode::Fill) {
            fills.push_back({record.coords, record.color.Word(), record.transform.f});
        }
    }
    return fills;
}

struct TextListFixture {
    TextListFixture()
    {
        list->Model().items = {"甲板", "", "Third"};
        EXPECT_TRUE(PlaceInRoot(f.root, list, 50, 40, 100, Mm(40)));
        list->ReloadData();
    }
    std::vector<Fill> Draw()
    {
        RecordingCanvas rc(400, 300);
        f.root.Draw(&rc.Canvas());
        texts.clear();
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Text) {
                texts.push_back(record);
            }
        }
        return Fills(rc.Log());
    }
    // The fill colour of row index in the last drawing.
    static uint32_t RowColour(const std::vector<Fill>& fills, int index)
    {
        // The list's own background comes first, then one fill per row.
        return fills.at(static_cast<size_t>(index) + 1).colour;
    }

    InputFixture f;
    uiTextList* list = new uiTextList;
    std::vector<CanvasRecord> texts;
};

TEST(TextListTest, RowsAreEightMillimetresHighWithInsetsAtTheEndsAndCentredTextsOfHalfTheirHeight)
{
    TextListFixture t;
    EXPECT_FLOAT_EQ(t.list->contentLength, Mm(24));
    const std::vector<Fill> fills = t.Draw();
    ASSERT_EQ(fills.size(), 4u);
    // The list's background over its frame.
    EXPECT_EQ(fills[0].coords, (std::vector<float>{50, 40, 150, 240}));
    EXPECT_EQ(fills[0].colour, 0xC8FFFFFFu);
    // Rows inset 0.2 mm (1 pixel) at top and bottom, the first a further 1 pixel at its top, the last at its bottom;
    // each in its pack, translated to its place.
    EXPECT_EQ(fills[1].coords, (std::vector<float>{0, 2, 100, 39}));
    EXPECT_EQ(fills[2].coords, (std::vector<float>{0, 1, 100, 39}));
    EXPECT_EQ(fills[3].coords, (std::vector<float>{0, 1, 100, 38}));
    EXPECT_FLOAT_EQ(fills[3].translateY, 40 + 80);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(TextListFixture::RowColour(fills, row), 0xC8C8C8C8u);
    }
    // The empty item draws no text; the others are half the row high, black, centred.
    ASSERT_EQ(t.texts.size(), 2u);
    EXPECT_EQ(t.texts[0].text, L"甲板");
    EXPECT_EQ(t.texts[1].text, L"Third");
    EXPECT_FLOAT_EQ(t.texts[0].fontSize, Mm(4));
    EXPECT_EQ(t.texts[0].color, Color(0xFF000000u));

    // Left-aligned with 2 mm padding and at the bottom: the box moves, it does not shrink.
    t.list->Model().horizontalAlign = 0;
    t.list->Model().verticalAlign = 1;
    t.list->Model().horizontalPadding = 2;
    t.list->Model().fontSizeInUnits = true;
    t.list->Model().fontSize = 3;
    t.Draw();
    ASSERT_EQ(t.texts.size(), 2u);
    RecordingCanvas measure(10, 10);
    measure.Canvas().SetFont(L"", Mm(3), false, false);
    const RectF box = measure.Canvas().MeasureText(0, 0, L"Third");
    EXPECT_FLOAT_EQ(t.texts[1].fontSize, Mm(3));
    EXPECT_NEAR(t.texts[1].coords[0], 10 - box.left, 1e-3);
    EXPECT_NEAR(t.texts[1].coords[1], 1 - box.top + (37 - box.Height()), 1e-3);

    // A horizontal text list lays out columns of 50 mm.
    t.list->orientation = uiOrientation::Horizontal;
    t.list->ReloadData();
    EXPECT_FLOAT_EQ(t.list->contentLength, Mm(150));
}

TEST(TextListTest, ARowFlashesOnATapShowsThePressedLookAfterTwoHundredMillisecondsAndTheHoverLookOnlyForAMouse)
{
    TextListFixture t;
    const uint32_t background = 0xC8C8C8C8u;
    const uint32_t pressed = 0xC8E8A200u;
    const uint32_t hover = 0xC88A7B64u;
    const float rowY = 40 + Mm(12);

    // The mouse over row 1: the hover look.
    t.f.MoveTo(100, rowY);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), hover);
    // Held for 190 ms: not yet pressed; at 200 ms the pressed look.
    t.f.Press(100, rowY);
    t.f.Wait(190);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), background);
    t.f.Wait(10);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), pressed);
    // The tap flashes the pressed look for one frame; the mouse still over it shows the hover look after.
    t.f.Release(100, rowY);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), pressed);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), hover);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 0), background);

    // A touch never shows the hover look.
    t.f.TouchDown(1, 100, 40 + Mm(4));
    t.f.Wait(50);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 0), background);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 1), background);
    t.f.Wait(150);
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 0), pressed);
    t.f.TouchUp(1, 100, 40 + Mm(4));
    t.Draw();
    EXPECT_EQ(TextListFixture::RowColour(t.Draw(), 0), background);
}

}  // namespace
}  // namespace Velkor
