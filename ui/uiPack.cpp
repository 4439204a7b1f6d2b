/*
 * Keeps a map from id to view beside the tree that hangs from the root group, and computes pixel
 * frames in the pack's own coordinates. Layout clears the resolved flags, then runs ResolveRules
 * from the root group down, pass after pass; one LayoutPass carries the placed ids between passes,
 * which is how a rule learns that the view it refers to has its frame. Removal and unbinding
 * release views from the root pack's gestures before the links to it are cut. Draw applies the
 * origin once for the whole tree.
 */
#include "ui/uiPack.h"

#include <algorithm>
#include <random>
#include <utility>

#include "render/Canvas.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Millimetres per pixel: lengths in millimetres are divided by it, so a 10 mm margin is 10 / 0.2 =
// 50 pixels.
constexpr float kDefaultDisplayScale = 0.2f;
// Within this, two self fractions of one axis count as equal.
constexpr float kFractionTolerance = 0.000001f;
// How much of a view clamp mode 1 keeps inside the pack, in millimetres.
constexpr float kClampMarginMm = 10.0f;
// Random draws tried for a new id before the free ids are searched in order.
constexpr int kRandomIdTries = 64;
constexpr uiViewId kLargestGivenId = 65535;

// NotReady leaves the rule for a later pass, while Failed ends the whole Layout with the view's
// id.
enum class RuleResult { NotReady, Resolved, Failed };

// The process-wide source of new ids: two draws of 0..32767, summed, plus one.
uiViewId RandomId()
{
    // The engine is default-seeded, so each run of the program draws the same sequence. The sum
    // lies in 1..65535 and therefore is never the root group's id 0; sums near the middle come up
    // more often than those at the ends.
    static std::minstd_rand engine;
    static std::uniform_int_distribution<int> draw(0, 32767);
    const int first = draw(engine);
    const int second = draw(engine);
    return static_cast<uiViewId>((first + second + 1) % 65536);
}

}  // namespace

// The sets and the changed flag of one running Layout.
struct uiPack::LayoutPass {
    // An id stands in placedX or placedY while only that axis of its frame is known, and moves to
    // placed once both are. The size of placed thus counts finished views, plus the root group
    // inserted at the start.
    uiIdSet placed;
    uiIdSet placedX;
    uiIdSet placedY;
    bool changed = false;
    float scale = kDefaultDisplayScale;
};

uiPack::uiPack()
{
    rootGroup.id = kRootGroupId;
    rootGroup.hostPack = this;
    rootGroup.frame = RectF{0, 0, 800, 600};
}

uiPack::~uiPack()
{
    // The root group is no member of the views map: a gesture on it, or a recogniser's hold on it, ends here.
    if (rootPack != nullptr && rootPack != this) {
        rootPack->CancelGesture(&rootGroup);
        rootPack->ForgetView(&rootGroup);
    }
    RemoveView(kRootGroupId, true);
}

float uiPack::DisplayScale() const
{
    return rootPack != nullptr ? rootPack->displayScale : kDefaultDisplayScale;
}

uiView* uiPack::FindView(uiViewId id)
{
    if (id == kRootGroupId) {
        return &rootGroup;
    }
    auto found = views.find(id);
    return found != views.end() ? found->second : nullptr;
}

// Compares the pointer as well as the id, because ids are unique only within one pack and a view
// of another pack may carry the same number. The id is read from the view, so a non-null pointer
// must refer to a living view.
bool uiPack::Holds(const uiView* view) const
{
    if (view == nullptr) {
        return false;
    }
    if (view == &rootGroup) {
        return true;
    }
    auto found = views.find(view->id);
    return found != views.end() && found->second == view;
}

bool uiPack::IdInUse(uiViewId id) const
{
    return id == kRootGroupId || views.count(id) != 0;
}

// Checks each candidate against both the pack and the extra set, so a caller can reserve several
// ids before their views are in the map.
uiViewId uiPack::NewId(const uiIdSet& alsoTaken) const
{
    auto isFree = [&](uiViewId id) { return id != 0 && !IdInUse(id) && alsoTaken.count(id) == 0; };
    for (int attempt = 0; attempt < kRandomIdTries; ++attempt) {
        const uiViewId id = RandomId();
        if (isFree(id)) {
            return id;
        }
    }
    // A crowded pack: search in order rather than draw for ever.
    for (uiViewId id = 1; id <= kLargestGivenId; ++id) {
        if (isFree(id)) {
            return id;
        }
    }
    return kNoViewId;
}

bool uiPack::AddToRoot(uiView* view)
{
    return rootGroup.AddChild(view);
}

void uiPack::CancelGestureOn(uiView* view)
{
    if (rootPack != nullptr) {
        rootPack->CancelGesture(view);
        rootPack->ForgetView(view);
    }
}

// The views are copied out of the map first, so the loops do not depend on it while other code
// runs. The root pack pointer is cleared last because the steps before it still need it; the root
// pack itself keeps its pointer to itself.
void uiPack::UnbindRoot()
{
    std::vector<uiView*> members;
    members.reserve(views.size());
    for (const auto& entry : views) {
        members.push_back(entry.second);
    }
    for (uiView* view : members) {
        view->UnbindNestedPacks();
    }
    // Only a gesture whose target lives in this pack is cancelled here; one on a view of another
    // pack goes on.
    if (rootPack != nullptr && rootPack != this && rootPack->pressTarget != nullptr &&
        rootPack->pressTarget->hostPack == this) {
        rootPack->CancelGesture(rootPack->pressTarget);
    }
    if (rootPack != nullptr && rootPack != this) {
        for (uiView* view : members) {
            rootPack->ForgetView(view);
        }
        rootPack->ForgetView(&rootGroup);
    }
    if (rootPack != this) {
        rootPack = nullptr;
    }
}

bool uiPack::RemoveView(uiViewId id, bool deleteView)
{
    if (id == kRootGroupId) {
        std::vector<uiView*> members;
        members.reserve(views.size());
        for (const auto& entry : views) {
            members.push_back(entry.second);
        }
        // Each OnDetach runs before any link is cut, so a handler still finds its view's parent,
        // pack and siblings.
        for (uiView* view : members) {
            if (view->OnDetach) {
                view->OnDetach(view);
            }
        }
        for (uiView* view : members) {
            CancelGestureOn(view);
            view->UnbindNestedPacks();
            view->hostPack = nullptr;
        }
        // Only the root group's direct children lose their parent. Links further down stay, so a
        // caller that keeps the views gets whole subtrees back.
        for (uiView* child : rootGroup.children) {
            child->parent = nullptr;
        }
        rootGroup.children.clear();
        views.clear();
        if (deleteView) {
            for (uiView* view : members) {
                delete view;
            }
        }
        return true;
    }

    uiView* view = FindView(id);
    if (view == nullptr) {
        return false;
    }
    // Collected before the first handler runs and before the view is unlinked; the same list then
    // serves for detaching, erasing and deleting.
    std::vector<uiView*> descendants;
    view->CollectChildren(descendants);
    if (view->OnDetach) {
        view->OnDetach(view);
    }
    for (uiView* descendant : descendants) {
        if (descendant->OnDetach) {
            descendant->OnDetach(descendant);
        }
    }
    CancelGestureOn(view);
    view->UnbindNestedPacks();
    // Takes the view out of its parent's children and keeps the order of the remaining siblings.
    // The links between the view and its own descendants are not touched, so a subtree removed
    // without deletion stays joined.
    if (uiGroup* parent = view->parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    view->parent = nullptr;
    view->hostPack = nullptr;
    // Descendants leave the map too, which frees their ids for NewId.
    for (uiView* descendant : descendants) {
        CancelGestureOn(descendant);
        descendant->UnbindNestedPacks();
        descendant->hostPack = nullptr;
        views.erase(descendant->id);
    }
    views.erase(id);
    if (deleteView) {
        for (uiView* descendant : descendants) {
            delete descendant;
        }
        delete view;
    }
    return true;
}

// The state overwrites whatever each descendant had: showing a group again also shows a child that
// had been hidden on its own.
bool uiPack::SetViewState(uiViewId id, uiViewState state)
{
    uiView* view = FindView(id);
    if (view == nullptr) {
        return false;
    }
    std::vector<uiView*> descendants;
    view->CollectChildren(descendants);
    view->hiddenState = state;
    for (uiView* descendant : descendants) {
        descendant->hiddenState = state;
    }
    return true;
}

bool uiPack::BringToFront(uiViewId id)
{
    if (id == kRootGroupId) {
        return false;
    }
    uiView* view = FindView(id);
    if (view == nullptr || view->parent == nullptr) {
        return false;
    }
    // The last child is drawn last and so appears on top. In a Columns or Rows group the child
    // order also decides the slot, so there the next Layout moves the view to the last column or
    // row.
    auto& siblings = view->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    siblings.push_back(view);
    return true;
}

namespace {

// The anchor's reference id: the view's id when the anchor holds a view, else the anchor's id.
uiViewId ReferenceId(const uiAnchor& anchor)
{
    return anchor.view != nullptr ? anchor.view->id : anchor.id;
}

// Interpolates between the two edges: with left 100, right 300 and fraction 0.25 the point is 100
// + 200 * 0.25 = 150.
float AnchorPoint(const uiView& reference, const uiAnchor& anchor, bool horizontal)
{
    const float low = horizontal ? reference.frame.left : reference.frame.top;
    const float high = horizontal ? reference.frame.right : reference.frame.bottom;
    return low + (high - low) * anchor.fraction;
}

// A limit of a kind-2 rule counts as set unless its value is exactly 0 (a NaN counts as set).
bool LimitSet(const uiLength& limit)
{
    return !(limit.value == 0.0f);
}

}  // namespace

uiViewId uiPack::Layout()
{
    // A copy of the map, because the OnLayout handlers called in this loop may add or remove
    // views.
    std::vector<std::pair<uiViewId, uiView*>> members(views.begin(), views.end());
    size_t counted = 0;
    for (const auto& [id, view] : members) {
        // A gone view gets an empty frame and still hears OnLayout, but is not counted as one to
        // place. In a rule-driven group it must have its four rules all the same, or the checks
        // below return its id.
        if (view->IsGone()) {
            view->frame = RectF{};
            if (view->OnLayout) {
                view->OnLayout(view);
            }
        } else {
            ++counted;
        }
        const uiLayoutMode mode = view->parent != nullptr ? view->parent->layoutMode : uiLayoutMode::Rules;
        // Children of these groups get their frames from the group and need no rules.
        if (mode == uiLayoutMode::Columns || mode == uiLayoutMode::Rows) {
            continue;
        }
        if (mode != uiLayoutMode::Rules) {
            return id;
        }
        if (!view->xRule || !view->widthRule || !view->yRule || !view->heightRule) {
            return id;
        }
        // Results of the previous run are dropped, so each rule is worked out again from the
        // current frames and scale.
        view->xRule->resolved = false;
        view->widthRule->resolved = false;
        view->yRule->resolved = false;
        view->heightRule->resolved = false;
    }

    LayoutPass pass;
    pass.placed.insert(kRootGroupId);
    pass.scale = DisplayScale();
    // The root group's frame is an input here, not a result; its handler runs before any rule
    // reads that frame.
    if (rootGroup.OnLayout) {
        rootGroup.OnLayout(&rootGroup);
    }
    for (;;) {
        pass.changed = false;
        const uiViewId failed = ResolveRules(&rootGroup, pass);
        if (failed != 0) {
            return failed;
        }
        // The root group's id is in the set as well: with three counted views the run is complete
        // at 4 > 3.
        if (pass.placed.size() > counted) {
            return 0;
        }
        // A pass that resolved nothing would be followed by an identical one, so the run stops
        // here. Two views whose horizontal positions refer to each other end this way.
        if (!pass.changed) {
            // Looks through the live map rather than the copy, since handlers may have changed it
            // during the passes. When a view was removed before it was placed, the count above is
            // not reached, and 0 is returned here if the rest are placed.
            for (const auto& [id, view] : views) {
                if (!view->IsGone() && pass.placed.count(id) == 0) {
                    return id;
                }
            }
            return 0;
        }
    }
}

uiViewId uiPack::ResolveRules(uiGroup* group, LayoutPass& pass)
{
    const float scale = pass.scale;
    const uiLayoutMode mode = group->layoutMode;

    if (mode == uiLayoutMode::Columns || mode == uiLayoutMode::Rows) {
        // Equal columns (rows) of the group's frame, in child order, once the group itself is placed.
        if (pass.placed.count(group->id) != 0) {
            const bool columns = mode == uiLayoutMode::Columns;
            const RectF area = group->frame;
            // Gone children take no slot. A width of 300 with three shown children gives a step of
            // 100; if one of them is gone, the other two get 150 each.
            const auto shown = std::count_if(group->children.begin(), group->children.end(),
                                             [](const uiView* child) { return !child->IsGone(); });
            if (shown > 0) {
                const float step = (columns ? area.Width() : area.Height()) / static_cast<float>(shown);
                float next = columns ? area.left : area.top;
                // By index: a layout handler may change the child list.
                for (size_t i = 0; i < group->children.size(); ++i) {
                    uiView* child = group->children[i];
                    if (child->IsGone()) {
                        continue;
                    }
                    // A shown child that is already placed means an earlier pass has filled this
                    // group; going on would hand out slots from the wrong start.
                    if (pass.placed.count(child->id) != 0) {
                        break;
                    }
                    child->frame = columns ? RectF{next, area.top, next + step, area.bottom}
                                           : RectF{area.left, next, area.right, next + step};
                    next += step;
                    pass.placed.insert(child->id);
                    if (child->OnLayout) {
                        child->OnLayout(child);
                    }
                    pass.changed = true;
                }
            }
        }
    } else {
        // Evaluates one rule once the views it refers to are placed along the axis.
        auto evaluate = [&](uiView* child, uiDimension& rule, bool horizontal) {
            // Each axis has its own set, so a view placed only horizontally can already serve
            // horizontal rules. A's vertical rule may then depend on B while B's horizontal rule
            // depends on A.
            const uiIdSet& placedAxis = horizontal ? pass.placedX : pass.placedY;
            auto reference = [&](const uiAnchor& anchor, const uiView*& found) {
                const uiViewId refId = ReferenceId(anchor);
                // An id that is not in the pack, or that belongs to a gone view, is not placed
                // either. Such a rule stays NotReady, and Layout ends after a pass without
                // progress.
                if (pass.placed.count(refId) == 0 && placedAxis.count(refId) == 0) {
                    return RuleResult::NotReady;
                }
                found = anchor.view != nullptr ? anchor.view : FindView(anchor.id);
                // Reached when the id counts as placed but the view is not the pack's own, such as
                // a pointer to another pack's view with an equal id, or a view removed by a
                // handler during this run.
                return Holds(found) ? RuleResult::Resolved : RuleResult::Failed;
            };
            const uiView* a = nullptr;
            const uiView* b = nullptr;
            switch (rule.kind) {
            case uiDimensionKind::Position: {
                const RuleResult ready = reference(rule.anchor, a);
                if (ready != RuleResult::Resolved) {
                    return ready;
                }
                // An anchor in the middle of a reference from 100 to 300 with an offset of 10
                // pixels gives 210.
                rule.value = AnchorPoint(*a, rule.anchor, horizontal) + rule.offset.Pixels(scale);
                break;
            }
            case uiDimensionKind::PositionBetween:
            case uiDimensionKind::SizeBetween: {
                const RuleResult readyA = reference(rule.anchor, a);
                if (readyA == RuleResult::Failed) {
                    return readyA;
                }
                // The second reference is examined even when the first is not ready, so that a
                // failure there is reported at once.
                const RuleResult readyB = reference(rule.anchorB, b);
                if (readyB == RuleResult::Failed) {
                    return readyB;
                }
                if (readyA != RuleResult::Resolved || readyB != RuleResult::Resolved) {
                    return RuleResult::NotReady;
                }
                const float pointA = AnchorPoint(*a, rule.anchor, horizontal);
                const float pointB = AnchorPoint(*b, rule.anchorB, horizontal);
                if (rule.kind == uiDimensionKind::PositionBetween) {
                    rule.value = pointA + (pointB - pointA) * rule.t + rule.offset.Pixels(scale);
                } else {
                    // The maximum is applied after the minimum and wins when they conflict: points
                    // 100 and 400 with factor 0.5 give 150, a minimum of 200 raises it to 200, and
                    // a maximum of 180 lowers it to 180.
                    float value = (pointB - pointA) * rule.factor;
                    if (LimitSet(rule.minimum)) {
                        const float minimum = rule.minimum.Pixels(scale);
                        if (minimum > value) {
                            value = minimum;
                        }
                    }
                    if (LimitSet(rule.maximum)) {
                        const float maximum = rule.maximum.Pixels(scale);
                        if (value > maximum) {
                            value = maximum;
                        }
                    }
                    rule.value = value;
                }
                break;
            }
            case uiDimensionKind::SizeFixed: rule.value = rule.size.Pixels(scale); break;
            // The handler receives the placed sets and may answer false until the views it depends
            // on are ready; it is then asked again in the next pass, if there is one. Without a
            // handler the rule is never resolved.
            case uiDimensionKind::SizeMeasured: {
                const uiMeasureHandler& measure = horizontal ? child->MeasureWidth : child->MeasureHeight;
                float value = rule.value;
                if (!measure || !measure(child, pass.placed, pass.placedX, pass.placedY, value)) {
                    return RuleResult::NotReady;
                }
                rule.value = value;
                break;
            }
            default: return RuleResult::Failed;
            }
            // Marks progress as well, which gives Layout a reason to run another pass.
            rule.resolved = true;
            pass.changed = true;
            return RuleResult::Resolved;
        };

        // Writes the frame along the axis from its two resolved rules; false when they cannot place it.
        auto place = [&](uiView* child, bool horizontal) {
            // The two rules of an axis may be two positions or a position and a size, in either
            // slot. After the swap a size, if there is one, is always in second.
            const uiDimension* first = horizontal ? child->xRule.get() : child->yRule.get();
            const uiDimension* second = horizontal ? child->widthRule.get() : child->heightRule.get();
            if (first->IsSize()) {
                if (second->IsSize()) {
                    return false;
                }
                std::swap(first, second);
            }
            float start = 0;
            float end = 0;
            if (second->IsSize()) {
                // The self fraction says which point of the view lies on the position: position
                // 200, fraction 0.5 and size 80 give 160 to 240.
                start = first->value - first->selfFraction * second->value;
                end = start + second->value;
            } else {
                const float fractionP = first->selfFraction;
                const float fractionQ = second->selfFraction;
                // Two positions for the same point of the view leave its size undetermined, and
                // the division below would be by zero or nearly so.
                if (fractionQ - kFractionTolerance <= fractionP && fractionP <= fractionQ + kFractionTolerance) {
                    return false;
                }
                // Fraction 0.25 at 100 and fraction 0.75 at 200 give a size of 100 / 0.5 = 200,
                // hence a start of 50 and an end of 250.
                const float size = (second->value - first->value) / (fractionQ - fractionP);
                start = first->value - size * fractionP;
                end = start + size;
            }
            // Clamping is against the root group's frame, not the parent's.
            const float low = horizontal ? rootGroup.frame.left : rootGroup.frame.top;
            const float high = horizontal ? rootGroup.frame.right : rootGroup.frame.bottom;
            if (child->clampMode == uiClampMode::KeepPartInside) {
                const float margin = kClampMarginMm / scale;
                // With a margin of 50 pixels and low at 0, a view ending at 20 is shifted by 30 so
                // that it ends at 50. The size stays the same.
                if (end - low < margin) {
                    const float shift = margin - (end - low);
                    start += shift;
                    end += shift;
                }
                if (high - start < margin) {
                    const float shift = margin - (high - start);
                    start -= shift;
                    end -= shift;
                }
            } else if (child->clampMode == uiClampMode::KeepInside) {
                // A view larger than the pack is cut to the pack's extent; a smaller one keeps its
                // size and is only moved, so 700 to 900 in a pack of 800 becomes 600 to 800.
                if (end - start > high - low) {
                    start = low;
                    end = high;
                } else {
                    if (end > high) {
                        const float shift = end - high;
                        start -= shift;
                        end -= shift;
                    }
                    if (start < low) {
                        const float shift = low - start;
                        start += shift;
                        end += shift;
                    }
                }
            }
            if (horizontal) {
                child->frame.left = start;
                child->frame.right = end;
            } else {
                child->frame.top = start;
                child->frame.bottom = end;
            }
            return true;
        };

        // By index, and with the size read each time, because OnLayout may change the child list
        // during the loop.
        for (size_t i = 0; i < group->children.size(); ++i) {
            uiView* child = group->children[i];
            if (child->IsGone() || pass.placed.count(child->id) != 0) {
                continue;
            }
            uiDimension* rules[4] = {child->xRule.get(), child->widthRule.get(), child->yRule.get(),
                                     child->heightRule.get()};
            // Layout checked only the views present at its start; a view added by a handler since
            // then is checked here.
            if (rules[0] == nullptr || rules[1] == nullptr || rules[2] == nullptr || rules[3] == nullptr) {
                return child->id;
            }
            // Slots 0 and 1 are horizontal, 2 and 3 vertical. A slot that is not ready does not
            // stop the others, so whatever can be resolved in this pass is.
            for (int slot = 0; slot < 4; ++slot) {
                if (!rules[slot]->resolved && evaluate(child, *rules[slot], slot < 2) == RuleResult::Failed) {
                    return child->id;
                }
            }
            for (const bool horizontal : {true, false}) {
                uiIdSet& placedAxis = horizontal ? pass.placedX : pass.placedY;
                const bool resolved = horizontal ? rules[0]->resolved && rules[1]->resolved
                                                 : rules[2]->resolved && rules[3]->resolved;
                if (resolved && placedAxis.count(child->id) == 0) {
                    if (!place(child, horizontal)) {
                        return child->id;
                    }
                    placedAxis.insert(child->id);
                }
            }
            // OnLayout is held back until both axes are written, so the handler sees the complete
            // new frame. Later siblings can refer to this view within the same pass.
            if (pass.placedX.count(child->id) != 0 && pass.placedY.count(child->id) != 0) {
                pass.placedX.erase(child->id);
                pass.placedY.erase(child->id);
                pass.placed.insert(child->id);
                if (child->OnLayout) {
                    child->OnLayout(child);
                }
            }
        }
    }

    // Descends even into groups that are not placed yet, because their children's rules may refer
    // to views elsewhere in the pack.
    for (size_t i = 0; i < group->children.size(); ++i) {
        uiView* child = group->children[i];
        if (child->ChildCount() != 0) {
            if (auto* childGroup = dynamic_cast<uiGroup*>(child)) {
                const uiViewId failed = ResolveRules(childGroup, pass);
                if (failed != 0) {
                    return failed;
                }
            }
        }
    }
    return 0;
}

// Window coordinates become pack coordinates: with the origin at 100, 50 the window point 130, 80
// is tested as 30, 30.
uiView* uiPack::HitTest(float x, float y, const uiHitPredicate& predicate)
{
    return rootGroup.FindChildAt(x - originX, y - originY, predicate);
}

void uiPack::Draw(Canvas* canvas)
{
    if (canvas == nullptr) {
        return;
    }
    canvas->Save();
    canvas->Translate(originX, originY);
    DrawView(&rootGroup, canvas);
    canvas->Restore();
}

// Children are drawn after their parent, in child order. The frames are in pack coordinates, so
// there is no translation per level.
void uiPack::DrawView(uiView* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    canvas->Save();
    canvas->ClipRect(view->frame.left, view->frame.top, view->frame.right, view->frame.bottom);
    // The state suppresses only this view's own drawing; the children are still visited and go by
    // their own state, which SetViewState has set along with the parent's.
    if (view->hiddenState == uiViewState::Shown && view->OnDraw) {
        view->OnDraw(view, canvas);
    }
    for (unsigned i = 0; i < view->ChildCount(); ++i) {
        DrawView(view->ChildAt(i), canvas);
    }
    canvas->Restore();
}

}  // namespace Velkor
