/*
 * Runs the ship search block: a text field, a list of hits or of earlier picks, and the work of
 * bringing a picked ship into view. A text change goes through SearchEdit::Refill, which searches,
 * fills the SearchModel and reloads the list; a tapped row goes back through the model's callback
 * to BkAIS::Pick. The box's tick refills the list after ships have left, follows changed names and
 * retries the centring, while the list's own tick brings in online results. Each change of the
 * model's items must be followed by a ReloadData. The target table and the view transform are read
 * under their mutexes, in short locks.
 */
#include "panels/main/BkAIS.h"

#include <climits>
#include <mutex>
#include <utility>

#include "app/MainWindow.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "net/AISClient.h"
#include "net/NetManager.h"
#include "net/PositionSources.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace Velkor {

namespace {

// Layout units.
constexpr float kBlockHeightWithoutHost = 80.0f;
constexpr float kSearchBoxHeight = 6.8f;
constexpr float kFieldHeight = 6.0f;
// The field ends 10 units from the right edge and the clear button spans 9.5 to 0.5 units from it,
// which makes the button 9 wide with a gap of 0.5 between them.
constexpr float kFieldRightInset = 10.0f;
constexpr float kClearRightInset = 0.5f;
constexpr float kClearLeftInset = 9.5f;
constexpr float kRowHeight = 8.0f;
constexpr float kRowTextInset = 1.5f;
constexpr float kFieldFontSize = 3.5f;
constexpr float kEmptyFontSize = 3.8f;
// The field's left edge stands this many pixels left of the icon square's right edge.
constexpr float kFieldIconOverlap = 2.0f;
constexpr int kFieldMaxLength = 20;

constexpr uint32_t kBoxOutline = 0xD01ED2C8u;
constexpr uint32_t kHistoryText = 0xFFA0A0A0u;
constexpr uint32_t kResultText = 0xFFFFFFFFu;
constexpr uint32_t kClearHistoryText = 0xFF0A32FFu;
constexpr int32_t kShipIcon = 135;

// The locate runs at most this often (tick milliseconds), and gives up after this many attempts.
constexpr uint32_t kLocateIntervalMs = 1000;
constexpr int32_t kLocateAttemptsBeforeGivingUp = 2;

// One set for the whole process, made on first use. A function left empty in it means that the
// built-in one is called.
ShipSearchSources& Sources()
{
    static ShipSearchSources sources;
    return sources;
}

void DoNothing(uiView*, float, float) {}

// Callers divide by the result, so a missing view gets a usable scale instead of 0. At 0.2, a row
// of 8 units is 40 pixels high.
float ScaleOf(const uiView* view)
{
    return view != nullptr ? view->DisplayScale() : 0.2f;
}

void AskRepaint(const uiView* view)
{
    if (uiRootPack* root = view != nullptr ? view->RootPack() : nullptr) {
        root->repaint = true;
    }
}

// The picked MMSI under the target table's mutex.
uint32_t PickedMmsi()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.pickedMmsi;
}

// The target table's count of the times ships left it together, under its mutex.
uint64_t ShipListChanges()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.ShipListChanges();
}

// The position of the target, else of the light record of the MMSI, under the target table's mutex (millionths of a
// degree); false when the table holds neither.
bool TargetPosition(uint32_t mmsi, int32_t& latitude, int32_t& longitude)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (const ShipRecord* target = table.Find(mmsi)) {
        latitude = target->latitude;
        longitude = target->longitude;
        return true;
    }
    if (const LightRecord* light = table.FindLight(mmsi)) {
        latitude = light->latitude;
        longitude = light->longitude;
        return true;
    }
    return false;
}

bool CentreOnPicked()
{
    if (Sources().centerOnPickedTarget) {
        return Sources().centerOnPickedTarget();
    }
    return CenterOnPickedTarget();
}

// Opens the map-tips popup of the ship at her screen point on the main chart view; nothing for an invalid position.
void ShowPopupOfShip(uint32_t mmsi)
{
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    if (!TargetPosition(mmsi, latitude, longitude) || !IsValidPosition(latitude, longitude)) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    // The projection takes degrees with longitude first, while the table holds millionths:
    // 121500000 becomes 121.5.
    ChartSetProjection().Forward(longitude / 1e6, latitude / 1e6, x, y);
    ViewTransform transform;
    {
        // The lock covers only the copy of the transform; the conversion below works on that copy.
        // TargetPosition has already released the table's mutex, so the two are not held together
        // here.
        std::lock_guard lock(ViewMutex());
        transform = MainChartView().transform;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    transform.WorldToScreen(x, y, sx, sy);
    ShowMapTips(static_cast<int32_t>(mmsi), sx, sy);
}

}  // namespace

// Reads the digits at the start and stops at the first other character: "123 AB" gives 123, and an
// empty text or one that starts with a letter gives 0. The limit is checked after each digit, so
// the 64-bit value cannot overflow, and larger numbers come back as INT32_MAX.
int32_t LeadingMmsi(std::string_view text)
{
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<int32_t>(value);
}

// An empty text means there is nothing to report. -1 is not a NetState but
// ReadPositionServiceState's answer for a client the manager does not know; states without a case
// here read as not connected.
std::string_view PositionServiceStateText(int32_t state)
{
    switch (state) {
    case static_cast<int32_t>(NetState::Connected): return {};
    case -1: return ShipSearchText::kServiceNotRegistered;
    case static_cast<int32_t>(NetState::Stopped): return ShipSearchText::kServiceStopped;
    default: return ShipSearchText::kServiceNotConnected;
    }
}

// Replaces the whole set, so a function missing from the new one goes back to the built-in
// behaviour.
void SetShipSearchSources(ShipSearchSources sources)
{
    Sources() = std::move(sources);
}

int32_t ReadPositionServiceState()
{
    if (Sources().positionServiceState) {
        return Sources().positionServiceState();
    }
    NetState state = NetState::Idle;
    if (!NetManager::Instance().GetState(&PositionServiceClient(), state)) {
        return -1;
    }
    return static_cast<int32_t>(state);
}

void ReportPositionServiceState(uiRootPack* root)
{
    if (root == nullptr) {
        return;
    }
    const std::string_view text = PositionServiceStateText(ReadPositionServiceState());
    if (!text.empty()) {
        ShowReplyToast(root, text);
    }
}

// Writes the whole history as one JSON value. While the settings table is not open nothing is
// written, and the history lives on only in the current settings.
void StoreSearchHistory()
{
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        store.Set(SettingsKey::SearchHistory, CurrentSettings().SearchHistory.ToJson());
    }
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

// --- SearchModel ---

SearchModel::~SearchModel()
{
    // RecycleItemView keeps the clear row out of the pool, so the model owns it and must delete it
    // here.
    delete clearRow;
    clearRow = nullptr;
}

// In history mode one more row follows the entries, the one that clears them: three entries make 4
// rows, with index 3 the clear row. An empty history gives 0, so the clear row never stands alone
// and the list's empty text can appear.
unsigned SearchModel::Count()
{
    if (items.empty()) {
        return 0;
    }
    return static_cast<unsigned>(items.size()) + (historyMode ? 1u : 0u);
}

uiPack* SearchModel::ItemView(unsigned index)
{
    if (index >= Count()) {
        return nullptr;
    }
    if (historyMode && index + 1 == Count()) {
        if (clearRow == nullptr) {
            clearRow = new uiPack;
            clearRow->rootGroup.OnDraw = [this](uiView* row, Canvas* canvas) {
                DrawRow(row, canvas, std::wstring(ShipSearchText::kClearHistory), Color(kClearHistoryText));
            };
            clearRow->rootGroup.OnTap = [this](uiView*, float, float) {
                // A copy: the callback reloads the list that shows this row.
                const std::function<void()> clear = OnClearHistory;
                if (clear) {
                    clear();
                }
            };
            clearRow->rootGroup.OnDoubleTap = &DoNothing;
        }
        return clearRow;
    }
    // A pack from the pool may still carry the handlers of another index, so draw and tap are both
    // set anew.
    uiPack* pack = recycled.Take();
    pack->rootGroup.OnDraw = [this, index](uiView* row, Canvas* canvas) {
        // The row holds an index, not an item, and the items can shrink before the list is
        // reloaded; a row past the end then draws nothing.
        if (index < items.size()) {
            DrawRow(row, canvas, Utf8ToWide(items[index].name),
                    Color(historyMode ? kHistoryText : kResultText));
        }
    };
    pack->rootGroup.OnTap = [this, index](uiView*, float, float) {
        if (index >= items.size()) {
            return;
        }
        // Item and callback are copied before the call, so they stay valid if the callback changes
        // the items or reloads the list.
        const PPU::SearchItem item = items[index];
        const std::function<void(const PPU::SearchItem&)> select = OnSelect;
        if (select) {
            select(item);
        }
    };
    pack->rootGroup.OnDoubleTap = &DoNothing;
    return pack;
}

// In the pool the clear row would be handed out as an ordinary row while clearRow still pointed to
// it, giving it two owners.
void SearchModel::RecycleItemView(unsigned, uiPack* pack)
{
    if (pack != clearRow) {
        recycled.Give(pack);
    }
}

void SearchModel::ItemSize(unsigned, float&, float& height)
{
    height = kRowHeight / ScaleOf(list);
}

// Each text is a number and a name joined by ";": "123;ABC" becomes the item 123 with the name
// ABC. A text that does not split into exactly two parts is left out. This also ends history mode,
// so the clear row disappears at the caller's ReloadData.
void SearchModel::SetResults(const std::vector<std::string>& texts)
{
    items.clear();
    historyMode = false;
    for (const std::string& text : texts) {
        std::vector<std::string> parts;
        if (SplitByCharSet(text, ";", parts) != 2) {
            continue;
        }
        items.push_back(PPU::SearchItem{LeadingMmsi(parts[0]), parts[1]});
    }
}

// Copies the entries, so a later change of the history shows only after another call and a reload.
void SearchModel::ShowHistory()
{
    historyMode = true;
    items.clear();
    for (const SearchHistoryEntry& entry : CurrentSettings().SearchHistory.Entries()) {
        items.push_back(PPU::SearchItem{entry.mmsi, entry.name});
    }
}

void SearchModel::DrawRow(uiView* row, Canvas* canvas, const std::wstring& text, Color textColour)
{
    if (row == nullptr || canvas == nullptr || row->frame.Width() <= 0 || row->frame.Height() <= 0) {
        return;
    }
    const RectF& f = row->frame;
    uiRootPack* root = row->RootPack();
    const bool pressed = root != nullptr && root->pressTarget == row &&
                         (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed);
    canvas->SetColor(pressed ? kColorRowPressed : ModeChrome(kColorPanel));
    // The top pixel row is left unpainted, so what lies behind shows as a thin line between rows.
    canvas->FillRect(f.left, f.top + 1.0f, f.right, f.bottom);
    canvas->SetFont(kFontMain, f.Height() / 2.0f, false, false);
    canvas->SetTextColor(textColour);
    DrawTextLeftAt(canvas, text, f.left + kRowTextInset / ScaleOf(row), f.top, f.bottom);
}

// --- SearchList ---

SearchList::SearchList() : ownModel_(std::make_unique<SearchModel>(this))
{
    SetModel(ownModel_.get());
    OnDrawForeground = &SearchList::DrawEmpty;
    // This handler takes the place of the list's own tick, so it has to call uiList::Tick itself
    // before polling.
    OnTick = [](uiView* view) {
        uiList::Tick(view);
        if (auto* list = dynamic_cast<SearchList*>(view)) {
            list->PollOnlineResults();
        }
    };
}

// The row views go first, while the model that handed them out still exists. The model pointer is
// then cleared before the model is destroyed, because the base class destructor runs after this
// one and must not find a dead model.
SearchList::~SearchList()
{
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    model = nullptr;
    ownModel_.reset();
}

void SearchList::PollOnlineResults()
{
    // With an empty query the list shows the history, which late online results must not replace.
    if (!TakePositionResultsChanged() || TargetSearchQuery().empty()) {
        return;
    }
    std::vector<std::string> hits;
    GetTargetSearchResults(hits);
    ownModel_->SetResults(hits);
    ReloadData();
    AskRepaint(this);
}

void SearchList::DrawEmpty(uiList* list, Canvas* canvas)
{
    auto* search = dynamic_cast<SearchList*>(list);
    // A count of 0 covers an empty history as well as a search without hits.
    if (search == nullptr || canvas == nullptr || search->Model().Count() != 0) {
        return;
    }
    const RectF& f = list->frame;
    canvas->SetFont(kFontMain, kEmptyFontSize / ScaleOf(list), false, false);
    canvas->SetTextColor(kColorLightGreyText);
    DrawTextCentredIn(canvas, ShipSearchText::kNoShips, f.left, f.right, f.top, f.bottom);
}

// --- SearchEdit ---

SearchEdit::~SearchEdit() = default;

void SearchEdit::BuildEditor(SearchEdit* box)
{
    // A box that already has its field is left alone, so a second call adds nothing.
    if (box == nullptr || box->field != nullptr) {
        return;
    }
    const uiAnchor boxTop = uiAnchor::OfId(0.5f, ShipSearchId::kSearchBox);
    auto* field = new uiEditView;
    field->id = ShipSearchId::kField;
    // The icon is a square as wide as the box is high. At 0.2 units a pixel the box is 34 pixels
    // high, and the field starts at 34 - 2 = 32.
    field->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId),
                                            uiLength::Px(Units(kSearchBoxHeight) - kFieldIconOverlap)));
    field->SetWidth(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kFieldRightInset)));
    field->SetY(uiDimension::Relative(0.5f, boxTop));
    field->SetHeight(uiDimension::Fixed(uiLength::Mm(kFieldHeight)));
    field->fontFamily = std::wstring(kFontMain);
    field->fontSize = kFieldFontSize;
    field->textColor = kColorLightText;
    field->backgroundColor = kColorEditBackground;
    field->maxLength = kFieldMaxLength;
    field->OnDraw = &SearchEdit::DrawField;
    field->OnTextChanged = &SearchEdit::OnTextChanged;
    // A view the box does not accept still belongs to this method, hence the delete. box->field is
    // set only after success, so the other methods can take a non-null field as one that is in the
    // box.
    if (!box->AddChild(field)) {
        delete field;
        return;
    }
    box->field = field;

    auto* clear = new TextView;
    clear->id = ShipSearchId::kClearButton;
    clear->text = std::wstring(ShipSearchText::kClear);
    clear->fontFamily = std::wstring(kFontMain);
    clear->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kClearLeftInset)));
    clear->SetWidth(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kClearRightInset)));
    clear->SetY(uiDimension::Relative(0.5f, boxTop));
    clear->SetHeight(uiDimension::Fixed(uiLength::Mm(kFieldHeight)));
    // The colours are read at each draw, so a change of display mode shows at the next paint.
    clear->OnDraw = [](uiView* view, Canvas* canvas) {
        if (auto* button = dynamic_cast<TextView*>(view)) {
            button->textColour = ModeColorText();
            button->background = ModeColorButton();
        }
        TextView::Draw(view, canvas);
    };
    clear->OnTap = [box](uiView*, float, float) { TapClear(box); };
    clear->OnDoubleTap = &DoNothing;
    if (!box->AddChild(clear)) {
        delete clear;
    }
}

void SearchEdit::OnTextChanged(uiEditView* field)
{
    auto* box = field != nullptr ? dynamic_cast<SearchEdit*>(field->parent) : nullptr;
    // The list is linked only at the end of the block's construction; a change reported before
    // that is ignored.
    if (box == nullptr || box->list == nullptr) {
        return;
    }
    Refill(box);
    uiRootPack* root = field->RootPack();
    if (root == nullptr) {
        return;
    }
    root->repaint = true;
    if (!field->text.empty() && !PlaybackActive()) {
        // The report is queued instead of being shown inside the field's callback. It captures the
        // root pack and not the box, so it does not depend on the search block still existing when
        // it runs.
        root->RunLater([root] { ReportPositionServiceState(root); });
    }
}

void SearchEdit::Refill(SearchEdit* box)
{
    if (box == nullptr || box->field == nullptr || box->list == nullptr) {
        return;
    }
    SearchModel& model = box->list->Model();
    std::vector<std::string> hits;
    const std::string query = WideToUtf8(box->field->text);
    // The count is read before the search. A name that changes in between then leaves a newer
    // count behind, and FollowTableNames searches again; read afterwards, that change would be
    // missed.
    box->namesSeen = TargetTable::Instance().NameIndex().Changes();
    // The search runs for an empty query too, although its hits are then not used and the history
    // is shown.
    SearchTargets(query, hits);
    if (query.empty()) {
        model.ShowHistory();
    } else {
        model.SetResults(hits);
    }
    box->list->ReloadData();
}

void SearchEdit::TapClear(SearchEdit* box)
{
    uiEditView* field = box != nullptr ? box->field : nullptr;
    if (field == nullptr || field->text.empty()) {
        return;
    }
    AskRepaint(field);
    if (field->IsEditing()) {
        // The edit field reports the change itself.
        field->SetText(L"");
        return;
    }
    // Outside editing the text is changed directly, so the old text is noted and the change
    // callback is called by hand. That callback refills the list, which now shows the history.
    field->textAtEditStart = field->text;
    field->text.clear();
    CallEditCallback(field, &uiEditView::OnTextChanged);
}

void SearchEdit::Draw(uiView* box, Canvas* canvas)
{
    if (box == nullptr || canvas == nullptr || box->frame.Width() <= 0 || box->frame.Height() <= 0) {
        return;
    }
    const RectF& f = box->frame;
    canvas->SetLineWidth(1.0f);
    canvas->SetStrokeColor(Color(kBoxOutline));
    // Moving the edges in by half a pixel keeps the one-pixel stroke inside the box's outermost
    // pixels.
    canvas->DrawRect(f.left + 0.5f, f.top + 0.5f, f.right - 0.5f, f.bottom - 0.5f, PaintMode::Stroke);
    if (Image* image = GetCachedImage(kShipIcon, L"PNG")) {
        const float side = f.Height();
        canvas->DrawImage(*image, RectF{f.left, f.top, f.left + side, f.top + side});
    }
}

void SearchEdit::DrawField(uiView* view, Canvas* canvas)
{
    auto* field = dynamic_cast<uiEditView*>(view);
    // While the field is being edited this handler paints neither text nor placeholder.
    if (field == nullptr || canvas == nullptr || field->IsEditing() || field->frame.Width() <= 0) {
        return;
    }
    const RectF& f = field->frame;
    canvas->SetFont(kFontMain, kFieldFontSize / ScaleOf(field), false, false);
    if (field->text.empty()) {
        canvas->SetTextColor(kColorLightGreyText);
        DrawTextLeftAt(canvas, ShipSearchText::kPlaceholder, f.left, f.top, f.bottom);
    } else {
        canvas->SetTextColor(kColorLightText);
        DrawTextLeftAt(canvas, field->text, f.left, f.top, f.bottom);
    }
}

// --- BkAIS ---

uint32_t BkAIS::lastLocateTick = 0;
// The three locate values are static: they outlive a closed block, so the next block carries on
// with the same interval and count of attempts.
bool BkAIS::locateRunCompleted = false;
int32_t BkAIS::locateAttempts = 0;

BkAIS::BkAIS()
{
    pack.rootGroup.OnDraw = [](uiView* view, Canvas* canvas) {
        const RectF& f = view->frame;
        canvas->SetColor(ModeChrome(kColorContentBackground));
        canvas->FillRect(f.left, f.top, f.right, f.bottom);
    };

    auto* title = new FormTitle;
    title->title = std::wstring(ShipSearchText::kTitle);
    title->showClose = true;
    title->OnClose = [this] { Close(); };
    if (pack.AddToRoot(title)) {
        title->Setup();
    } else {
        delete title;
    }

    auto* box = new SearchEdit;
    box->id = ShipSearchId::kSearchBox;
    box->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    box->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    box->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, FormTitle::kDefaultId)));
    box->SetHeight(uiDimension::Fixed(uiLength::Mm(kSearchBoxHeight)));
    box->OnDraw = &SearchEdit::Draw;
    box->OnTick = [this](uiView*) {
        // This comes before the name check because Refill also brings namesSeen up to date;
        // FollowTableNames then finds no change and does not search a second time in the same
        // tick.
        RefillWhereShipsLeft();
        FollowTableNames();
        LocateTick();
    };
    if (!pack.AddToRoot(box)) {
        // The block stays without box and list from here on, so the methods that use searchBox or
        // list test them for null.
        delete box;
        return;
    }
    searchBox = box;
    SearchEdit::BuildEditor(box);

    auto* results = new SearchList;
    results->id = ShipSearchId::kResultList;
    results->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    results->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    results->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, ShipSearchId::kSearchBox)));
    results->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    if (!pack.AddToRoot(results)) {
        delete results;
        return;
    }
    list = results;
    box->list = results;
    SearchModel& model = results->Model();
    model.OnSelect = [this](const PPU::SearchItem& item) { Pick(item); };
    model.OnClearHistory = [this] { ClearHistory(); };
    model.ShowHistory();
    results->ReloadData();
    // Noting the present count keeps the first tick from refilling a list that was filled just
    // now.
    shipListChanges = ShipListChanges();
}

BkAIS::~BkAIS() = default;

int BkAIS::BlockId() const
{
    return static_cast<int>(BlockKind::Sailing);
}

float BkAIS::Width() const
{
    return HostShelfWidth(*this);
}

float BkAIS::Height() const
{
    if (shelf != nullptr) {
        return shelf->frame.Height();
    }
    return Units(kBlockHeightWithoutHost);
}

void BkAIS::Pick(const PPU::SearchItem& item)
{
    CenterOnTarget(static_cast<uint32_t>(item.mmsi));
    // The centring asked for above may not succeed at once; clearing this flag makes LocateTick
    // try again until it does or gives up.
    located = false;
    // A pick from the history is not added again, and the table is written only when Add returns
    // true.
    if (list != nullptr && !list->Model().historyMode &&
        CurrentSettings().SearchHistory.Add(SearchHistoryEntry{item.mmsi, item.name})) {
        StoreSearchHistory();
    }
    AskRepaint(list);
}

void BkAIS::ClearHistory()
{
    CurrentSettings().SearchHistory.Clear();
    StoreSearchHistory();
    if (list != nullptr) {
        list->Model().ShowHistory();
        list->ReloadData();
        AskRepaint(list);
    }
}

void BkAIS::Close()
{
    // Handler, shelf and root pack are copied first, because no member may be touched after the
    // delete below. The block must therefore have been made with new, and callers must not use it
    // after this call.
    const std::function<void()> handler = closeHandler;
    uiShelf* host = shelf;
    uiRootPack* root = host != nullptr ? host->RootPack() : pack.rootGroup.RootPack();
    if (handler) {
        handler();
    }
    if (host != nullptr) {
        // The shelf has to forget the block and reload before the delete, or it would keep a
        // pointer to a destroyed block.
        host->Model().RemoveBlock(this);
        host->ReloadData();
    }
    delete this;
    if (root != nullptr) {
        root->repaint = true;
    }
}

void BkAIS::RefillWhereShipsLeft()
{
    const uint64_t changes = ShipListChanges();
    if (changes == shipListChanges) {
        return;
    }
    // The new count is stored before the refill, so a ship that leaves during the search is
    // noticed at the next tick.
    shipListChanges = changes;
    SearchEdit::Refill(searchBox);
    AskRepaint(list);
}

void BkAIS::FollowTableNames()
{
    if (searchBox == nullptr || searchBox->field == nullptr || list == nullptr || searchBox->field->text.empty()) {
        return;
    }
    const uint32_t now = BlockTickMilliseconds();
    // The unsigned difference stays right when the tick counter wraps: from 4294967295 to 5 it
    // gives 6. The followed flag lets the first renewal through without waiting, as lastFollowTick
    // means nothing before it. A change that comes within the interval is not lost, because
    // namesSeen stays as it is until the interval has passed.
    if (followed && now - lastFollowTick < kFollowIntervalMs) {
        return;
    }
    const uint64_t changes = TargetTable::Instance().NameIndex().Changes();
    if (changes == searchBox->namesSeen) {
        return;
    }
    // Set before the hits are renewed, so a name that changes meanwhile counts as new next time.
    searchBox->namesSeen = changes;
    followed = true;
    lastFollowTick = now;
    std::vector<std::string> hits;
    if (!RenewTargetSearchHits(hits)) {
        return;
    }
    SearchModel& model = list->Model();
    // The old items are kept for the comparison below, as SetResults replaces them in place.
    const std::vector<PPU::SearchItem> before = model.items;
    const bool wasHistory = model.historyMode;
    model.SetResults(hits);
    // A change of names the query does not match leaves the list as it stands (its rows and where it is scrolled).
    if (wasHistory || model.items != before) {
        list->ReloadData();
        AskRepaint(list);
    }
}

void BkAIS::LocateTick()
{
    // The first tick of a block only sets this flag; locating starts with the second.
    if (!firstTick) {
        firstTick = true;
        return;
    }
    const uint32_t picked = PickedMmsi();
    const uint32_t now = BlockTickMilliseconds();
    // The time is noted again on each full pass, also once the ship is located, so a new pick can
    // wait up to a second for its first attempt.
    if (now - lastLocateTick < kLocateIntervalMs) {
        return;
    }
    if (!located) {
        // Returning without noting the time lets a pick made later be tried at the very next tick.
        if (picked == kNoMmsi) {
            return;
        }
        uiRootPack* root = searchBox != nullptr ? searchBox->RootPack() : nullptr;
        if (CentreOnPicked()) {
            located = true;
            locateAttempts = 0;
            // Shown only after the centring has succeeded, so the popup's screen point is worked
            // out from the view's transform as it stands then.
            ShowPopupOfShip(picked);
            MainFollowState().FollowingOwnShip = false;
        } else {
            // The count must exceed 2: three failed passes raise it from 0 to 3, and the fourth
            // failure gives up. With passes at least a second apart, that is three seconds or more
            // after the first.
            if (locateRunCompleted && locateAttempts > kLocateAttemptsBeforeGivingUp) {
                HideMapTips();
                if (root != nullptr) {
                    root->Layout();
                    root->repaint = true;
                }
                ShowReplyToast(root, ShipSearchText::kLocateFailed);
                // Here the flag means that the search is over, not that the ship was found; Pick
                // clears it again.
                located = true;
                // The next pick starts its attempts afresh.
                locateAttempts = 0;
                return;
            }
            // The toast appears at the first failed attempt only, not at each retry.
            if (locateAttempts == 0) {
                ShowReplyToast(root, ShipSearchText::kLocating);
            }
            ++locateAttempts;
        }
        // Reached after a success and after a failure that will be retried, but not after giving
        // up.
        RefreshFollowAnchor();
    }
    lastLocateTick = now;
    locateRunCompleted = true;
}

}  // namespace UI
