/*
 * Shows two small entry forms, one for a serial port and baud rate, the other for a network host
 * and port, and stores what the user confirms as the position source. The shared base builds the
 * title, two labelled fields and the buttons, and the derived constructors fill in hints and
 * current values and attach their own save step to OK. Saving checks both fields first and, if
 * either fails, marks it and leaves the form open with nothing written. Otherwise the settings
 * record is changed, then the open settings store, then the saved callback runs, and closing comes
 * last.
 */
#include "panels/settings/SourceForms.h"

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "panels/settings/MainMenuPage.h"
#include "panels/settings/SettingsRows.h"
#include "render/Canvas.h"
#include "traffic/SerialPort.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

// Form and row sizes are millimetres and go through uiLength::Mm; the font size and text indent
// are divided by the display scale when the fields are drawn.
constexpr float kFormWidthUnits = 60.0f;
constexpr float kFormHeightUnits = 38.0f;
constexpr float kRowUnitsHigh = 6.0f;
constexpr float kGapUnits = 3.0f;
constexpr float kFieldFontUnits = 3.5f;
constexpr float kTextIndentUnits = 1.0f;
constexpr int kFieldCharacters = 20;
constexpr int32_t kLargestSerialPort = 1024;
constexpr int32_t kLargestNetworkPort = 65535;
constexpr Color kComLabelColour{0xE8FFFFFFu};
constexpr Color kServerLabelColour{0xFFC8C8C8u};

void DoNothing(uiView*, float, float) {}

// Puts the point at fraction self of a view (0 its start, 1 its end) on a fraction of the anchor
// view, shifted by the offset. Used as a width with self 1 it pins the far edge, so SetX and
// SetWidth together fix both sides.
uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetUnits = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetUnits));
}

// The caller still has to set Y, and the id must be set because the fields anchor themselves to
// it.
TextView* MakeLabel(std::wstring_view text, uiViewId viewId, Color colour)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = text;
    label->textColour = colour;
    label->SetX(Edge(0, 0, kRootGroupId));
    // Ends the label at 30% of the form's width, 18 of 60 mm, so both fields start at the same x
    // however long the label text is.
    label->SetWidth(
        uiDimension::Between(1, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), 0.3f, uiLength{}));
    label->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowUnitsHigh)));
    return label;
}

// Gives only looks and height; the caller supplies the horizontal edges, Y and the tap handler.
TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = kColorButtonText;
    button->background = kColorPanel;
    button->chromeBackground = true;
    button->border = kColorButtonBorder;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowUnitsHigh)));
    return button;
}

}  // namespace

// Takes plain ASCII digits only, so signs, blanks and decimal points are refused, while leading
// zeros pass ("0080" gives 80). On failure value is left untouched. Ten digits at most keep the
// running number far inside 64 bits.
bool ParseWholeNumber(std::wstring_view text, int32_t lowest, int32_t highest, int32_t& value)
{
    constexpr size_t kMostDigits = 10;
    if (text.empty() || text.size() > kMostDigits) {
        return false;
    }
    int64_t number = 0;
    for (wchar_t unit : text) {
        if (unit < L'0' || unit > L'9') {
            return false;
        }
        number = number * 10 + (unit - L'0');
    }
    // The range is tested before narrowing: 4294967297 has ten digits and would turn into 1 if it
    // were cast first.
    if (number < lowest || number > highest) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool IsHostText(std::wstring_view text)
{
    constexpr size_t kLongestName = 253;
    constexpr size_t kLongestLabel = 63;
    if (text.empty() || text.size() > kLongestName) {
        return false;
    }
    // An IPv6 address in its text form.
    if (text.find(L':') != std::wstring_view::npos) {
        // The parsed address is thrown away; only whether inet_pton accepts the text counts.
        // Brackets around the address make it fail.
        const std::string narrow = WideToUtf8(std::wstring(text));
        in6_addr address{};
        return narrow.find_first_of(" \t") == std::string::npos && inet_pton(AF_INET6, narrow.c_str(), &address) == 1;
    }
    // A dotted IPv4 address: four numbers of 0 to 255.
    bool allDigitsAndDots = true;
    for (wchar_t unit : text) {
        allDigitsAndDots = allDigitsAndDots && ((unit >= L'0' && unit <= L'9') || unit == L'.');
    }
    if (allDigitsAndDots) {
        int parts = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(L'.', start);
            if (end == std::wstring_view::npos) {
                end = text.size();
            }
            int32_t part = 0;
            // The length test is needed besides the range, since the number parser would take
            // "0001" as 1.
            if (end - start > 3 || !ParseWholeNumber(text.substr(start, end - start), 0, 255, part)) {
                return false;
            }
            ++parts;
            start = end + 1;
        }
        return parts == 4;
    }
    // A host name: dot-separated labels.
    size_t start = 0;
    // The same loop bound turns leading, doubled and trailing dots into empty labels, which are
    // refused. "ship-1.local" passes; "-ship.local" fails on its first character.
    while (start <= text.size()) {
        size_t end = text.find(L'.', start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        const std::wstring_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > kLongestLabel || label.front() == L'-' || label.back() == L'-') {
            return false;
        }
        for (wchar_t unit : label) {
            const bool letter = (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z');
            const bool digit = unit >= L'0' && unit <= L'9';
            if (!letter && !digit && unit != L'-') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// --- Shared form ------------------------------------------------------------------------------------------------

SourceForm::SourceForm(uiViewId formId, std::wstring_view title, std::wstring_view firstLabel,
                       std::wstring_view secondLabel, Color labelColour)
{
    // The views hang from one another by id: the first label from the title, the second label from
    // the first, Cancel from the second field and OK from Cancel. Changing an id or moving one
    // view shifts those that depend on it.
    id = formId;
    SetX(Edge(0.5f, 0.5f, kRootGroupId));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kFormWidthUnits)));
    SetY(Edge(0.5f, 0.45f, kRootGroupId));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kFormHeightUnits)));
    // The colour is worked out at each draw, not once when the form is built, so it can follow the
    // display mode.
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeChrome(kColorPanel));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };

    titleRow = new FormTitle;
    titleRow->title = title;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    // The title's close mark and the Cancel button share one path, which leaves the record and the
    // store as they were.
    titleRow->OnClose = [this]() { Cancel(); };

    TextView* label1 = MakeLabel(firstLabel, kFirstLabelId, labelColour);
    label1->SetY(Edge(0, 1, titleRow->id, kGapUnits));
    pack.AddToRoot(label1);

    // The refused pointer is kept by the field's change handler, so it must point to a member of
    // the form and not to a local variable.
    auto makeField = [this](uiViewId fieldId, uiViewId labelId, bool* refused) {
        auto* field = new uiEditView;
        field->id = fieldId;
        field->fontFamily = std::wstring(kFontMain);
        field->fontSize = kFieldFontUnits;
        field->backgroundColor = kColorEditBackground;
        field->textColor = kColorEditText;
        field->maxLength = kFieldCharacters;
        field->SetX(Edge(0, 1, labelId));
        field->SetWidth(Edge(1, 1, kRootGroupId, -5.0f));
        field->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowUnitsHigh)));
        field->OnDraw = [this](uiView* view, Canvas* canvas) {
            DrawField(this, dynamic_cast<uiEditView*>(view), canvas);
        };
        // Editing clears only this field's mark; the other field keeps its own until it is edited
        // or saved again. Changing the flag draws nothing by itself, hence the repaint request.
        field->OnTextChanged = [this, refused](uiEditView*) {
            *refused = false;
            if (uiRootPack* root = RootPack()) {
                root->repaint = true;
            }
        };
        return field;
    };
    firstField = makeField(kFirstFieldId, kFirstLabelId, &firstRefused);
    firstField->SetY(Edge(0, 0, kFirstLabelId));
    pack.AddToRoot(firstField);

    TextView* label2 = MakeLabel(secondLabel, kSecondLabelId, labelColour);
    label2->SetY(Edge(0, 1, kFirstLabelId, kGapUnits));
    pack.AddToRoot(label2);

    secondField = makeField(kSecondFieldId, kSecondLabelId, &secondRefused);
    secondField->SetY(Edge(0.5f, 0.5f, kSecondLabelId));
    pack.AddToRoot(secondField);

    TextView* cancel = MakeButton(Texts::Common::kCancel, kCancelId);
    // On the 60 mm form Cancel spans 43.5 to 54.5 mm and OK 30 to 41.5 mm, which leaves 2 mm
    // between them.
    cancel->SetX(Edge(0, 1, kRootGroupId, -16.5f));
    cancel->SetWidth(Edge(1, 1, kRootGroupId, -5.5f));
    cancel->SetY(Edge(0, 1, kSecondFieldId, kGapUnits));
    cancel->OnTap = [this](uiView*, float, float) { Cancel(); };
    pack.AddToRoot(cancel);

    // OK gets no tap handler here, because saving differs per form; each derived constructor finds
    // it by kOkId and attaches its Save.
    TextView* ok = MakeButton(Texts::Common::kOk, kOkId);
    ok->SetX(Edge(0, 0, kCancelId, -13.5f));
    ok->SetWidth(Edge(1, 0, kCancelId, -2.0f));
    ok->SetY(Edge(0.5f, 0.5f, kCancelId));
    ok->OnDoubleTap = &DoNothing;
    pack.AddToRoot(ok);
}

SourceForm::~SourceForm() = default;

void SourceForm::Cancel()
{
    CloseForm();
}

// Closes whichever form is on top of the root, so it must be called while this one is. Both Save
// methods call it last and touch no member afterwards; keep it so, since closing may end the
// form's life.
void SourceForm::CloseForm()
{
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

// Sets both marks on every call, so a field that is now right loses an earlier mark. The typed
// text stays for correction.
void SourceForm::Refuse(bool first, bool second, std::wstring_view toast)
{
    firstRefused = first;
    secondRefused = second;
    uiRootPack* root = RootPack();
    ShowReplyToast(root, WideToUtf8(toast));
    if (root != nullptr) {
        root->repaint = true;
    }
}

void SourceForm::DrawField(SourceForm* form, uiEditView* field, Canvas* canvas)
{
    if (form == nullptr || field == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = field->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const bool refused = field == form->firstField ? form->firstRefused : form->secondRefused;
    // The frame, and with it the refused colour, is drawn only while the field is not being
    // edited.
    if (!field->IsEditing()) {
        canvas->SetStrokeColor(refused ? kRefusedFieldFrame : kColorLightText);
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    const uiRootPack* root = form->RootPack();
    // The scale is millimetres per pixel: at the fallback 0.2 a 3.5 mm font becomes 17.5 pixels.
    // The fallback also prevents a division by zero.
    const float scale = root != nullptr && root->displayScale > 0 ? root->displayScale : 0.2f;
    canvas->SetFont(kFontMain, kFieldFontUnits / scale, false, false);
    std::wstring_view shown = field->text;
    if (shown.empty()) {
        shown = field == form->firstField ? form->firstHint : form->secondHint;
        canvas->SetTextColor(kColorEditHint);
    } else {
        canvas->SetTextColor(kColorEditText);
    }
    if (shown.empty()) {
        return;
    }
    const RectF box = canvas->MeasureText(0, 0, shown);
    // The measured box need not start at the origin, so its left and top are taken off. With a
    // field top of 100, height 30, box top -12 and box height 16, the text goes to y 119 and its
    // box covers 107 to 123, 7 pixels from either edge.
    canvas->DrawText(f.left + kTextIndentUnits / scale - box.left, f.top + (f.Height() - box.Height()) / 2 - box.top,
                     shown);
}

// --- Serial form ------------------------------------------------------------------------------------------------

COMSettingForm::COMSettingForm()
    : SourceForm(kFormId, Texts::ServerSerialForms::kSerialSettings, Texts::ServerSerialForms::kSerialPort,
                 Texts::ServerSerialForms::kBaudRate, kComLabelColour)
{
    firstHint = Texts::ServerSerialForms::kSerialPortHint;
    secondHint = Texts::ServerSerialForms::kBaudRateHint;
    const SettingsRecord& record = CurrentSettings();
    firstField->SetText(std::to_wstring(record.ComPort));
    secondField->SetText(std::to_wstring(record.ComBaudRate));
    // Cleared after the texts are set, so the form opens unmarked even if a stored value, such as
    // port 0, would be refused on saving.
    firstRefused = false;
    secondRefused = false;
    if (uiView* ok = pack.FindView(kOkId)) {
        ok->OnTap = [this](uiView*, float, float) { Save(); };
    }
}

COMSettingForm::~COMSettingForm()
{
    OnSaved = nullptr;
}

bool COMSettingForm::Save()
{
    int32_t port = 0;
    int32_t rate = 0;
    uint32_t speed = 0;
    // Both fields are checked before either is judged, so one press of OK marks every wrong entry.
    const bool portFits = ParseWholeNumber(firstField->text, 1, kLargestSerialPort, port);
    // The rate must also be one that BaudRateSpeed accepts; the speed it returns is not used here.
    const bool rateFits =
        ParseWholeNumber(secondField->text, 1, INT32_MAX, rate) && BaudRateSpeed(rate, speed);
    if (!portFits || !rateFits) {
        Refuse(!portFits, !rateFits, Texts::ScreenSizeDialog::kEnterValidNumber);
        return false;
    }
    SettingsRecord& record = CurrentSettings();
    record.ComPort = port;
    record.ComBaudRate = rate;
    // Saving also selects the source: this form sets PosDev to 2, the network form to 1.
    record.PosDev = 2;
    KeyValueTable& store = KeyValueTable::Settings();
    // With the store closed the record still changes, so the new values then live only in memory.
    if (store.IsOpen()) {
        StoreInt(store, SettingsKey::PosDev, 2);
        StoreInt(store, SettingsKey::ComPort, port);
        StoreInt(store, SettingsKey::ComBaudRate, rate);
    }
    if (OnSaved) {
        // Calls a copy, so the function stays intact if the callee replaces or clears OnSaved. The
        // form itself must survive the call, because CloseForm follows. Port 3 at 9600 is reported
        // as "COM3 : 9600".
        const std::function<void(const std::string&)> saved = OnSaved;
        saved("COM" + std::to_string(port) + " : " + std::to_string(rate));
    }
    CloseForm();
    return true;
}

// --- Network form -----------------------------------------------------------------------------------------------

ServerForm::ServerForm(BkStNormalItem* wifiRow)
    : SourceForm(kFormId, Texts::ServerSerialForms::kServerSettings, Texts::ServerSerialForms::kServer,
                 Texts::ServerSerialForms::kServerPort, kServerLabelColour),
      row(wifiRow)
{
    // The token tells later whether the row still exists; the raw pointer alone cannot.
    if (row != nullptr) {
        rowAlive_ = row->LifeToken();
    }
    firstHint = Texts::ServerSerialForms::kServerAddressHint;
    secondHint = Texts::ServerSerialForms::kServerPortHint;
    const SettingsRecord& record = CurrentSettings();
    firstField->SetText(Utf8ToWide(record.WifiHost));
    secondField->SetText(std::to_wstring(record.WifiPort));
    firstRefused = false;
    secondRefused = false;
    if (uiView* ok = pack.FindView(kOkId)) {
        ok->OnTap = [this](uiView*, float, float) { Save(); };
    }
}

ServerForm::~ServerForm()
{
    OnSaved = nullptr;
}

bool ServerForm::Save()
{
    int32_t port = 0;
    const bool hostFits = IsHostText(firstField->text);
    const bool portFits = ParseWholeNumber(secondField->text, 1, kLargestNetworkPort, port);
    if (!hostFits || !portFits) {
        // Both fields may be marked, but there is one message, and a wrong host takes precedence
        // over a wrong port.
        Refuse(!hostFits, !portFits,
               hostFits ? Texts::ScreenSizeDialog::kEnterValidNumber : Texts::ServerSerialForms::kServerAddressHint);
        return false;
    }
    const std::string host = WideToUtf8(firstField->text);
    SettingsRecord& record = CurrentSettings();
    record.WifiHost = host;
    record.WifiPort = port;
    // The row may have gone while the form was open, leaving the pointer non-null but dangling, so
    // the token is tested before the row is touched.
    if (row != nullptr && !rowAlive_.expired()) {
        row->ValueText = WifiRowText(host, port);
    }
    record.PosDev = 1;
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreInt(store, SettingsKey::PosDev, 1);
        StoreText(store, SettingsKey::WifiHost, host);
        StoreInt(store, SettingsKey::WifiPort, port);
    }
    // Passes no values; the record, and the store if open, are already updated, so the callback
    // can read them there.
    if (OnSaved) {
        const std::function<void()> saved = OnSaved;
        saved();
    }
    CloseForm();
    return true;
}

}  // namespace UI
