/*
 * Builds the range-ring popup, parses its two text fields on OK and lets the apply callback judge
 * the numbers. The parsers only turn text into numbers; the answer of the callback decides whether
 * the form closes or a field is marked. OnOk sets a mark through two static flags, starting to
 * edit lifts it, and DrawField reads the flags on each draw to choose the colours.
 */
#include "panels/main/CircleForm.h"

#include <climits>
#include <cstdint>
#include <string>

#include "app/ShellState.h"
#include "base/Text.h"
#include "panels/main/FormParts.h"
#include "render/Canvas.h"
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

// Layout units (millimetres).
constexpr float kFormWidthMm = 65.0f;
constexpr float kFormHeightMm = 45.0f;
constexpr float kRowMm = 6.0f;
constexpr float kHintRowMm = 4.0f;
constexpr float kLabelPart = 0.2f;
constexpr float kGapBelowTitleMm = 2.0f;
constexpr float kGapBetweenRowsMm = 8.0f;
constexpr float kGapAboveButtonsMm = 6.0f;
constexpr float kFieldRightMm = 10.0f;
constexpr int kFieldMaxLength = 20;

constexpr Color kFieldFrame = kColorLightText;
constexpr Color kCountHintColour = kColorLightText;
constexpr Color kSpacingHintColour = kColorMessageText;
constexpr Color kAttention = kColorRangeRingEditText;

// Hundredths of a nautical mile beyond which a spacing is only "too large" (keeps the sums in range).
constexpr uint64_t kSpacingCap = 100000000;

// Fills the double-tap and long-press slots of the buttons with a handler that has no effect.
void DoNothing(uiView*, float, float) {}

TextView* MakeLabel(std::wstring_view text, uiViewId viewId, float heightMm)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = text;
    label->textColour = kColorLabelCaption;
    label->SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
    return label;
}

TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    TextView* button = MakeLabel(text, viewId, kRowMm);
    button->textColour = kColorButtonText;
    button->background = kColorPanel;
    button->chromeBackground = true;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->OnDoubleTap = &DoNothing;
    button->OnLongPress = &DoNothing;
    return button;
}

uiEditView* MakeField(uiViewId viewId, std::wstring_view initial)
{
    auto* edit = new uiEditView;
    edit->id = viewId;
    edit->fontFamily = std::wstring(kFontMain);
    edit->fontSize = kFormFieldFontMm;
    edit->backgroundColor = kColorEditBackground;
    edit->textColor = kColorEditText;
    edit->maxLength = kFieldMaxLength;
    edit->text = initial;
    // Starts equal to the text, so an untouched field shows no difference between the two.
    edit->textAtEditStart = edit->text;
    edit->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowMm)));
    return edit;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

void Toast(uiRootPack* root, std::wstring_view text)
{
    // The toast takes UTF-8, so the wide text is converted here. A form that is in no root pack
    // stays silent.
    if (root != nullptr) {
        ShowReplyToast(root, WideToUtf8(text));
    }
}

}  // namespace

// Never fails: what follows the leading number is ignored, so "3.7" gives 3 and "abc" gives 0.
// Judging the range is left to the callback.
int32_t ParseRingCount(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\r' ||
                               text[i] == L'\v' || text[i] == L'\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        // Held at 2147483648, one above the 32-bit maximum, so that the negative limit can still
        // be reached. Clamping after each digit keeps the next step far inside 64 bits, however
        // long the text is.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    // The largest held value becomes -2147483648 here, which just fits; the positive side is cut
    // to 2147483647 below.
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Counts in whole hundredths and divides once at the end, so no rounding error builds up from
// digit to digit.
float ParseRingSpacing(std::wstring_view text)
{
    // Must come before the tests of the first and last character, which an empty text does not
    // have.
    if (text.empty()) {
        return 0.0f;
    }
    if (text.back() == L'.' || text.front() == L'.') {
        return -1.0f;
    }
    uint64_t whole = 0;
    uint64_t fraction = 0;
    int fractionDigits = 0;
    bool point = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (point) {
                return -1.0f;
            }
            point = true;
            continue;
        }
        if (!IsDigit(c)) {
            return -1.0f;
        }
        const auto digit = static_cast<uint64_t>(c - L'0');
        if (!point) {
            // Once the cap is reached, further digits leave the value at the cap. Before that it
            // is at most 999,999,999, so a long text cannot overflow.
            whole = whole >= kSpacingCap ? kSpacingCap : whole * 10 + digit;
        } else if (fractionDigits < 2) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        }
    }
    // Pads the fraction to two digits. "1.5" has fraction 5, which becomes 50 and gives 150
    // hundredths; without the padding it would come out as 1.05.
    for (; fractionDigits < 2; ++fractionDigits) {
        fraction *= 10;
    }
    const uint64_t hundredths = whole >= kSpacingCap ? kSpacingCap * 100 : whole * 100 + fraction;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

bool& CircleForm::CountVisited()
{
    // Starts as true, so no field is marked before the first refusal.
    static bool visited = true;
    return visited;
}

bool& CircleForm::SpacingVisited()
{
    static bool visited = true;
    return visited;
}

// Views are placed relative to the ids of other views, in a chain from the title down to the
// buttons. Changing an id or removing a view also moves those that refer to it.
CircleForm::CircleForm()
{
    id = kFormId;
    CentreForm(*this, kFormWidthMm, kFormHeightMm);
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (content->frame.Width() > 0 && content->frame.Height() > 0) {
            // The colour is asked for at each draw rather than stored, so the panel follows the
            // current display mode.
            canvas->SetColor(ModeChrome(kColorPanel));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };

    // Created first, because the count label below is placed under the id of this row.
    titleRow = AddClosingTitle(pack, Texts::RangeRingForm::kTitle, [this]() { Cancel(); });

    TextView* countLabel = MakeLabel(Texts::RangeRingForm::kRingCount, kCountLabelId, kRowMm);
    countLabel->SetX(FormEdge(0, 0, kRootGroupId));
    countLabel->SetWidth(FormEdge(1, kLabelPart, kRootGroupId));
    countLabel->SetY(FormEdge(0, 1, titleRow->id, kGapBelowTitleMm));
    pack.AddToRoot(countLabel);

    countEdit = MakeField(kCountEditId, Texts::RangeRingForm::kThree);
    // Only the count is limited to digits. The spacing needs a decimal point, so its text is
    // checked by ParseRingSpacing.
    countEdit->digitsOnly = true;
    countEdit->SetX(FormEdge(0, 1, kCountLabelId));
    countEdit->SetWidth(FormEdge(1, 1, kRootGroupId, -kFieldRightMm));
    countEdit->SetY(FormEdge(0, 0, kCountLabelId));
    countEdit->OnDraw = [this](uiView* view, Canvas* canvas) {
        // The cast gives null for any other kind of view, which DrawField ignores.
        DrawField(this, dynamic_cast<uiEditView*>(view), canvas);
    };
    // Starting to edit is enough to lift the mark; the new number is not tested before the next
    // OK.
    countEdit->OnBeginEdit = [](uiEditView*) { CountVisited() = true; };
    pack.AddToRoot(countEdit);

    countHint = MakeLabel(Texts::RangeRingForm::kRingCountNote, kCountHintId, kHintRowMm);
    countHint->hAlign = 0;
    // A refusal in an earlier opening still shows here, since the flag outlives the form.
    countHint->textColour = CountVisited() ? kCountHintColour : kAttention;
    countHint->SetX(FormEdge(0, 0, kCountEditId));
    countHint->SetWidth(FormEdge(1, 1, kCountEditId));
    countHint->SetY(FormEdge(0, 1, kCountEditId));
    pack.AddToRoot(countHint);

    TextView* spacingLabel = MakeLabel(Texts::RangeRingForm::kRingSpacing, kSpacingLabelId, kRowMm);
    spacingLabel->SetX(FormEdge(0, 0, kRootGroupId));
    spacingLabel->SetWidth(FormEdge(1, kLabelPart, kRootGroupId));
    // The 8 mm gap leaves room for the 4 mm count hint that sits directly under the count field.
    spacingLabel->SetY(FormEdge(0, 1, kCountLabelId, kGapBetweenRowsMm));
    pack.AddToRoot(spacingLabel);

    spacingEdit = MakeField(kSpacingEditId, Texts::RangeRingForm::kOne);
    spacingEdit->SetX(FormEdge(0, 1, kSpacingLabelId));
    spacingEdit->SetWidth(FormEdge(1, 1, kRootGroupId, -kFieldRightMm));
    spacingEdit->SetY(FormEdge(0.5f, 0.5f, kSpacingLabelId));
    spacingEdit->OnDraw = [this](uiView* view, Canvas* canvas) {
        DrawField(this, dynamic_cast<uiEditView*>(view), canvas);
    };
    spacingEdit->OnBeginEdit = [](uiEditView*) { SpacingVisited() = true; };
    pack.AddToRoot(spacingEdit);

    TextView* miles = MakeLabel(Texts::RangeRingForm::kNauticalMiles, kMilesLabelId, kRowMm);
    miles->SetX(FormEdge(0, 1, kSpacingEditId));
    miles->SetWidth(FormEdge(1, 1, kRootGroupId));
    miles->SetY(FormEdge(0.5f, 0.5f, kSpacingEditId));
    pack.AddToRoot(miles);

    spacingHint = MakeLabel(Texts::RangeRingForm::kRingSpacingNote, kSpacingHintId, kHintRowMm);
    spacingHint->hAlign = 0;
    spacingHint->textColour = SpacingVisited() ? kSpacingHintColour : kAttention;
    spacingHint->SetX(FormEdge(0, 0, kSpacingEditId));
    spacingHint->SetWidth(FormEdge(1, 1, kRootGroupId, -kFieldRightMm));
    spacingHint->SetY(FormEdge(0, 1, kSpacingLabelId));
    pack.AddToRoot(spacingHint);

    TextView* cancel = MakeButton(Texts::Common::kCancel, kCancelId);
    cancel->OnTap = [this](uiView*, float, float) { Cancel(); };
    TextView* ok = MakeButton(Texts::Common::kOk, kOkId);
    ok->OnTap = [this](uiView*, float, float) { OnOk(); };
    AddOkCancelAtRight(pack, ok, cancel, kSpacingEditId, kGapAboveButtonsMm);
}

CircleForm::~CircleForm()
{
    onApply = nullptr;
}

void CircleForm::OnOk()
{
    // A missing field is read as an empty text, which parses to 0. Both members keep the parsed
    // values even when the callback refuses them.
    ringCount = ParseRingCount(countEdit != nullptr ? std::wstring_view(countEdit->text) : std::wstring_view());
    spacing = ParseRingSpacing(spacingEdit != nullptr ? std::wstring_view(spacingEdit->text) : std::wstring_view());
    // Without a callback there is nobody to judge the numbers, and the form stays open.
    if (!onApply) {
        return;
    }
    // A copy: the callback may close the form.
    const ApplyCallback apply = onApply;
    const int32_t result = apply(ringCount, spacing);
    uiRootPack* root = RootPack();
    switch (result) {
    case 1:
        Toast(root, Texts::ShipDisplaySettings::kRingCountRange);
        // The flag and the colour are set together: the colour shows the mark on the hint, and the
        // flag stops DrawField from putting the normal colour back.
        CountVisited() = false;
        countHint->textColour = kAttention;
        break;
    case 2:
        Toast(root, Texts::ShipDisplaySettings::kRingRadiusRange);
        SpacingVisited() = false;
        spacingHint->textColour = kAttention;
        break;
    case kRangeMarkerNotStored:
        if (root != nullptr) {
            ShowReplyToast(root, Texts::PlotGroups::kSaveFailed);
        }
        break;
    default:
        if (root != nullptr) {
            root->CloseTopForm();
        }
        // Returns at once, because closing may have ended the life of this form; no member is
        // touched afterwards.
        return;
    }
    if (root != nullptr) {
        // Reached only when the form stays open, to get the new marks drawn.
        root->repaint = true;
    }
}

// Closes whatever form is on top, so it relies on this one being there.
void CircleForm::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

// Serves both fields; the field's address tells which flag, hint and placeholder apply.
void CircleForm::DrawField(CircleForm* form, uiEditView* edit, Canvas* canvas)
{
    if (form == nullptr || edit == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = edit->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const bool count = edit == form->countEdit;
    bool& visited = count ? CountVisited() : SpacingVisited();
    // A focused field gets no frame, and its mark is lifted here as well as in OnBeginEdit.
    if (edit->IsEditing()) {
        visited = true;
    } else {
        // A mark takes precedence over the field's own hint colour. The count and spacing hints
        // differ in their normal colour, hence the second choice.
        const Color hintColour = !visited ? kAttention : count ? kCountHintColour : kSpacingHintColour;
        if (TextView* hint = count ? form->countHint : form->spacingHint) {
            hint->textColour = hintColour;
        }
        canvas->SetStrokeColor(visited ? kFieldFrame : kAttention);
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    DrawFieldText(canvas, f, form->RootPack(), edit->text,
                  count ? Texts::RangeRingForm::kRingCountHint : Texts::RangeRingForm::kRingSpacingHint);
}

}  // namespace UI
