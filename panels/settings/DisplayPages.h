// Three settings pages that set how the chart and the ships look, each built from the settings record every time it
// is shown (MakeDisplayPages, chained onto the page maker by the settings panels' install function).
//
// Display (page 2):
//   1 "符号比例", 2 "文字比例"   editors, (0, 5]: the entry is taken to the nearest hundredth through its 2-decimal
//                              text and that value is used; the row shows one decimal on a fresh page, two after
//                              an edit. A scale below 0.1 is stored but the chart keeps the one it has.
//   3 "屏幕尺寸"                editor, 13 to 200 inches: the pixel pitch recomputed and applied with the symbol
//                              scale, the root pack's display scale set from it and the whole pack laid out, so
//                              every panel takes its new size; the row shows the screen's size in inches.
// Chart display (page 6): the two-shade switch, the shallow, safety and deep contours (editors, [0, 20], [0, 30],
// [0, 100] metres), simplified symbols, symbolized boundaries, the important and the other texts, light
// descriptions, chart borders and notices. Every change is handed to the portrayal's setters, which post it with the
// render thread paused and redraw; the page asks for no redraw itself. The three depths are not compared with each
// other: a shallow contour deeper than the safety contour is stored and applied as entered, which the depth
// shading then portrays as given (a known hazard for anything that derives depth areas from the three).
// Ship display (page 14): the own and other ships' pages, the vector switch, the vector length, the time marks,
// the track lines and the track length, then the safety page. The vector and track values exist for the own ship
// ("Own.") and the other ships ("Other."); this page sets both copies to one value at each change, stores both and
// publishes both groups, each followed by a redraw of the main chart view while it is enabled.
//
// UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/SettingsApply.h"
#include "ui/SelectionForm.h"

namespace Velkor {
class uiShelf;
}  // namespace Velkor

namespace UI {

class BkStNormalItem;

namespace DisplayPagesTexts {
constexpr std::wstring_view kScreenSizeRange = L"尺寸为13～200";
}  // namespace DisplayPagesTexts

// The rows' indices in their pages' models.
namespace DisplayRow {
constexpr int kSymbolScale = 0;
constexpr int kFontScale = 1;
constexpr int kScreenSize = 2;
constexpr int kCount = 3;
}  // namespace DisplayRow

namespace ChartRow {
constexpr int kTwoShades = 0;
constexpr int kShallow = 1;
constexpr int kSafety = 2;
constexpr int kDeep = 3;
constexpr int kSimplified = 4;
constexpr int kSymbolized = 5;
constexpr int kImportantText = 6;
constexpr int kOtherText = 7;
constexpr int kLightDescs = 8;
constexpr int kShowBorder = 9;
constexpr int kShowNotice = 10;
constexpr int kCount = 11;
}  // namespace ChartRow

namespace ShipDisplayRow {
constexpr int kOwnShip = 0;
constexpr int kOtherShips = 1;
constexpr int kVectorLine = 2;
constexpr int kVectorLength = 3;
constexpr int kTimeMarks = 4;
constexpr int kTrackLines = 5;
constexpr int kTrackLength = 6;
constexpr int kSafety = 7;
constexpr int kCount = 8;
}  // namespace ShipDisplayRow

// Where the three pages' changes go. Each method does what the program does; tests replace the whole with
// DisplayPagesApplyInUse.
class DisplayPagesApply {
public:
    virtual ~DisplayPagesApply() = default;

    // The portrayal and the chart engine.
    virtual void SetSymbolScale(float scale);
    virtual void SetFontScale(float scale);
    // The record's pixel pitch from its screen size and the screen's size in pixels.
    virtual void ComputePixelPitch();
    virtual void SetPixelPitch(float millimetres);
    virtual float ScreenSizeInches();
    virtual void SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep);
    virtual void SetSymbolStyles(bool simplified, bool symbolized);
    virtual void SetImportantTextShown(bool shown);
    virtual void SetOtherTextShown(bool shown);
    virtual void SetLightDescriptions(bool shown);
    // hide: the chart borders are hidden.
    virtual void SetShowBorder(bool hide);
    virtual void SetNoticesHidden(bool hidden);

    // The ship layers' display settings: a group field by field, the time marks on their own.
    virtual void PublishOwnShip(const Velkor::ShipDisplayValues& values);
    virtual void PublishOtherShips(const Velkor::ShipDisplayValues& values);
    virtual void PublishVectorMarks(uint8_t marks);
    // The main chart view: whether it is enabled, and a redraw that keeps its image.
    virtual bool MainViewEnabled();
    virtual void RequestRedraw();
};

// The one in use: the program's own unless a test set another (null restores the program's).
DisplayPagesApply& DisplayPagesApplyInUse();
void SetDisplayPagesApply(DisplayPagesApply* apply);

// The pages; null for any other number.
Velkor::uiShelf* MakeDisplayPages(int page);
Velkor::uiShelf* CreateDisplayPage();
Velkor::uiShelf* CreateChartPage();
Velkor::uiShelf* CreateShipDisplayPage();

// Chains MakeDisplayPages in front of the page maker that is set.
void ChainDisplayPages();

// The choice lists of the ship display page.
std::vector<PPU::SelectionItem> MinuteItems();
std::vector<PPU::SelectionItem> TimeMarkItems();
std::vector<PPU::SelectionItem> TrackLineItems();

// The scale editors' rule: the number through its 2-decimal text; the text is given back.
double ScaleToHundredths(double value, std::wstring* text = nullptr);

}  // namespace UI
