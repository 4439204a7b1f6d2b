// Packs: ids and ownership (AddChild, RemoveView), view states, drawing order, hit testing, ticks, the shared
// do-nothing handlers, and forms with packs of their own.
#include <set>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "base/Clock.h"
#include "ui/uiBlock.h"
#include "ui/uiForm.h"

namespace Velkor {
namespace {

using TestSupport::EventLog;
using TestSupport::LoggingView;
using TestSupport::MakeViewAt;
using TestSupport::RootFixture;

// Builds small view trees in a pack and checks what the pack reports about them and what it calls.
// Views are made with new and passed in through AddToRoot or AddChild; from then on the pack owns
// them, until RemoveView deletes them or hands them back, or the pack itself is destroyed. Locals
// on the stack are used where an add must be refused or no pack is involved. Hit tests need
// frames, so Layout runs after the tree is built and before HitTest. TapPredicate accepts the
// views that NoTap or another tap handler has made tappable.
uiHitPredicate TapPredicate()
{
    return [](uiView* view) { return view->WantsTap(); };
}

// Only its presence in OnTap matters: it makes WantsTap true, and the tests look at which view is
// hit, not at what the tap does.
void NoTap(uiView*, float, float) {}

TEST(PackTest, AddChildGivesUniqueIdsBetween1And65535)
{
    RootFixture f;
    std::set<uiViewId> ids;
    // The views come without an id, so the pack has to choose one for each.
    for (int i = 0; i < 500; ++i) {
        auto* view = new uiView;
        ASSERT_TRUE(f.root.AddToRoot(view));
        EXPECT_GE(view->id, 1);
        EXPECT_LE(view->id, 65535);
        ids.insert(view->id);
        EXPECT_EQ(f.root.FindView(view->id), view);
        EXPECT_EQ(view->hostPack, &f.root);
        EXPECT_EQ(view->parent, &f.root.rootGroup);
    }
    // The set drops duplicates, so 500 members mean that no id was given out twice.
    EXPECT_EQ(ids.size(), 500u);
    // Id 0 belongs to the root group itself, which is why the ids given to views start at 1.
    EXPECT_EQ(f.root.FindView(0), &f.root.rootGroup);
}

// A refused add must leave no trace: the pack still knows one view, the root group still has one
// child, and the refused views keep the id and hostPack they had.
TEST(PackTest, AddChildRefusesAndChangesNothing)
{
    RootFixture f;
    auto* present = new uiView;
    present->id = 77;
    ASSERT_TRUE(f.root.AddToRoot(present));

    // The refused views can live on the stack because a failed add leaves them with the caller.
    // Were one accepted, the pack would later delete a local.
    uiView sameId;
    sameId.id = 77;
    uiView rootId;
    rootId.id = 0;
    uiGroup outside;  // in no pack
    uiView loose;
    uiGroup carriesAttached;  // its child is in the pack already
    // Pushed in by hand, past AddChild, so present still has its parent and hostPack in the root
    // pack while a second group lists it too.
    carriesAttached.children.push_back(present);
    uiGroup twinIds;  // two descendants with one id
    uiView twinA;
    uiView twinB;
    twinA.id = 5;
    twinB.id = 5;
    // This subtree is linked by hand as well: twinIds is in no pack, and AddChild on such a group
    // is refused, as the "a group in no pack" case shows.
    twinA.parent = &twinIds;
    twinB.parent = &twinIds;
    twinIds.children = {&twinA, &twinB};

    struct RefusalCase {
        const char* name;
        uiGroup* group;
        uiView* child;
    } cases[] = {
        {"null child", &f.root.rootGroup, nullptr},
        {"an id the pack uses", &f.root.rootGroup, &sameId},
        {"the root group's id", &f.root.rootGroup, &rootId},
        {"a group in no pack", &outside, &loose},
        {"a view already in the pack", &f.root.rootGroup, present},
        {"a descendant already in a pack", &f.root.rootGroup, &carriesAttached},
        {"one id twice in the subtree", &f.root.rootGroup, &twinIds},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.group->AddChild(c.child));
        // Counted after each case, so a view that slips in is reported under the name of the case
        // that let it in.
        EXPECT_EQ(f.root.views.size(), 1u);
        EXPECT_EQ(f.root.rootGroup.children.size(), 1u);
    }
    EXPECT_EQ(sameId.hostPack, nullptr);
    // The group had no id to begin with. Finding the clash among its children must not leave it
    // with one.
    EXPECT_EQ(twinIds.id, kNoViewId);
    EXPECT_EQ(twinA.hostPack, nullptr);
    // present belongs to the root pack, so the local group gives up its pointer to it before going
    // out of scope.
    carriesAttached.children.clear();
}

TEST(PackTest, AFullPackRefusesAViewWithoutId)
{
    RootFixture f;
    // Takes each id the pack could hand out, 1 to 65535. uiViewId must be wider than 16 bits, or
    // the counter would wrap and the loop would not end.
    for (uiViewId id = 1; id <= 65535; ++id) {
        auto* view = new uiView;
        view->id = id;
        ASSERT_TRUE(f.root.AddToRoot(view));
    }
    // Has no id of its own and none is left to give it, so the add fails and the view stays a
    // plain local.
    uiView extra;
    EXPECT_FALSE(f.root.AddToRoot(&extra));
    EXPECT_EQ(extra.id, kNoViewId);
    EXPECT_EQ(extra.hostPack, nullptr);
    EXPECT_EQ(f.root.views.size(), 65535u);
}

TEST(PackTest, ASubtreeIsAddedWholeAndAttachedTopDown)
{
    EventLog log;  // outlives the views, which log their deletion
    RootFixture f;
    auto* group = new LoggingView<uiGroup>(log, 1);
    auto* child = new LoggingView<uiGroup>(log, 2);
    auto* grandchild = new LoggingView<>(log, 3);
    // Built in another pack first, the way a subtree is moved: every member carries an id.
    uiPack scratch;
    ASSERT_TRUE(scratch.AddToRoot(group));
    ASSERT_TRUE(group->AddChild(child));
    ASSERT_TRUE(child->AddChild(grandchild));
    // Noted before the move because the lookups below use them: an id that a view brings along
    // must survive the change of pack.
    const uiViewId ids[3] = {group->id, child->id, grandchild->id};
    // Passing false hands the subtree back undeleted, with group and child still linked, ready for
    // the next pack.
    ASSERT_TRUE(scratch.RemoveView(group->id, false));
    // Drops what the scratch pack caused, so that the log shows the second attachment alone.
    log.entries.clear();

    ASSERT_TRUE(f.root.AddToRoot(group));
    // A parent is attached before its children, so an attach handler can rely on the views above
    // it being in the pack already.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"attach 1", "attach 2", "attach 3"}));
    EXPECT_EQ(f.root.FindView(ids[0]), group);
    EXPECT_EQ(f.root.FindView(ids[1]), child);
    EXPECT_EQ(f.root.FindView(ids[2]), grandchild);
    EXPECT_EQ(grandchild->hostPack, &f.root);
    EXPECT_EQ(grandchild->parent, child);
}

TEST(PackTest, TheToastStaysLastUntilAnotherViewIsBroughtToFront)
{
    RootFixture f;
    auto* toast = new uiView;
    toast->id = kToastId;
    ASSERT_TRUE(f.root.AddToRoot(toast));
    auto* a = new uiView;
    auto* b = new uiView;
    ASSERT_TRUE(f.root.AddToRoot(a));
    ASSERT_TRUE(f.root.AddToRoot(b));
    // Added in the order toast, a, b: each later view is put in before the toast, not at the end.
    EXPECT_EQ(f.root.rootGroup.children, (std::vector<uiView*>{a, b, toast}));

    EXPECT_TRUE(f.root.BringToFront(a->id));
    // BringToFront moves the view to the very end, past the toast: a, b, toast becomes b, toast,
    // a.
    EXPECT_EQ(f.root.rootGroup.children, (std::vector<uiView*>{b, toast, a}));
    // The root group has no place among its own children, so id 0 is refused just like the unknown
    // id 4242.
    EXPECT_FALSE(f.root.BringToFront(0));
    EXPECT_FALSE(f.root.BringToFront(4242));
}

TEST(PackTest, RemoveViewDetachesTheSubtreeAndDeletesOnlyWhenAsked)
{
    EventLog log;  // outlives the views, which log their deletion
    RootFixture f;
    auto* group = new LoggingView<uiGroup>(log, 1);
    auto* child = new LoggingView<>(log, 2);
    ASSERT_TRUE(f.root.AddToRoot(group));
    ASSERT_TRUE(group->AddChild(child));
    // Copied now because the lookups go on after the views have been deleted.
    const uiViewId groupId = group->id;
    const uiViewId childId = child->id;
    log.entries.clear();

    // Without deletion the caller owns the subtree again; the child keeps its parent inside it.
    ASSERT_TRUE(f.root.RemoveView(groupId, false));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"detach 1", "detach 2"}));
    EXPECT_EQ(f.root.FindView(groupId), nullptr);
    EXPECT_EQ(f.root.FindView(childId), nullptr);
    EXPECT_TRUE(f.root.rootGroup.children.empty());
    EXPECT_EQ(group->hostPack, nullptr);
    EXPECT_EQ(group->parent, nullptr);
    EXPECT_EQ(child->hostPack, nullptr);
    EXPECT_EQ(child->parent, group);

    // The group kept its id while it was out of the pack, so groupId names it again for the second
    // removal.
    ASSERT_TRUE(f.root.AddToRoot(group));
    log.entries.clear();
    ASSERT_TRUE(f.root.RemoveView(groupId, true));
    // The whole subtree is detached before the first deletion, and the child is deleted before its
    // parent. A detach handler can therefore still reach the other views.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"detach 1", "detach 2", "delete 2", "delete 1"}));
    EXPECT_FALSE(f.root.RemoveView(groupId, true));
}

TEST(PackTest, DestroyingAPackDetachesAndDeletesEveryView)
{
    EventLog log;
    {
        uiPack pack;
        ASSERT_TRUE(pack.AddToRoot(new LoggingView<>(log, 1)));
        ASSERT_TRUE(pack.AddToRoot(new LoggingView<>(log, 2)));
        // The attach entries are dropped here; what remains comes from the pack's destructor at
        // the closing brace.
        log.entries.clear();
    }
    ASSERT_EQ(log.entries.size(), 4u);
    // Just the first six letters are compared: both views must be detached before either is
    // deleted, but which view goes first is left open.
    EXPECT_EQ(log.entries[0].substr(0, 6), "detach");
    EXPECT_EQ(log.entries[1].substr(0, 6), "detach");
    EXPECT_EQ(log.entries[2].substr(0, 6), "delete");
    EXPECT_EQ(log.entries[3].substr(0, 6), "delete");
}

TEST(PackTest, RemovingTheDraggedViewEndsTheDragBeforeItLeavesThePack)
{
    RootFixture f;
    auto* view = MakeViewAt(0, 0, 50, 50);
    ASSERT_TRUE(f.root.AddToRoot(view));
    ASSERT_EQ(f.root.Layout(), 0);
    std::vector<std::string> events;
    view->OnDetach = [&](uiView*) { events.push_back("detach"); };
    // Records whether the view still has its parent when the call arrives, which tells an end of
    // drag before the unlinking from one after it.
    view->OnDrag = [&](uiView* self, unsigned phase, const uiDragData&) {
        events.push_back("drag " + std::to_string(phase) + (self->parent != nullptr ? " attached" : " detached"));
    };
    // The drag is set up by hand in the root pack's two press fields, without sending mouse
    // events.
    f.root.pressState = uiPressState::Dragging;
    f.root.pressTarget = view;

    ASSERT_TRUE(f.root.RemoveView(view->id, true));
    // Phase 2 is the end of the drag. It comes after OnDetach but while parent is still set, and
    // before the view is deleted, so the handler works on a live view.
    EXPECT_EQ(events, (std::vector<std::string>{"detach", "drag 2 attached"}));
    EXPECT_EQ(f.root.pressTarget, nullptr);
    EXPECT_EQ(f.root.pressState, uiPressState::None);
}

TEST(PackTest, SetViewStateGivesTheSubtreeOneState)
{
    RootFixture f;
    auto* group = new uiGroup;
    auto* child = new uiView;
    ASSERT_TRUE(f.root.AddToRoot(group));
    ASSERT_TRUE(group->AddChild(child));
    // Only the group is named, yet the child's own state changes too, unlike a direct write to
    // hiddenState.
    EXPECT_TRUE(f.root.SetViewState(group->id, uiViewState::Hidden));
    EXPECT_EQ(group->hiddenState, uiViewState::Hidden);
    EXPECT_EQ(child->hiddenState, uiViewState::Hidden);
    EXPECT_FALSE(f.root.SetViewState(31337, uiViewState::Gone));
}

TEST(PackTest, HitTestFindsTheTopmostUsableViewThatThePredicateAccepts)
{
    RootFixture f;
    auto* lower = MakeViewAt(0, 0, 100, 100);
    // Covers 50 to 150 both ways and so overlaps lower, which covers 0 to 100, in the square from
    // 50 to 100.
    auto* upper = MakeViewAt(50, 50, 100, 100);
    auto* group = MakeViewAt<uiGroup>(200, 0, 100, 100);
    // Placed from the pack's origin, not from its group's: x = 200 puts it at the group's left
    // edge, where (210, 10) finds it.
    auto* inner = MakeViewAt(200, 0, 50, 50);
    auto* noTaps = MakeViewAt(300, 200, 50, 50);
    // noTaps is left out on purpose: it has a frame but no tap handler, so the predicate turns it
    // down.
    for (uiView* view : std::initializer_list<uiView*>{lower, upper, inner, group}) {
        view->OnTap = &NoTap;
    }
    ASSERT_TRUE(f.root.AddToRoot(lower));
    // The order of adding is the stacking order, so upper lies over lower where they overlap.
    ASSERT_TRUE(f.root.AddToRoot(upper));
    ASSERT_TRUE(f.root.AddToRoot(group));
    ASSERT_TRUE(group->AddChild(inner));
    ASSERT_TRUE(f.root.AddToRoot(noTaps));
    ASSERT_EQ(f.root.Layout(), 0);

    EXPECT_EQ(f.root.HitTest(75, 75, TapPredicate()), upper);
    EXPECT_EQ(f.root.HitTest(25, 25, TapPredicate()), lower);
    EXPECT_EQ(f.root.HitTest(150, 150, TapPredicate()), upper);  // the edge counts as inside
    // Inside both the group and its child: the child wins. At (280, 80), past the child's edge at
    // 250, the group itself is hit.
    EXPECT_EQ(f.root.HitTest(210, 10, TapPredicate()), inner);
    EXPECT_EQ(f.root.HitTest(280, 80, TapPredicate()), group);
    EXPECT_EQ(f.root.HitTest(320, 220, TapPredicate()), nullptr);
    // A null predicate accepts any view, so the view that just failed for want of a tap handler is
    // found.
    EXPECT_EQ(f.root.HitTest(320, 220, nullptr), noTaps);

    // Disabled, hidden and gone views are not hit; a hidden group hides children whose own state is shown.
    upper->enabled = false;
    EXPECT_EQ(f.root.HitTest(75, 75, TapPredicate()), lower);
    // Written straight to the field, because SetViewState would hide inner as well and the check
    // of an inherited state would prove nothing.
    group->hiddenState = uiViewState::Hidden;
    EXPECT_EQ(inner->hiddenState, uiViewState::Shown);
    EXPECT_EQ(f.root.HitTest(210, 10, TapPredicate()), nullptr);

    // A pack without a root pack hits nothing.
    uiPack unbound;
    auto* view = MakeViewAt(0, 0, 10, 10);
    view->OnTap = &NoTap;
    // Laid out and tappable like the others, so the missing root pack is the one reason for the
    // miss.
    ASSERT_TRUE(unbound.AddToRoot(view));
    ASSERT_EQ(unbound.Layout(), 0);
    EXPECT_EQ(unbound.HitTest(5, 5, TapPredicate()), nullptr);
}

TEST(PackTest, FillDefaultHandlersFillsOnlyEmptyInputHandlers)
{
    RootFixture f;
    auto* view = MakeViewAt(0, 0, 100, 100);
    int taps = 0;
    view->OnTap = [&](uiView*, float, float) { ++taps; };
    uiView::FillDefaultHandlers(view);
    EXPECT_TRUE(view->OnMouseDown && view->OnMouseUp && view->OnMouseMove && view->OnWheel && view->OnRightDown &&
                view->OnRightUp && view->OnDoubleTap && view->OnLongPress && view->OnTwoFingerTap && view->OnDrag &&
                view->OnPinch && view->OnTouches);
    // The hooks for drawing, ticks, layout, attaching and measuring stay empty, since the fill is
    // for input handlers only.
    EXPECT_FALSE(view->OnDraw || view->OnTick || view->OnLayout || view->OnAttach || view->OnDetach ||
                 view->MeasureWidth || view->MeasureHeight);
    // The handler set beforehand is still the one called, so filling does not overwrite it.
    view->OnTap(view, 0, 0);
    EXPECT_EQ(taps, 1);
    // The recognisers tell the shared do-nothing handlers from an owner's.
    EXPECT_TRUE(uiView::IsDoNothing(view->OnDrag));
    EXPECT_TRUE(uiView::IsDoNothing(view->OnPinch));
    uiView other;
    // Does nothing either, but it is a handler of its own. IsDoNothing asks whether the shared
    // handler is installed, not what a handler does; an empty one does not count.
    other.OnDrag = [](uiView*, unsigned, const uiDragData&) {};
    EXPECT_FALSE(uiView::IsDoNothing(other.OnDrag));
    EXPECT_FALSE(uiView::IsDoNothing(uiDragHandler{}));

    // Such a view takes every pointer hit over its frame.
    ASSERT_TRUE(f.root.AddToRoot(view));
    ASSERT_EQ(f.root.Layout(), 0);
    // The wheel handler came from the fill and does nothing, yet it makes WantsWheel true, so the
    // view keeps wheel hits from what lies below.
    EXPECT_EQ(f.root.HitTest(50, 50, [](uiView* v) { return v->WantsWheel(); }), view);
    EXPECT_EQ(view->DragMode(), uiDragMode::Any);
}

TEST(PackTest, NotifyLayoutGoesDownIntoGroups)
{
    uiGroup top;
    uiGroup middle;
    uiView leaf;
    uiForm form;
    top.children = {&middle, &form};
    middle.children = {&leaf};
    std::vector<const uiView*> order;
    // The casts give the braced list a single element type; without them uiGroup* and uiView*
    // would not deduce together.
    for (uiView* view : {static_cast<uiView*>(&top), static_cast<uiView*>(&middle), &leaf}) {
        view->OnLayout = [&order](uiView* self) { order.push_back(self); };
    }
    int formLayouts = 0;
    form.OnLayout = [&](uiView*) { ++formLayouts; };
    uiView::NotifyLayout(&top);
    // Each parent is told before its child, and the walk goes down two levels. The form is counted
    // apart, so its place among the siblings is not checked.
    EXPECT_EQ(order, (std::vector<const uiView*>{&top, &middle, &leaf}));
    EXPECT_EQ(formLayouts, 1);
    // The form and the leaf are destroyed before the groups declared ahead of them, so the links
    // are cut while the pointers are still good.
    top.children.clear();
    middle.children.clear();
}

TEST(PackTest, TicksFollowTheIntervalAndTheViewState)
{
    FakeClock clock;
    ScopedClock useClock(clock);
    // With the clock at 5000 ms and lastTick at 0, the one-second view is already due at the first
    // step.
    clock.AdvanceMilliseconds(5000);
    RootFixture f;
    auto* everyStep = new uiView;
    auto* perSecond = new uiView;
    auto* hidden = new uiView;
    auto* gone = new uiView;
    auto* disabled = new uiView;
    int ticks[5] = {0, 0, 0, 0, 0};
    uiView* views[5] = {everyStep, perSecond, hidden, gone, disabled};
    for (int i = 0; i < 5; ++i) {
        // i is captured by value so that each handler keeps its own index after the loop moves on.
        views[i]->OnTick = [&ticks, i](uiView*) { ++ticks[i]; };
        ASSERT_TRUE(f.root.AddToRoot(views[i]));
    }
    perSecond->tickInterval = 1000;
    hidden->hiddenState = uiViewState::Hidden;
    gone->hiddenState = uiViewState::Gone;
    disabled->enabled = false;

    // 31 steps 100 ms apart over three seconds.
    for (int step = 0; step <= 30; ++step) {
        uiView::DispatchTick(&f.root.rootGroup);
        // Advancing after the dispatch puts the steps at 0, 100, ... 3000 ms from the start, both
        // ends included.
        clock.AdvanceMilliseconds(100);
    }
    EXPECT_EQ(ticks[0], 31);
    EXPECT_EQ(ticks[1], 4);  // at 0 (lastTick starts at 0), 1000, 2000 and 3000 ms
    // Hidden views go on ticking at each step; Gone and disabled ones do not.
    EXPECT_EQ(ticks[2], 31);
    EXPECT_EQ(ticks[3], 0);
    EXPECT_EQ(ticks[4], 0);

    // A removed view does not tick.
    ASSERT_TRUE(f.root.RemoveView(everyStep->id, false));
    uiView::DispatchTick(&f.root.rootGroup);
    EXPECT_EQ(ticks[0], 31);
    EXPECT_FALSE(everyStep->WantsTick());
    // Removed without deletion, so the test owns it again.
    delete everyStep;
}

TEST(PackTest, AFormPassesHitsAndTicksToItsContent)
{
    FakeClock clock;
    ScopedClock useClock(clock);
    RootFixture f;
    auto* form = MakeViewAt<uiForm>(100, 50, 200, 100);
    auto* button = MakeViewAt(20, 10, 40, 30);
    button->OnTap = &NoTap;
    int ticks = 0;
    button->OnTick = [&](uiView*) { ++ticks; };
    ASSERT_TRUE(form->pack.AddToRoot(button));
    ASSERT_TRUE(f.root.AddToRoot(form));
    ASSERT_EQ(f.root.Layout(), 0);

    // Window coordinates: the button lies at (120, 60) to (160, 90).
    EXPECT_EQ(f.root.HitTest(130, 70, TapPredicate()), button);
    EXPECT_EQ(f.root.HitTest(110, 55, TapPredicate()), nullptr);
    // Inside the form but beside the button: with any view accepted, the hit is the root group of
    // the form's own pack, not the form.
    EXPECT_EQ(f.root.HitTest(110, 55, nullptr), &form->pack.rootGroup);
    uiView::DispatchTick(&f.root.rootGroup);
    EXPECT_EQ(ticks, 1);

    // The deferred removal hook deletes the listed views at the next tick.
    form->pendingRemovals.push_back(button);
    // The list and its flag are set together by hand, as a stand-alone request for removal. The
    // button is gone after the next dispatch and must not be used again.
    form->pendingRemovalsSet = true;
    // Cleared first, so that the check below shows the removal itself asking for a repaint.
    f.root.repaint = false;
    uiView::DispatchTick(&f.root.rootGroup);
    EXPECT_TRUE(form->pack.views.empty());
    EXPECT_TRUE(form->pendingRemovals.empty());
    EXPECT_TRUE(f.root.repaint);
}

// A form taken out of the root pack lets go of it: a drag inside the form ends, and the form may outlive the root.
TEST(PackTest, AFormRemovedWithoutDeletionLetsGoOfTheRootPack)
{
    // Held by pointer rather than in a fixture, so that the root pack can be destroyed while the
    // form lives on.
    auto root = std::make_unique<uiRootPack>();
    root->rootGroup.frame = RectF{0, 0, 400, 300};
    auto* form = MakeViewAt<uiForm>(0, 0, 200, 100);
    auto* inner = MakeViewAt(0, 0, 50, 50);
    int endEvents = 0;
    inner->OnDrag = [&](uiView*, unsigned phase, const uiDragData&) { endEvents += phase == 2 ? 1 : 0; };
    ASSERT_TRUE(form->pack.AddToRoot(inner));
    ASSERT_TRUE(root->AddToRoot(form));
    ASSERT_EQ(root->Layout(), 0);
    root->pressState = uiPressState::Dragging;
    // The press target sits in the form's pack, not directly in the root pack, so ending the drag
    // has to look inside the form being removed.
    root->pressTarget = inner;

    ASSERT_TRUE(root->RemoveView(form->id, false));
    EXPECT_EQ(endEvents, 1);
    EXPECT_EQ(root->pressTarget, nullptr);
    EXPECT_EQ(form->pack.rootPack, nullptr);
    root.reset();
    delete form;  // must not reach the destroyed root pack
    // Deleting the form destroys inner too, but the drag has ended already and must not end twice.
    EXPECT_EQ(endEvents, 1);
}

TEST(PackTest, ABlockOwnsItsPackAndItsViews)
{
    class TestBlock : public uiBlock {
    public:
        float Width() const override { return 120; }
        float Height() const override { return 40; }
    };
    EventLog log;
    {
        TestBlock block;
        EXPECT_EQ(block.pack.block, &block);
        // A block that is on no shelf has id 0 and a null shelf.
        EXPECT_EQ(block.BlockId(), 0);
        EXPECT_EQ(block.shelf, nullptr);
        ASSERT_TRUE(block.pack.AddToRoot(new LoggingView<>(log, 9)));
    }
    // The block left its scope above, so the log shows its pack being destroyed with it and
    // deleting the view.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"attach 9", "detach 9", "delete 9"}));
}

}  // namespace
}  // namespace Velkor
