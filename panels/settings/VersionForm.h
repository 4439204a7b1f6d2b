// The version form (view 1009, "发现新版本"): the release note of a newer program and the buttons "更新" (the download
// of the new program, the toast "开始下载,请稍候", then the form closes) and "关闭". When the manifest names no build
// for this platform there is no "更新" and "关闭" takes the whole row.
//
// The note is drawn in white at 0.1 of the note area's height and broken into lines greedily, character by
// character: a line ends before the character whose prefix no longer fits, so words are split; a break found at the
// last character leaves the characters from the break on a last line of their own, and a last character that does
// not fit its line goes to a line below (no line is wider than the area unless it is one character). Lines below the
// area are cut. The lines are worked out once per text, area width and font size, not at every paint.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/CanvasTypes.h"
#include "ui/uiForm.h"

namespace Velkor {
class Canvas;
class uiRootPack;
}  // namespace Velkor

namespace UI {

class FormTitle;
class TextView;

// One line of a note: its text and the band it is centred in, measured from the top of the note area.
struct NoteLine {
    std::wstring text;
    float top = 0.0f;
    float height = 0.0f;
};

// The box a one-line text takes (its left edge, width and height matter).
using NoteMeasure = std::function<Velkor::RectF(std::wstring_view text)>;

// The note's lines within the width (see the top of this file); none for an empty note or a width of 0 or less.
std::vector<NoteLine> BreakNoteLines(std::wstring_view note, float width, const NoteMeasure& measure);

class VersionForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1009;
    static constexpr Velkor::uiViewId kNoteId = 3;
    static constexpr Velkor::uiViewId kUpdateId = 1;
    static constexpr Velkor::uiViewId kCloseId = 2;

    // The note is the manifest's "note"; one that is not a text throws the JSON library's type error and no form is
    // made. Without installable there is no "更新".
    VersionForm(nlohmann::json manifest, bool installable);
    ~VersionForm() override;

    // "更新": the download (DownloadHook), the toast and the close; nothing when the form is in no root pack.
    void OnUpdateTap();
    // "关闭" and the title's close button.
    void Close();
    // The note area's drawing.
    void DrawNote(Velkor::uiView* view, Velkor::Canvas* canvas);

    // Starts the download of the manifest's build; the program's (SettingsPanelServices) is installed at start.
    static std::function<void(const nlohmann::json& manifest, Velkor::uiRootPack* root)>& DownloadHook();

    nlohmann::json entry;
    std::wstring note;
    FormTitle* titleRow = nullptr;
    TextView* noteView = nullptr;
    TextView* updateButton = nullptr;
    TextView* closeButton = nullptr;
    // The lines of the last paint and what they were worked out for; also read by tests.
    std::vector<NoteLine> lines;
    float linesWidth = -1.0f;
    float linesFont = -1.0f;
    int lineBreakRuns = 0;
};

// Shows the version form over the root pack; null when the manifest's note is not a text or the form cannot be shown.
VersionForm* ShowVersionForm(Velkor::uiRootPack* rootPack, const nlohmann::json& manifest, bool installable);

}  // namespace UI
