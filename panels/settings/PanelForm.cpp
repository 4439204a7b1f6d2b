/*
 * Shows a form that lists the information panels with a switch each, and rebuilds the main
 * window's information shelf from it. The stored JSON is read into PanelEntry rows, which become
 * BkFunctionItem blocks in an arrangeable list. A toggle flips its row's switch first and then
 * calls ApplyAndSave, which walks the rows in list order, fills the shelf anew and writes the JSON
 * back. The version text ties reading and writing together: a stored list with another version is
 * replaced by the defaults.
 */
#include "panels/settings/PanelForm.h"

#include <climits>
#include <cmath>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/KeyValueTable.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/PanelLayout.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/TideFeed.h"
#include "panels/settings/DialogTexts.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"

namespace UI {

using namespace Velkor;
using nlohmann::json;

namespace {

// PanelListDocument writes this text and ReadPanelList demands it, so changing it makes every list
// stored before count as unusable and brings back the defaults.
constexpr std::string_view kVersion = "1.4";
constexpr float kFormWidthUnits = 60.0f;
constexpr float kFormHeightUnits = 57.0f;
constexpr float kFunctionRowGapUnits = 0.1f;
constexpr Color kFormBackground{0xD0808080u};
constexpr Color kListIndicator{0xFF808080u};
constexpr uint32_t kMaskColour = 0x50000000u;
// Must stay the number that PanelLabel names as the tide panel; toggling that row also fetches the
// tide.
constexpr long long kTidePanel = 6;

bool StoreOpen()
{
    return KeyValueTable::Settings().IsOpen();
}

// A "panel" taken as an integer: integers as they are, other numbers cut toward zero and held within long long.
bool PanelNumber(const json& value, long long& panel)
{
    // Unsigned numbers count as integers here too. One above LLONG_MAX would turn negative when
    // read as long long, so 18446744073709551615 is held at LLONG_MAX instead of becoming -1.
    if (value.is_number_integer()) {
        panel = value.is_number_unsigned() && value.get<unsigned long long>() > LLONG_MAX
                    ? LLONG_MAX
                    : value.get<long long>();
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Infinity and not-a-number have no integer value, and casting them would be undefined.
        if (!std::isfinite(number)) {
            return false;
        }
        // The limits lie just inside the range of long long, about 9.22e18, because casting a
        // double outside it is undefined. Within them the cast drops the fraction: 6.9 gives 6 and
        // -0.5 gives 0.
        panel = number >= 9.2e18 ? LLONG_MAX : number <= -9.2e18 ? LLONG_MIN : static_cast<long long>(number);
        return true;
    }
    return false;
}

}  // namespace

// Any number outside 0 to 7 gets the common unnamed label, so an unknown panel in the stored list
// still shows as a row.
std::wstring PanelLabel(long long panel)
{
    switch (panel) {
    case 0: return std::wstring(DialogTexts::kPanelConnection);
    case 1: return std::wstring(DialogTexts::kPanelSailing);
    case 2: return std::wstring(DialogTexts::kPanelRoute);
    case 3: return std::wstring(DialogTexts::kPanelMotion);
    case 4: return std::wstring(DialogTexts::kPanelOwnShip);
    case 5: return std::wstring(DialogTexts::kPanelBerthing);
    case 6: return std::wstring(DialogTexts::kPanelTide);
    case 7: return std::wstring(DialogTexts::kPanelCursor);
    default: return std::wstring(DialogTexts::kPanelUnnamed);
    }
}

std::vector<PanelEntry> DefaultPanelList()
{
    // The main window's default layout is the one default: the form lists what the shelf shows at first start.
    std::vector<PanelEntry> rows;
    // This parse and the at calls throw on malformed text or a missing key, so the built-in layout
    // must remain valid JSON with both fields in every entry.
    const json document = json::parse(kDefaultPanelLayout);
    for (const json& entry : document.at("panels")) {
        rows.push_back({entry.at("panel").get<long long>(), entry.at("visible").get<bool>()});
    }
    return rows;
}

// The array keeps the order of the rows, which is how an arrangement survives. One visible panel 0
// gives {"panels":[{"panel":0,"visible":true}],"version":"1.4"}.
std::string PanelListDocument(const std::vector<PanelEntry>& rows)
{
    json panels = json::array();
    for (const PanelEntry& row : rows) {
        panels.push_back(json{{"panel", row.panel}, {"visible", row.visible}});
    }
    return json{{"panels", std::move(panels)}, {"version", kVersion}}.dump();
}

// Gives one of three results: the defaults marked for storing, the stored list, or the stored list
// up to its first bad element with defaults after it.
PanelListReading ReadPanelList(const std::string& stored)
{
    PanelListReading reading;
    auto defaults = [&reading]() {
        reading.rows = DefaultPanelList();
        reading.storeDefault = true;
        reading.fromStore = false;
        return reading;
    };
    // The form also passes an empty string when the table is closed, so that case ends here as
    // well.
    if (stored.empty()) {
        return defaults();
    }
    // With exceptions switched off, broken text gives a discarded value, which the next check
    // turns into the defaults.
    const json document = json::parse(stored, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return defaults();
    }
    const auto version = document.find("version");
    // The version has to be a JSON string: the number 1.4 is refused just as a missing or
    // different version is.
    if (version == document.end() || !version->is_string() || version->get<std::string>() != kVersion) {
        return defaults();
    }
    reading.fromStore = true;
    const auto panels = document.find("panels");
    // A document of the right version without a panel array gives an empty list, not the defaults.
    if (panels == document.end() || !panels->is_array()) {
        return reading;
    }
    for (const json& element : *panels) {
        long long panel = 0;
        const auto visible = element.is_object() ? element.find("visible") : element.end();
        // The order of the tests matters: the object check comes first because looking up a key
        // with at throws on anything else.
        const bool readable = element.is_object() && element.contains("panel") &&
                              PanelNumber(element.at("panel"), panel) && visible != element.end() &&
                              visible->is_boolean();
        if (!readable) {
            // The rows read so far stay; the default panels not among them follow, each once.
            std::set<long long> listed;
            for (const PanelEntry& row : reading.rows) {
                listed.insert(row.panel);
            }
            // If 3 and 1 were read before the bad element, the result is 3, 1 and then the default
            // panels other than those two, in default order. Elements after the bad one are not
            // read.
            for (const PanelEntry& fallback : DefaultPanelList()) {
                // The set's insert reports whether the number was new, so a single call both tests
                // and records it.
                if (listed.insert(fallback.panel).second) {
                    reading.rows.push_back(fallback);
                }
            }
            break;
        }
        // Repeated numbers in a readable list are not filtered here.
        reading.rows.push_back({panel, visible->get<bool>()});
    }
    return reading;
}

// --- Rows -------------------------------------------------------------------------------------------------------

BkFunctionItem::BkFunctionItem(long long panelNumber) : panel(panelNumber)
{
    ApplyRowLook(*this);
    Label = PanelLabel(panel);
    Switch->on = true;
    SetTopGap(Units(kFunctionRowGapUnits));
    dragMode = uiDragMode::Vertical;
    auto toggle = [this](uiView*, float, float) { Toggle(); };
    // The row and its switch share one handler, so a tap on either has the same effect.
    pack.rootGroup.OnTap = toggle;
    Switch->OnTap = toggle;
}

// Block ids are int while panel numbers are long long, so large ones are held at the limit:
// 3000000000 gives 2147483647. Numbers beyond the same limit therefore share an id.
int BkFunctionItem::BlockId() const
{
    return panel > INT_MAX ? INT_MAX : panel < INT_MIN ? INT_MIN : static_cast<int>(panel);
}

void BkFunctionItem::Toggle()
{
    // The state changes before the handler runs because ApplyAndSave reads it back through IsOn.
    Switch->on = !Switch->on;
    if (uiRootPack* rootPack = Root()) {
        rootPack->repaint = true;
    }
    if (OnSwitch) {
        // The handler may rebuild what holds this row's caller; it runs on a copy.
        const std::function<void(bool)> handler = OnSwitch;
        handler(Switch->on);
    }
}

bool BkFunctionItem::IsOn() const
{
    return Switch->on;
}

// --- Form -------------------------------------------------------------------------------------------------------

std::function<void()>& FunctionForm::TideFetch()
{
    // One function shared by all forms; while it is empty, AddItem's handler uses FetchTideAgain.
    static std::function<void()> fetch;
    return fetch;
}

FunctionForm::FunctionForm(uiRootPack* rootPack) : root(rootPack)
{
    id = kFormId;
    SetX(uiDimension::Relative(0.5f, uiAnchor::OfId(0.5f, kRootGroupId)));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kFormWidthUnits)));
    SetY(uiDimension::Relative(0.5f, uiAnchor::OfId(0.45f, kRootGroupId)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kFormHeightUnits)));
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeChrome(kFormBackground));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };

    titleRow = new FormTitle;
    titleRow->title = DialogTexts::kPanelFormTitle;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    // Closing stores nothing: every toggle has stored already.
    titleRow->OnClose = [this]() {
        if (root != nullptr) {
            root->CloseTopForm();
        }
    };

    list = new TransShelf;
    list->id = kListId;
    list->indicatorColor = kListIndicator;
    list->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    list->SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, kRootGroupId), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                                     uiLength{}, uiLength{}));
    // The list starts at the lower edge of the title row and refers to it by id, so the title row
    // is set up first.
    list->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, titleRow->id)));
    list->SetHeight(uiDimension::Span(uiAnchor::OfId(1.0f, titleRow->id), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                                      uiLength{}, uiLength{}));
    pack.AddToRoot(list);
    if (root != nullptr) {
        list->ToggleArrangeMode(root);
    }
    // No drop handler: a row dropped outside the list goes back to where it was.
    list->OnBlockDraggedOff = nullptr;

    // A closed table is read as an empty one, which leads to the default list.
    const PanelListReading reading =
        StoreOpen() ? ReadPanelList(KeyValueTable::Settings().Get(kPanelLayoutKey)) : ReadPanelList(std::string());
    // Each row keeps whether the list came from the store, and that stays fixed while this form is
    // open, even after a toggle has saved.
    for (const PanelEntry& row : reading.rows) {
        AddItem(row.panel, row.visible, reading.fromStore);
    }
    list->ReloadData();
    // Storing the defaults at once means that the next opening reads them as a stored list.
    if (reading.storeDefault && StoreOpen()) {
        KeyValueTable::Settings().Set(kPanelLayoutKey, PanelListDocument(reading.rows));
    }
}

FunctionForm::~FunctionForm() = default;

// Returns the row, or null if the list refuses it. The switch state is set directly, so filling
// the list triggers no save.
BkFunctionItem* FunctionForm::AddItem(long long panel, bool on, bool fromStore)
{
    auto* row = new BkFunctionItem(panel);
    row->Switch->on = on;
    row->OnSwitch = [this, row, fromStore](bool) {
        // The number is copied before ApplyAndSave, so nothing after that call needs the row.
        const long long number = row->panel;
        ApplyAndSave();
        // The tide is fetched whichever way the switch went, but not for a form that opened with
        // the default list.
        if (fromStore && number == kTidePanel) {
            if (TideFetch()) {
                TideFetch()();
            } else {
                FetchTideAgain(ProgramTaskManager());
            }
        }
    };
    // A refused block was not taken over by the model, so it is deleted here.
    if (!list->Model().AddBlock(row)) {
        delete row;
        return nullptr;
    }
    return row;
}

// Collects the rows in the model's order, the order in which the panels are then built and stored;
// blocks of other types are skipped.
std::vector<BkFunctionItem*> FunctionForm::Rows()
{
    std::vector<BkFunctionItem*> rows;
    for (uiBlock* block : list->Model().blocks) {
        if (auto* row = dynamic_cast<BkFunctionItem*>(block)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void FunctionForm::ApplyAndSave()
{
    auto* shelf = root != nullptr ? dynamic_cast<uiShelf*>(root->FindView(MainViewId::kInformationShelf)) : nullptr;
    // Without the information shelf nothing is stored either, so the switch changes on the form
    // alone.
    if (shelf == nullptr) {
        return;
    }
    // The shelf is emptied and filled again instead of changed block by block, so that its order
    // follows the form's rows.
    ClearToolShelf(shelf);
    shelf->ReloadData();
    std::vector<PanelEntry> entries;
    for (BkFunctionItem* row : Rows()) {
        // Hidden panels are recorded too, with visible false; leaving them out would lose their
        // place in the list.
        entries.push_back({row->panel, row->IsOn()});
        if (row->IsOn()) {
            CreateInfoBlock(shelf, row->panel);
        }
    }
    shelf->ReloadData();
    // A shelf without a host pack skips the layout and repaint, but the list is still saved below.
    if (uiPack* host = shelf->hostPack) {
        host->SetViewState(shelf->id, uiViewState::Shown);
        host->Layout();
        root->repaint = true;
    }
    if (StoreOpen()) {
        KeyValueTable::Settings().Set(kPanelLayoutKey, PanelListDocument(entries));
    }
}

FunctionForm* ShowFunctionForm(uiRootPack* rootPack)
{
    // Returns null if there is no root pack or it does not take the form, so a caller must check
    // before using the result.
    if (rootPack == nullptr) {
        return nullptr;
    }
    auto* form = new FunctionForm(rootPack);
    if (rootPack->ShowForm(form, kMaskColour, false) == nullptr) {
        delete form;
        return nullptr;
    }
    // A lifted row is drawn on the list's overlay, which must stand above the mask and the form.
    rootPack->BringToFront(FunctionForm::kListId + uiShelf::kOverlayIdOffset);
    rootPack->Layout();
    rootPack->repaint = true;
    return form;
}

}  // namespace UI
