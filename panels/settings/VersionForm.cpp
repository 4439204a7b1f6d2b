/*
 * Shows a release note in a form and, where a build can be installed, offers its download.
 * ShowVersionForm builds the form, which takes the note out of the manifest and lays out title,
 * note area and button row, and then hands it to the root pack. Painting goes through DrawNote,
 * which keeps the result of BreakNoteLines until the area's width or height changes. A tap on the
 * update button passes the manifest to the function DownloadHook holds, then closes the form.
 */
#include "panels/settings/VersionForm.h"

#include <utility>

#include "app/ShellState.h"
#include "base/Text.h"
#include "panels/settings/DialogTexts.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;
using nlohmann::json;

namespace {

constexpr float kFormWidthUnits = 67.0f;
constexpr float kFormHeightUnits = 45.0f;
constexpr float kNoteSideUnits = 2.0f;
constexpr float kButtonUnits = 7.0f;
constexpr float kNoteFontFactor = 0.1f;
constexpr Color kFormBackground{0xD0808080u};
constexpr Color kNoteColour{0xFFFFFFFFu};
constexpr Color kButtonText{0xE8FFFFFFu};
constexpr Color kButtonFace{0xE8774950u};
constexpr Color kButtonPressed1{0xC8E8A200u};
constexpr Color kButtonPressed2{0xC8E87800u};
constexpr uint32_t kMaskColour = 0x50000000u;
constexpr const char* kDownloadStarted = "开始下载,请稍候";

void DoNothing(uiView*, float, float) {}

// from and to are fractions of the root's width: 0 to 0.5 and 0.5 to 1 put two buttons side by
// side, 0 to 1 fills the row. The caller sets OnTap.
TextView* MakeButton(std::wstring_view text, uiViewId viewId, float from, float to)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->fontFamily = std::wstring(kFontMain);
    button->fontFactor = 0.4f;
    button->textColour = kButtonText;
    button->background = kButtonFace;
    button->chromeBackground = true;
    button->pressColour1 = kButtonPressed1;
    button->pressColour2 = kButtonPressed2;
    button->OnDoubleTap = &DoNothing;
    button->OnLongPress = &DoNothing;
    button->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(from, kRootGroupId)));
    button->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(to, kRootGroupId)));
    button->SetY(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonUnits)));
    return button;
}

}  // namespace

// Measures a growing prefix that stops short of character i and, once it is too wide, breaks one
// character earlier. With characters 10 wide and a width of 30, ABCDE gives ABC when the prefix
// ABCD measures 40 at i = 4, and then DE from finish. ABCD meets no break in the loop, so finish
// splits it into ABC and D.
std::vector<NoteLine> BreakNoteLines(std::wstring_view note, float width, const NoteMeasure& measure)
{
    std::vector<NoteLine> lines;
    if (note.empty() || !(width > 0) || !measure) {
        return lines;
    }
    // The rest of the note from `from` on, at `y`: the last character was never measured with its line, so when the
    // rest does not fit, its last character goes to a line below rather than past the edge.
    auto finish = [&](size_t from, float y, float height) {
        const std::wstring_view tail = note.substr(from);
        const RectF whole = measure(tail);
        if (whole.Width() > width && tail.size() > 1) {
            const std::wstring_view kept = tail.substr(0, tail.size() - 1);
            lines.push_back({std::wstring(kept), y, height});
            const std::wstring_view last = tail.substr(tail.size() - 1);
            lines.push_back({std::wstring(last), y + height, measure(last).Height()});
        } else {
            lines.push_back({std::wstring(tail), y, whole.Height()});
        }
    };
    size_t start = 0;
    float y = 0.0f;
    const size_t last = note.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const RectF prefix = measure(note.substr(start, i - start));
        const float h = prefix.Height();
        // A line needs one character at least: a single character wider than the area stands on a line of its own.
        if (prefix.Width() > width && i - 1 > start) {
            lines.push_back({std::wstring(note.substr(start, i - 1 - start)), y, h});
            start = i - 1;
            y += h;
            // A break on the last round leaves two characters, i - 1 and i, and no further round
            // to place them, so they are finished here.
            if (i == last) {
                finish(start, y, measure(note.substr(start, 1)).Height());
            }
        } else if (i == last) {
            finish(start, y, h);
        }
    }
    return lines;
}

std::function<void(const json&, uiRootPack*)>& VersionForm::DownloadHook()
{
    static std::function<void(const json&, uiRootPack*)> hook;
    return hook;
}

VersionForm::VersionForm(json manifest, bool installable) : entry(std::move(manifest))
{
    // A note that is not a text (or none) ends the construction with the JSON library's type error.
    const json noteValue = entry.is_object() && entry.contains("note") ? entry.at("note") : json();
    // Read before any view is created, so a manifest refused here leaves no half-built views
    // behind.
    note = Utf8ToWide(noteValue.get<std::string>());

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
    titleRow->title = DialogTexts::kNewVersionTitle;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Close(); };

    noteView = new TextView;
    noteView->id = kNoteId;
    noteView->text = note;
    noteView->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(kNoteSideUnits)));
    noteView->SetWidth(
        uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kNoteSideUnits)));
    noteView->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, titleRow->id)));
    // The note area ends 7 units above the bottom edge, where the buttons begin.
    noteView->SetHeight(
        uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kButtonUnits)));
    noteView->OnDraw = [this](uiView* view, Canvas* canvas) { DrawNote(view, canvas); };
    pack.AddToRoot(noteView);

    if (installable) {
        updateButton = MakeButton(DialogTexts::kUpdate, kUpdateId, 0.0f, 0.5f);
        updateButton->OnTap = [this](uiView*, float, float) { OnUpdateTap(); };
        pack.AddToRoot(updateButton);
    }
    closeButton = MakeButton(DialogTexts::kClose, kCloseId, installable ? 0.5f : 0.0f, 1.0f);
    closeButton->OnTap = [this](uiView*, float, float) { Close(); };
    pack.AddToRoot(closeButton);
}

VersionForm::~VersionForm() = default;

void VersionForm::Close()
{
    // CloseTopForm names no form, so this relies on the version form being the topmost one when it
    // is called.
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

void VersionForm::OnUpdateTap()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    if (const auto& download = DownloadHook()) {
        // The hook receives a reference to the form's own entry, and the form is closed just
        // below, so a download that outlives this call needs its own copy.
        download(entry, root);
    }
    ShowReplyToast(root, kDownloadStarted);
    root->CloseTopForm();
}

void VersionForm::DrawNote(uiView* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = view->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const float font = kNoteFontFactor * f.Height();
    canvas->SetTextColor(kNoteColour);
    canvas->SetFont(kFontMain, font, false, false);
    // The font size follows the area's height, so a new height renews the lines as well. The note
    // is not part of the test: a text changed after the first paint also needs linesWidth set back
    // to -1. Measuring depends on the font set just above.
    if (linesWidth != f.Width() || linesFont != font) {
        lines = BreakNoteLines(note, f.Width(), [canvas](std::wstring_view text) {
            return canvas->MeasureText(0, 0, text);
        });
        linesWidth = f.Width();
        linesFont = font;
        ++lineBreakRuns;
    }
    canvas->Save();
    canvas->ClipRect(f.left, f.top, f.right, f.bottom);
    for (const NoteLine& line : lines) {
        // Tops do not decrease from line to line, so no later line can be visible either; one that
        // starts inside the area but ends below it is cut by the clip.
        if (line.top >= f.Height()) {
            break;
        }
        const RectF box = canvas->MeasureText(0, 0, line.text);
        // Subtracting box.left and box.top puts the measured box, not the text origin, at the
        // wanted place. For a line with top 40 and height 20 and a box with height 16 and top 3,
        // the text is drawn at f.top + 39 and its box spans 42 to 58.
        canvas->DrawText(f.left - box.left, f.top + line.top + (line.height - box.Height()) / 2 - box.top, line.text);
    }
    canvas->Restore();
}

VersionForm* ShowVersionForm(uiRootPack* rootPack, const json& manifest, bool installable)
{
    if (rootPack == nullptr) {
        return nullptr;
    }
    VersionForm* form = nullptr;
    try {
        form = new VersionForm(manifest, installable);
    } catch (const json::exception&) {
        return nullptr;
    }
    // A null result means the root pack did not take the form, so it still belongs to this
    // function and is deleted here.
    if (rootPack->ShowForm(form, kMaskColour, false) == nullptr) {
        delete form;
        return nullptr;
    }
    rootPack->Layout();
    rootPack->repaint = true;
    return form;
}

}  // namespace UI
