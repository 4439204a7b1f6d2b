#include "chart/PortrayalSettings.h"

#include <limits>

#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"

namespace Velkor {

namespace {

void SetGroups(std::map<int32_t, bool>& groups, bool value, int32_t first, int32_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        int64_t group = static_cast<int64_t>(first) + i;
        if (group > std::numeric_limits<int32_t>::max()) {
            break;
        }
        groups[static_cast<int32_t>(group)] = value;
    }
}

void ShowImportantText(PortrayalSettings& settings, bool shown)
{
    settings.TextGroupMap[11] = shown;
}

void ShowOtherText(PortrayalSettings& settings, bool shown)
{
    settings.TextGroupMap[21] = shown;
    SetGroups(settings.TextGroupMap, shown, 23, 7);
    settings.TextGroupMap[31] = shown;
    settings.TextGroupMap[50] = shown;
}

// A change that applies a value to the current record.
template <typename Apply>
std::function<void()> Change(Apply apply)
{
    return [apply] { apply(CurrentPortrayalSettings()); };
}

}  // namespace

PortrayalSettings& CurrentPortrayalSettings()
{
    // Built on first use, so that no other static initialiser can see it half made. Its set-up applies the
    // initial groups to the record directly: there is nothing to pause yet, and going through the engine from
    // inside this initialisation could run on the render thread.
    static PortrayalSettings settings = [] {
        PortrayalSettings initial;
        InitPortrayalSettings(initial);
        return initial;
    }();
    return settings;
}

void InitPortrayalSettings(PortrayalSettings& settings)
{
    settings = PortrayalSettings{};
    SetGroups(settings.TextGroupMap, true, 71, 1);
    ShowImportantText(settings, true);
    ShowOtherText(settings, true);
    settings.ViewingGroupMap[33021] = true;
    settings.ViewingGroupMap[31011] = true;
    SetGroups(settings.ViewingGroupMap, false, 31010, 1);
}

void PortrayalSettings::SetDisplayCategory(uint8_t category)
{
    if (category != DisplayCategory) {
        ApplySettingChange(SettingChange::DisplayCategory(category));
    }
}

void PortrayalSettings::SetImportantTextShown(bool shown)
{
    ApplySettingChange(SettingChange::ImportantText(shown));
}

void PortrayalSettings::SetOtherTextShown(bool shown)
{
    ApplySettingChange(SettingChange::OtherText(shown));
}

namespace SettingChange {

std::function<void()> TwoShades(bool value)
{
    return Change([value](PortrayalSettings& s) { s.TwoShades = value; });
}

std::function<void()> SafetyDepth(double metres)
{
    return Change([metres](PortrayalSettings& s) { s.SafetyDepth = metres; });
}

std::function<void()> ShallowContour(double metres)
{
    return Change([metres](PortrayalSettings& s) { s.ShallowContour = metres; });
}

std::function<void()> SafetyContour(double metres)
{
    return Change([metres](PortrayalSettings& s) { s.SafetyContour = metres; });
}

std::function<void()> DeepContour(double metres)
{
    return Change([metres](PortrayalSettings& s) { s.DeepContour = metres; });
}

std::function<void()> SimplifiedPoints(bool value)
{
    return Change([value](PortrayalSettings& s) { s.SimplifiedPoints = value; });
}

std::function<void()> SymbolizedBoundaries(bool value)
{
    return Change([value](PortrayalSettings& s) { s.SymbolizedBoundaries = value; });
}

std::function<void()> SymbolScale(float scale)
{
    return Change([scale](PortrayalSettings& s) {
        s.SymbolScale = scale;
        // The painter adopts a scale that differs from its own by more than 1e-6, recomputing its pen widths and
        // clearing its bitmap caches.
        if (ChartPainter* painter = TheChartPainter()) {
            painter->SetSymbolScale(scale);
        }
    });
}

std::function<void()> TextScale(float scale)
{
    return Change([scale](PortrayalSettings& s) { s.TextScale = scale; });
}

std::function<void()> Palette(uint8_t key)
{
    return Change([key](PortrayalSettings& s) {
        s.PaletteKey = key;
        if (ChartPainter* painter = TheChartPainter()) {
            painter->SelectPalette(key);
        }
    });
}

std::function<void()> DisplayCategory(uint8_t category)
{
    return Change([category](PortrayalSettings& s) { s.DisplayCategory = category; });
}

std::function<void()> LightDescriptions(bool shown)
{
    return Change([shown](PortrayalSettings& s) { s.TextGroupMap[23] = shown; });
}

std::function<void()> ImportantText(bool shown)
{
    return Change([shown](PortrayalSettings& s) { ShowImportantText(s, shown); });
}

std::function<void()> OtherText(bool shown)
{
    return Change([shown](PortrayalSettings& s) { ShowOtherText(s, shown); });
}

std::function<void()> TextGroups(bool value, int32_t first, int32_t count)
{
    return Change([=](PortrayalSettings& s) { SetGroups(s.TextGroupMap, value, first, count); });
}

std::function<void()> ViewingGroups(bool value, int32_t first, int32_t count)
{
    return Change([=](PortrayalSettings& s) { SetGroups(s.ViewingGroupMap, value, first, count); });
}

std::function<void()> ViewingGroup31011(bool shown)
{
    return Change([shown](PortrayalSettings& s) { s.ViewingGroupMap[31011] = shown; });
}

std::function<void()> ViewingGroup33021(bool shown)
{
    return Change([shown](PortrayalSettings& s) { s.ViewingGroupMap[33021] = shown; });
}

}  // namespace SettingChange

}  // namespace Velkor
