// A form: a view that carries a pack of its own. The form's content lives in that pack with ids of its own; the
// form draws, lays out and ticks it through three handlers its constructor installs. Forms are shown over a mask
// with uiRootPack::ShowForm. A form reports no children: hits and ticks reach its content through its pack.
#pragma once

#include <functional>
#include <vector>

#include "ui/uiPack.h"

namespace Velkor {

class uiForm : public uiView {
public:
    using DrawCallback = std::function<void(uiView* form, Canvas* canvas)>;

    uiForm();
    // Destroys the pack and with it every view left in it.
    ~uiForm() override;

    bool PassesHitsToChildren() const override;
    // Null outside the frame or when the form is not usable; else the view of the form's pack at the point, or the
    // form itself when the predicate accepts it.
    uiView* FindChildAt(float x, float y, const uiHitPredicate& predicate) override;

    // Binds the form's pack to the root pack of the form's host pack; false without one. A pack bound to another
    // root pack first ends that root's gesture when its target lives in the pack.
    bool BindPack();

    // The installed handlers.
    static void OnDrawForm(uiView* form, Canvas* canvas);
    static void OnLayoutForm(uiView* form);
    static void OnTickForm(uiView* form);

    uiPack pack;
    // Called before and after the pack is drawn.
    DrawCallback DrawBelow;
    DrawCallback DrawAbove;
    // The deferred removal hook: while the flag is set, the next tick removes and deletes each listed view from the
    // pack, lays the pack out and asks for a repaint.
    bool pendingRemovalsSet = false;
    std::vector<uiView*> pendingRemovals;

protected:
    void UnbindNestedPacks() override;
};

}  // namespace Velkor
