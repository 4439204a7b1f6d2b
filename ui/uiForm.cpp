/*
 * Hosts a nested pack inside an ordinary view and forwards drawing, layout, ticks and hit tests to
 * it. The constructor installs static handlers, which cast the view back to a form and bind the
 * nested pack to the host's root pack before its content is drawn, laid out or ticked. Layout has
 * to come before drawing and hit testing, since it gives the nested pack its window origin and
 * size. The tick also carries out deferred removals.
 */
#include "ui/uiForm.h"

#include <algorithm>

#include "render/Canvas.h"
#include "ui/uiRootPack.h"

namespace Velkor {

uiForm::uiForm()
{
    OnDraw = &uiForm::OnDrawForm;
    OnLayout = &uiForm::OnLayoutForm;
    OnTick = &uiForm::OnTickForm;
}

uiForm::~uiForm() = default;

bool uiForm::PassesHitsToChildren() const
{
    return IsUsable();
}

uiView* uiForm::FindChildAt(float x, float y, const uiHitPredicate& predicate)
{
    if (x < frame.left || x > frame.right || y < frame.top || y > frame.bottom || !IsUsable()) {
        return nullptr;
    }
    // The form's pack hit-tests in window coordinates.
    if (uiView* hit = pack.HitTest(x + hostPack->originX, y + hostPack->originY, predicate)) {
        return hit;
    }
    return !predicate || predicate(this) ? this : nullptr;
}

bool uiForm::BindPack()
{
    if (hostPack == nullptr || hostPack->rootPack == nullptr) {
        return false;
    }
    uiRootPack* root = hostPack->rootPack;
    if (pack.rootPack == root) {
        return true;
    }
    if (uiRootPack* old = pack.rootPack) {
        if (old->pressTarget != nullptr && old->pressTarget->hostPack == &pack) {
            old->CancelGesture(old->pressTarget);
        }
    }
    pack.rootPack = root;
    return true;
}

void uiForm::UnbindNestedPacks()
{
    pack.UnbindRoot();
}

void uiForm::OnDrawForm(uiView* view, Canvas* canvas)
{
    auto* form = dynamic_cast<uiForm*>(view);
    if (form == nullptr || canvas == nullptr || !form->BindPack()) {
        return;
    }
    if (form->DrawBelow) {
        form->DrawBelow(form, canvas);
    }
    canvas->Save();
    // The nested origin set in OnLayoutForm already contains the host's origin, so that part is
    // taken off here: with a host origin of 100 and a frame.left of 20 it is 120, and the shift of
    // -100 leaves 20.
    canvas->Translate(-form->hostPack->originX, -form->hostPack->originY);
    form->pack.Draw(canvas);
    canvas->Restore();
    if (form->DrawAbove) {
        form->DrawAbove(form, canvas);
    }
}

void uiForm::OnLayoutForm(uiView* view)
{
    auto* form = dynamic_cast<uiForm*>(view);
    if (form == nullptr || !form->BindPack()) {
        return;
    }
    form->pack.originX = form->frame.left + form->hostPack->originX;
    form->pack.originY = form->frame.top + form->hostPack->originY;
    form->pack.rootGroup.frame = RectF{0, 0, form->frame.Width(), form->frame.Height()};
    form->pack.Layout();
}

void uiForm::OnTickForm(uiView* view)
{
    auto* form = dynamic_cast<uiForm*>(view);
    if (form == nullptr) {
        return;
    }
    if (form->pendingRemovalsSet) {
        form->pendingRemovalsSet = false;
        // Ids are taken first: removing a view also deletes its descendants, which may be listed too.
        std::vector<uiViewId> inPack;
        for (uiView* listed : form->pendingRemovals) {
            if (listed == nullptr) {
                continue;
            }
            // A listed view that some other pack holds matches neither branch and is left alone.
            if (form->pack.Holds(listed)) {
                inPack.push_back(listed->id);
            } else if (listed->hostPack == nullptr) {
                delete listed;
            }
        }
        // Flag and list are both cleared before RemoveView runs, so entries added with the flag
        // set during a removal wait for the next tick.
        form->pendingRemovals.clear();
        for (uiViewId id : inPack) {
            form->pack.RemoveView(id, true);
        }
        form->pack.Layout();
        if (uiRootPack* root = form->RootPack()) {
            root->repaint = true;
        }
        // The content gets no tick in a round that handled removals.
        return;
    }
    if (form->BindPack()) {
        uiView::DispatchTick(&form->pack.rootGroup);
    }
}

}  // namespace Velkor
