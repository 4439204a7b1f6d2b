// The toolkit's one scrolling container. A list asks its model (ui/uiListModel.h) how many items there are and how
// long each is, keeps the start offset of every item, and holds packs only for the items that intersect the view:
// packs that scroll out go back to the model, which may pool or cache them. It scrolls by drag, fling, wheel and
// animation, with optional paging, looping, a pull-out head and tail (ui/uiHeadTail.h) and a scroll indicator.
//
// Every item is a uiPack with its own small view tree, placed by the list at an absolute window position (the pack's
// origin) and drawn, hit-tested and ticked through the list; item packs are not children of the list.
//
// Offsets and sizes are float pixels; constants given in millimetres are divided by the display scale of the list's
// root pack (0.2 without one). Without a model, a host pack bound to a root pack, or with an empty frame, a list shows
// nothing and ignores scrolls.
//
// UI thread only. The list never locks: models that show data of other threads copy it under its owner's lock
// before ReloadData.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Color.h"
#include "ui/uiHeadTail.h"
#include "ui/uiListModel.h"
#include "ui/uiView.h"

namespace Velkor {

class uiTween;

// The axis along which the items follow each other.
enum class uiOrientation : int32_t { Vertical = 0, Horizontal = 1 };

class uiList : public uiView {
public:
    using DrawCallback = std::function<void(uiList*, Canvas*)>;
    using ScrollCallback = std::function<void(uiList*, float requestedOffset)>;
    using ListCallback = std::function<void(uiList*)>;

    // What an offset request resolves to: the clamped offset and the offset actually shown (they differ while a
    // head or tail is stretched).
    struct Resolved {
        float offset = 0.0f;
        float effective = 0.0f;
    };

    // Installs Draw, OnWheelScroll, OnLayoutHandler, OnDragScroll and Tick as the view's handlers.
    uiList();
    // Gives every pack back to the model, deletes the views still queued for deletion. Never deletes the model.
    ~uiList() override;

    // --- Virtual operations ---
    uiViewKind ViewKind() const override;
    // Only while no scroll animation runs and the list is usable: a tap during an animated scroll reaches the list.
    bool PassesHitsToChildren() const override;
    // The view of the visible item packs (in item order), then of the edge pack, that the point hits; then the list
    // itself when the predicate accepts it. Null outside the frame or when the list is not usable.
    uiView* FindChildAt(float x, float y, const uiHitPredicate& predicate) override;
    // Usable, OnWheel set, and a head, a tail or more content than fits.
    bool WantsWheel() const override;
    // Usable with OnDrag set and a head, a tail or more content than fits: drags along the list's axis.
    uiDragMode DragMode() const override;
    // Gives the packs back, measures every item again and scrolls to the current offset clamped to the new content.
    // Owners call it after the model's data changed.
    virtual void ReloadData();

    // --- Operations ---
    // Gives the packs back and makes the model the list's (the old one is not deleted); offsets go back to 0.
    void SetModel(uiListModel* newModel);
    // The deferred reload: the next tick reloads, deletes the queued views and calls the one-shot after callback.
    void RequestReload(std::vector<uiView*> deletes = {}, ListCallback after = nullptr);
    // Scrolls at once. Without force nothing happens when the clamped offset equals the current one within 1e-6.
    void ScrollTo(float requested, bool force = false);
    // Animates the offset to the target over the seconds (cubic ease-out). False, starting nothing, when the offset
    // is already there within 1e-6.
    bool AnimateScrollTo(float target, float seconds);
    // Drops the scroll animation without calling its stop callback.
    void StopScrollTween();
    // Gives every visible pack and an edge item pack back to the model (a head or tail stays with the list), ending
    // any gesture in them and unbinding them from the root pack.
    void ClearItemViews();
    // Measures the items when needed and scrolls to the current offset (forced). Run by the layout handler,
    // SetModel and ReloadData.
    void Relayout();
    Resolved ResolveOffset(float requested) const;
    // Paging lists: animates to the start of the current or the next page.
    void SnapToPage(ScrollDir direction);
    // The scroll animation's update: scrolls to the value, and stops the animation when it can go no further.
    void ScrollTweenUpdate(float value);
    // Whether the scroll indicator shows now: while the list is dragged or animated and 500 ms after.
    bool IndicatorVisible() const;
    // A scroll animation exists and has not finished.
    bool IsTweenRunning() const;

    // True while a pointer is down and the running press, drag or pinch started on the view or on a view inside it
    // (its descendants and the views of the packs a list shows).
    static bool IsGestureTarget(const uiView* view);

    // --- Quantities of the current layout ---
    // The list's length along its axis (E) and its size across (C), pixels.
    float Extent() const;
    float Across() const;
    // The largest in-bounds offset: max(0, contentLength − E).
    float MaxOffset() const;
    // Paging and looping with at least two items.
    bool IsLooping() const;
    unsigned MeasuredCount() const { return static_cast<unsigned>(itemStarts.size()); }
    // The visible pack of the item, or null when it has none.
    uiPack* VisiblePack(unsigned index) const;

    // --- The installed handlers ---
    static void Draw(uiView* view, Canvas* canvas);
    static void OnWheelScroll(uiView* view, float x, float y, short delta);
    static void OnLayoutHandler(uiView* view);
    static void OnDragScroll(uiView* view, unsigned phase, const uiDragData& drag);
    static void Tick(uiView* view);

    // --- Fields ---
    uiOrientation orientation = uiOrientation::Vertical;
    // Every item is exactly one extent long and scrolling settles on item starts.
    bool paging = false;
    // With paging and at least two items, scrolling past either end wraps around.
    bool looping = false;
    // Items shorter in total than the view are pushed to its far end, and the first layout starts at the end.
    bool stickToEnd = false;
    DrawCallback OnDrawBackground;
    DrawCallback OnDrawForeground;
    uiLength indicatorThickness = uiLength::Mm(1.5f);
    uiLength indicatorMargin = uiLength::Mm(1.5f);
    // Transparent by default: no visible indicator until the owner sets an opaque colour; the word 0 switches the
    // indicator off entirely.
    Color indicatorColor{0x00646464u};
    // Whether the last draw drew the indicator.
    bool indicatorShown = false;
    ScrollCallback OnWillScroll;
    ScrollCallback OnDidScroll;
    // 0 until the first run of the layout handler.
    int32_t laidOutOnce = 0;
    uiListModel* model = nullptr;
    // The requested offset after clamping, and the one before it.
    float offset = 0.0f;
    float previousOffset = 0.0f;
    // The offset actually shown, and the one before it.
    float effectiveOffset = 0.0f;
    float previousEffectiveOffset = 0.0f;
    // Toolkit-clock milliseconds of the last drag event and of the last applied scroll.
    int64_t lastDragMs = 0;
    int64_t lastScrollMs = 0;
    // The view size the item offsets were measured for, and the sum of all item lengths.
    float width = 0.0f;
    float height = 0.0f;
    float contentLength = 0.0f;
    // The start of every item along the axis, ascending.
    std::vector<float> itemStarts;
    // The packs of the items firstVisible, firstVisible + 1, ... in order.
    std::vector<uiPack*> visiblePacks;
    int32_t firstVisible = 0;
    // The extra pack beyond an end (the wrapped-around item of a looping list, or the head or tail) and its side:
    // 0 before the start, 1 after the end.
    uiPack* edgePack = nullptr;
    int32_t edgeSide = 0;
    int64_t tweenLastMs = 0;
    std::shared_ptr<uiTween> scrollTween;
    std::shared_ptr<uiHeadTail> head;
    std::shared_ptr<uiHeadTail> tail;
    bool reloadPending = false;
    std::vector<uiView*> pendingDeletes;
    ListCallback AfterReload;

protected:
    // Lets go of the root pack in every pack the list shows. Packs given back to the model hold no root pack.
    void UnbindNestedPacks() override;
    // Lets the pack (and any packs its views carry) drop its root pack.
    static void UnbindPack(uiPack* pack);

private:
    // The list's top-left corner in window coordinates.
    float OriginX() const;
    float OriginY() const;
    // Places a pack at the distance along the axis from the list origin with the length along and the size across.
    void PlacePack(uiPack* pack, float along, float length) const;
    // Hands a pack back to the model as the item, or keeps a head or tail: its owner cleared, a gesture in it ended,
    // its root pack dropped.
    void ReturnPack(uiPack* pack, int32_t index);
    // The item index of the edge pack when it is an item, else −1.
    int32_t edgeIndex_ = -1;
};

}  // namespace Velkor
