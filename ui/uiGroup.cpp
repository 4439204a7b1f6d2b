/*
 * Keeps a tree of views in step with its pack's id table, and finds the view under a point.
 * AddChild works in two phases: it checks the whole incoming subtree and picks missing ids without
 * changing anything, then links the views, registers them by id and runs OnAttach. Hit testing
 * walks the children from last to first and descends through those that pass hits on.
 */
#include "ui/uiGroup.h"

#include "ui/uiPack.h"

namespace Velkor {

namespace {

bool Contains(const RectF& frame, float x, float y)
{
    return x >= frame.left && x <= frame.right && y >= frame.top && y <= frame.bottom;
}

bool Accepts(const uiHitPredicate& predicate, uiView* view)
{
    return !predicate || predicate(view);
}

}  // namespace

uiViewKind uiGroup::ViewKind() const
{
    return uiViewKind::Group;
}

unsigned uiGroup::ChildCount() const
{
    return static_cast<unsigned>(children.size());
}

uiView* uiGroup::ChildAt(unsigned index) const
{
    return index < children.size() ? children[index] : nullptr;
}

void uiGroup::CollectChildren(std::vector<uiView*>& out) const
{
    for (uiView* child : children) {
        out.push_back(child);
        // Depth first: a child comes before its own descendants, and AddChild attaches in this
        // order.
        child->CollectChildren(out);
    }
}

bool uiGroup::PassesHitsToChildren() const
{
    return IsUsable();
}

uiView* uiGroup::FindChildAt(float x, float y, const uiHitPredicate& predicate)
{
    if (!Contains(frame, x, y) || !IsUsable()) {
        return nullptr;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        uiView* child = *it;
        // A group or form weighs itself inside FindChildAt, so on null the search moves straight
        // to the sibling below.
        if (child->PassesHitsToChildren()) {
            if (uiView* hit = child->FindChildAt(x, y, predicate)) {
                return hit;
            }
        } else if (Accepts(predicate, child) && Contains(child->frame, x, y) && child->IsUsable()) {
            return child;
        }
    }
    return Accepts(predicate, this) ? this : nullptr;
}

bool uiGroup::AddChild(uiView* child)
{
    uiPack* pack = hostPack;
    if (child == nullptr || pack == nullptr || child->parent != nullptr || child->hostPack != nullptr) {
        return false;
    }
    std::vector<uiView*> descendants;
    child->CollectChildren(descendants);

    // Check the whole subtree before anything changes: no member may be in a pack already, and every id it brings
    // must be free in the pack and unique within the subtree.
    uiIdSet taken;
    std::vector<uiView*> needIds;
    auto check = [&](uiView* view) {
        if (view->id == kNoViewId) {
            needIds.push_back(view);
            return true;
        }
        // The insert fails on a repeat, so two descendants that both carry id 7 make AddChild
        // return false.
        return !pack->IdInUse(view->id) && taken.insert(view->id).second;
    };
    if (!check(child)) {
        return false;
    }
    for (uiView* descendant : descendants) {
        if (descendant->hostPack != nullptr || !check(descendant)) {
            return false;
        }
    }
    std::vector<uiViewId> newIds;
    for (size_t i = 0; i < needIds.size(); ++i) {
        // The set holds the subtree's own ids and those picked so far, for NewId to avoid. The
        // results wait in newIds because a later failure must leave the views unchanged.
        const uiViewId newId = pack->NewId(taken);
        if (newId == kNoViewId) {
            return false;
        }
        taken.insert(newId);
        newIds.push_back(newId);
    }
    for (size_t i = 0; i < needIds.size(); ++i) {
        needIds[i]->id = newIds[i];
    }

    // The toast stays last and so is drawn on top of its siblings: adding b to [a, toast] gives
    // [a, b, toast].
    if (!children.empty() && children.back()->id == kToastId) {
        children.insert(children.end() - 1, child);
    } else {
        children.push_back(child);
    }
    child->parent = this;
    child->hostPack = pack;
    pack->views[child->id] = child;
    for (uiView* descendant : descendants) {
        descendant->hostPack = pack;
        pack->views[descendant->id] = descendant;
    }
    // The whole subtree is linked and registered before the first handler runs, so a handler can
    // already find the other new views by id.
    if (child->OnAttach) {
        child->OnAttach(child);
    }
    for (uiView* descendant : descendants) {
        if (descendant->OnAttach) {
            descendant->OnAttach(descendant);
        }
    }
    return true;
}

}  // namespace Velkor
