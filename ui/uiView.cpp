/*
 * Gives views their base behaviour: the answers about which input and ticks they take, the
 * position and size rules, and the walks that carry layout notices and ticks down the tree. An
 * input counts as wanted when its handler is set and the view is usable, so setting or filling a
 * handler is what switches that input on. The static helpers build rules and wrap handlers on a
 * given view; the rules take effect when the host pack is next laid out. Pack and root pack are
 * reached through hostPack, which may be null.
 */
#include "ui/uiView.h"

#include <utility>

#include "base/Clock.h"
#include "ui/UiConstants.h"
#include "ui/uiGroup.h"
#include "ui/uiPack.h"
#include "ui/uiRootPack.h"
#include "ui/uiStyle.h"

namespace Velkor {

namespace {

// The shared do-nothing handlers, one per handler type. The gesture recognisers tell them apart from an owner's
// handler by their address.
void DoNothingPointer(uiView*, float, float) {}
void DoNothingWheel(uiView*, float, float, short) {}
void DoNothingTwoFinger(uiView*, const uiPoint*) {}
void DoNothingDrag(uiView*, unsigned, const uiDragData&) {}
void DoNothingPinch(uiView*, unsigned, const uiPinchData&) {}
void DoNothingTouches(uiView*, unsigned, const uiTouchMap&, const uiTouchMap&) {}

// Leaves an owner's handler in place. The plain function pointer is stored as it is, since
// HoldsFunction later searches for exactly that type.
template <typename Handler, typename Function>
void FillIfEmpty(Handler& handler, Function function)
{
    if (!handler) {
        handler = function;
    }
}

// target gives null unless the handler stores this very pointer type, so a lambda that merely
// calls the do-nothing function is not recognised as one.
template <typename Function, typename Handler>
bool HoldsFunction(const Handler& handler, Function function)
{
    const Function* held = handler.template target<Function>();
    return held != nullptr && *held == function;
}

// Millimetres per pixel: a view without a root pack turns 1 mm into 5 pixels.
constexpr float kDefaultDisplayScale = 0.2f;

}  // namespace

int64_t uiNowMilliseconds()
{
    return static_cast<int64_t>(CurrentClock().TickMilliseconds());
}

uiView::uiView() = default;

uiView::~uiView() = default;

uiViewKind uiView::ViewKind() const
{
    return uiViewKind::View;
}

// The common gate of the input queries below. A view with a zero width or height, or in a pack not
// attached to a root pack, takes no input even when its handlers are set.
bool uiView::IsUsable() const
{
    return enabled && hiddenState == uiViewState::Shown && frame.Width() > 0 && frame.Height() > 0 &&
           hostPack != nullptr && hostPack->rootPack != nullptr;
}

// A plain view is a leaf; the zero count ends the loops of NotifyLayout and DispatchTick before
// they ask for a child.
unsigned uiView::ChildCount() const
{
    return 0;
}

uiView* uiView::ChildAt(unsigned) const
{
    return nullptr;
}

void uiView::CollectChildren(std::vector<uiView*>&) const {}

bool uiView::PassesHitsToChildren() const
{
    return false;
}

uiView* uiView::FindChildAt(float, float, const uiHitPredicate&)
{
    return nullptr;
}

bool uiView::WantsMouseDown() const
{
    return IsUsable() && OnMouseDown;
}

bool uiView::WantsMouseUp() const
{
    return IsUsable() && OnMouseUp;
}

bool uiView::WantsMouseMove() const
{
    return IsUsable() && OnMouseMove;
}

bool uiView::WantsWheel() const
{
    return IsUsable() && OnWheel;
}

bool uiView::WantsRightDown() const
{
    return IsUsable() && OnRightDown;
}

bool uiView::WantsRightUp() const
{
    return IsUsable() && OnRightUp;
}

bool uiView::WantsTap() const
{
    return IsUsable() && OnTap;
}

bool uiView::WantsDoubleTap() const
{
    return IsUsable() && OnDoubleTap;
}

bool uiView::WantsLongPress() const
{
    return IsUsable() && OnLongPress;
}

bool uiView::WantsTwoFingerTap() const
{
    return IsUsable() && OnTwoFingerTap;
}

uiDragMode uiView::DragMode() const
{
    return IsUsable() && OnDrag ? uiDragMode::Any : uiDragMode::None;
}

uiPinchMode uiView::PinchMode() const
{
    return IsUsable() && OnPinch ? uiPinchMode::Both : uiPinchMode::None;
}

// Looser than IsUsable on purpose of state and size: a hidden view, or one with an empty frame,
// still ticks, while a gone or disabled one does not.
bool uiView::WantsTick() const
{
    return enabled && hiddenState != uiViewState::Gone && hostPack != nullptr && hostPack->rootPack != nullptr &&
           OnTick;
}

bool uiView::WantsTouches() const
{
    return IsUsable() && OnTouches;
}

void uiView::UnbindNestedPacks() {}

// The view owns a fresh copy of the rule and the former one is destroyed, so no pointer to the old
// xRule may be kept across the call. Returning the view allows chaining; no layout is started
// here.
uiView* uiView::SetX(const uiDimension& rule)
{
    xRule = std::make_unique<uiDimension>(rule);
    return this;
}

uiView* uiView::SetWidth(const uiDimension& rule)
{
    widthRule = std::make_unique<uiDimension>(rule);
    return this;
}

uiView* uiView::SetY(const uiDimension& rule)
{
    yRule = std::make_unique<uiDimension>(rule);
    return this;
}

uiView* uiView::SetHeight(const uiDimension& rule)
{
    heightRule = std::make_unique<uiDimension>(rule);
    return this;
}

uiView* uiView::SetHeightPair(const uiDimension& fixedRule)
{
    return SetHeight(fixedRule);
}

void uiView::FillPack(uiView* view)
{
    if (view == nullptr) {
        return;
    }
    view->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    view->SetWidth(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
    view->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    view->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
}

void uiView::PlaceInside(uiView* reference, uiView* view, float left, float top, float right, float bottom)
{
    if (reference == nullptr || view == nullptr) {
        return;
    }
    view->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(0, reference), uiLength::Mm(left)));
    view->SetY(uiDimension::RelativeOffset(0, uiAnchor::Of(0, reference), uiLength::Mm(top)));
    // right and bottom are insets from the far edges, hence the sign: an inset of 2 becomes an
    // offset of -2 mm from the reference's far edge.
    view->SetWidth(uiDimension::RelativeOffset(1, uiAnchor::Of(1, reference), uiLength::Mm(-right)));
    view->SetHeight(uiDimension::RelativeOffset(1, uiAnchor::Of(1, reference), uiLength::Mm(-bottom)));
}

void uiView::SetFixedSize(uiView* view, float width, float height)
{
    if (view == nullptr) {
        return;
    }
    view->SetWidth(uiDimension::Fixed(uiLength::Px(width)));
    view->SetHeight(uiDimension::Fixed(uiLength::Px(height)));
}

// The style mark makes a second call do nothing; wrapping the handlers twice would add each
// pointer movement twice. The unit applies to width and height alone, x and y being pixels in
// either case.
void uiView::MakeDraggable(uiView* view, float width, float height, float x, float y, uiLengthUnit unit)
{
    if (view == nullptr || StyleGetFlag(view->style, kStyleDraggable)) {
        return;
    }
    view->clampMode = uiClampMode::KeepPartInside;
    // The offsets have to be in pixels because the drag handler below adds pointer pixels straight
    // to offset.value.
    view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(x)));
    view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(y)));
    view->SetWidth(uiDimension::Fixed(uiLength{unit, width}));
    view->SetHeight(uiDimension::Fixed(uiLength{unit, height}));

    // Every drag event moves the position rules by the pointer's movement and lays the pack out again.
    view->OnDrag = [previous = std::move(view->OnDrag)](uiView* self, unsigned phase, const uiDragData& drag) {
        // A rule that was replaced by one of another kind since has no position to move and is
        // left alone.
        if (self->xRule && self->xRule->kind == uiDimensionKind::Position) {
            // Only the step since the previous sample is added: an offset of 100 with the pointer
            // going from 40 to 47 becomes 107.
            self->xRule->offset.value += drag.current.x - drag.previous.x;
        }
        if (self->yRule && self->yRule->kind == uiDimensionKind::Position) {
            self->yRule->offset.value += drag.current.y - drag.previous.y;
        }
        if (self->hostPack != nullptr) {
            self->hostPack->Layout();
        }
        if (uiRootPack* root = self->RootPack()) {
            root->repaint = true;
        }
        // The earlier handler runs last, so it finds the view already moved and laid out.
        if (previous) {
            previous(self, phase, drag);
        }
    };
    // A position corrected by clamping becomes the new position.
    view->OnLayout = [previous = std::move(view->OnLayout)](uiView* self) {
        if (self->hostPack != nullptr) {
            const RectF& area = self->hostPack->rootGroup.frame;
            if (self->xRule && self->xRule->kind == uiDimensionKind::Position) {
                // The offset is counted from the root area: a frame at 120 in an area starting at
                // 20 stores 100. Without this write-back a drag beyond the clamp would pile up in
                // the offset, and the pointer would have to travel all that way back before the
                // view moved again.
                self->xRule->offset.value = self->frame.left - area.left;
            }
            if (self->yRule && self->yRule->kind == uiDimensionKind::Position) {
                self->yRule->offset.value = self->frame.top - area.top;
            }
        }
        if (previous) {
            previous(self);
        }
    };
    // A style the owner made something other than an object keeps its value (and the view is not marked).
    if (view->style.is_null()) {
        view->style = nlohmann::json::object();
    }
    if (view->style.is_object()) {
        view->style[std::string(kStyleDraggable)] = true;
    }
}

// After this a usable view reports that it wants each of these inputs, with handlers that do
// nothing in place of the missing ones. OnTick and OnLayout are not filled, so the view gains no
// ticks from it.
void uiView::FillDefaultHandlers(uiView* view)
{
    if (view == nullptr) {
        return;
    }
    FillIfEmpty(view->OnMouseDown, &DoNothingPointer);
    FillIfEmpty(view->OnMouseUp, &DoNothingPointer);
    FillIfEmpty(view->OnMouseMove, &DoNothingPointer);
    FillIfEmpty(view->OnWheel, &DoNothingWheel);
    FillIfEmpty(view->OnRightDown, &DoNothingPointer);
    FillIfEmpty(view->OnRightUp, &DoNothingPointer);
    FillIfEmpty(view->OnTap, &DoNothingPointer);
    FillIfEmpty(view->OnDoubleTap, &DoNothingPointer);
    FillIfEmpty(view->OnLongPress, &DoNothingPointer);
    FillIfEmpty(view->OnTwoFingerTap, &DoNothingTwoFinger);
    FillIfEmpty(view->OnDrag, &DoNothingDrag);
    FillIfEmpty(view->OnPinch, &DoNothingPinch);
    FillIfEmpty(view->OnTouches, &DoNothingTouches);
}

bool uiView::IsDoNothing(const uiDragHandler& handler)
{
    return HoldsFunction(handler, &DoNothingDrag);
}

bool uiView::IsDoNothing(const uiPinchHandler& handler)
{
    return HoldsFunction(handler, &DoNothingPinch);
}

// A view hears of the layout before its children, so a group's handler can still change what they
// will see.
void uiView::NotifyLayout(uiView* view)
{
    if (view == nullptr) {
        return;
    }
    if (view->OnLayout) {
        view->OnLayout(view);
    }
    // Read after the view's own handler, then fixed: children that a child's handler appends are
    // not notified in this walk.
    const unsigned count = view->ChildCount();
    for (unsigned i = 0; i < count; ++i) {
        uiView* child = view->ChildAt(i);
        if (child == nullptr) {
            continue;
        }
        // Recursion goes through groups only; a child of another kind gets its own OnLayout, and
        // its children are not visited from here.
        if (child->ViewKind() == uiViewKind::Group) {
            NotifyLayout(child);
        } else if (child->OnLayout) {
            child->OnLayout(child);
        }
    }
}

// Ticks the view, then its children, which are visited even when the view itself wants no tick.
// The view is used again after OnTick returns, so a tick handler must not delete its own view.
void uiView::DispatchTick(uiView* view)
{
    if (view == nullptr) {
        return;
    }
    if (view->WantsTick()) {
        // An interval below 1 ticks on every dispatch and leaves lastTick untouched.
        if (view->tickInterval < 1) {
            view->OnTick(view);
        } else if (uiNowMilliseconds() - view->lastTick >= view->tickInterval) {
            view->OnTick(view);
            // The clock is read afresh so that the interval runs from the handler's end: with an
            // interval of 100, a tick begun at 1000 that takes 30 ms is next due at 1130.
            view->lastTick = uiNowMilliseconds();
        }
    }
    // The count is read again on every step: a tick may add or remove children.
    for (unsigned i = 0; i < view->ChildCount(); ++i) {
        DispatchTick(view->ChildAt(i));
    }
}

uiRootPack* uiView::RootPack() const
{
    return hostPack != nullptr ? hostPack->rootPack : nullptr;
}

float uiView::DisplayScale() const
{
    const uiRootPack* root = RootPack();
    return root != nullptr ? root->displayScale : kDefaultDisplayScale;
}

}  // namespace Velkor
