// The layout pass: what each rule kind computes, how two rules place a view on an axis, clamping, the layout modes of
// groups, the order in which views are placed, and the ids Layout reports for views it cannot place.
#include <cmath>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/uiForm.h"

namespace Velkor {
namespace {

using TestSupport::At;
using TestSupport::Fixed;
using TestSupport::kRootHeight;
using TestSupport::kRootWidth;
using TestSupport::MakeViewAt;
using TestSupport::RootFixture;

uiAnchor Root(float fraction)
{
    return uiAnchor::OfId(fraction, kRootGroupId);
}

// The anchors lie 400 px apart on the horizontal axis, so the fraction 0.5 gives 200 px before the
// limits apply. Passing {} for a limit leaves that side unlimited.
uiDimension HalfOfRoot(uiLength minimum, uiLength maximum)
{
    return uiDimension::Span(Root(0), Root(1), 0.5f, minimum, maximum);
}

::testing::AssertionResult FrameIs(const uiView& view, RectF expected)
{
    const RectF& f = view.frame;
    // The tolerance of a thousandth of a pixel absorbs float rounding from the millimetre
    // conversion and the fractions. A NaN edge fails every comparison and so counts as a mismatch.
    if (std::abs(f.left - expected.left) < 1e-3f && std::abs(f.top - expected.top) < 1e-3f &&
        std::abs(f.right - expected.right) < 1e-3f && std::abs(f.bottom - expected.bottom) < 1e-3f) {
        return ::testing::AssertionSuccess();
    }
    // Returning a result instead of asserting here lets EXPECT_TRUE report the caller's line
    // together with both frames.
    return ::testing::AssertionFailure() << "frame {" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom
                                         << "}, expected {" << expected.left << ", " << expected.top << ", "
                                         << expected.right << ", " << expected.bottom << "}";
}

// One view's four rules in a 400 × 300 root pack at 0.2 mm per pixel, and the frame they give.
struct RuleCase {
    const char* name;
    // The x and width slots are simply two rules for the same axis. Together they must fix an
    // extent, but either slot may hold a position or a size.
    uiDimension x;
    uiDimension width;
    uiDimension y;
    uiDimension height;
    // At 0.2 mm per pixel the 10 mm that KeepPartInside preserves are 50 px. A left edge asked for
    // at 1000 therefore becomes 400 - 50 = 350, and a 100 px wide view pushed out to the left ends
    // at right 50, left -50.
    uiClampMode clamp;
    // Edges in the order left, top, right, bottom, not a position and a size. Right may be smaller
    // than left when a span is negative.
    RectF expected;
};

TEST(LayoutTest, RulesPlaceAViewOnBothAxes)
{
    // The horizontal cases share these two vertical rules, which is why their expected frames run
    // from 20 to 60.
    const uiDimension top = At(20);
    const uiDimension tall = Fixed(40);
    // Some traces. Centred: 40 mm are 200 px around x = 200, so 100 to 300. Limits: 200 px is
    // raised to 300 by the minimum, then cut to 250 by the maximum. Zero minimum: -0.25 of 400 px
    // stays -100, where a real limit would give 0. Between: 0 + 0.25 * 400 + 10 = 110 is the
    // centre of a 100 px view, so 60 to 160. Size in the x slot: the right edge sits at 400 and 80
    // px reach back to 320.
    const RuleCase cases[] = {
        {"fill pack: both edges on the root's edges",
         uiDimension::Relative(0, Root(0)),
         uiDimension::Relative(1, Root(1)),
         uiDimension::Relative(0, Root(0)),
         uiDimension::Relative(1, Root(1)),
         uiClampMode::None,
         {0, 0, kRootWidth, kRootHeight}},
        {"centred, 40 mm wide and 20 mm high",
         uiDimension::Relative(0.5f, Root(0.5f)),
         uiDimension::Fixed(uiLength::Mm(40)),
         uiDimension::Relative(0.5f, Root(0.5f)),
         uiDimension::Fixed(uiLength::Mm(20)),
         uiClampMode::None,
         {100, 100, 300, 200}},
        {"half the root's width", At(0), HalfOfRoot({}, {}), top, tall, uiClampMode::None, {0, 20, 200, 60}},
        {"a 50 mm minimum raises half the width",
         At(0),
         HalfOfRoot(uiLength::Mm(50), {}),
         top,
         tall,
         uiClampMode::None,
         {0, 20, 250, 60}},
        {"a 10 mm minimum below half the width does nothing",
         At(0),
         HalfOfRoot(uiLength::Mm(10), {}),
         top,
         tall,
         uiClampMode::None,
         {0, 20, 200, 60}},
        {"a maximum of exactly 0 is no maximum",
         At(0),
         HalfOfRoot({}, uiLength::Px(0)),
         top,
         tall,
         uiClampMode::None,
         {0, 20, 200, 60}},
        {"a minimum of exactly 0 is no minimum",
         At(0),
         uiDimension::Span(Root(0), Root(1), -0.25f, uiLength::Px(0), {}),
         top,
         tall,
         uiClampMode::None,
         {0, 20, -100, 60}},
        {"a 120 px maximum", At(0), HalfOfRoot({}, uiLength::Px(120)), top, tall, uiClampMode::None, {0, 20, 120, 60}},
        {"minimum first, maximum second",
         At(0),
         HalfOfRoot(uiLength::Px(300), uiLength::Px(250)),
         top,
         tall,
         uiClampMode::None,
         {0, 20, 250, 60}},
        {"between two anchors with an offset",
         uiDimension::Between(0.5f, Root(0), Root(1), 0.25f, uiLength::Px(10)),
         Fixed(100),
         top,
         tall,
         uiClampMode::None,
         {60, 20, 160, 60}},
        {"two positions with different self fractions",
         uiDimension::Relative(0, Root(0.25f)),
         uiDimension::Relative(1, Root(0.75f)),
         top,
         tall,
         uiClampMode::None,
         {100, 20, 300, 60}},
        {"a size in the x slot and a position in the width slot",
         Fixed(80),
         uiDimension::Relative(1, Root(1)),
         top,
         tall,
         uiClampMode::None,
         {320, 20, 400, 60}},
        {"clamp 1: dragged beyond the right edge keeps 10 mm inside",
         At(1000),
         Fixed(100),
         top,
         tall,
         uiClampMode::KeepPartInside,
         {350, 20, 450, 60}},
        {"clamp 1: beyond the left edge keeps 10 mm inside",
         At(-1000),
         Fixed(100),
         top,
         tall,
         uiClampMode::KeepPartInside,
         {-50, 20, 50, 60}},
        {"clamp 1: beyond the bottom edge keeps 10 mm inside",
         At(10),
         Fixed(100),
         At(900),
         tall,
         uiClampMode::KeepPartInside,
         {10, 250, 110, 290}},
        {"clamp 1: inside stays", At(100), Fixed(100), top, tall, uiClampMode::KeepPartInside, {100, 20, 200, 60}},
        {"clamp 2: wider than the pack gets exactly the pack",
         At(30),
         Fixed(500),
         top,
         tall,
         uiClampMode::KeepInside,
         {0, 20, 400, 60}},
        {"clamp 2: beyond the right edge is moved back inside",
         At(350),
         Fixed(100),
         top,
         tall,
         uiClampMode::KeepInside,
         {300, 20, 400, 60}},
        {"clamp 2: beyond the left edge is moved inside",
         At(-30),
         Fixed(100),
         top,
         tall,
         uiClampMode::KeepInside,
         {0, 20, 100, 60}},
    };
    for (const RuleCase& c : cases) {
        // All cases fail on the same lines below, so the trace is what names the case.
        SCOPED_TRACE(c.name);
        // A new root for each case keeps views and frames of earlier cases out of the result.
        RootFixture f;
        auto* view = new uiView;
        view->SetX(c.x)->SetWidth(c.width)->SetY(c.y)->SetHeight(c.height);
        view->clampMode = c.clamp;
        ASSERT_TRUE(f.root.AddToRoot(view));
        EXPECT_EQ(f.root.Layout(), 0);
        EXPECT_TRUE(FrameIs(*view, c.expected));
    }
}

// The left edge asked for at 1000 is pulled back to 400 - 100 = 300, and the 300 px width then
// reaches 600. A margin fixed at 50 px would give 350 instead.
TEST(LayoutTest, ClampMarginFollowsTheDisplayScale)
{
    RootFixture f;
    f.root.displayScale = 0.1f;  // 10 mm is now 100 px
    auto* view = MakeViewAt(1000, 0, 300, 150);
    view->clampMode = uiClampMode::KeepPartInside;
    ASSERT_TRUE(f.root.AddToRoot(view));
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*view, {300, 0, 600, 150}));
}

// Horizontal rules that cannot place the view: Layout reports its id, and the view keeps its old left and right
// (the vertical axis, which could be placed, has its new top and bottom).
TEST(LayoutTest, ImpossibleRulesReportTheView)
{
    // Starts from a valid size and changes only the kind, so nothing but the kind can make the
    // rule fail.
    uiDimension unknownKind = Fixed(10);
    unknownKind.kind = static_cast<uiDimensionKind>(9);
    // Two positions give a size only through the difference of their self fractions: anchors at
    // 100 and 300 with fractions 0 and 1 mean 200 px. Equal fractions pin the same point twice and
    // leave the size open. With 0.5 and 0.5000005, dividing the 400 px between the anchors by the
    // tiny difference would give about 800 million pixels, so such a pair counts as equal.
    struct FailureCase {
        const char* name;
        uiDimension x;
        uiDimension width;
    } cases[] = {
        {"two sizes on one axis", Fixed(10), HalfOfRoot({}, {})},
        {"two positions with self fraction 0", uiDimension::Relative(0, Root(0)), uiDimension::Relative(0, Root(1))},
        {"self fractions within 0.000001", uiDimension::Relative(0.5f, Root(0)),
         uiDimension::Relative(0.5000005f, Root(1))},
        {"a rule of an unknown kind", At(0), unknownKind},
        {"a measured size without a handler", At(0), uiDimension::Measured()},
        {"a reference id the pack does not hold", uiDimension::Relative(0, uiAnchor::OfId(0, 999)), Fixed(10)},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RootFixture f;
        auto* view = new uiView;
        view->SetX(c.x)->SetWidth(c.width)->SetY(At(0))->SetHeight(Fixed(10));
        // Four different non-zero values make an edge that was left alone distinguishable from one
        // that was reset to 0.
        view->frame = RectF{1, 2, 3, 4};
        ASSERT_TRUE(f.root.AddToRoot(view));
        EXPECT_EQ(f.root.Layout(), view->id);
        EXPECT_EQ(view->frame.left, 1);
        EXPECT_EQ(view->frame.right, 3);
    }
}

TEST(LayoutTest, AViewWithThreeRulesStopsLayoutBeforeAnythingIsPlaced)
{
    RootFixture f;
    auto* complete = MakeViewAt(10, 10, 10, 10);
    auto* incomplete = new uiView;
    // The height rule is left out on purpose; the other three are valid.
    incomplete->SetX(At(0))->SetWidth(Fixed(10))->SetY(At(0));
    ASSERT_TRUE(f.root.AddToRoot(complete));
    ASSERT_TRUE(f.root.AddToRoot(incomplete));
    EXPECT_EQ(f.root.Layout(), incomplete->id);
    // The complete view was added first and could have been placed at {10, 10, 20, 20}. Its
    // untouched frame shows that the rules of all views are checked before the first one is
    // placed.
    EXPECT_TRUE(FrameIs(*complete, {0, 0, 0, 0}));
}

// With this order of adding, a single sweep meets c before b and b before a, so placing must come
// back to views whose references were not ready.
TEST(LayoutTest, ViewsArePlacedOnceTheirReferencesAreWhateverTheirOrder)
{
    RootFixture f;
    // c refers to b, b refers to a, and they are added in the order c, b, a.
    auto* a = MakeViewAt(10, 20, 50, 30);
    auto* b = new uiView;
    auto* c = new uiView;
    b->SetX(uiDimension::Relative(0, uiAnchor::Of(1, a)))->SetWidth(Fixed(40));
    b->SetY(uiDimension::Relative(0, uiAnchor::Of(1, a)))->SetHeight(Fixed(10));
    // b ends at x = 100 and 1 mm is 5 px, so c starts at 105.
    c->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(1, b), uiLength::Mm(1)))->SetWidth(Fixed(5));
    // Two positions and no size: c takes its top and bottom from b, 50 and 60.
    c->SetY(uiDimension::Relative(0, uiAnchor::Of(0, b)))->SetHeight(uiDimension::Relative(1, uiAnchor::Of(1, b)));
    // Counts calls per view, to show that OnLayout runs when a view is placed and not on each pass
    // that tries it. The handlers capture this array by reference, so Layout may run only while it
    // is in scope.
    int layouts[3] = {0, 0, 0};
    a->OnLayout = [&](uiView*) { ++layouts[0]; };
    b->OnLayout = [&](uiView*) { ++layouts[1]; };
    c->OnLayout = [&](uiView*) { ++layouts[2]; };
    ASSERT_TRUE(f.root.AddToRoot(c));
    ASSERT_TRUE(f.root.AddToRoot(b));
    ASSERT_TRUE(f.root.AddToRoot(a));

    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*a, {10, 20, 60, 50}));
    EXPECT_TRUE(FrameIs(*b, {60, 50, 100, 60}));
    EXPECT_TRUE(FrameIs(*c, {105, 50, 110, 60}));
    EXPECT_EQ(layouts[0], 1);
    EXPECT_EQ(layouts[1], 1);
    EXPECT_EQ(layouts[2], 1);

    // A second Layout places everything again, each view once more.
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_EQ(layouts[2], 2);
}

// If a reference had to wait until the other view was placed on both axes, these two would block
// each other and be reported like a circle. Tracking each axis separately resolves them.
TEST(LayoutTest, ARuleMayReferToAViewPlacedOnItsOwnAxisOnly)
{
    RootFixture f;
    // b's width depends on a's horizontal extent, a's height on b's vertical one: neither is fully placed first.
    auto* a = new uiView;
    auto* b = new uiView;
    a->SetX(At(0))->SetWidth(Fixed(100))->SetY(At(0));
    // Needs only b's vertical extent, 40 to 60, which b's own rules give without a. The bottom of
    // a is then 60.
    a->SetHeight(uiDimension::Relative(1, uiAnchor::Of(1, b)));
    // Puts b's right edge at the middle of a's 0 to 100, so b is 50 px wide.
    b->SetX(At(0))->SetWidth(uiDimension::Relative(1, uiAnchor::Of(0.5f, a)));
    b->SetY(At(40))->SetHeight(Fixed(20));
    ASSERT_TRUE(f.root.AddToRoot(a));
    ASSERT_TRUE(f.root.AddToRoot(b));
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*a, {0, 0, 100, 60}));
    EXPECT_TRUE(FrameIs(*b, {0, 40, 50, 60}));
}

// Each left edge waits for the other view's right edge on the same axis, so no order of placing
// can help, although both vertical axes are solvable.
TEST(LayoutTest, CircularReferencesReportOneOfTheViews)
{
    RootFixture f;
    auto* a = new uiView;
    auto* b = new uiView;
    a->SetX(uiDimension::Relative(0, uiAnchor::Of(1, b)))->SetWidth(Fixed(10))->SetY(At(0))->SetHeight(Fixed(10));
    b->SetX(uiDimension::Relative(0, uiAnchor::Of(1, a)))->SetWidth(Fixed(10))->SetY(At(0))->SetHeight(Fixed(10));
    auto* loose = MakeViewAt(5, 5, 5, 5);
    ASSERT_TRUE(f.root.AddToRoot(a));
    ASSERT_TRUE(f.root.AddToRoot(b));
    ASSERT_TRUE(f.root.AddToRoot(loose));
    const uiViewId failed = f.root.Layout();
    // Either view is a correct answer, so the test does not depend on which one the pack meets
    // first. The id is printed on failure.
    EXPECT_TRUE(failed == a->id || failed == b->id) << failed;
    // What could be placed was placed before the pass that made no progress.
    EXPECT_TRUE(FrameIs(*loose, {5, 5, 10, 10}));
}

TEST(LayoutTest, ARuleReferringToAGoneViewReportsTheReferringView)
{
    RootFixture f;
    auto* gone = MakeViewAt(10, 10, 10, 10);
    // A non-zero start makes it visible that Layout clears the frame of a gone view.
    gone->frame = RectF{1, 1, 2, 2};
    auto* referring = new uiView;
    referring->SetX(uiDimension::Relative(0, uiAnchor::Of(1, gone)))->SetWidth(Fixed(10));
    referring->SetY(At(0))->SetHeight(Fixed(10));
    ASSERT_TRUE(f.root.AddToRoot(gone));
    ASSERT_TRUE(f.root.AddToRoot(referring));
    // The view is looked up by id in the pack, so this has to follow AddToRoot.
    ASSERT_TRUE(f.root.SetViewState(gone->id, uiViewState::Gone));
    int goneLayouts = 0;
    gone->OnLayout = [&](uiView*) { ++goneLayouts; };

    // The gone view has a frame and gets its OnLayout call, yet it cannot serve as an anchor. The
    // error names the view holding the rule, because that is the one left without a place.
    EXPECT_EQ(f.root.Layout(), referring->id);
    EXPECT_TRUE(FrameIs(*gone, {0, 0, 0, 0}));
    EXPECT_EQ(goneLayouts, 1);
}

TEST(LayoutTest, ARuleReferringToAnotherPackNeverResolves)
{
    RootFixture f;
    uiPack other;
    auto* stranger = MakeViewAt(0, 0, 10, 10);
    ASSERT_TRUE(other.AddToRoot(stranger));
    // The stranger is fully placed in its own pack, so the failure below comes from the pack it
    // belongs to and not from a missing frame.
    ASSERT_EQ(other.Layout(), 0);

    // A view of the other pack whose id is not placed here: no pass makes progress on the rule.
    auto* first = new uiView;
    first->SetX(uiDimension::Relative(0, uiAnchor::Of(1, stranger)))->SetWidth(Fixed(10));
    first->SetY(At(0))->SetHeight(Fixed(10));
    ASSERT_TRUE(f.root.AddToRoot(first));
    EXPECT_EQ(f.root.Layout(), first->id);
    // The first view would fail again in the next Layout and could hide the result for the second
    // one.
    ASSERT_TRUE(f.root.RemoveView(first->id, true));

    // The other pack's root group carries id 0, which is placed here: the rule fails at once.
    auto* second = new uiView;
    second->SetX(uiDimension::Relative(0, uiAnchor::Of(1, &other.rootGroup)))->SetWidth(Fixed(10));
    second->SetY(At(0))->SetHeight(Fixed(10));
    ASSERT_TRUE(f.root.AddToRoot(second));
    EXPECT_EQ(f.root.Layout(), second->id);
}

// A handler that returns false is asked again later and is not treated as a failure. The box is
// added before the label so that this path is taken.
TEST(LayoutTest, MeasuredSizesWaitForTheViewsTheyDependOn)
{
    RootFixture f;
    auto* label = MakeViewAt(0, 0, 0, 20);
    auto* box = MakeViewAt(0, 0, 0, 20);
    // The label measures 70 px; the box is as wide as the label plus 10, once the label is placed horizontally.
    label->SetWidth(uiDimension::Measured());
    label->MeasureWidth = [](uiView*, const uiIdSet&, const uiIdSet&, const uiIdSet&, float& out) {
        out = 70;
        return true;
    };
    box->SetWidth(uiDimension::Measured());
    box->MeasureWidth = [label](uiView*, const uiIdSet& placed, const uiIdSet& placedX, const uiIdSet&, float& out) {
        // The label may be listed as placed on both axes or as placed horizontally only, and
        // either is enough to read its width. Without this check the box could read the label's
        // empty frame and settle on 0 + 10 = 10 px.
        if (placed.count(label->id) == 0 && placedX.count(label->id) == 0) {
            return false;
        }
        out = label->frame.Width() + 10;
        return true;
    };
    box->SetHeight(uiDimension::Measured());
    box->MeasureHeight = [](uiView*, const uiIdSet&, const uiIdSet&, const uiIdSet&, float& out) {
        out = 15;
        return true;
    };
    ASSERT_TRUE(f.root.AddToRoot(box));
    ASSERT_TRUE(f.root.AddToRoot(label));
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*label, {0, 0, 70, 20}));
    EXPECT_TRUE(FrameIs(*box, {0, 0, 80, 15}));
}

TEST(LayoutTest, ColumnsAndRowsShareTheGroupAmongChildrenThatAreNotGone)
{
    // The group is 200 × 100 px and two of its three children count. Columns are 200 / 2 = 100 px
    // wide at full height, rows 100 / 2 = 50 px high at full width. Counting the gone child would
    // give shares of about 66.7 and 33.3 px.
    for (const uiLayoutMode mode : {uiLayoutMode::Columns, uiLayoutMode::Rows}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RootFixture f;
        auto* group = MakeViewAt<uiGroup>(100, 50, 200, 100);
        group->layoutMode = mode;
        ASSERT_TRUE(f.root.AddToRoot(group));
        // Children of a column or row group need no rules.
        uiView* children[3] = {new uiView, new uiView, new uiView};
        for (uiView* child : children) {
            ASSERT_TRUE(group->AddChild(child));
        }
        ASSERT_TRUE(f.root.SetViewState(children[1]->id, uiViewState::Gone));
        // Set to something other than zero so that the last check proves the gone child's frame is
        // cleared.
        children[1]->frame = RectF{7, 7, 8, 8};

        EXPECT_EQ(f.root.Layout(), 0);
        if (mode == uiLayoutMode::Columns) {
            EXPECT_TRUE(FrameIs(*children[0], {100, 50, 200, 150}));
            EXPECT_TRUE(FrameIs(*children[2], {200, 50, 300, 150}));
        } else {
            EXPECT_TRUE(FrameIs(*children[0], {100, 50, 300, 100}));
            EXPECT_TRUE(FrameIs(*children[2], {100, 100, 300, 150}));
        }
        EXPECT_TRUE(FrameIs(*children[1], {0, 0, 0, 0}));
    }
}

TEST(LayoutTest, AnUnknownLayoutModeReportsTheChild)
{
    RootFixture f;
    auto* group = MakeViewAt<uiGroup>(0, 0, 100, 100);
    // The group has four valid rules and is itself placed; the mode matters only when its children
    // are laid out, which is why the child's id is reported.
    group->layoutMode = static_cast<uiLayoutMode>(7);
    ASSERT_TRUE(f.root.AddToRoot(group));
    // Complete rules rule out a missing one as the cause of the failure.
    auto* child = MakeViewAt(0, 0, 10, 10);
    ASSERT_TRUE(group->AddChild(child));
    EXPECT_EQ(f.root.Layout(), child->id);
}

TEST(LayoutTest, ChildrenOfANestedGroupArePlacedAgainstIt)
{
    RootFixture f;
    auto* group = MakeViewAt<uiGroup>(100, 60, 200, 100);
    ASSERT_TRUE(f.root.AddToRoot(group));
    auto* inset = new uiView;
    // The insets are in the order left, top, right, bottom. The group spans 100 to 300 and 60 to
    // 160, so the view gets 100 + 10, 60 + 20, 300 - 30 and 160 - 40.
    uiView::PlaceInside(group, inset, 2, 4, 6, 8);  // millimetres: 10, 20, 30, 40 px
    ASSERT_TRUE(group->AddChild(inset));
    auto* filling = new uiView;
    uiView::FillPack(filling);  // the pack's root group, not the parent
    ASSERT_TRUE(group->AddChild(filling));
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*inset, {110, 80, 270, 120}));
    // The view reaches far outside its parent: being a child of a group does not confine a view
    // whose rules refer elsewhere.
    EXPECT_TRUE(FrameIs(*filling, {0, 0, kRootWidth, kRootHeight}));
}

TEST(LayoutTest, MakeDraggableMovesWithDragsAndKeepsTheClampedPosition)
{
    RootFixture f;
    auto* card = new uiView;
    int ownDrags = 0;
    // Has to be set before MakeDraggable, which keeps an existing handler and calls it along with
    // its own. Assigning OnDrag afterwards would replace the dragging.
    card->OnDrag = [&](uiView*, unsigned, const uiDragData&) { ++ownDrags; };
    uiView::MakeDraggable(card, 20, 10, 30, 40, uiLengthUnit::Millimetres);  // 100 × 50 px at (30, 40)
    ASSERT_TRUE(f.root.AddToRoot(card));
    EXPECT_EQ(card->clampMode, uiClampMode::KeepPartInside);
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_TRUE(FrameIs(*card, {30, 40, 130, 90}));

    // A second call changes nothing: not the rules, not the handlers.
    const uiDimension before = *card->xRule;
    // The arguments differ from the first call, so a change would show as offset 0 or size 1. A
    // second wrapping of the handler would show in the counts and positions of the drags below.
    uiView::MakeDraggable(card, 1, 1, 0, 0, uiLengthUnit::Pixels);
    EXPECT_EQ(card->xRule->offset.value, before.offset.value);
    EXPECT_EQ(card->widthRule->size.value, 20);

    uiDragData drag;
    // The card moves by the difference of the two points, here 20 right and 5 up, so from (30, 40)
    // to (50, 35).
    drag.previous = uiPoint{50, 50, 6, 0};
    drag.current = uiPoint{70, 45, 6, 0};
    // Cleared so that only the drag can be the reason it is set again.
    f.root.repaint = false;
    // No Layout follows: the handler has to update the frame itself as well as the rule.
    card->OnDrag(card, 1, drag);
    EXPECT_TRUE(FrameIs(*card, {50, 35, 150, 85}));
    EXPECT_TRUE(f.root.repaint);
    EXPECT_EQ(ownDrags, 1);

    // Dragged far beyond the right edge: 10 mm stay inside and the offset takes the clamped position.
    drag.current = uiPoint{1050, 45, 6, 0};
    drag.previous = uiPoint{50, 45, 6, 0};
    card->OnDrag(card, 1, drag);
    EXPECT_TRUE(FrameIs(*card, {350, 35, 450, 85}));
    // The raw sum would be 50 + 1000 = 1050. Storing that would make the user drag 700 px back
    // before the card moved again; with 350 stored it follows at once.
    EXPECT_FLOAT_EQ(card->xRule->offset.value, 350);
    EXPECT_EQ(ownDrags, 2);

    // A style that is not an object keeps its value; the view is made draggable all the same.
    uiView odd;
    odd.style = nlohmann::json::array({1});
    uiView::MakeDraggable(&odd, 10, 10, 0, 0, uiLengthUnit::Pixels);
    EXPECT_EQ(odd.style, nlohmann::json::array({1}));
    EXPECT_EQ(odd.clampMode, uiClampMode::KeepPartInside);
}

// Only the outer root is asked to lay out; the form passes the call on to its own pack once its
// frame is known.
TEST(LayoutTest, AFormLaysOutItsOwnPackInsideItsFrame)
{
    RootFixture f;
    auto* form = MakeViewAt<uiForm>(100, 50, 200, 150);
    auto* content = new uiView;
    // The anchor is the root group of the form's pack, not the form, so the 2 mm (10 px) insets
    // are measured in the inner pack's coordinates.
    uiView::PlaceInside(&form->pack.rootGroup, content, 2, 2, 2, 2);
    ASSERT_TRUE(form->pack.AddToRoot(content));
    ASSERT_TRUE(f.root.AddToRoot(form));
    EXPECT_EQ(f.root.Layout(), 0);
    EXPECT_EQ(form->pack.rootPack, &f.root);
    // The inner pack counts from its own corner and keeps the form's position as its origin. The
    // content at (10, 10) therefore lies at (110, 60) in the outer root.
    EXPECT_FLOAT_EQ(form->pack.originX, 100);
    EXPECT_FLOAT_EQ(form->pack.originY, 50);
    EXPECT_TRUE(FrameIs(form->pack.rootGroup, {0, 0, 200, 150}));
    EXPECT_TRUE(FrameIs(*content, {10, 10, 190, 140}));
}

}  // namespace
}  // namespace Velkor
