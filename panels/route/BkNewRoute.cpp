/*
 * Shows the stored routes in the tool shelf and carries out choosing, cancelling, reversing,
 * adding, deleting and editing them. The current route lives in one of two stores, local or
 * shared, and the handlers mirror its name, direction and store into the settings. Adding and
 * editing fill the shared chart edit state and then exchange this block for the waypoint editor
 * through PutWaypointEditorInPlace. Since forms can be answered after the block has gone, their
 * callbacks test life_ before using it, and a HandlerScope in each handler puts off the block's
 * deletion until that handler has returned.
 */
#include "panels/route/BkNewRoute.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "app/RouteSelection.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "chart/EngineServices.h"
#include "overlays/RouteStore.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/RouteList.h"
#include "render/Canvas.h"
#include "traffic/MeetingRoutes.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;
constexpr float kSmallButtonFontFactor = 0.38f;

void DoNothing(uiView*, float, float) {}

// Places the point of the view at the fraction self on the point of the anchor at the given
// fraction, then shifts it. Edge(1, 1, kRootGroupId, -6) thus puts a view's far edge 6 above the
// block's bottom.
uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetMm = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetMm));
}

// Like Edge, but the target lies the part t of the way across the block: Between(0, 0.3) starts a
// view at 30 percent of the width, Between(1, 0.7) ends it at 70.
uiDimension Between(float self, float t, float offsetMm = 0.0f)
{
    return uiDimension::Between(self, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), t,
                                uiLength::Mm(offsetMm));
}

// A button across the fractions of the block's width, its bottom the distance above the block's bottom.
TextView* MakeButton(std::wstring_view text, uiViewId viewId, float from, float to, float bottomUnits)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = kColorButtonText;
    button->background = kColorButtonFace;
    button->chromeBackground = true;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetX(Between(0, from));
    button->SetWidth(Between(1, to));
    button->SetY(Edge(1, 1, kRootGroupId, -bottomUnits));
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(BkNewRoute::kButtonRowUnits)));
    button->OnDraw = &BkNewRoute::DrawButton;
    return button;
}

// The route settings in the record's fields, and in the store while it is open.
void StoreRouteName(const std::string& name)
{
    // The record is set before the store is asked, so the choice holds for the running program
    // even while the store is closed. The two functions below keep the same order.
    CurrentSettings().RouteName = name;
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreText(store, SettingsKey::RouteName, name);
    }
}

void StoreRouteReverse(bool reversed)
{
    CurrentSettings().RouteReverse = reversed;
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreSwitch(store, SettingsKey::RouteReverse, reversed);
    }
}

void StoreRouteLocation(bool local)
{
    CurrentSettings().RouteLocation = local;
    // The active-route location is kept apart from the record, so both are set here to stay in
    // step.
    SetActiveRouteIsLocal(local);
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreSwitch(store, SettingsKey::RouteLocation, local);
    }
}

bool HasActiveRoute(RouteStore& store)
{
    return !store.ActiveRouteName().empty();
}

bool OnlyBlanks(const std::wstring& text)
{
    // An empty text has no such character either, so it counts as blank and one test covers both
    // cases.
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

}  // namespace

// --- Handler scope -----------------------------------------------------------------------------------------------

BkNewRoute::HandlerScope::HandlerScope(BkNewRoute* block) : block_(block)
{
    // Nested handlers are counted, and only the end of the outermost one may delete the block.
    ++block_->handlerDepth_;
}

// May delete the block, so the scope has to be the first local of a handler and no member may be
// used once it has ended.
BkNewRoute::HandlerScope::~HandlerScope()
{
    if (--block_->handlerDepth_ == 0 && block_->retired_) {
        delete block_;
    }
}

// --- The block ---------------------------------------------------------------------------------------------------

BkNewRoute::WaypointEditorSeam& BkNewRoute::WaypointEditor()
{
    // One seam for all blocks, made on first use and empty until it is filled.
    // PutWaypointEditorInPlace tests its functions before calling them.
    static WaypointEditorSeam seam;
    return seam;
}

BkNewRoute::BkNewRoute()
{
    dragMode = uiDragMode::Vertical;
    pack.rootGroup.OnDraw = &BkNewRoute::DrawBackground;

    titleRow = new FormTitle;
    titleRow->title = Texts::Routes::kRoute;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Close(); };

    list = new RouteList;
    list->id = kListId;
    list->indicatorColor = Color{0x80A0A0A0u};
    list->SetX(Edge(0, 0, kRootGroupId));
    list->SetWidth(Edge(1, 1, kRootGroupId));
    list->SetY(Edge(0, 1, titleRow->id));
    // The list stops two button rows above the bottom, which is the room the five buttons below
    // take up.
    list->SetHeight(Edge(1, 1, kRootGroupId, -2 * kButtonRowUnits));
    list->OnSelect = [this](const std::string& name, bool shared) { SelectRoute(name, shared); };
    pack.AddToRoot(list);

    struct Spec {
        std::wstring_view text;
        uiViewId id;
        float from;
        float to;
        float bottom;
        void (BkNewRoute::*action)();
    };
    // The last number is the distance from the block's bottom: the first three buttons stand one
    // row up, split 30, 40 and 30 percent, the last two stand on the bottom edge with half the
    // width each.
    const Spec specs[] = {
        {Texts::Common::kAdd, kAddId, 0.0f, 0.3f, kButtonRowUnits, &BkNewRoute::AddRoute},
        {Texts::Common::kDelete, kDeleteId, 0.3f, 0.7f, kButtonRowUnits, &BkNewRoute::DeleteRoute},
        {Texts::Common::kEdit, kEditId, 0.7f, 1.0f, kButtonRowUnits, &BkNewRoute::EditRoute},
        {Texts::Routes::kCancelRoute, kCancelRouteId, 0.0f, 0.5f, 0.0f, &BkNewRoute::CancelRoute},
        {Texts::Routes::kReverseRoute, kReverseId, 0.5f, 1.0f, 0.0f, &BkNewRoute::ReverseRoute},
    };
    for (const Spec& spec : specs) {
        TextView* button = MakeButton(spec.text, spec.id, spec.from, spec.to, spec.bottom);
        // Copied because the table is gone when the button is tapped.
        const auto action = spec.action;
        button->OnTap = [this, action](uiView*, float, float) { (this->*action)(); };
        // An exact comparison is fine here, as the value comes unchanged from the literals above;
        // it picks the two buttons of the lower row.
        if (spec.bottom == 0.0f) {
            button->fontFactor = kSmallButtonFontFactor;
            button->OnDoubleTap = &DoNothing;
        }
        pack.AddToRoot(button);
    }
}

BkNewRoute::~BkNewRoute()
{
    OnClose = nullptr;
}

float BkNewRoute::Width() const
{
    return HostShelfWidth(*this);
}

float BkNewRoute::Height() const
{
    return shelf != nullptr ? shelf->frame.Height() : Units(kUnhostedUnits);
}

uiRootPack* BkNewRoute::Root() const
{
    return pack.rootGroup.RootPack();
}

uiShelf* BkNewRoute::ToolShelf() const
{
    return FindToolShelf(Root());
}

void BkNewRoute::Rebuild()
{
    // The sections are rebuilt from the stores before the list is laid out from them; a reload
    // alone would show the old routes.
    list->BuildSections();
    list->ReloadData();
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

void BkNewRoute::Toast(std::string_view utf8) const
{
    ShowReplyToast(Root(), utf8);
}

void BkNewRoute::ShowNotice(std::wstring_view title, std::wstring_view message) const
{
    uiRootPack* root = Root();
    if (root == nullptr) {
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(title));
    form->SetMessage(std::wstring(message));
    // Null means the form was not taken over, so it still belongs to this function and is deleted
    // here. The other forms below follow the same rule.
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

// Activates the route in its own store and, only if that worked, brings the settings into line
// with it. After a failure the settings keep their earlier values, and the list is rebuilt in both
// cases.
void BkNewRoute::SelectRoute(const std::string& name, bool shared)
{
    HandlerScope scope(this);
    const bool selected = shared ? AppCore::ActivateSharedRoute(name) : AppCore::ActivateLocalRoute(name);
    if (!selected) {
        Toast(WideToUtf8(Texts::Routes::kSelectRouteFailed));
    } else {
        if (uiRootPack* root = Root()) {
            root->toast.RequestHide();
        }
        // The location first: the reversed flag is read from the store it names.
        CurrentSettings().RouteLocation = !shared;
        SetActiveRouteIsLocal(!shared);
        StoreRouteName(name);
        StoreRouteReverse(AppCore::GetActiveRouteFlag());
        // The location was set in memory above for the flag to be read correctly; this call also
        // writes it to the settings store.
        StoreRouteLocation(!shared);
        (shared ? SharedRoutes() : LocalRoutes()).ZoomToActiveRoute();
        MainFollowState().FollowingOwnShip = false;
        // A failed check is only reported; the route stays chosen.
        if (!CheckRouteMeetings()) {
            Toast(Texts::Meeting::kSetRouteFailed);
        }
    }
    Rebuild();
}

void BkNewRoute::CancelRoute()
{
    HandlerScope scope(this);
    // With no route recorded the same answer is given, but neither the stores nor the settings are
    // touched.
    if (CurrentSettings().RouteName.empty()) {
        Toast(WideToUtf8(Texts::Routes::kRouteCancelled));
        return;
    }
    AppCore::ClearActiveRoute();
    // Name and direction are reset, while the recorded location keeps its last value.
    StoreRouteName(std::string());
    StoreRouteReverse(false);
    Toast(WideToUtf8(Texts::Routes::kRouteCancelled));
    Rebuild();
}

void BkNewRoute::ReverseRoute()
{
    HandlerScope scope(this);
    if (CurrentSettings().RouteName.empty()) {
        Toast(WideToUtf8(Texts::Routes::kNoRouteSelected));
        return;
    }
    // The settings may name a route that neither store has active, so the stores themselves are
    // asked, the local one first. If neither has one, nothing is reversed and only the meetings
    // are checked again.
    RouteStore* store = nullptr;
    if (HasActiveRoute(LocalRoutes())) {
        store = &LocalRoutes();
    } else if (HasActiveRoute(SharedRoutes())) {
        store = &SharedRoutes();
    }
    if (store == nullptr) {
        CheckRouteMeetings();
        return;
    }
    store->ReverseActiveRoute();
    AppCore::RequestRedraw();
    store->ZoomToActiveRoute();
    // The flag of the store that holds the route, kept whether or not the settings store is open.
    SetActiveRouteIsLocal(store == &LocalRoutes());
    // Read after the reversal, so the new direction is the one recorded.
    StoreRouteReverse(AppCore::GetActiveRouteFlag());
    Toast(WideToUtf8(Texts::Routes::kRouteReversed));
    CheckRouteMeetings();
}

void BkNewRoute::AddRoute()
{
    HandlerScope scope(this);
    CurrentChartEditState().objectKind = 1;
    uiRootPack* root = Root();
    if (root == nullptr) {
        return;
    }
    auto* form = new InputForm;
    form->SetHint(std::wstring(Texts::RouteNaming::kRouteName));
    form->SetTitle(std::wstring(Texts::RouteNaming::kAddRoute));
    form->Placeholder = Texts::RouteNaming::kRouteNameHint;
    // The form can outlast this block, for example when the shelf drops the block while the form
    // is open. The weak pointer then reads as expired and the callback never uses this.
    const std::weak_ptr<void> alive = life_;
    // The raw form pointer is valid here because the callback belongs to the form and runs only
    // while the form exists. The expiry test has to stand left of the call, as it is what keeps
    // the call from being made on a deleted block.
    form->OnConfirm = [this, alive, form](std::wstring text) {
        // A block gone meanwhile asks nothing more: the form just closes.
        return alive.expired() || ConfirmNewRoute(form, text);
    };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

// Returns true when the form may close and false to keep it open for another try. The edit state
// is filled only after the route has been created, so a refused name leaves an edit in progress as
// it was.
bool BkNewRoute::ConfirmNewRoute(InputForm* form, const std::wstring& text)
{
    HandlerScope scope(this);
    if (form != nullptr) {
        // Put back at each try, so the hint about a name already taken does not stay on after a
        // different refusal.
        form->Placeholder = Texts::RouteNaming::kRouteNameHint;
    }
    if (OnlyBlanks(text)) {
        return false;
    }
    const std::string name = WideToUtf8(text);
    if (RouteNameExists(name)) {
        if (form != nullptr) {
            form->Placeholder = Texts::RouteNaming::kRouteNameExists;
        }
        return false;
    }
    // A negative result means that no route was made.
    if (LocalRoutes().CreateRoute(name) < 0) {
        return false;
    }
    ChartEditState& edit = CurrentChartEditState();
    // Set again, as the edit state is shared and may have changed since AddRoute opened the form.
    edit.objectKind = 1;
    edit.editing = true;
    edit.objectName = name;
    edit.mode = EditMode::AddingPoints;
    edit.geometry = EditGeometry::Line;
    // A new route starts from nothing: no points, no selection, no waypoint data of an earlier edit.
    edit.points.clear();
    edit.selected.clear();
    edit.json = nlohmann::json();
    edit.activeIndex = -1;
    // Done before the exchange, so the new route is in the sections either way. On success the
    // block has left the shelf and needs no reload; otherwise it stays and the list has to show
    // the route.
    list->BuildSections();
    if (!PutWaypointEditorInPlace()) {
        list->ReloadData();
    }
    return true;
}

void BkNewRoute::DeleteRoute()
{
    HandlerScope scope(this);
    // A copy, handed on to the confirmation: what gets deleted is the route that was current when
    // the question was asked, even if another one has been chosen since.
    const std::string name = LocalRoutes().ActiveRouteName();
    if (name.empty()) {
        // Only a shared current route earns the explanation; with none chosen the toast says it all.
        if (HasActiveRoute(SharedRoutes())) {
            ShowNotice(Texts::Routes::kDeleteRoute, Texts::Routes::kSharedRouteNoDelete);
        }
        Toast(WideToUtf8(Texts::RouteNaming::kChooseRoute));
        return;
    }
    uiRootPack* root = Root();
    if (root == nullptr) {
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(Texts::PlotGroups::kDeleteOperation));
    form->SetMessage(std::wstring(Texts::PlotGroups::kDeleteConfirm));
    const std::weak_ptr<void> alive = life_;
    form->OnConfirm = [this, alive, name]() {
        if (!alive.expired()) {
            DeleteConfirmed(name);
        }
    };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

// Gives up the current route first, so nothing is still following it when it leaves the store. The
// settings are cleared only if the removal succeeded, and the list is rebuilt either way.
void BkNewRoute::DeleteConfirmed(const std::string& name)
{
    HandlerScope scope(this);
    AppCore::ClearActiveRoute();
    bool removed = false;
    {
        // The inner block ends the pause right after the removal, so the settings and the list are
        // handled with rendering running again.
        RenderPauseGuard pause;
        removed = LocalRoutes().DeleteRoutes({name});
    }
    if (removed) {
        StoreRouteName(std::string());
        StoreRouteLocation(false);
    }
    Rebuild();
}

void BkNewRoute::EditRoute()
{
    HandlerScope scope(this);
    const std::string name = LocalRoutes().ActiveRouteName();
    if (name.empty()) {
        if (HasActiveRoute(SharedRoutes())) {
            ShowNotice(Texts::Routes::kEditRoute, Texts::Routes::kSharedRouteNoEdit);
        }
        Toast(WideToUtf8(Texts::RouteNaming::kChooseRoute));
        return;
    }
    // A pointer into the store, used down to the copying of the waypoints; nothing in between may
    // add or remove routes.
    const Route* route = LocalRoutes().FindRoute(name);
    if (route == nullptr) {
        return;
    }
    // An open coordinate editor keeps its points: the edit state is left alone.
    uiShelf* tools = ToolShelf();
    if (tools != nullptr && tools->Model().IndexOfBlock(kCoordinateEditorKind) >= 0) {
        ShowNotice(Texts::EditingGuards::kEditableItemOpen, Texts::EditingGuards::kPlotOpen);
        return;
    }
    ChartEditState& edit = CurrentChartEditState();
    edit.objectKind = 1;
    // Clearing comes before the filling: the waypoints are appended below, so points left from an
    // earlier edit would end up in front of them.
    edit.Clear();
    edit.objectId = 0;
    edit.mode = EditMode::Idle;
    edit.editing = true;
    edit.objectName = name;
    edit.geometry = EditGeometry::Line;
    // The route's document is copied into the edit state, so the edit works on its own copy and
    // the store's route keeps its own.
    edit.json = route->document;
    for (const RouteWaypoint& waypoint : route->waypoints) {
        edit.points.push_back(DoublePoint{waypoint.x, waypoint.y});
    }
    PutWaypointEditorInPlace();
}

void BkNewRoute::Close()
{
    HandlerScope scope(this);
    if (shelf == nullptr) {
        return;
    }
    if (OnClose) {
        // A copy is called, so the handler may replace OnClose while it runs. The block is still
        // in the shelf at that moment and leaves it only in Retire.
        const std::function<void()> closed = OnClose;
        closed();
    }
    Retire();
}

bool BkNewRoute::RouteNameExists(const std::string& name)
{
    // Both stores are searched, so a new local route cannot take the name of a shared one. Names
    // are compared exactly, upper and lower case being different.
    for (RouteStore* store : {&LocalRoutes(), &SharedRoutes()}) {
        const std::vector<std::string> names = store->RouteNames();
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return true;
        }
    }
    return false;
}

// Takes the block out of its shelf and ends its life: at once when no handler is running,
// otherwise when the outermost one returns. A caller without a HandlerScope must not use the block
// after this call.
void BkNewRoute::Retire()
{
    // Fetched before the removal, because it is found through the pack and is still needed
    // afterwards for the repaint.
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

// Exchanges this block for the waypoint editor at the same place in the tool shelf. False means
// that the shelf is unchanged and this block still stands; after true the block is retired and
// lives only until the caller's scope ends.
bool BkNewRoute::PutWaypointEditorInPlace()
{
    const WaypointEditorSeam& seam = WaypointEditor();
    uiRootPack* root = Root();
    uiShelf* tools = ToolShelf();
    if (tools == nullptr || !seam.make) {
        return false;
    }
    uiShelfModel& model = tools->Model();
    // The block must itself be in the tool shelf, since its position is where the editor goes; in
    // any other shelf the search below would find no place.
    if (model.IndexOfBlock(kKind) < 0 ||
        std::find(model.blocks.begin(), model.blocks.end(), this) == model.blocks.end()) {
        return false;
    }
    // The editor the shelf holds already (opened by a chart tap) moves to the route list's place; otherwise a new one.
    uiBlock* editor = nullptr;
    const int existing = model.IndexOfBlock(kWaypointEditorKind);
    if (existing >= 0) {
        editor = model.blocks[static_cast<size_t>(existing)];
        model.RemoveBlock(editor);
    } else {
        editor = seam.make();
        if (editor == nullptr) {
            return false;
        }
    }
    // Looked up only now, because taking out an editor that stood further up shifts this block.
    // From editor, A, this the removal leaves A, this, so the index is 1 and not 2, and the result
    // is A, editor.
    const auto here = std::find(model.blocks.begin(), model.blocks.end(), this);
    const int index = static_cast<int>(here - model.blocks.begin());
    model.InsertBlock(index, editor);
    model.RemoveBlock(this);
    // One reload after all changes to the model; the item starts read below for scrolling are
    // those of the new arrangement.
    tools->ReloadData();
    const auto at = static_cast<size_t>(index);
    tools->ScrollTo(at < tools->itemStarts.size() ? tools->itemStarts[at] : 0.0f);
    // An editor that was already open still shows the edit before this one, so it is told to read
    // the edit state again now that it is in place.
    if (seam.reload) {
        seam.reload(editor);
    }
    if (root != nullptr) {
        root->repaint = true;
    }
    // Both callers hold a HandlerScope, so this only marks the block, and the return below still
    // runs on a living object.
    Retire();
    return true;
}

void BkNewRoute::DrawBackground(uiView* content, Canvas* canvas)
{
    // A block without an area, or a call without content or canvas, draws nothing.
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void BkNewRoute::DrawButton(uiView* button, Canvas* canvas)
{
    if (auto* text = dynamic_cast<TextView*>(button)) {
        // Both colours are taken anew at each drawing, so the ones given in MakeButton are only
        // starting values and a change of display mode shows at the next repaint.
        text->textColour = ModeColorText();
        text->background = ModeColorButton();
    }
    TextView::Draw(button, canvas);
}

}  // namespace UI
