/*
 * Scrolls a run of item packs along one axis and holds packs just for the items that meet the
 * view. Relayout measures the items into itemStarts; drags, wheel turns, animations and layout
 * then end in ScrollTo, which resolves the request, exchanges packs with the model and places
 * them. Two positions are kept: offset, the raw pull that input adds to, and effectiveOffset, the
 * position shown after a head or tail has stretched it. Tick carries out deferred reloads, steps
 * the animation, settles a list at rest and passes the tick on to the item packs.
 */
#include "ui/uiList.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/Canvas.h"
#include "ui/uiEasing.h"
#include "ui/uiRootPack.h"
#include "ui/uiTween.h"

namespace Velkor {

namespace {

// Offsets within this count as equal.
constexpr float kSameOffset = 1e-6f;
// A release faster than this flings, layout units per millisecond; a fling covers this × 800 ms at most.
constexpr float kFlingSpeedMm = 0.6f;
constexpr float kFlingMs = 800.0f;
// The wheel: a step of a tenth of the extent, at most 30 units, then a glide of up to 0.6 units/ms × 1600 ms.
constexpr float kWheelStepMm = 30.0f;
constexpr float kWheelGlideMs = 1600.0f;
constexpr float kWheelGlideSeconds = 1.6f;
// Paging: a page turns when moved a third of the extent or this far.
constexpr float kPageTurnMm = 60.0f;
constexpr float kSnapSeconds = 0.5f;
// The indicator stays this long after the last drag event or animation step, and is at least this long.
constexpr int64_t kIndicatorLingerMs = 500;
constexpr float kIndicatorMinimumMm = 3.0f;

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Deletes a view queued for deletion: one still in a pack leaves it with deletion.
void DeleteQueuedView(uiView* view)
{
    if (view == nullptr) {
        return;
    }
    if (view->hostPack != nullptr) {
        view->hostPack->RemoveView(view->id, true);
    } else {
        delete view;
    }
}

}  // namespace

uiList::uiList()
{
    OnDraw = &uiList::Draw;
    OnWheel = &uiList::OnWheelScroll;
    OnLayout = &uiList::OnLayoutHandler;
    OnDrag = &uiList::OnDragScroll;
    OnTick = &uiList::Tick;
    tickInterval = 0;
}

// Packs go back to the model here, so a model that still has packs on show must outlive the list
// or be detached first.
uiList::~uiList()
{
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    std::vector<uiView*> deletes = std::move(pendingDeletes);
    pendingDeletes.clear();
    for (uiView* view : deletes) {
        DeleteQueuedView(view);
    }
    head.reset();
    tail.reset();
    scrollTween.reset();
}

uiViewKind uiList::ViewKind() const
{
    return uiViewKind::List;
}

// Uses the size taken over by the last Relayout, not the frame, so it is 0 after a reset until a
// Relayout gets past its checks.
float uiList::Extent() const
{
    return orientation == uiOrientation::Horizontal ? width : height;
}

float uiList::Across() const
{
    return orientation == uiOrientation::Horizontal ? height : width;
}

// Content of 500 in a view of 300 scrolls to 200; content shorter than the view gives 0.
float uiList::MaxOffset() const
{
    return std::max(0.0f, contentLength - Extent());
}

// Looping needs two pages, because the page that enters at the edge must be a different pack from
// the one leaving.
bool uiList::IsLooping() const
{
    return paging && looping && itemStarts.size() >= 2;
}

bool uiList::IsTweenRunning() const
{
    return scrollTween != nullptr && !scrollTween->Finished();
}

uiPack* uiList::VisiblePack(unsigned index) const
{
    // Signed 64-bit arithmetic makes an index before firstVisible negative instead of wrapping
    // round to a large position.
    const int64_t position = static_cast<int64_t>(index) - firstVisible;
    if (position < 0 || position >= static_cast<int64_t>(visiblePacks.size())) {
        return nullptr;
    }
    return visiblePacks[static_cast<size_t>(position)];
}

float uiList::OriginX() const
{
    return frame.left + (hostPack != nullptr ? hostPack->originX : 0.0f);
}

float uiList::OriginY() const
{
    return frame.top + (hostPack != nullptr ? hostPack->originY : 0.0f);
}

// --- Hits, wheel and drag modes ---

bool uiList::PassesHitsToChildren() const
{
    // False during a scroll animation too; Tick ends that animation once the press target is the
    // list or something inside it.
    return !IsTweenRunning() && IsUsable();
}

uiView* uiList::FindChildAt(float x, float y, const uiHitPredicate& predicate)
{
    if (x < frame.left || x > frame.right || y < frame.top || y > frame.bottom || !IsUsable()) {
        return nullptr;
    }
    // The point comes in host pack coordinates, but item packs are placed and hit in window
    // coordinates.
    const float rootX = x + hostPack->originX;
    const float rootY = y + hostPack->originY;
    // Items are asked before the edge pack because Draw paints them over it.
    for (uiPack* pack : visiblePacks) {
        if (uiView* hit = pack->HitTest(rootX, rootY, predicate)) {
            return hit;
        }
    }
    if (edgePack != nullptr) {
        if (uiView* hit = edgePack->HitTest(rootX, rootY, predicate)) {
            return hit;
        }
    }
    return !predicate || predicate(this) ? this : nullptr;
}

bool uiList::WantsWheel() const
{
    // A head or tail makes even a short list scrollable, since it can be pulled out when the items
    // fit. DragMode applies the same rule.
    return IsUsable() && OnWheel && (head != nullptr || tail != nullptr || contentLength > Extent());
}

uiDragMode uiList::DragMode() const
{
    if (!IsUsable() || !OnDrag) {
        return uiDragMode::None;
    }
    if (head == nullptr && tail == nullptr && !(contentLength > Extent())) {
        return uiDragMode::None;
    }
    return orientation == uiOrientation::Horizontal ? uiDragMode::Horizontal : uiDragMode::Vertical;
}

bool uiList::IsGestureTarget(const uiView* view)
{
    if (view == nullptr) {
        return false;
    }
    const uiRootPack* root = view->RootPack();
    if (root == nullptr || !root->IsPointerDown()) {
        return false;
    }
    if (root->pressState != uiPressState::Pressed && root->pressState != uiPressState::Dragging &&
        root->pressState != uiPressState::Pinching) {
        return false;
    }
    // Up from the press target through parents and, from the root group of an item pack, to the list showing it.
    const uiView* at = root->pressTarget;
    while (at != nullptr) {
        if (at == view) {
            return true;
        }
        if (at->parent != nullptr) {
            at = at->parent;
        } else if (at->hostPack != nullptr && at == &at->hostPack->rootGroup) {
            // PlacePack sets this owner and ReturnPack clears it, so the climb leaves an item pack
            // only while a list shows it.
            at = at->hostPack->owner;
        } else {
            at = nullptr;
        }
    }
    return false;
}

// --- Packs ---

void uiList::UnbindPack(uiPack* pack)
{
    // A pack that is its own root is left alone, as is one that has no root to let go.
    if (pack != nullptr && pack->rootPack != nullptr && pack->rootPack != pack) {
        // A pack's own views may carry packs too; UnbindRoot takes care of them.
        pack->UnbindRoot();
    }
}

void uiList::UnbindNestedPacks()
{
    for (uiPack* pack : visiblePacks) {
        UnbindPack(pack);
    }
    UnbindPack(edgePack);
    UnbindPack(head.get());
    UnbindPack(tail.get());
}

void uiList::ReturnPack(uiPack* pack, int32_t index)
{
    if (pack == nullptr) {
        return;
    }
    pack->owner = nullptr;
    // A gesture in the pack ends, and the pack lets go of the root pack: a model may keep it beyond the root's life.
    // It takes the root again when it is placed.
    UnbindPack(pack);
    // A negative index marks a head or tail. Those belong to the list's shared pointers and must
    // not enter the model's pool.
    if (index >= 0 && model != nullptr) {
        model->RecycleItemView(static_cast<unsigned>(index), pack);
    }
}

void uiList::ClearItemViews()
{
    // The state is moved out and reset before the model is called, so a model that looks at the
    // list while recycling finds it empty rather than half returned.
    std::vector<uiPack*> packs = std::move(visiblePacks);
    visiblePacks.clear();
    const int32_t first = firstVisible;
    uiPack* edge = edgePack;
    const int32_t edgeIndex = edgeIndex_;
    firstVisible = 0;
    edgePack = nullptr;
    edgeSide = 0;
    edgeIndex_ = -1;
    for (size_t i = 0; i < packs.size(); ++i) {
        ReturnPack(packs[i], first + static_cast<int32_t>(i));
    }
    ReturnPack(edge, edgeIndex);
}

// Puts a pack at a distance along the axis from the list's start edge; the distance is negative
// for an item partly scrolled out. The pack fills the list across the axis.
void uiList::PlacePack(uiPack* pack, float along, float length) const
{
    pack->owner = const_cast<uiList*>(this);
    if (pack->rootPack == nullptr) {
        pack->rootPack = RootPack();
    }
    const float across = Across();
    RectF rect;
    if (orientation == uiOrientation::Horizontal) {
        pack->originX = OriginX() + along;
        pack->originY = OriginY();
        rect = RectF{0, 0, length, across};
    } else {
        pack->originX = OriginX();
        pack->originY = OriginY() + along;
        rect = RectF{0, 0, across, length};
    }
    // Scrolling mostly changes the origin and not the size, so a full Layout runs only for a new
    // frame. The views are still notified otherwise, because their place in the window may have
    // moved.
    if (!(pack->rootGroup.frame == rect)) {
        pack->rootGroup.frame = rect;
        pack->Layout();
    } else {
        uiView::NotifyLayout(&pack->rootGroup);
    }
}

// --- Model, reload and layout ---

void uiList::SetModel(uiListModel* newModel)
{
    // Must come before the model pointer changes, so that the packs return to the model that
    // supplied them.
    ClearItemViews();
    itemStarts.clear();
    width = 0;
    height = 0;
    contentLength = 0;
    offset = 0;
    previousOffset = 0;
    effectiveOffset = 0;
    previousEffectiveOffset = 0;
    model = newModel;
    Relayout();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void uiList::ReloadData()
{
    // Unlike SetModel, a reload leaves offset alone, and the ScrollTo in Relayout brings it into
    // the new range: without a tail, 800 becomes 200 when 500 of content remain in a view of 300.
    ClearItemViews();
    width = 0;
    height = 0;
    contentLength = 0;
    itemStarts.clear();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    Relayout();
}

// Defers the work to the next Tick, so a handler running inside an item pack does not lose that
// pack under its feet. Requests before that tick merge: the views to delete add up and the last
// non-empty callback wins. The list takes over the views, and each may be queued just once.
void uiList::RequestReload(std::vector<uiView*> deletes, ListCallback after)
{
    pendingDeletes.insert(pendingDeletes.end(), deletes.begin(), deletes.end());
    if (after) {
        AfterReload = std::move(after);
    }
    reloadPending = true;
}

void uiList::Relayout()
{
    if (model == nullptr || hostPack == nullptr || RootPack() == nullptr || frame.Width() <= 0 || frame.Height() <= 0) {
        return;
    }
    const bool horizontal = orientation == uiOrientation::Horizontal;
    const float newWidth = frame.Width();
    const float newHeight = frame.Height();
    const bool acrossChanged = horizontal ? newHeight != height : newWidth != width;
    const bool alongChanged = horizontal ? newWidth != width : newHeight != height;
    // A change across the axis can alter item lengths, so it measures again. A change along the
    // axis matters only to paging, where each item is one extent long, and to stickToEnd, whose
    // shift depends on the extent.
    const bool measure = itemStarts.empty() || acrossChanged || ((paging || stickToEnd) && alongChanged);
    float target = offset;
    width = newWidth;
    height = newHeight;
    const float extent = Extent();
    if (measure) {
        // A running animation aims at an offset computed from the old lengths.
        StopScrollTween();
        contentLength = 0;
        itemStarts.clear();
        const unsigned count = model->Count();
        itemStarts.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            itemStarts.push_back(contentLength);
            float length = extent;
            if (!paging) {
                // The model receives the fixed size across the axis and 0 along it; a length it
                // leaves at 0 gives an item without extent.
                float itemWidth = horizontal ? 0.0f : width;
                float itemHeight = horizontal ? height : 0.0f;
                model->ItemSize(i, itemWidth, itemHeight);
                length = horizontal ? itemWidth : itemHeight;
            }
            contentLength += length;
        }
    }
    if (stickToEnd && !paging) {
        // Short content is pushed against the end: three items of 50 in a view of 300 start at
        // 150, 200 and 250. The content length then equals the extent, so another pass without
        // measuring does not shift them twice.
        if (contentLength > 0 && contentLength < extent) {
            const float shift = extent - contentLength;
            for (float& start : itemStarts) {
                start += shift;
            }
            contentLength = extent;
        }
        // Until the first layout has been handled the list opens at its end; later layouts keep
        // the user's position.
        if (contentLength > 0 && laidOutOnce == 0) {
            target = contentLength - extent;
        }
    }
    // Keeps the same page when the page size changes: page index 2 starts at 600 with an extent of
    // 300 and at 800 with 400.
    if (paging && firstVisible >= 0 && static_cast<size_t>(firstVisible) < itemStarts.size()) {
        target = itemStarts[static_cast<size_t>(firstVisible)];
    }
    // Forced, because sizes and packs may have changed although the offset has not.
    ScrollTo(target, true);
}

void uiList::OnLayoutHandler(uiView* view)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (list == nullptr) {
        return;
    }
    list->Relayout();
    // Set after Relayout, which reads the flag to recognise the first layout.
    list->laidOutOnce = 1;
}

// --- Scrolling ---

uiList::Resolved uiList::ResolveOffset(float requested) const
{
    // Returns the raw offset to store and the position to show; they differ only where a head or
    // tail stretches the pull.
    const float extent = Extent();
    const float maximum = MaxOffset();
    float r = requested;
    if (IsLooping()) {
        // With three pages of 300, -300 becomes 600 and 900 becomes 0. Each pair shows the same
        // page in the same place, so the jump cannot be seen.
        if (r <= -extent) {
            r = contentLength - extent;
        } else if (r >= contentLength) {
            r = 0;
        }
        return {r, r};
    }
    auto* self = const_cast<uiList*>(this);
    if (r < 0) {
        if (head == nullptr) {
            return {0, 0};
        }
        const float limit = head->pullLimit > 0 ? head->pullLimit : extent;
        r = std::max(r, -limit);
        // Stretch works with a positive pull at both ends, hence the two sign changes here. With a
        // limit of 300, a request of -400 is held at -300, and StretchCubic without a size shows
        // it at -100.
        const float shown = head->Stretch ? -head->Stretch(self, head.get(), -r) : r;
        return {r, shown};
    }
    if (r > maximum) {
        if (tail == nullptr) {
            return {maximum, maximum};
        }
        const float limit = tail->pullLimit > 0 ? tail->pullLimit : extent;
        if (r - maximum > limit) {
            r = maximum + limit;
        }
        const float shown = tail->Stretch ? tail->Stretch(self, tail.get(), r - maximum) + maximum : r;
        return {r, shown};
    }
    return {r, r};
}

void uiList::ScrollTo(float requested, bool force)
{
    uiRootPack* root = RootPack();
    if (model == nullptr || hostPack == nullptr || root == nullptr) {
        return;
    }
    const Resolved resolved = ResolveOffset(requested);
    // An unforced request that resolves to the current offset ends here: no callback runs and
    // lastScrollMs is not renewed.
    if (!force && std::fabs(resolved.offset - offset) <= kSameOffset) {
        return;
    }
    // Both scroll callbacks get the requested value, not the resolved one. This one runs before
    // any pack is exchanged.
    if (OnWillScroll) {
        OnWillScroll(this, requested);
    }
    const float e = resolved.effective;
    const float extent = Extent();
    const float maximum = MaxOffset();
    const size_t count = itemStarts.size();

    // The item that contains the shown offset.
    size_t first = 0;
    if (count > 0) {
        // With starts 0, 100 and 250, a position of 120 finds 250 and steps back to item 1, while
        // exactly 100 stays on item 1. A position before the first start keeps item 0.
        const auto found = std::lower_bound(itemStarts.begin(), itemStarts.end(), e);
        if (found == itemStarts.end()) {
            first = count - 1;
        } else if (found != itemStarts.begin()) {
            first = static_cast<size_t>(found - itemStarts.begin());
            if (e < *found) {
                --first;
            }
        }
    }
    auto lengthOf = [&](size_t index) {
        // The last item has no successor, so its length comes from contentLength.
        return (index + 1 < count ? itemStarts[index + 1] : contentLength) - itemStarts[index];
    };
    // The items that intersect the view.
    size_t last = first;
    if (count > 0) {
        float at = itemStarts[first] - e;
        // Builds the half-open range from first to last; the start is negative when the first item
        // is partly scrolled out.
        while (at < extent && last < count) {
            at += lengthOf(last);
            ++last;
        }
    }

    // What stands beyond an end.
    enum class Edge { None, Item, Head, Tail };
    Edge edge = Edge::None;
    int32_t edgeIndex = -1;
    int32_t side = 0;
    float edgeAt = 0;
    float edgeLength = 0;
    if (IsLooping()) {
        // The page across the seam stands in as an edge pack. With three pages of 300, a position
        // of -50 puts the last page at -250, so its final 50 pixels show; a position of 650 puts
        // page 0 at 250.
        if (e < 0) {
            edge = Edge::Item;
            edgeIndex = static_cast<int32_t>(count) - 1;
            edgeAt = -extent - e;
        } else if (e > contentLength - extent) {
            edge = Edge::Item;
            edgeIndex = 0;
            edgeAt = contentLength - e;
            side = 1;
        }
        edgeLength = extent;
    } else if (e < 0 && head != nullptr) {
        edge = Edge::Head;
        edgeLength = head->size > 0 ? head->size : extent;
        // A head of size 100 shown at -100 lands at 0, just fully in view.
        edgeAt = -edgeLength - e;
    } else if (e > maximum && tail != nullptr) {
        edge = Edge::Tail;
        edgeLength = tail->size > 0 ? tail->size : extent;
        // The tail enters from the far edge of the view, even when the items do not fill it.
        edgeAt = extent - (e - maximum);
        side = 1;
    }

    // Packs of the old set that the new one does not show go back first, so that a model that pools or caches
    // packs can hand them out again at once.
    std::vector<uiPack*> oldPacks = std::move(visiblePacks);
    visiblePacks.clear();
    const int32_t oldFirst = firstVisible;
    uiPack* oldEdge = edgePack;
    const int32_t oldEdgeIndex = edgeIndex_;
    auto keptItem = [&](int32_t index) {
        return (index >= static_cast<int32_t>(first) && index < static_cast<int32_t>(last)) ||
               (edge == Edge::Item && index == edgeIndex);
    };
    for (size_t i = 0; i < oldPacks.size(); ++i) {
        const int32_t index = oldFirst + static_cast<int32_t>(i);
        if (!keptItem(index)) {
            ReturnPack(oldPacks[i], index);
            // The slot is emptied rather than erased, so slot position plus oldFirst still gives
            // the item index.
            oldPacks[i] = nullptr;
        }
    }
    if (oldEdge != nullptr) {
        // Index -1 stands for a head or tail, which can only be recognised by its pointer.
        const bool kept = oldEdgeIndex >= 0 ? keptItem(oldEdgeIndex)
                                            : (oldEdge == head.get() && edge == Edge::Head) ||
                                                  (oldEdge == tail.get() && edge == Edge::Tail);
        if (!kept) {
            ReturnPack(oldEdge, oldEdgeIndex);
            oldEdge = nullptr;
        }
    }
    // The pack an item had before, taken out of the old set.
    auto take = [&](int32_t index) -> uiPack* {
        const int64_t position = static_cast<int64_t>(index) - oldFirst;
        if (position >= 0 && position < static_cast<int64_t>(oldPacks.size())) {
            uiPack*& slot = oldPacks[static_cast<size_t>(position)];
            if (slot != nullptr) {
                return std::exchange(slot, nullptr);
            }
        }
        // A page that was the edge pack can become an ordinary visible one, and the reverse; its
        // pack moves over without a trip through the model.
        if (oldEdge != nullptr && oldEdgeIndex == index) {
            return std::exchange(oldEdge, nullptr);
        }
        return model->ItemView(static_cast<unsigned>(index));
    };

    uiPack* newEdge = nullptr;
    if (edge == Edge::Item) {
        newEdge = take(edgeIndex);
        if (newEdge == nullptr) {
            edgeIndex = -1;
        }
    } else if (edge == Edge::Head) {
        newEdge = head.get();
        // A head that stays is taken out of oldEdge, or the clean-up below would detach the pack
        // just placed.
        oldEdge = oldEdge == head.get() ? nullptr : oldEdge;
    } else if (edge == Edge::Tail) {
        newEdge = tail.get();
        oldEdge = oldEdge == tail.get() ? nullptr : oldEdge;
    }
    if (newEdge != nullptr) {
        PlacePack(newEdge, edgeAt, edgeLength);
    } else {
        side = 0;
    }

    std::vector<uiPack*> newPacks;
    newPacks.reserve(last - first);
    if (count > 0) {
        float at = itemStarts[first] - e;
        for (size_t index = first; index < last; ++index) {
            const float length = lengthOf(index);
            uiPack* pack = take(static_cast<int32_t>(index));
            // The row stops at the first item the model refuses. Skipping it instead would break
            // the rule that visiblePacks is contiguous from firstVisible, on which VisiblePack and
            // the recycling indices rest.
            if (pack == nullptr) {
                break;
            }
            PlacePack(pack, at, length);
            newPacks.push_back(pack);
            at += length;
        }
    }
    // What was left over (an item whose successor the model refused) goes back too.
    for (size_t i = 0; i < oldPacks.size(); ++i) {
        if (oldPacks[i] != nullptr) {
            ReturnPack(oldPacks[i], oldFirst + static_cast<int32_t>(i));
        }
    }
    if (oldEdge != nullptr) {
        ReturnPack(oldEdge, oldEdgeIndex);
    }

    visiblePacks = std::move(newPacks);
    firstVisible = static_cast<int32_t>(first);
    edgePack = newEdge;
    edgeSide = side;
    edgeIndex_ = newEdge != nullptr && edge == Edge::Item ? edgeIndex : -1;

    // The old values are saved first because SnapToPage and SnapOpenOrClosed compare each pair to
    // learn which way the list last moved.
    previousOffset = offset;
    offset = resolved.offset;
    previousEffectiveOffset = effectiveOffset;
    effectiveOffset = e;
    lastScrollMs = uiNowMilliseconds();
    root->repaint = true;
    if (OnDidScroll) {
        OnDidScroll(this, requested);
    }
}

bool uiList::AnimateScrollTo(float target, float seconds)
{
    // Already being at the target leaves any running animation untouched; the result tells whether
    // a new one started.
    if (std::fabs(offset - target) <= kSameOffset) {
        return false;
    }
    StopScrollTween();
    auto tween = std::make_shared<uiTween>();
    tween->from = offset;
    tween->to = target;
    tween->duration = seconds;
    tween->easing = &Easing::CubicOut;
    tween->OnUpdate = [this](float value) { ScrollTweenUpdate(value); };
    // The first step in Tick measures its time from here, not from the previous animation. The
    // scroll indicator's linger uses the same stamp.
    tweenLastMs = uiNowMilliseconds();
    tween->Start();
    scrollTween = std::move(tween);
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    return true;
}

void uiList::StopScrollTween()
{
    scrollTween.reset();
}

void uiList::ScrollTweenUpdate(float value)
{
    const float before = offset;
    ScrollTo(value);
    // A step that asks for no movement proves nothing; without this return, a first step with no
    // time elapsed would count as stuck.
    if (std::fabs(value - before) <= kSameOffset) {
        return;
    }
    // The tween asked for movement and ScrollTo held the offset, as at an end without a head or
    // tail, so further steps would be wasted.
    const bool stuck = std::fabs(offset - before) <= kSameOffset;
    // A looping list that wrapped lands a whole content length away from the value asked for.
    const float wrapTolerance = std::max(kSameOffset, contentLength * kSameOffset);
    const bool wrapped = IsLooping() && std::fabs(std::fabs(offset - value) - contentLength) <= wrapTolerance;
    // The pointer is checked again because a scroll callback may have dropped the tween during
    // ScrollTo.
    if ((stuck || wrapped) && scrollTween != nullptr && !scrollTween->stopped) {
        scrollTween->stopped = true;
        if (scrollTween->OnStop) {
            scrollTween->OnStop();
        }
    }
}

void uiList::SnapToPage(ScrollDir direction)
{
    if (!paging || RootPack() == nullptr || itemStarts.empty()) {
        return;
    }
    const float e = effectiveOffset;
    const float extent = Extent();
    float current = firstVisible >= 0 && static_cast<size_t>(firstVisible) < itemStarts.size()
                        ? itemStarts[static_cast<size_t>(firstVisible)]
                        : 0.0f;
    // Before the seam firstVisible is 0, but the page in view is the last one, which runs from
    // -extent to 0.
    if (IsLooping() && e < 0) {
        current -= extent;
    }
    // On the last page of a list without looping or a tail this lies past the end; ResolveOffset
    // holds the offset and the tween then ends as stuck.
    const float next = current + extent;
    float target = current;
    if (direction == ScrollDir::Forward) {
        target = next;
    } else if (direction == ScrollDir::Backward) {
        // Scrolling back has already made the earlier page the first visible one: dragged from 600
        // to 560 with pages of 300, current is 300.
        target = current;
    } else {
        // Tick comes here again and again while the list rests, and a page in place needs no
        // animation.
        if (std::fabs(e - current) <= kSameOffset) {
            return;
        }
        const float turn = kPageTurnMm / DisplayScale();
        // The threshold counts from the page being left. With pages of 300 and a third as the
        // smaller threshold, moving forward from 300 to 410 turns to 600; moving back from 600 to
        // 510 returns to 600, and to 480 goes on to 300.
        if (e > previousEffectiveOffset) {
            target = e - current >= extent / 3 || e - current >= turn ? next : current;
        } else {
            target = next - e < extent / 3 && next - e < turn ? next : current;
        }
    }
    AnimateScrollTo(target, kSnapSeconds);
}

// --- Handlers ---

void uiList::OnDragScroll(uiView* view, unsigned phase, const uiDragData& drag)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (list == nullptr || list->RootPack() == nullptr) {
        return;
    }
    if (list->itemStarts.empty() && list->head == nullptr && list->tail == nullptr) {
        return;
    }
    const bool horizontal = list->orientation == uiOrientation::Horizontal;
    const float moved = horizontal ? drag.current.x - drag.previous.x : drag.current.y - drag.previous.y;
    // Content follows the finger, so a move towards the start edge raises the offset. Adding to
    // the raw offset keeps a stretched pull from being stretched again.
    list->ScrollTo(list->offset - moved);
    if (phase == 2) {
        const float scale = list->DisplayScale();
        const float velocity = horizontal ? drag.vx : drag.vy;
        const float fastest = kFlingSpeedMm / scale;
        float glide = 0;
        ScrollDir direction = ScrollDir::None;
        // Slower releases keep direction None, which leaves the choice to the distance moved.
        // Faster ones are capped, so a non-zero glide has exactly the speed fastest.
        if (std::fabs(velocity) >= fastest) {
            glide = Clamp(-velocity, -fastest, fastest);
            direction = glide > 0 ? ScrollDir::Forward : ScrollDir::Backward;
        }
        const float e = list->effectiveOffset;
        const float maximum = list->MaxOffset();
        // The order matters: a looping list ignores head and tail, and a head or tail in view
        // decides before paging does. One without a callback falls through to the branches below.
        if (list->IsLooping()) {
            list->SnapToPage(direction);
        } else if (list->head != nullptr && e < 0 && list->head->OnRelease) {
            list->head->OnRelease(list, list->head.get(), direction);
        } else if (list->tail != nullptr && e > maximum && list->tail->OnRelease) {
            list->tail->OnRelease(list, list->tail.get(), direction);
        } else if (list->paging) {
            list->SnapToPage(direction);
        } else if (glide != 0) {
            const float target = Clamp(list->offset + kFlingMs * glide, 0, maximum);
            // The time shrinks with the distance the end cuts off. At a display scale of 0.25 the
            // full glide is 1920 pixels in 2 s; with 960 pixels left it takes 1 s.
            const float seconds =
                std::fabs((target - list->offset) / (kFlingMs * glide)) * (1.5f * std::fabs(glide / fastest) + 0.5f);
            list->AnimateScrollTo(target, seconds);
        }
    }
    list->lastDragMs = uiNowMilliseconds();
}

void uiList::OnWheelScroll(uiView* view, float, float, short delta)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (list == nullptr || (list->itemStarts.empty() && list->head == nullptr && list->tail == nullptr)) {
        return;
    }
    const float scale = list->DisplayScale();
    const float step = std::min(list->Extent() / 10, kWheelStepMm / scale);
    const float maximum = list->MaxOffset();
    float target = 0;
    ScrollDir direction = ScrollDir::None;
    // A turn towards the user (a negative delta) scrolls towards the end.
    if (delta < 0) {
        target = list->offset + step;
        // A step that starts inside the content stops at its end, so pulling out the tail takes
        // another turn: with a maximum of 200, a step of 50 from 180 gives 200, not 230.
        if (list->offset < maximum && target > maximum) {
            target = maximum;
        }
        direction = ScrollDir::Forward;
    } else {
        target = list->offset - step;
        if (list->offset > 0 && target < 0) {
            target = 0;
        }
        direction = ScrollDir::Backward;
    }
    list->ScrollTo(target);

    const float e = list->effectiveOffset;
    if (list->IsLooping()) {
        list->SnapToPage(direction);
    } else if (list->head != nullptr && e < 0 && list->head->OnWheelEnd) {
        list->head->OnWheelEnd(list, list->head.get(), direction);
    } else if (list->tail != nullptr && e > maximum && list->tail->OnWheelEnd) {
        list->tail->OnWheelEnd(list, list->tail.get(), direction);
    } else if (list->paging) {
        list->SnapToPage(direction);
    } else {
        // At a display scale of 0.25 the glide is 3840 pixels in 1.6 s; if only 960 remain before
        // the end, it takes 0.4 s.
        const float glide = (direction == ScrollDir::Forward ? 1.0f : -1.0f) * kFlingSpeedMm * kWheelGlideMs / scale;
        const float end = Clamp(list->offset + glide, 0, maximum);
        list->AnimateScrollTo(end, std::fabs((end - list->offset) / glide) * kWheelGlideSeconds);
    }
}

void uiList::Tick(uiView* view)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (list == nullptr) {
        return;
    }
    uiRootPack* root = list->RootPack();
    if (list->reloadPending) {
        // Cleared before the work starts, so a reload requested by a callback during it is kept
        // for the next tick.
        list->reloadPending = false;
        list->ReloadData();
        // The queued views go only after the reload has given the old packs back.
        std::vector<uiView*> deletes = std::move(list->pendingDeletes);
        list->pendingDeletes.clear();
        for (uiView* queued : deletes) {
            DeleteQueuedView(queued);
        }
        ListCallback after = std::move(list->AfterReload);
        // A moved-from function object has an unspecified value, so it is emptied explicitly
        // before the callback can set a new one.
        list->AfterReload = nullptr;
        if (after) {
            after(list);
        }
        return;
    }

    const bool gesture = IsGestureTarget(list);
    // A finger on the list or in one of its items halts the scroll and holds back the settling
    // below.
    if (gesture) {
        list->StopScrollTween();
    }
    if (list->scrollTween != nullptr) {
        // A finished tween is dropped on the tick after its last step, and the settling below can
        // act in that same tick.
        if (list->scrollTween->Finished()) {
            list->scrollTween.reset();
            if (root != nullptr) {
                root->repaint = true;
            }
        } else {
            // The step may end in a callback that drops the tween.
            const std::shared_ptr<uiTween> tween = list->scrollTween;
            const int64_t now = uiNowMilliseconds();
            // Steps by elapsed time, so the tick rate does not change how long the animation
            // lasts.
            tween->Step(static_cast<float>(now - list->tweenLastMs) / 1000.0f);
            list->tweenLastMs = now;
        }
    }
    if (list->scrollTween == nullptr && !gesture) {
        const float e = list->effectiveOffset;
        if (list->IsLooping()) {
            list->SnapToPage(ScrollDir::None);
        } else if (list->head != nullptr && e < 0 && list->head->OnIdle) {
            list->head->OnIdle(list, list->head.get());
        } else if (list->tail != nullptr && e > list->MaxOffset() && list->tail->OnIdle) {
            list->tail->OnIdle(list, list->tail.get());
        } else if (list->paging) {
            list->SnapToPage(ScrollDir::None);
        }
    }
    const bool shown = list->IndicatorVisible();
    // The linger runs out without any scrolling, so a change of visibility has to ask for the
    // repaint itself.
    if (shown != list->indicatorShown) {
        list->indicatorShown = shown;
        if (root != nullptr) {
            root->repaint = true;
        }
    }
    // Item packs are not children of the list: their views tick through it. A tick may scroll, so the packs are
    // taken first.
    std::vector<uiPack*> packs;
    packs.reserve(list->visiblePacks.size() + 1);
    if (list->edgePack != nullptr) {
        packs.push_back(list->edgePack);
    }
    packs.insert(packs.end(), list->visiblePacks.begin(), list->visiblePacks.end());
    for (uiPack* pack : packs) {
        uiView::DispatchTick(&pack->rootGroup);
    }
}

bool uiList::IndicatorVisible() const
{
    const uiRootPack* root = RootPack();
    if (indicatorColor.Word() == 0 || !(indicatorThickness.value > 0) || root == nullptr) {
        return false;
    }
    if (contentLength <= Extent() && head == nullptr && tail == nullptr) {
        return false;
    }
    if (root->pressTarget == this && root->pressState == uiPressState::Dragging) {
        return true;
    }
    if (IsTweenRunning()) {
        return true;
    }
    const int64_t now = uiNowMilliseconds();
    // Each animation step and drag event renews its stamp, so the indicator outlasts the movement
    // instead of flickering between steps.
    return now - tweenLastMs <= kIndicatorLingerMs || now - lastDragMs <= kIndicatorLingerMs;
}

void uiList::Draw(uiView* view, Canvas* canvas)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (list == nullptr || canvas == nullptr || list->frame.Width() <= 0 || list->frame.Height() <= 0) {
        return;
    }
    if (list->OnDrawBackground) {
        list->OnDrawBackground(list, canvas);
    }
    if ((!list->visiblePacks.empty() || list->edgePack != nullptr) && list->hostPack != nullptr) {
        // Item packs are placed in window coordinates.
        canvas->Save();
        // Cancels the host pack's origin, which the packs' own window origins already contain.
        canvas->Translate(-list->hostPack->originX, -list->hostPack->originY);
        if (list->edgePack != nullptr) {
            list->edgePack->Draw(canvas);
        }
        for (uiPack* pack : list->visiblePacks) {
            pack->Draw(canvas);
        }
        canvas->Restore();
    }

    // Records what is painted now, so that Tick asks for a repaint only when the answer differs.
    list->indicatorShown = list->IndicatorVisible();
    if (list->indicatorShown) {
        const float e = list->effectiveOffset;
        const float extent = list->Extent();
        const float maximum = list->MaxOffset();
        const float length = list->contentLength;
        float start = 0;
        float end = 0;
        bool bar = true;
        bool done = false;
        if (list->IsLooping() && list->edgePack != nullptr && (e < 0 || e > maximum)) {
            done = true;
            if (length <= 0) {
                start = 0;
                end = 1;
            } else if (e < 0) {
                // Across the seam the bar covers just the part at its own end: with pages of 300,
                // content of 900 and a position of -100, it runs from 0 to 200/900.
                start = 0;
                end = (e + extent) / length;
            } else {
                end = 1;
                start = 1 - (extent - e + maximum) / length;
            }
        }
        if (!done) {
            const float total = std::max(extent, length);
            if (list->head != nullptr && e < 0) {
                start = 0;
                // The pulled distance counts as extra content, so the bar shrinks during the pull:
                // 300 of 900 pulled by 100 gives 0.3 instead of a third.
                end = extent / (total - e);
            } else if (list->tail != nullptr && e > maximum) {
                end = 1;
                start = 1 - extent / (total + e - maximum);
            } else if (length <= 0) {
                bar = false;
            } else {
                start = e / length;
                end = start + extent / length;
            }
        }
        if (start == 0 && end == 0) {
            bar = false;
        }
        if (bar) {
            const float scale = list->DisplayScale();
            float a = start * extent;
            float b = end * extent;
            const float minimum = kIndicatorMinimumMm / scale;
            // A bar that is too short grows towards the end, and one that would then pass the end
            // is set back to finish there.
            if (b - a < minimum) {
                b = a + minimum;
                if (b >= extent) {
                    b = extent;
                    a = extent - minimum;
                }
            }
            const float lineWidth = list->indicatorThickness.Pixels(scale);
            const float margin = list->indicatorMargin.Pixels(scale);
            const float half = lineWidth / 2;
            const bool horizontal = list->orientation == uiOrientation::Horizontal;
            const RectF& f = list->frame;
            const float nearEdge = horizontal ? f.left : f.top;
            const float farEdge = horizontal ? f.right : f.bottom;
            // Keeps the rounded ends inside the frame.
            float shift = 0;
            // Round caps reach half a line width past each end point: a bar 8 pixels wide starting
            // at 0 moves by 4.
            if (a < half) {
                shift = half - a;
            } else if (nearEdge + b > farEdge - half) {
                shift = (farEdge - half) - (nearEdge + b);
            }
            canvas->SetLineWidth(lineWidth);
            canvas->SetStrokeColor(list->indicatorColor);
            canvas->SetLineCap(LineCap::Round);
            if (horizontal) {
                const float y = f.bottom - margin - half;
                canvas->DrawLine(f.left + a + shift, y, f.left + b + shift, y);
            } else {
                const float x = f.right - margin - half;
                canvas->DrawLine(x, f.top + a + shift, x, f.top + b + shift);
            }
        }
    }
    if (list->OnDrawForeground) {
        list->OnDrawForeground(list, canvas);
    }
}

}  // namespace Velkor
