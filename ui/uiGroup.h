// A view with children. The child order is the drawing order and the reverse of the hit order: the last child is
// drawn last and hit first. A group does not own its children; its pack does.
#pragma once

#include <vector>

#include "ui/uiView.h"

namespace Velkor {

class uiGroup : public uiView {
public:
    uiGroup() = default;
    ~uiGroup() override = default;

    uiViewKind ViewKind() const override;
    unsigned ChildCount() const override;
    uiView* ChildAt(unsigned index) const override;
    void CollectChildren(std::vector<uiView*>& out) const override;
    bool PassesHitsToChildren() const override;
    // Null outside the frame (its edges count as inside) or when the group is not usable; else the first child from
    // the top that takes the hit, or the group itself when the predicate accepts it.
    uiView* FindChildAt(float x, float y, const uiHitPredicate& predicate) override;

    // Adds the child (with every descendant it carries) to this group's pack: a child without id gets a free one in
    // 1..65535; it goes before the toast when the toast is the last child. False, with nothing changed, for a null
    // child, a group outside any pack, a child or descendant that is already in a pack or has a parent, an id that
    // the pack already uses, or a pack with no free id left. OnAttach runs for the child, then its descendants.
    bool AddChild(uiView* child);

    uiLayoutMode layoutMode = uiLayoutMode::Rules;
    std::vector<uiView*> children;
};

}  // namespace Velkor
