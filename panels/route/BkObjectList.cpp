/*
 * Shows the stored user marks as a checkable list with a title row and add, delete and edit
 * buttons. The list model's checked set is the selection: it is published for the chart whenever
 * rows are tapped or reloaded, and it supplies the ids for focusing, deleting and editing.
 * Deletion runs through a confirmation form and then drops the rows, changes the store and
 * reloads, in that order, because the rows point into the store. Editing copies one mark into the
 * shared chart edit state and swaps this block for a coordinate editor in the tool shelf. Handlers
 * can remove the block they run in, so each such handler holds a scope that postpones the
 * destruction until the outermost one ends.
 */
#include "panels/route/BkObjectList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "app/ShellState.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "overlays/SelectedMarks.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/AddObjectForm.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/UserMarks.h"
#include "ui/uiGroupList.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;
// Boxes narrower and lower than this (metres) are one position.
constexpr double kSamePosition = 1e-6;

void DoNothing(uiView*, float, float) {}

// Ties the point at fraction self of a view to the point at fraction of the anchor view, shifted
// by the offset. Edge(0, 1, kTitleId) puts the top of a view at the bottom of the title row, and a
// negative offset on the root's far edge leaves room above it.
uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetUnits = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetUnits));
}

// Places a view's edge at part t of the way across the root group. A button with Between(0, 0.3)
// and Between(1, 0.7) runs from 30% to 70% of the width.
uiDimension Between(float self, float t)
{
    return uiDimension::Between(self, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), t,
                                uiLength{});
}

// The plot list in the tool shelf of the root, or null.
BkObjectList* PlotListIn(uiShelf* tools)
{
    if (tools == nullptr) {
        return nullptr;
    }
    const int index = tools->Model().IndexOfBlock(BkObjectList::kKind);
    if (index < 0) {
        return nullptr;
    }
    // A block of this kind but of another class gives null here, so callers need only one null
    // test.
    return dynamic_cast<BkObjectList*>(tools->Model().blocks[static_cast<size_t>(index)]);
}

}  // namespace

// --- Handler scope -----------------------------------------------------------------------------------------------

BkObjectList::HandlerScope::HandlerScope(BkObjectList* block) : block_(block)
{
    ++block_->handlerDepth_;
}

// With nested handlers the depth goes 1, 2, 1, 0, and a retired block is deleted only at 0.
// Nothing may use the block after its outermost scope has ended.
BkObjectList::HandlerScope::~HandlerScope()
{
    if (--block_->handlerDepth_ == 0 && block_->retired_) {
        delete block_;
    }
}

// --- The block ---------------------------------------------------------------------------------------------------

BkObjectList::CoordinateEditorSeam& BkObjectList::CoordinateEditor()
{
    // One seam serves all plot lists. Until its maker is set, PutCoordinateEditorInPlace returns
    // false and the list stays on the shelf.
    static CoordinateEditorSeam seam;
    return seam;
}

// Builds the views and also loads the rows, so a new block is complete and its selection published
// without a further call to Reload.
BkObjectList::BkObjectList()
{
    dragMode = uiDragMode::Vertical;
    pack.rootGroup.OnDraw = &BkObjectList::DrawBackground;

    // The title row's own id is kTitleId.
    titleRow = new FormTitle;
    titleRow->title = Texts::Plots::kPlotList;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Close(); };

    list = new uiGroupList;
    list->id = kListId;
    list->SetX(Edge(0, 0, kRootGroupId));
    list->SetWidth(Edge(1, 1, kRootGroupId));
    list->SetY(Edge(0, 1, kTitleId));
    list->SetHeight(Edge(1, 1, kRootGroupId, -kButtonRowUnits));
    list->OnDrawBackground = &BkObjectList::DrawEmptyHint;
    list->OnItemTapped = [this](int32_t, UserMark*) { FocusSelectedMarks(); };
    pack.AddToRoot(list);

    struct Spec {
        std::wstring_view text;
        uiViewId id;
        float from;
        float to;
        void (BkObjectList::*action)();
    };
    // Each button starts where the one before ends, so the row has no gaps: 30%, 40% and 30% of
    // the width.
    const Spec specs[] = {
        {Texts::Common::kAdd, kAddId, 0.0f, 0.3f, &BkObjectList::OnAddTap},
        {Texts::Common::kDelete, kDeleteId, 0.3f, 0.7f, &BkObjectList::OnDeleteTap},
        {Texts::Common::kEdit, kEditId, 0.7f, 1.0f, &BkObjectList::OnEditTap},
    };
    for (const Spec& spec : specs) {
        auto* button = new TextView;
        button->id = spec.id;
        button->text = spec.text;
        button->textColour = kColorButtonText;
        button->background = kColorButtonFace;
        button->chromeBackground = true;
        button->pressColour1 = kColorButtonPressed1;
        button->pressColour2 = kColorButtonPressed2;
        button->SetX(Between(0, spec.from));
        button->SetWidth(Between(1, spec.to));
        button->SetY(Edge(1, 1, kRootGroupId));
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonRowUnits)));
        button->OnDraw = &BkObjectList::DrawButton;
        const auto action = spec.action;
        button->OnTap = [this, action](uiView*, float, float) { (this->*action)(); };
        button->OnDoubleTap = &DoNothing;
        pack.AddToRoot(button);
    }

    list->Model().Reload();
    list->ReloadData();
    PublishSelection();
}

// Publishes an empty selection, so that the published ids do not outlast the list they came from.
BkObjectList::~BkObjectList()
{
    OnClose = nullptr;
    PublishSelectedMarkIds({});
}

float BkObjectList::Width() const
{
    return HostShelfWidth(*this);
}

float BkObjectList::Height() const
{
    return shelf != nullptr ? shelf->frame.Height() : Units(kUnhostedUnits);
}

uiRootPack* BkObjectList::Root() const
{
    return pack.rootGroup.RootPack();
}

const std::set<int32_t>& BkObjectList::Selection() const
{
    return list->Model().checked;
}

void BkObjectList::PublishSelection() const
{
    const std::set<int32_t>& ids = Selection();
    PublishSelectedMarkIds(std::vector<int32_t>(ids.begin(), ids.end()));
}

void BkObjectList::Reload()
{
    list->Model().Reload();
    list->ReloadData();
    PublishSelection();
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// Drops the rows and the current row but leaves the checked ids alone. Call it before records are
// destroyed, and Reload afterwards to fill the list again.
void BkObjectList::ReleaseRows()
{
    GroupListModel& model = list->Model();
    model.selected = -1;
    model.rows.clear();
}

// Joins the boxes of the given marks into one, converting the stored hundredths to metres: 12345
// becomes 123.45. Ids without a record are skipped. When no mark qualifies the result is false and
// box is left as it was, so callers must test the result first.
bool BkObjectList::SelectedExtent(const std::set<int32_t>& ids, DoubleRect& box)
{
    UserMarkStore* store = InstalledUserMarkStore();
    if (store == nullptr) {
        return false;
    }
    bool any = false;
    // Held for the whole loop, because the mark pointers are read after Find returns.
    std::lock_guard<std::mutex> lock(store->Mutex());
    for (const int32_t id : ids) {
        const UserMark* mark = store->Find(id);
        // A mark without points has no place on the chart; its zero box would send the chart to (0, 0).
        if (mark == nullptr || mark->points.empty()) {
            continue;
        }
        const DoubleRect markBox{mark->bbox.x1 / 100.0, mark->bbox.y1 / 100.0, mark->bbox.x2 / 100.0,
                                 mark->bbox.y2 / 100.0};
        // The first usable mark sets the box instead of being joined to it; otherwise the caller's
        // initial values would count as part of the extent.
        if (!any) {
            box = markBox;
            any = true;
            continue;
        }
        box.x1 = std::min(box.x1, markBox.x1);
        box.y1 = std::min(box.y1, markBox.y1);
        box.x2 = std::max(box.x2, markBox.x2);
        box.y2 = std::max(box.y2, markBox.y2);
    }
    return any;
}

void BkObjectList::FocusSelectedMarks()
{
    HandlerScope scope(this);
    PublishSelection();
    const std::set<int32_t> ids = Selection();
    DoubleRect box;
    if (SelectedExtent(ids, box)) {
        // Both sides must be tiny for the chart to be merely centred, as with a mark of one point.
        // In the other branch at least one side has a real length, so at most one of them is
        // widened.
        if (std::fabs(box.x2 - box.x1) <= kSamePosition && std::fabs(box.y2 - box.y1) <= kSamePosition) {
            CenterViewOn(MainChartView(), box.x1, box.y1);
        } else {
            // A box of no height (marks along one parallel) or no width would not be fitted at all: it gets a metre
            // across, so the fit follows its other side.
            if (box.x2 - box.x1 <= kSamePosition) {
                box.x1 -= 0.5;
                box.x2 += 0.5;
            }
            if (box.y2 - box.y1 <= kSamePosition) {
                box.y1 -= 0.5;
                box.y2 += 0.5;
            }
            FitMainViewToRect(box, kFitFactor);
        }
    }
    // Done even with nothing selected, so that following the own ship does not pull the chart away
    // from the chosen place.
    MainFollowState().FollowingOwnShip = false;
    AppCore::RequestRedraw();
}

void BkObjectList::OnAddTap()
{
    HandlerScope scope(this);
    CurrentChartEditState().objectKind = 0;
    uiRootPack* root = Root();
    if (root == nullptr) {
        return;
    }
    auto* form = new AddObjectForm;
    // A null result means the form was not taken over, so it is still ours to delete; otherwise it
    // must not be touched here.
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

void BkObjectList::OnDeleteTap()
{
    HandlerScope scope(this);
    uiRootPack* root = Root();
    BkObjectList* plots = PlotListIn(FindToolShelf(root));
    if (root == nullptr || plots == nullptr || plots->Selection().empty()) {
        ShowReplyToast(root, WideToUtf8(Texts::Plots::kChoosePlot));
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(Texts::PlotGroups::kDeleteOperation));
    form->SetMessage(std::wstring(Texts::PlotGroups::kDeleteConfirm));
    // The form can outlive the list. The weak pointer expires together with the block's life_
    // member, so a late confirmation does nothing instead of calling into a destroyed block.
    const std::weak_ptr<void> alive = plots->life_;
    form->OnConfirm = [plots, alive]() {
        if (!alive.expired()) {
            plots->DeleteSelectedMarks();
        }
    };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

void BkObjectList::DeleteSelectedMarks()
{
    HandlerScope scope(this);
    // A copy, so the ids to delete do not depend on the list model while its rows are dropped and
    // rebuilt.
    const std::set<int32_t> ids = Selection();
    // The deletion (and a load) destroys records the rows point at.
    ReleaseRows();
    if (UserMarkStore* store = InstalledUserMarkStore()) {
        // The store pauses the render thread around its own change.
        if (store->Loaded() || store->Reload()) {
            store->DeleteMarks(ids);
        }
    }
    AppCore::ResetPlotEditState();
    Reload();
    AppCore::RequestRedraw();
}

// Checks everything before it touches the edited object: exactly one checked mark, a record for
// it, no edit of it under way and no waypoint editor on the shelf. The two measuring tools are
// switched off even when one of these checks ends the call.
void BkObjectList::OnEditTap()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = false;
    edit.rangeMarkerTool = false;
    uiShelf* tools = FindToolShelf(Root());
    BkObjectList* plots = PlotListIn(tools);
    if (plots == nullptr) {
        return;
    }
    const std::set<int32_t>& ids = plots->Selection();
    if (ids.size() != 1) {
        ShowNotice(Texts::Plots::kEditPlot, Texts::Plots::kChooseOnePlotToEdit);
        return;
    }
    const int32_t id = *ids.begin();
    UserMarkStore* store = InstalledUserMarkStore();
    const UserMark* mark = store != nullptr ? store->Find(id) : nullptr;
    if (mark == nullptr) {
        return;
    }
    // The mark's own edit is already under way (a mark just added waits for its points): nothing to do.
    if (edit.editing && edit.objectKind == 0 && edit.objectId == id) {
        return;
    }
    // An open waypoint editor keeps the route's edit state untouched.
    if (tools->Model().IndexOfBlock(kWaypointEditorKind) >= 0) {
        ShowNotice(Texts::EditingGuards::kEditableItemOpen, Texts::EditingGuards::kNewRouteOpen);
        return;
    }
    edit.objectKind = 0;
    // Must come before the fields below are filled, since the points are appended to whatever the
    // edit state holds.
    edit.Clear();
    edit.editing = true;
    edit.objectId = id;
    edit.objectName = mark->markName;
    edit.geometry = static_cast<EditGeometry>(mark->prim);
    for (const IntPoint& point : mark->points) {
        edit.points.push_back(DoublePoint{point.x / 100.0, point.y / 100.0});
    }
    // A circle without its radius yet: the next chart tap sets it.
    if (mark->prim == 4 && mark->rad == 0.0) {
        edit.mode = EditMode::AddingPoints;
    }
    plots->PutCoordinateEditorInPlace();
}

void BkObjectList::Close()
{
    HandlerScope scope(this);
    if (shelf == nullptr) {
        return;
    }
    if (OnClose) {
        // Called through a copy, so the function stays alive even if the callback replaces or
        // clears OnClose.
        const std::function<void()> closed = OnClose;
        closed();
    }
    Retire();
}

void BkObjectList::ShowNotice(std::wstring_view title, std::wstring_view message) const
{
    uiRootPack* root = Root();
    if (root == nullptr) {
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(title));
    form->SetMessage(std::wstring(message));
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

// Removes the block from its shelf, then deletes it at once or leaves that to the running handler.
// Without a handler scope the object is gone on return, so callers must make this their last use
// of it.
void BkObjectList::Retire()
{
    // Fetched before the removal, because a block off its shelf may no longer lead to the root.
    uiRootPack* root = Root();
    if (shelf != nullptr) {
        uiShelf* host = shelf;
        if (host->Model().RemoveBlock(this)) {
            host->ReloadData();
        }
    }
    if (root != nullptr) {
        root->repaint = true;
    }
    if (handlerDepth_ > 0) {
        retired_ = true;
    } else {
        delete this;
    }
}

bool BkObjectList::PutCoordinateEditorInPlace()
{
    HandlerScope scope(this);
    const CoordinateEditorSeam& seam = CoordinateEditor();
    uiShelf* tools = FindToolShelf(Root());
    if (tools == nullptr || !seam.make) {
        return false;
    }
    uiShelfModel& model = tools->Model();
    const auto here = std::find(model.blocks.begin(), model.blocks.end(), this);
    if (here == model.blocks.end()) {
        return false;
    }
    // Kept as a number because the insertion below can invalidate the iterator.
    const int index = static_cast<int>(here - model.blocks.begin());
    uiBlock* editor = seam.make();
    if (editor == nullptr) {
        return false;
    }
    // The editor goes in first and pushes the list one place down. With the list at index 2, the
    // editor takes 2, the list moves to 3, and removing it leaves the editor at 2.
    model.InsertBlock(index, editor);
    model.RemoveBlock(this);
    tools->ReloadData();
    const auto at = static_cast<size_t>(index);
    tools->ScrollTo(at < tools->itemStarts.size() ? tools->itemStarts[at] : 0.0f);
    // The scope at the top keeps the depth above zero, so this only marks the block, and the
    // return below still runs on a living object.
    Retire();
    return true;
}

void BkObjectList::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void BkObjectList::DrawEmptyHint(uiList* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr || view->frame.Width() <= 0 || view->frame.Height() <= 0) {
        return;
    }
    // A list without a model counts as empty and gets the hint too.
    if (view->model != nullptr && view->model->Count() > 0) {
        return;
    }
    canvas->SetTextColor(ModeColorLabel());
    canvas->SetFont(kFontMain, kEmptyTextUnits / PixelSizeMm(), false, false);
    const RectF& f = view->frame;
    const std::wstring_view text = Texts::PlotGroups::kNoData;
    const RectF box = canvas->MeasureText(0, 0, text);
    // Subtracting the measured box's own left and top centres the visible text rather than its
    // origin. In a frame 200 wide starting at 0, a box 60 wide with left 2 is drawn at 68, so the
    // text begins at 70.
    canvas->DrawText(f.left + (f.Width() - box.Width()) / 2 - box.left,
                     f.top + (f.Height() - box.Height()) / 2 - box.top, text);
}

void BkObjectList::DrawButton(uiView* button, Canvas* canvas)
{
    // The colours are set again at each drawing, so a changed display mode shows at the next
    // repaint; those given in the constructor are only initial values.
    if (auto* text = dynamic_cast<TextView*>(button)) {
        text->textColour = ModeColorText();
        text->background = ModeColorButton();
    }
    TextView::Draw(button, canvas);
}

}  // namespace UI
