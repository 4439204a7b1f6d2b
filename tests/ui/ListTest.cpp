// The list: measuring, the packs of the visible items and their recycling, offsets with a head, a tail and looping,
// stick-to-end, reload, the deferred reload and hits into item packs.
#include <cmath>

#include <gtest/gtest.h>

#include "ListTestSupport.h"
#include "UiTestSupport.h"
#include "ui/uiList.h"

namespace Velkor {
namespace {

using TestSupport::CountingModel;
using TestSupport::InputFixture;
using TestSupport::PlaceInRoot;
using TestSupport::VisibleItems;

// Millimetres in pixels at the fixture's 0.2 mm per pixel.
constexpr float Mm(float millimetres)
{
    return millimetres * InputFixture::kPixelsPerMm;
}

// A vertical list 100 pixels wide and 40 mm (200 pixels) high at (50, 40) in the root.
struct ListFixture {
    explicit ListFixture(unsigned rows, float rowLength = Mm(8)) : model(rows, rowLength) { list->SetModel(&model); }
    bool Place(float left = 50, float top = 40, float width = 100, float height = Mm(40))
    {
        return PlaceInRoot(f.root, list, left, top, width, height);
    }

    // The model outlives the root, which deletes the list, which gives its packs back.
    CountingModel model;
    InputFixture f;
    uiList* list = new uiList;
};

TEST(ListTest, HundredRowsOfEightMillimetresInFortyMakePacksOnlyForTheFiveThatShowAndOneMoreAfterAFourMillimetreScroll)
{
    ListFixture t(100);
    ASSERT_TRUE(t.Place());
    uiList& list = *t.list;
    EXPECT_FLOAT_EQ(list.contentLength, Mm(800));
    ASSERT_EQ(list.itemStarts.size(), 100u);
    EXPECT_FLOAT_EQ(list.itemStarts[99], Mm(792));
    EXPECT_EQ(t.model.sizeCalls, 100);
    EXPECT_FLOAT_EQ(t.model.acrossSeen, 100);
    EXPECT_EQ(t.model.asked, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    EXPECT_EQ(VisibleItems(list), (std::vector<unsigned>{0, 1, 2, 3, 4}));
    // Each pack lies at its item's place in window coordinates, as wide as the list and one row high.
    for (unsigned i = 0; i < 5; ++i) {
        const uiPack* pack = list.visiblePacks[i];
        EXPECT_FLOAT_EQ(pack->originX, 50);
        EXPECT_FLOAT_EQ(pack->originY, 40 + Mm(8) * static_cast<float>(i));
        EXPECT_EQ(pack->rootGroup.frame, (RectF{0, 0, 100, Mm(8)}));
        EXPECT_EQ(pack->owner, &list);
        EXPECT_EQ(pack->rootPack, &t.f.root);
    }

    list.ScrollTo(Mm(4));
    EXPECT_FLOAT_EQ(list.offset, Mm(4));
    EXPECT_EQ(t.model.asked, (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(t.model.recycled.empty());
    EXPECT_EQ(VisibleItems(list), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(list.visiblePacks[0]->originY, 40 - Mm(4));

    // A jump far down gives the six packs back and takes them again from the model's pool: no new pack is made.
    list.ScrollTo(Mm(400));
    EXPECT_EQ(list.firstVisible, 50);
    EXPECT_EQ(VisibleItems(list), (std::vector<unsigned>{50, 51, 52, 53, 54}));
    EXPECT_EQ(t.model.recycled.size(), 6u);
    EXPECT_EQ(t.model.made.size(), 6u);
    // An unchanged offset does nothing unless forced.
    const size_t asked = t.model.asked.size();
    list.ScrollTo(Mm(400));
    EXPECT_EQ(t.model.asked.size(), asked);
}

TEST(ListTest, OffsetsResolveAgainstTheEndsTheHeadTheTailAndALoopingList)
{
    struct Case {
        const char* name;
        bool head;
        bool tail;
        bool looping;
        float requested;
        float offset;
        float effective;
    };
    // 20 rows of 8 mm: content 160 mm, view 40 mm, last in-bounds offset 120 mm. The head and tail pull at most
    // 30 mm and show CubicOut(pull, 0, 10, 30) of it. The looping list pages: 20 pages of 40 mm.
    const float stretched = 10 * (1 - std::pow(1 - 20.0f / 30, 3.0f));
    const Case cases[] = {
        {"no head clamps to 0", false, false, false, Mm(-50), 0, 0},
        {"head pulled past its limit", true, false, false, Mm(-50), Mm(-30), Mm(-10)},
        {"head pulled 20 mm", true, false, false, Mm(-20), Mm(-20), -Mm(stretched)},
        {"no tail clamps to the end", false, false, false, Mm(500), Mm(120), Mm(120)},
        {"tail pulled past its limit", false, true, false, Mm(200), Mm(150), Mm(130)},
        {"in bounds", true, true, false, Mm(64), Mm(64), Mm(64)},
        {"looping back from the first page", false, false, true, Mm(-40), Mm(760), Mm(760)},
        {"looping half a page before the first", false, false, true, Mm(-20), Mm(-20), Mm(-20)},
        {"looping past the last", false, false, true, Mm(800), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture t(20);
        if (c.head) {
            t.list->head = std::make_shared<uiHeadTail>();
            t.list->head->pullLimit = Mm(30);
        }
        if (c.tail) {
            t.list->tail = std::make_shared<uiHeadTail>();
            t.list->tail->pullLimit = Mm(30);
        }
        t.list->paging = c.looping;
        t.list->looping = c.looping;
        ASSERT_TRUE(t.Place());
        t.list->ScrollTo(c.requested);
        EXPECT_NEAR(t.list->offset, c.offset, 1e-3);
        EXPECT_NEAR(t.list->effectiveOffset, c.effective, 1e-3);
    }
}

TEST(ListTest, LoopingScrollToMinusOneExtentOnThreePagesShowsTheLastPageAndTheFirstPageFollowsIt)
{
    ListFixture t(3);
    t.list->paging = true;
    t.list->looping = true;
    ASSERT_TRUE(t.Place());
    const float extent = Mm(40);
    EXPECT_FLOAT_EQ(t.list->contentLength, 3 * extent);

    t.list->ScrollTo(-extent);
    EXPECT_FLOAT_EQ(t.list->offset, 2 * extent);
    EXPECT_EQ(t.list->firstVisible, 2);
    EXPECT_EQ(VisibleItems(*t.list), (std::vector<unsigned>{2}));
    EXPECT_EQ(t.list->edgePack, nullptr);

    // Half way into the wrap the first page follows the last one as the edge pack after the end.
    t.list->ScrollTo(2.5f * extent);
    ASSERT_NE(t.list->edgePack, nullptr);
    EXPECT_EQ(t.list->edgePack->rootGroup.tag, 0u);
    EXPECT_EQ(t.list->edgeSide, 1);
    EXPECT_FLOAT_EQ(t.list->edgePack->originY, 40 + 0.5f * extent);
    // And before the start the last page precedes the first.
    t.list->ScrollTo(-0.25f * extent);
    ASSERT_NE(t.list->edgePack, nullptr);
    EXPECT_EQ(t.list->edgePack->rootGroup.tag, 2u);
    EXPECT_EQ(t.list->edgeSide, 0);
    EXPECT_FLOAT_EQ(t.list->edgePack->originY, 40 - 0.75f * extent);
    EXPECT_EQ(VisibleItems(*t.list), (std::vector<unsigned>{0}));

    // Every pack goes back to the model: the three items, each once.
    t.list->ClearItemViews();
    EXPECT_EQ(t.list->edgePack, nullptr);
    EXPECT_TRUE(t.list->visiblePacks.empty());
    EXPECT_EQ(t.model.pool.size(), t.model.made.size());
}

TEST(ListTest, AHeadOrTailShowsBeyondItsEndAndStaysWithTheList)
{
    ListFixture t(20);
    auto head = std::make_shared<uiHeadTail>();
    head->size = Mm(10);
    head->pullLimit = Mm(30);
    head->Stretch = &uiHeadTail::StretchLinear;
    auto tail = std::make_shared<uiHeadTail>();
    tail->Stretch = &uiHeadTail::StretchLinear;
    t.list->head = head;
    t.list->tail = tail;
    ASSERT_TRUE(t.Place());

    t.list->ScrollTo(Mm(-4));
    ASSERT_EQ(t.list->edgePack, head.get());
    EXPECT_EQ(t.list->edgeSide, 0);
    // Its bottom meets the first item, 4 mm below the list's top.
    EXPECT_FLOAT_EQ(head->originY, 40 + Mm(-10 + 4));
    EXPECT_EQ(head->rootGroup.frame, (RectF{0, 0, 100, Mm(10)}));

    // A tail without size is one extent long and enters from the list's bottom.
    t.list->ScrollTo(Mm(125));
    ASSERT_EQ(t.list->edgePack, tail.get());
    EXPECT_EQ(t.list->edgeSide, 1);
    EXPECT_FLOAT_EQ(tail->originY, 40 + Mm(40 - 5));
    EXPECT_EQ(tail->rootGroup.frame.Height(), Mm(40));

    // Clearing never hands a head or tail to the model.
    t.list->ClearItemViews();
    EXPECT_EQ(tail->owner, nullptr);
    for (unsigned index : t.model.recycled) {
        EXPECT_LT(index, 20u);
    }
    EXPECT_EQ(t.model.pool.size(), t.model.made.size());
}

TEST(ListTest, StickToEndPushesShortContentDownAndStartsAtTheEndOnlyOnTheFirstLayout)
{
    // Two rows in 40 mm sit at the bottom.
    {
        ListFixture t(2);
        t.list->stickToEnd = true;
        ASSERT_TRUE(t.Place());
        EXPECT_FLOAT_EQ(t.list->contentLength, Mm(40));
        EXPECT_FLOAT_EQ(t.list->itemStarts[0], Mm(24));
        EXPECT_FLOAT_EQ(t.list->offset, 0);
        ASSERT_EQ(t.list->visiblePacks.size(), 2u);
        EXPECT_FLOAT_EQ(t.list->visiblePacks[1]->originY, 40 + Mm(32));

        // Rows added until they overflow: the view stays where it was.
        t.model.count = 12;
        t.list->ReloadData();
        EXPECT_FLOAT_EQ(t.list->contentLength, Mm(96));
        EXPECT_FLOAT_EQ(t.list->offset, 0);
        EXPECT_EQ(t.list->firstVisible, 0);
    }
    // Content that overflows at the first layout starts scrolled to its end.
    {
        ListFixture t(12);
        t.list->stickToEnd = true;
        ASSERT_TRUE(t.Place());
        EXPECT_FLOAT_EQ(t.list->offset, Mm(56));
        EXPECT_EQ(t.list->laidOutOnce, 1);
    }
}

TEST(ListTest, ReloadKeepsTheOffsetAndClampsItToTheNewEnd)
{
    ListFixture t(20);
    ASSERT_TRUE(t.Place());
    t.list->ScrollTo(Mm(120));
    EXPECT_FLOAT_EQ(t.list->offset, Mm(120));

    t.model.count = 15;
    t.list->ReloadData();
    EXPECT_FLOAT_EQ(t.list->contentLength, Mm(120));
    EXPECT_FLOAT_EQ(t.list->offset, Mm(80));
    EXPECT_EQ(VisibleItems(*t.list), (std::vector<unsigned>{10, 11, 12, 13, 14}));

    t.model.count = 30;
    t.list->ReloadData();
    EXPECT_FLOAT_EQ(t.list->offset, Mm(80));

    // An empty model: no packs, offset 0, nothing to draw the indicator for.
    t.model.count = 0;
    t.list->ReloadData();
    EXPECT_FLOAT_EQ(t.list->contentLength, 0);
    EXPECT_FLOAT_EQ(t.list->offset, 0);
    EXPECT_TRUE(t.list->visiblePacks.empty());
    EXPECT_EQ(t.list->edgePack, nullptr);
    EXPECT_FALSE(t.list->IndicatorVisible());
}

TEST(ListTest, ARefusedItemViewEndsTheVisibleRangeThere)
{
    ListFixture t(20);
    t.model.refuseFrom = 3;
    ASSERT_TRUE(t.Place());
    EXPECT_EQ(VisibleItems(*t.list), (std::vector<unsigned>{0, 1, 2}));
    t.model.refuseFrom = ~0u;
    t.list->ScrollTo(Mm(1));
    EXPECT_EQ(VisibleItems(*t.list), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
}

TEST(ListTest, NothingShowsWithoutAModelARootOrAFrame)
{
    CountingModel model(10, Mm(8));
    uiList detached;
    detached.SetModel(&model);
    detached.ScrollTo(Mm(10));
    EXPECT_FLOAT_EQ(detached.offset, 0);
    EXPECT_TRUE(model.asked.empty());
    EXPECT_TRUE(detached.itemStarts.empty());

    InputFixture f;
    auto* empty = new uiList;
    empty->SetModel(&model);
    ASSERT_TRUE(PlaceInRoot(f.root, empty, 0, 0, 100, 0));
    EXPECT_TRUE(model.asked.empty());
    EXPECT_TRUE(empty->itemStarts.empty());
    f.root.RemoveView(empty->id, true);
}

TEST(ListTest, TapsReachTheViewsOfItemPacksAndTheListDropsItsPacksWhenItLeavesTheRoot)
{
    ListFixture t(20);
    ASSERT_TRUE(t.Place());
    std::vector<unsigned> tapped;
    for (const auto& pack : t.model.made) {
        pack->rootGroup.OnTap = [&tapped](uiView* row, float, float) {
            tapped.push_back(static_cast<unsigned>(row->tag));
        };
    }
    t.list->ScrollTo(Mm(4));
    // Row 2 spans 16 to 24 mm below the list's top less the 4 mm scrolled.
    t.f.Press(100, 40 + Mm(13));
    t.f.Release(100, 40 + Mm(13));
    EXPECT_EQ(tapped, (std::vector<unsigned>{2}));
    EXPECT_EQ(t.f.root.HitTest(100, 40 + Mm(13), uiHit::Tap), &t.list->visiblePacks[2]->rootGroup);
    // Outside the list nothing of it is hit.
    EXPECT_EQ(t.f.root.HitTest(30, 40 + Mm(12), uiHit::Tap), nullptr);

    // Removed from the root without deletion, the list lets go of the root in every pack it shows.
    std::vector<uiPack*> shown = t.list->visiblePacks;
    ASSERT_TRUE(t.f.root.RemoveView(t.list->id, false));
    for (uiPack* pack : shown) {
        EXPECT_EQ(pack->rootPack, nullptr);
    }
    delete t.list;
    // Its destructor gave every pack back to the model.
    EXPECT_EQ(t.model.pool.size(), t.model.made.size());
}

TEST(ListTest, TheDeferredReloadRunsAtTheNextTickDeletesTheQueuedViewsAndCallsTheAfterCallbackOnce)
{
    ListFixture t(10);
    ASSERT_TRUE(t.Place());
    TestSupport::EventLog log;
    using Logged = TestSupport::LoggingView<>;
    auto* inRoot = new Logged(log, 1);
    ASSERT_TRUE(PlaceInRoot(t.f.root, inRoot, 0, 0, 10, 10));
    const uiViewId inRootId = inRoot->id;
    auto* loose = new Logged(log, 2);

    int after = 0;
    t.model.count = 4;
    t.list->RequestReload(std::vector<uiView*>{inRoot, loose}, [&after](uiList*) { ++after; });
    EXPECT_EQ(t.list->contentLength, Mm(80));
    log.entries.clear();

    t.f.Wait(10);
    EXPECT_FALSE(t.list->reloadPending);
    EXPECT_FLOAT_EQ(t.list->contentLength, Mm(32));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"detach 1", "delete 1", "delete 2"}));
    EXPECT_EQ(t.f.root.FindView(inRootId), nullptr);
    EXPECT_EQ(after, 1);
    t.f.Wait(30);
    EXPECT_EQ(after, 1);
}

TEST(ListTest, GestureTargetsIncludeTheViewsOfItemPacksWhileThePointerIsDown)
{
    ListFixture t(20);
    ASSERT_TRUE(t.Place());
    uiPack* row = t.list->visiblePacks[1];
    auto* cell = new uiView;
    uiView::FillPack(cell);
    cell->OnTap = [](uiView*, float, float) {};
    ASSERT_TRUE(row->AddToRoot(cell));
    row->Layout();

    EXPECT_FALSE(uiList::IsGestureTarget(t.list));
    t.f.Press(100, 40 + Mm(12));
    EXPECT_EQ(t.f.root.pressTarget, cell);
    EXPECT_TRUE(uiList::IsGestureTarget(t.list));
    EXPECT_TRUE(uiList::IsGestureTarget(cell));
    EXPECT_FALSE(uiList::IsGestureTarget(&t.list->visiblePacks[0]->rootGroup));
    t.f.Release(100, 40 + Mm(12));
    EXPECT_FALSE(uiList::IsGestureTarget(t.list));
}

}  // namespace
}  // namespace Velkor
