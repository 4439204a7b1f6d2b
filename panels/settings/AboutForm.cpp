/*
 * Turns a text resource into styled items and shows them in a form whose mode is fixed at
 * construction. The constructor loads the items and ties the views together by anchors; the text
 * views come later, when a layout has given the list its size and BuildTextViews measures the
 * items. DrawTextItem repeats the settings used for measuring, so the two must change together.
 * The buttons lead to Agree, Refuse or CheckVersion: the first and last close the form themselves,
 * while Refuse leaves it open and asks the main dialog to quit.
 */
#include "panels/settings/AboutForm.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/MainDialogControl.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "net/UpdateManifest.h"
#include "panels/settings/DialogTexts.h"
#include "platform/Resources.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiHeadTail.h"
#include "ui/uiRootPack.h"
#include "ui/uiViewList.h"

namespace UI {

using namespace Velkor;
using nlohmann::json;

namespace {

constexpr float kWidestUnits = 180.0f;
constexpr float kTallestUnits = 200.0f;
constexpr float kBandUnits = 10.0f;
constexpr float kBandBottomUnits = 1.5f;
// Measured from the form's right edge, the rightmost button covers 5 to 25 units; the agree
// button, 3 units further left, covers 28 to 48.
constexpr float kButtonWidthUnits = 20.0f;
constexpr float kButtonHeightUnits = 6.0f;
constexpr float kButtonRightUnits = 5.0f;
constexpr float kButtonBottomUnits = 3.0f;
constexpr float kButtonGapUnits = 3.0f;
constexpr float kListSideUnits = 2.0f;
// Must stay above the band's upper edge, which lies 1.5 + 10 = 11.5 units from the bottom; at 12
// the text ends half a unit above the band.
constexpr float kListBottomUnits = 12.0f;
constexpr float kItemGapUnits = 0.2f;
constexpr float kLogoUnits = 6.0f;
constexpr float kLogoLeftUnits = 2.0f;
constexpr float kEditionGapUnits = 1.0f;
constexpr int32_t kLogoImage = 178;
constexpr Color kFormBackground{0xE83B494Bu};
constexpr Color kEditionColour{0xE8FFFFFFu};
constexpr Color kButtonFace{0xE83B494Bu};
constexpr Color kButtonText{0xE8FFFFFFu};
constexpr Color kButtonBorder{0xFFFFFFFFu};
constexpr Color kButtonPressed1{0xC8E8A200u};
constexpr Color kButtonPressed2{0xC8E87800u};
constexpr uint32_t kMaskColour = 0x50000000u;
constexpr const char* kAgreementKey = "Agreement";
constexpr const char* kTextResource = "IDR_VELKOR_README";
constexpr const char* kTextResourceType = "VELKOR_RES";

// A character that is not a hexadecimal digit counts as 0 instead of failing, so "G1" reads as the
// byte 1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

// Layout units per pixel: dividing units by it gives pixels, multiplying pixels by it gives units.
// A view without a root pack, or a scale that is not positive, falls back to 0.2, at which 6 units
// are 30 pixels. The result is therefore positive, and callers divide by it unchecked.
float Scale(const uiView* view)
{
    const uiRootPack* root = view != nullptr ? view->RootPack() : nullptr;
    return root != nullptr && root->displayScale > 0 ? root->displayScale : 0.2f;
}

void DoNothing(uiView*, float, float) {}

// Leaves the horizontal position and the tap action unset; the caller must supply X and OnTap and
// add the new view to a pack.
TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->fontFamily = std::wstring(kFontMain);
    button->fontFactor = 0.45f;
    button->textColour = kButtonText;
    button->background = kButtonFace;
    button->chromeBackground = true;
    button->border = kButtonBorder;
    button->pressColour1 = kButtonPressed1;
    button->pressColour2 = kButtonPressed2;
    button->OnDoubleTap = &DoNothing;
    button->OnLongPress = [](uiView*, float, float) {};
    button->SetWidth(uiDimension::Fixed(uiLength::Mm(kButtonWidthUnits)));
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeightUnits)));
    // The button's lower edge is tied to the form's, 3 units up, so its 6 units of height lie from
    // 3 to 9 above the edge, within the height of the band.
    button->SetY(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId),
                                             uiLength::Mm(-kButtonBottomUnits)));
    return button;
}

}  // namespace

// Each key is looked up and checked for its type before it is read, so a missing or mistyped key
// leaves that field's default and cannot make the JSON library throw.
AboutTextItem ParseTextItem(const json& item)
{
    AboutTextItem parsed;
    if (!item.is_object()) {
        return parsed;
    }
    if (const auto size = item.find("fontsize"); size != item.end() && size->is_number_float()) {
        parsed.fontSize = static_cast<float>(size->get<double>());
    }
    if (const auto bold = item.find("bold"); bold != item.end() && bold->is_string()) {
        parsed.bold = bold->get<std::string>() == "yes";
    }
    if (const auto colour = item.find("color"); colour != item.end() && colour->is_string()) {
        const std::string& digits = colour->get_ref<const std::string&>();
        if (digits.empty()) {
            parsed.colour = Color{0xFFFFFFFFu};
        } else if (digits.size() / 2 == 3) {
            // Pairs are read from the first character on, so the value must have no prefix; a
            // seventh character passes the length test and is ignored. The first pair lands in the
            // lowest byte: "FF8000" gives the bytes FF, 80, 00 and the colour 0xFF0080FF.
            uint32_t bytes[3] = {};
            for (size_t i = 0; i < 3; ++i) {
                bytes[i] = static_cast<uint32_t>(HexDigit(digits[2 * i]) * 16 + HexDigit(digits[2 * i + 1]));
            }
            parsed.colour = Color{0xFF000000u | (bytes[2] << 16) | (bytes[1] << 8) | bytes[0]};
        }
    }
    if (const auto h = item.find("halign"); h != item.end() && h->is_string()) {
        const std::string& word = h->get_ref<const std::string&>();
        // Matching is exact and case-sensitive; an unknown word gives 0, which ItemTextAlign later
        // treats like "left".
        parsed.hAlign = word == "left" ? 3 : word == "center" ? 1 : word == "right" ? 2 : 0;
    }
    if (const auto v = item.find("valign"); v != item.end() && v->is_string()) {
        const std::string& word = v->get_ref<const std::string&>();
        parsed.vAlign = word == "top" ? 3 : word == "middle" ? 2 : word == "bottom" ? 1 : 0;
    }
    if (const auto text = item.find("text"); text != item.end() && text->is_string()) {
        parsed.text = text->get<std::string>();
    }
    return parsed;
}

// The result is either empty or starts with the title, followed by the paragraphs in file order. A
// root that is valid JSON but not an object, such as an array, also gives an empty result.
std::vector<AboutTextItem> ParseAboutText(std::span<const uint8_t> bytes)
{
    std::vector<AboutTextItem> items;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Tested after the byte-order mark is gone, so a resource holding nothing but the mark counts
    // as empty too.
    if (text.empty()) {
        return items;
    }
    // The last argument turns exceptions off: malformed input, including invalid UTF-8 inside a
    // string, comes back as a discarded value, which the next test catches.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || root.is_null()) {
        return items;
    }
    if (root.is_object()) {
        const auto title = root.find("title");
        // A missing title still yields an item, made from a null value. It has font size 0 and is
        // not drawn, but it keeps index 0 for the title and takes the 0.2 unit gap in the list.
        items.push_back(ParseTextItem(title != root.end() ? *title : json()));
        if (const auto paragraphs = root.find("paragraph"); paragraphs != root.end() && paragraphs->is_array()) {
            for (const json& item : *paragraphs) {
                items.push_back(ParseTextItem(item));
            }
        }
    }
    return items;
}

std::vector<AboutTextItem> LoadAboutText()
{
    return ParseAboutText(FindModuleResource(L"", kTextResource, kTextResourceType));
}

// Translates the parser's codes, which are numbered differently from the canvas's: "left" with
// "bottom" arrives as 3 and 1 and leaves as 0 and 1, and "right" with "middle" stays 2 and 2.
// Codes outside the known ones fall to 0.
void ItemTextAlign(const AboutTextItem& item, int& horizontal, int& vertical)
{
    horizontal = item.hAlign == 1 ? 1 : item.hAlign == 2 ? 2 : 0;
    vertical = item.vAlign == 2 ? 2 : item.vAlign == 1 ? 1 : 0;
}

std::wstring EditionLine(const std::string& version)
{
    return std::wstring(DialogTexts::kEdition) + L" v" + Utf8ToWide(version);
}

bool AgreementNeeded(KeyValueTable& store)
{
    // The open test comes first, so Get is not called on a closed store. While the store cannot be
    // opened, Agree cannot record anything either, and the agreement is asked for at every start.
    return !store.IsOpen() || store.Get(kAgreementKey) != "1";
}

// --- Form -------------------------------------------------------------------------------------------------------

std::function<void(const std::string&)>& AboutForm::CheckVersionHook()
{
    // Created at the first call and shared by all forms; callers assign through the returned
    // reference, and a form reads it when the button is tapped, not when it is built.
    static std::function<void(const std::string&)> hook;
    return hook;
}

AboutForm::AboutForm(bool aboutMode) : about(aboutMode)
{
    id = kFormId;
    // The form's own anchors refer to the window it is shown in, centring it there; the views
    // added to its pack below use the same id for the form's own root.
    SetX(uiDimension::Relative(0.5f, uiAnchor::OfId(0.5f, kRootGroupId)));
    SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, kRootGroupId), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                               uiLength{}, uiLength::Mm(kWidestUnits)));
    SetY(uiDimension::Relative(0.5f, uiAnchor::OfId(0.5f, kRootGroupId)));
    SetHeight(uiDimension::Span(uiAnchor::OfId(0.0f, kRootGroupId), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                                uiLength{}, uiLength::Mm(kTallestUnits)));
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeChrome(kFormBackground));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };

    // Created before the text list, whose upper edge is tied to this row's id.
    titleRow = new FormTitle;
    titleRow->title = about ? DialogTexts::kAboutTitle : DialogTexts::kAgreementTitle;
    titleRow->showClose = about;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { CloseForm(); };

    auto* band = new TextView;
    band->id = kBandId;
    band->text.clear();
    band->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    band->SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, kRootGroupId), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                                     uiLength{}, uiLength{}));
    band->SetY(
        uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kBandBottomUnits)));
    band->SetHeight(uiDimension::Fixed(uiLength::Mm(kBandUnits)));
    // The band has no text of its own; DrawHeader paints the logo and the edition line in its
    // place.
    band->OnDraw = &AboutForm::DrawHeader;
    pack.AddToRoot(band);

    if (!about) {
        TextView* refuse = MakeButton(DialogTexts::kRefuse, kRefuseId);
        refuse->SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId),
                                                 uiLength::Mm(-kButtonRightUnits)));
        refuse->OnTap = [this](uiView*, float, float) { Refuse(); };
        pack.AddToRoot(refuse);
        TextView* agree = MakeButton(DialogTexts::kAgree, kAgreeId);
        // The right edge hangs on the left edge of the refuse button, so this position depends on
        // a view with kRefuseId in the same pack.
        agree->SetX(
            uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, kRefuseId), uiLength::Mm(-kButtonGapUnits)));
        agree->OnTap = [this](uiView*, float, float) { Agree(); };
        pack.AddToRoot(agree);
    }

    textList = new uiViewList;
    textList->id = kTextListId;
    textList->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(kListSideUnits)));
    textList->SetWidth(
        uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kListSideUnits)));
    textList->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, titleRow->id)));
    textList->SetHeight(
        uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kListBottomUnits)));
    textList->head = std::make_shared<uiHeadTail>();
    textList->tail = std::make_shared<uiHeadTail>();
    // The views are built before the list places them; the list's own layout follows.
    textList->OnLayout = [this, listLayout = textList->OnLayout](uiView* view) {
        BuildTextViews();
        // The capture copied the list's original handler before the assignment replaced it. It
        // must run after BuildTextViews, so that it places the new views and not the previous
        // ones.
        if (listLayout) {
            listLayout(view);
        }
    };
    pack.AddToRoot(textList);
    // The items must be in place before the list is first laid out. BuildTextViews records the
    // size even when there are no items, so items filled in or changed later would not appear
    // until the size or scale changes.
    items = LoadAboutText();

    if (about) {
        TextView* check = MakeButton(DialogTexts::kCheckVersion, kVersionButtonId);
        check->SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId),
                                                uiLength::Mm(-kButtonRightUnits)));
        check->OnTap = [this](uiView*, float, float) { CheckVersion(); };
        pack.AddToRoot(check);
    }
}

AboutForm::~AboutForm() = default;

void AboutForm::CloseForm()
{
    // Closes whichever form is on top of the root pack, so it is to be called only while this form
    // is the top one. Without a root pack nothing happens.
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

void AboutForm::Agree()
{
    KeyValueTable& store = KeyValueTable::Settings();
    // With a closed store the consent is not recorded, yet the form closes and the program goes
    // on; AgreementNeeded then asks again at the next start.
    if (store.IsOpen()) {
        store.Set(kAgreementKey, "1");
    }
    CloseForm();
}

void AboutForm::Refuse()
{
    // The form is not closed here. Without a main dialog the tap has no effect and the agreement
    // stays up.
    if (MainDialogControl* dialog = CurrentMainDialog()) {
        dialog->Quit();
    }
}

void AboutForm::CheckVersion()
{
    // The hook runs while this form is still on top, so it must not open a form before it returns:
    // CloseForm would then close that one. Its answer has to come later. Without a hook the button
    // just closes the form.
    if (const auto& hook = CheckVersionHook()) {
        hook(PPU::GetProgramVersion());
    }
    CloseForm();
}

void AboutForm::BuildTextViews()
{
    const float width = textList->frame.Width();
    const float height = textList->frame.Height();
    // Turns measured pixels into the units of the row height: a text 30 pixels high at scale 0.2
    // makes a row of 6 + 0.2 = 6.2 units.
    const float scale = Scale(textList);
    // A layout that leaves the list as it was keeps its views, and with them the reader's scroll position.
    if (width == builtWidth_ && height == builtHeight_ && scale == builtScale_) {
        return;
    }
    // Recorded before the work starts, so a failed measurement or a list without area is not tried
    // again at the same size and scale. The fields start at -1, which no real size equals, so the
    // first layout gets past the test above.
    builtWidth_ = width;
    builtHeight_ = height;
    builtScale_ = scale;
    for (uiView* view : textList->GetViews()) {
        delete view;
    }
    if (!items.empty() && width > 0 && height > 0) {
        Image scratch;
        Canvas canvas;
        // Adding 1 after truncation covers a fractional size and keeps the image at least one
        // pixel wide and high: 300.7 becomes 301. If the image or canvas cannot be set up, the
        // items still get rows, but with a text height of 0.
        const bool measuring = scratch.Create(static_cast<int>(width) + 1, static_cast<int>(height) + 1) &&
                               canvas.BeginImage(scratch);
        for (const AboutTextItem& item : items) {
            float textHeight = 0.0f;
            if (measuring && item.fontSize > 0 && !item.text.empty()) {
                int horizontal = 0;
                int vertical = 0;
                ItemTextAlign(item, horizontal, vertical);
                // Font, weight, alignment and ellipsis must equal those in DrawTextItem; otherwise
                // the drawn text wraps differently from the measured one and no longer fits its
                // row.
                canvas.SetFont(kFontMain, item.fontSize, false, item.bold);
                canvas.SetTextAlign(horizontal, vertical);
                canvas.SetEllipsis(false);
                textHeight = canvas.MeasureTextInRect(0, 0, width, height, Utf8ToWide(item.text), true).Height();
            }
            auto* view = new uiView;
            uiView::FillPack(view);
            // The handler holds its own copy of the item, so drawing does not depend on the items
            // vector staying unchanged.
            view->OnDraw = [item](uiView* drawn, Canvas* target) { DrawTextItem(item, drawn, target); };
            // The measured text and a gap of 0.2 units below it.
            textList->entries.push_back({view, uiLength::Mm(textHeight * scale + kItemGapUnits)});
        }
        // Ends the canvas's work on the scratch image while that image still exists.
        canvas.Reset();
    }
    // Runs even when no views were built, so that the list does not go on showing rows of an
    // earlier build.
    textList->ReloadData();
}

// Draws into the row that BuildTextViews sized for this item; the frame's width is what wraps the
// text, and the font size is used as pixels without the display scale.
void AboutForm::DrawTextItem(const AboutTextItem& item, uiView* view, Canvas* canvas)
{
    // A font of no size is not asked for: the item is simply not drawn.
    if (view == nullptr || canvas == nullptr || item.fontSize <= 0 || item.text.empty()) {
        return;
    }
    const RectF& f = view->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    int horizontal = 0;
    int vertical = 0;
    ItemTextAlign(item, horizontal, vertical);
    canvas->SetFont(kFontMain, item.fontSize, false, item.bold);
    canvas->SetTextAlign(horizontal, vertical);
    canvas->SetEllipsis(false);
    canvas->SetTextColor(item.colour);
    canvas->DrawTextInRect(f.left, f.top, f.Width(), f.Height(), Utf8ToWide(item.text));
}

void AboutForm::DrawHeader(uiView* band, Canvas* canvas)
{
    if (band == nullptr || canvas == nullptr || band->frame.Width() <= 0 || band->frame.Height() <= 0) {
        return;
    }
    const Image* logo = GetCachedImage(kLogoImage, L"PNG");
    // Without a usable logo the edition line is left out as well, because its position and font
    // size derive from the logo. The image comes from a cache and is not deleted here.
    if (logo == nullptr || logo->Width() <= 0 || logo->Height() <= 0) {
        return;
    }
    const float scale = Scale(band);
    const RectF& f = band->frame;
    // At scale 0.2 the logo is 6 / 0.2 = 30 pixels high; an image of 200 by 100 is then drawn 60
    // wide. In a band of 10 units, 50 pixels, it starts 10 pixels below the top, and the text
    // beside it gets a 15 pixel font.
    const float logoHeight = kLogoUnits / scale;
    const float logoWidth = logoHeight * static_cast<float>(logo->Width()) / static_cast<float>(logo->Height());
    const float left = f.left + kLogoLeftUnits / scale;
    const float top = f.top + (f.Height() - logoHeight) / 2;
    canvas->DrawImage(*logo, RectF{left, top, left + logoWidth, top + logoHeight});
    canvas->SetFont(kFontMain, logoHeight / 2, false, true);
    canvas->SetTextColor(kEditionColour);
    const std::wstring line = EditionLine(PPU::GetProgramVersion());
    // The measured box need not begin at the origin, so its left and top are subtracted when
    // drawing. With a box from 3 to 18 beside a 30 pixel logo, the text is drawn at top + 7.5 - 3,
    // which puts the box at top + 7.5, centred on the logo.
    const RectF box = canvas->MeasureText(0, 0, line);
    canvas->DrawText(left + logoWidth + kEditionGapUnits / scale - box.left,
                     top + (logoHeight - box.Height()) / 2 - box.top, line);
}

AboutForm* ShowAboutForm(uiRootPack* rootPack, bool aboutMode)
{
    if (rootPack == nullptr) {
        return nullptr;
    }
    auto* form = new AboutForm(aboutMode);
    // A null result means the root pack did not take the form, so it is deleted here. After
    // success the pack holds it, and the returned pointer is valid only until the form closes.
    if (rootPack->ShowForm(form, kMaskColour, false) == nullptr) {
        delete form;
        return nullptr;
    }
    // This layout gives the text list its first size, which is what makes BuildTextViews create
    // the text.
    rootPack->Layout();
    rootPack->repaint = true;
    return form;
}

}  // namespace UI
