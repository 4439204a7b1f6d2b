#include "ui/SelectionForm.h"

#include <sstream>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kEntryMm = 8.0f;
constexpr float kButtonsMm = 7.0f;
constexpr float kFullHeightMm = 45.0f;
constexpr float kEmptyTextMm = 3.8f;
constexpr double kValueTolerance = 0.000001;
constexpr Color kEntrySelected{0xE8FF8533u};
constexpr Color kEntryPressed{0xE89A860Fu};

void DoNothing(uiView*, float, float) {}

uiDimension Edge(float self, float fraction, uiViewId id)
{
    return uiDimension::Relative(self, uiAnchor::OfId(fraction, id));
}

TextView* MakeButton(std::wstring_view text)
{
    auto* button = new TextView;
    button->text = text;
    button->fontFactor = 0.5f;
    button->textColour = kColorButtonText;
    button->background = kColorButtonFace;
    button->chromeBackground = true;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetY(Edge(1, 1, kRootGroupId));
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonsMm)));
    button->OnDoubleTap = &DoNothing;
    button->OnLongPress = &DoNothing;
    return button;
}

// The text's box centred in the rectangle.
void DrawCentred(Canvas* canvas, std::wstring_view text, const RectF& r)
{
    const RectF box = canvas->MeasureText(0, 0, text);
    canvas->DrawText(r.left + (r.Width() - box.Width()) / 2 - box.left,
                     r.top + (r.Height() - box.Height()) / 2 - box.top, text);
}

}  // namespace

// --- uiSelectionModel --------------------------------------------------------------------------------------------

uiSelectionModel::~uiSelectionModel() = default;

unsigned uiSelectionModel::Count()
{
    return static_cast<unsigned>(items.size());
}

uiPack* uiSelectionModel::ItemView(unsigned index)
{
    if (index >= Count()) {
        return nullptr;
    }
    uiPack* pack = pool.Take();
    const int i = static_cast<int>(index);
    pack->rootGroup.OnDraw = [this, i](uiView* item, Canvas* canvas) { DrawItem(item, canvas, i); };
    pack->rootGroup.OnTap = [this, i](uiView*, float, float) { TapItem(i); };
    return pack;
}

void uiSelectionModel::RecycleItemView(unsigned, uiPack* pack)
{
    pool.Give(pack);
}

void uiSelectionModel::ItemSize(unsigned, float&, float& height)
{
    height = kEntryMm / PixelSizeMm();
}

void uiSelectionModel::DrawItem(uiView* item, Canvas* canvas, int index)
{
    if (item == nullptr || canvas == nullptr || index < 0 || static_cast<unsigned>(index) >= Count()) {
        return;
    }
    const RectF& f = item->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    Color fill = ModeChrome(kColorPanel);
    // The selected and the pressed entry darken with the display mode as the panel does.
    if (index == selected) {
        fill = ModeChrome(kEntrySelected);
    } else if (uiRootPack* root = item->RootPack();
               root != nullptr && root->pressTarget == item &&
               (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        fill = ModeChrome(kEntryPressed);
    }
    const RectF box{f.left, f.top + 1, f.right, f.bottom};
    canvas->SetColor(fill);
    canvas->DrawRect(box, PaintMode::Fill);
    canvas->SetTextColor(kColorLightText);
    canvas->SetFont(kFontMain, (f.Height() - 1) * 0.5f, false, false);
    DrawCentred(canvas, items[static_cast<size_t>(index)].text, box);
}

void uiSelectionModel::TapItem(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= Count()) {
        return;
    }
    selected = index;
    if (list == nullptr) {
        return;
    }
    if (list->OnSelect) {
        list->OnSelect();
    }
    if (list->OnSelectItem) {
        list->OnSelectItem(items[static_cast<size_t>(index)]);
    }
}

// --- uiSelectionList ---------------------------------------------------------------------------------------------

uiSelectionList::uiSelectionList() : ownModel_(std::make_unique<uiSelectionModel>(this))
{
    OnDrawBackground = &uiSelectionList::DrawEmpty;
    SetModel(ownModel_.get());
}

uiSelectionList::~uiSelectionList()
{
    ClearItemViews();
    model = nullptr;
}

void uiSelectionList::DrawEmpty(uiList* list, Canvas* canvas)
{
    if (list == nullptr || canvas == nullptr || list->frame.Width() <= 0 || list->frame.Height() <= 0) {
        return;
    }
    if (list->model != nullptr && list->model->Count() > 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kColorPanel));
    canvas->DrawRect(list->frame, PaintMode::Fill);
    canvas->SetTextColor(kColorLightGreyText);
    canvas->SetFont(kFontMain, kEmptyTextMm / PixelSizeMm(), false, false);
    DrawCentred(canvas, Texts::RouteNaming::kNoSelection, list->frame);
}

// --- SelectionForm -----------------------------------------------------------------------------------------------

SelectionForm::SelectionForm()
{
    Build();
}

SelectionForm::SelectionForm(SelectionValueRow* row) : ownerRow(row)
{
    Build();
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeChrome(kColorContentBackground));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };
}

void SelectionForm::Build()
{
    id = kFormId;
    SetX(Edge(0.5f, 0.5f, kRootGroupId));
    SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
    SetY(Edge(0.5f, 0.45f, kRootGroupId));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kFullHeightMm)));

    TextView* ok = MakeButton(Texts::Common::kOk);
    ok->id = kOkId;
    ok->SetX(Edge(0, 0, kRootGroupId));
    ok->SetWidth(Edge(1, 0.5f, kRootGroupId));
    ok->OnTap = [this](uiView*, float, float) { Confirm(); };
    pack.AddToRoot(ok);

    list = new uiSelectionList;
    list->id = kListId;
    list->SetX(Edge(0, 0, kRootGroupId));
    list->SetWidth(Edge(1, 1, kRootGroupId));
    list->SetY(Edge(0, 0, kRootGroupId));
    list->SetHeight(Edge(1, 0, kCancelId));
    pack.AddToRoot(list);

    TextView* cancel = MakeButton(Texts::Common::kCancel);
    cancel->id = kCancelId;
    cancel->SetX(Edge(0, 0.5f, kRootGroupId));
    cancel->SetWidth(Edge(1, 1, kRootGroupId));
    cancel->OnTap = [](uiView* button, float, float) {
        if (uiRootPack* root = button->RootPack()) {
            root->CloseTopForm();
        }
    };
    pack.AddToRoot(cancel);
}

void SelectionForm::SetItems(std::vector<PPU::SelectionItem> entries)
{
    if (entries.empty() || list == nullptr) {
        return;
    }
    uiSelectionModel& model = list->Model();
    model.items = std::move(entries);
    float heightMm = kFullHeightMm;
    if (model.items.size() <= kMaxUnscrolledEntries) {
        float sum = 0;
        for (unsigned i = 0; i < model.Count(); ++i) {
            float width = 0;
            float height = 0;
            model.ItemSize(i, width, height);
            sum += height;
        }
        heightMm = PixelSizeMm() * sum + kButtonsMm;
    }
    SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
}

void SelectionForm::SelectByValue(float value)
{
    if (list == nullptr) {
        return;
    }
    uiSelectionModel& model = list->Model();
    const auto wanted = static_cast<double>(value);
    for (size_t i = 0; i < model.items.size(); ++i) {
        const auto entry = static_cast<double>(model.items[i].value);
        if (entry - kValueTolerance <= wanted && wanted <= entry + kValueTolerance) {
            model.selected = static_cast<int>(i);
            return;
        }
    }
}

PPU::SelectionItem SelectionForm::ChosenItem() const
{
    if (list == nullptr) {
        return {};
    }
    const uiSelectionModel& model = static_cast<const uiSelectionList*>(list)->Model();
    if (model.selected < 0 || static_cast<size_t>(model.selected) >= model.items.size()) {
        return {};
    }
    return model.items[static_cast<size_t>(model.selected)];
}

std::wstring SelectionForm::ValueText(float value)
{
    std::ostringstream out;
    out << value;
    return Utf8ToWide(out.str(), kCodePageAnsi);
}

void SelectionForm::Confirm()
{
    uiRootPack* root = RootPack();
    const PPU::SelectionItem chosen = ChosenItem();
    if (ownerRow != nullptr) {
        ownerRow->valueText = ValueText(chosen.value);
    }
    const std::function<void(PPU::SelectionItem)> confirm = OnConfirm;
    if (confirm) {
        confirm(chosen);
    }
    if (root != nullptr) {
        root->CloseTopForm();
    }
}

}  // namespace UI
