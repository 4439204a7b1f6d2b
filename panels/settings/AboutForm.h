// The about form (view 1002) in its two modes. Agreement mode ("用户须知") shows the user agreement at start-up until
// it is accepted: "同意" stores "Agreement" "1" (while the settings store is open) and closes, "拒绝" ends the program
// through the main dialog's normal shutdown; there is no close button. About mode ("关于") shows the same text with a
// close button and "检查版本更新", which starts the update check and closes.
//
// The text comes from the resource "IDR_VELKOR_README" of type "VELKOR_RES": UTF-8 JSON (a byte-order mark may lead)
// with a "title" item and a "paragraph" array of items. Each item's keys (ParseTextItem; a key of another JSON type is
// ignored):
//   "fontsize"  a floating JSON number (23.0), in pixels; an integer (23) leaves 0 and the item is not drawn
//   "bold"      "yes" for bold
//   "color"     hexadecimal byte pairs: exactly three give an opaque colour, "" white, any other count 0
//   "halign"    "left" 3, "center" 1, "right" 2;  "valign" "top" 3, "middle" 2, "bottom" 1
//   "text"      the text
// A missing, empty or unreadable resource leaves the text list empty; the rest of the form works. The text views are
// built at a layout of the list that finds it in a new size (so the text wraps to the list's width and a scrolled
// text keeps its place otherwise), measured with one scratch image: an item is its measured height plus 0.2 layout
// units high.
//
// The form is at most 180 × 200 layout units, and never larger than the window; the bottom band shows the logo (PNG
// 178) 6 units high and the edition line "Corvane企业版  v<version>".
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {
class Canvas;
class KeyValueTable;
class uiRootPack;
class uiViewList;
}  // namespace Velkor

namespace UI {

class FormTitle;
class TextView;

struct AboutTextItem {
    // Pixels; 0 or less draws nothing.
    float fontSize = 0.0f;
    bool bold = false;
    Velkor::Color colour{0u};
    // 0 none, 1 centre, 2 right, 3 left.
    int32_t hAlign = 0;
    // 0 none, 1 bottom, 2 middle, 3 top.
    int32_t vAlign = 0;
    std::string text;
};

// One item by the rules at the top of this file; a value that is not an object gives the defaults.
AboutTextItem ParseTextItem(const nlohmann::json& item);
// The title and the paragraphs of the resource's bytes; empty for bytes that are empty or not JSON.
std::vector<AboutTextItem> ParseAboutText(std::span<const uint8_t> bytes);
// The items of the program's resource.
std::vector<AboutTextItem> LoadAboutText();
// The canvas's alignment codes of an item: horizontal 1 centre, 2 trailing, else leading; vertical 2 centre, 1 far,
// else near.
void ItemTextAlign(const AboutTextItem& item, int& horizontal, int& vertical);
// "Corvane企业版 " followed by " v" and the version.
std::wstring EditionLine(const std::string& version);
// The agreement is to be shown at start-up: the store is closed or does not hold "Agreement" exactly "1".
bool AgreementNeeded(Velkor::KeyValueTable& store);

class AboutForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1002;
    static constexpr Velkor::uiViewId kBandId = 2;
    static constexpr Velkor::uiViewId kVersionButtonId = 10;
    static constexpr Velkor::uiViewId kAgreeId = 11;
    static constexpr Velkor::uiViewId kRefuseId = 12;
    static constexpr Velkor::uiViewId kTextListId = 13;

    explicit AboutForm(bool aboutMode);
    ~AboutForm() override;

    // "同意": "Agreement" "1" while the store is open, then the form closes.
    void Agree();
    // "拒绝": the main dialog is asked to end the program.
    void Refuse();
    // "检查版本更新": one update check with the program's version (CheckVersionHook when set), then the form closes.
    void CheckVersion();
    // The list's views from the items at the list's width (run at every layout of the list; nothing when the list's
    // size and the display scale are those of the last build).
    void BuildTextViews();
    static void DrawTextItem(const AboutTextItem& item, Velkor::uiView* view, Velkor::Canvas* canvas);
    static void DrawHeader(Velkor::uiView* band, Velkor::Canvas* canvas);

    // Starts the update check with the version; the program's (SettingsPanelServices) is installed at start.
    static std::function<void(const std::string& version)>& CheckVersionHook();

    bool about;
    std::vector<AboutTextItem> items;
    FormTitle* titleRow = nullptr;
    Velkor::uiViewList* textList = nullptr;

private:
    void CloseForm();

    // What the views were built for.
    float builtWidth_ = -1.0f;
    float builtHeight_ = -1.0f;
    float builtScale_ = -1.0f;
};

// Shows a new about form over the root pack (mask 0x50000000, no closing on a tap on the mask); null when it could
// not be shown.
AboutForm* ShowAboutForm(Velkor::uiRootPack* rootPack, bool aboutMode);

}  // namespace UI
