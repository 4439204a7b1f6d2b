// The one process-wide record of display settings that steers the portrayal, the painters and the chart images,
// with its defaults and the changes that may be posted to it.
//
// The render thread reads the record without a lock. It is therefore changed only by the changes below, run by
// ApplySettingChange (chart/EngineServices.h) with the render thread paused, or before any render thread exists.
// The UI thread may read it at any time (text scale for its own drawing, the panels' current values).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "chart/ColorTable.h"

namespace Velkor {

// The key of a display-scale entry: object class code and geometry kind (1 point, 2 line, 3 area).
using ScaleTableKey = std::pair<int32_t, uint8_t>;

struct PortrayalSettings {
    // S-52 two-shade depth areas: only the safety contour divides the depth shades.
    bool TwoShades = false;
    // Soundings at or shallower than this (within 1e-6) use the shallow sounding symbols. Metres.
    double SafetyDepth = 10.0;
    double ShallowContour = 5.0;  // metres
    double SafetyContour = 10.0;  // metres
    double DeepContour = 20.0;    // metres
    // Adds the pattern "DIAMOND1" to depth areas not deeper than the safety contour.
    bool ShallowPattern = false;
    // 1 base display, 2 standard display (categories 1, 2 and 4), any other value every category.
    uint8_t DisplayCategory = 2;
    // Key of the colour table in use: 0 day, 1 dusk, 2 night.
    uint8_t PaletteKey = 0;
    // The simplified point symbols instead of the paper-chart ones.
    bool SimplifiedPoints = true;
    // Symbolized area boundaries instead of plain ones.
    bool SymbolizedBoundaries = true;
    // Prefer the national object names and information texts.
    bool NationalTextsFirst = true;
    // Draw date-dependent features without testing their validity dates.
    bool ShowAllDates = false;
    // The date validity is tested against, seconds since 1970 UTC; -1 means now.
    int64_t DisplayDate = -1;
    // Soundings placed without overlap, and settled from the border where they cross a tile border.
    bool DeclutterSoundings = true;
    // Texts placed in reverse order without overlap.
    bool DeclutterTexts = true;
    float SymbolScale = 1.0f;  // factor on symbol sizes
    float TextScale = 1.0f;    // factor on text sizes
    // S-52 text groups: a text whose group is absent or false is not drawn.
    std::map<int32_t, bool> TextGroupMap;
    // S-52 viewing groups: an instruction is hidden only when its group is present with false.
    std::map<int32_t, bool> ViewingGroupMap;
    // Isolated dangers in water shallower than the safety contour are marked too.
    bool ShallowWaterDangers = false;
    // An isolated danger in deep water is shown at every scale.
    bool DangersIgnoreScamin = false;
    // An area or line is labelled only when its screen extent exceeds this (millimetres).
    float MinLabelSizeMm = 15.0f;
    // The label builders clip the labelled geometry to the view before measuring it.
    bool ClipLabelsToView = false;
    // Background of every chart image and of areas without chart data.
    ColorRef NoDataColor = ColorRef::FromToken("NODTA");
    // Display scales merged over the chart set's scale table when it reloads.
    std::map<ScaleTableKey, int32_t> ScaleOverrides;
    // Catalogue cells that are neither fetched nor drawn.
    std::set<std::string> SkippedCells;
    // Long texts are wrapped at this width (millimetres).
    float TextWrapWidthMm = 50.0f;

    // Post the change of the display category (only when it differs), of the important texts (group 11) and of
    // the other texts (groups 21, 23 to 29, 31, 50) through ApplySettingChange.
    void SetDisplayCategory(uint8_t category);
    void SetImportantTextShown(bool shown);
    void SetOtherTextShown(bool shown);
};

// The record. Built with its defaults on first use; change it only through the changes below.
PortrayalSettings& CurrentPortrayalSettings();

// Sets every field of a record to its default and fills the text and viewing groups as the program starts with
// them: text groups 11, 21, 23 to 29, 31, 50 and 71 shown; viewing groups 31010 hidden, 31011 and 33021 shown.
void InitPortrayalSettings(PortrayalSettings& settings);

// The changes that may be posted through ApplySettingChange, each a callable that applies one value to the
// record. The posters check ranges and skip unchanged values themselves.
namespace SettingChange {

std::function<void()> TwoShades(bool value);
std::function<void()> SafetyDepth(double metres);
std::function<void()> ShallowContour(double metres);
std::function<void()> SafetyContour(double metres);
std::function<void()> DeepContour(double metres);
std::function<void()> SimplifiedPoints(bool value);
std::function<void()> SymbolizedBoundaries(bool value);
// Also hands the scale to the chart painter, when there is one.
std::function<void()> SymbolScale(float scale);
std::function<void()> TextScale(float scale);
// Also switches the chart painter's colour table, when there is a painter.
std::function<void()> Palette(uint8_t key);
std::function<void()> DisplayCategory(uint8_t category);
// Text group 23.
std::function<void()> LightDescriptions(bool shown);
// Text group 11.
std::function<void()> ImportantText(bool shown);
// Text groups 21, 23 to 29, 31 and 50.
std::function<void()> OtherText(bool shown);
// Groups first to first + count - 1 set to the value; a missing entry is created.
std::function<void()> TextGroups(bool value, int32_t first, int32_t count);
std::function<void()> ViewingGroups(bool value, int32_t first, int32_t count);
std::function<void()> ViewingGroup31011(bool shown);
std::function<void()> ViewingGroup33021(bool shown);

}  // namespace SettingChange

}  // namespace Velkor
