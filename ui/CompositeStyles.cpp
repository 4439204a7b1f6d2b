/*
 * Fills lists of named drawing styles from JSON text and finds styles in them by name or position.
 * A parse first checks library, kind and text, then empties the list and builds it anew, keeping
 * only the instructions that suit the list's geometry. The vector owns the styles while the name
 * map holds plain pointers into them, so the two must change together. The preset texts are in the
 * same JSON form and only take effect once they are passed to the parser.
 */
#include "ui/CompositeStyles.h"

#include <nlohmann/json.hpp>

#include "chart/InstructionText.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {

namespace {

// The preset styles (the string resources 130, 131 and 132 of the program): names and instruction texts exactly as
// the program ships them.
constexpr std::string_view kPresetPointStyles = R"json([
{"name":"默认符号","inst":"SY(DEFSYM01)"},
{"name":"无符号","inst":""},
{"name":"删除符号","inst":"SY(CHCRDEL1)"},
{"name":"孤立危险立标","inst":"SY(BCNISD21)"},
{"name":"孤立危险浮标","inst":"SY(BOYISD12)"},
{"name":"锚泊区","inst":"SY(ACHARE51)"},
{"name":"左侧面浮标","inst":"SY(BOYLAT24)"},
{"name":"右侧面浮标","inst":"SY(BOYLAT13)"},
{"name":"左侧面立标","inst":"SY(BCNLAT15)"},
{"name":"右侧面立标","inst":"SY(BCNLAT16)"},
{"name":"专用立标","inst":"SY(BCNSPP13)"},
{"name":"安全水域浮标","inst":"SY(BOYSAW12)"},
{"name":"黄色安全标","inst":"SY(BOYSPP35)"},
{"name":"系泊浮标","inst":"SY(BOYMOR11)"},
{"name":"北方位标","inst":"SY(BOYCAR01)"},
{"name":"南方位标","inst":"SY(BOYCAR03)"},
{"name":"东方位标","inst":"SY(BOYCAR02)"},
{"name":"西方位标","inst":"SY(BOYCAR04)"},
{"name":"陆标","inst":"SY(POSGEN03)"},
{"name":"无线电台","inst":"SY(RDOSTA02)"},
{"name":"沉船","inst":"SY(WRECKS04)"},
{"name":"露出水面的沉船","inst":"SY(WRECKS01)"},
{"name":"障碍物","inst":"SY(UWTROC04)"},
{"name":"红色灯标","inst":"SY(LIGHTS11,135)"},
{"name":"绿色灯标","inst":"SY(LIGHTS12,135)"},
{"name":"黄色灯标","inst":"SY(LIGHTS13,135)"}
])json";

// The raw strings need the json delimiter: a closing bracket followed by a quote occurs inside the
// text and would end a plain raw string.
constexpr std::string_view kPresetLineStyles = R"json([
{"name":"默认线","inst":"LS(SOLD,1,CHRED)"},
{"name":"删除线","inst":"LC(CHCRDEL1)"},
{"name":"实线","inst":"LS(SOLD,2,CHMGD)"},
{"name":"虚线","inst":"LS(DASH,2,CHMGD)"},
{"name":"航道边线","inst":"LC(NAVARE51)"},
{"name":"航道中心线","inst":"LC(RECTRC09)"},
{"name":"靠泊线","inst":"LS(SOLD,1,CHBLK)"}
])json";

// An "inst" may hold several instructions: the first style here gives an AC and an LS, and an area
// list keeps both, while a line list would keep only the LS.
constexpr std::string_view kPresetAreaStyles = R"json([
{"name":"默认面","inst":"AC(CHYLW,64);LS(SOLD,1,CHGRF)"},
{"name":"陆地面","inst":"AC(LANDA)"},
{"name":"警告区","inst":"LC(CTNARE51)"}
])json";

// An enum class can carry a value outside its enumerators after a cast, so the kind is tested
// rather than assumed.
bool ValidKind(CompositeStyleKind kind)
{
    return kind == CompositeStyleKind::Point || kind == CompositeStyleKind::Line || kind == CompositeStyleKind::Area;
}

}  // namespace

const CompositeStyle* CompositeStyleList::Find(std::string_view styleName) const
{
    // The map's std::less<> lets the view be looked up without building a std::string.
    auto it = byName.find(styleName);
    return it == byName.end() ? nullptr : it->second;
}

const CompositeStyle* CompositeStyleList::At(size_t index) const
{
    return index < styles.size() ? styles[index].get() : nullptr;
}

CompositeStyleList& PointMarkStyles()
{
    // Built on the first call and shared by all later ones; the list cannot be copied, so callers
    // must hold it by reference.
    static CompositeStyleList list(CompositeStyleKind::Point);
    return list;
}

CompositeStyleList& LineMarkStyles()
{
    static CompositeStyleList list(CompositeStyleKind::Line);
    return list;
}

CompositeStyleList& AreaMarkStyles()
{
    static CompositeStyleList list(CompositeStyleKind::Area);
    return list;
}

CompositeStyleList& MarkStyles(CompositeStyleKind kind)
{
    switch (kind) {
    case CompositeStyleKind::Line: return LineMarkStyles();
    case CompositeStyleKind::Area: return AreaMarkStyles();
    default: return PointMarkStyles();
    }
}

bool CompositeStyleKeeps(CompositeStyleKind kind, InstKind instruction)
{
    // Without a default case, a kind outside the three falls through to false and keeps nothing.
    switch (kind) {
    case CompositeStyleKind::Point: return instruction == InstKind::SY || instruction == InstKind::SYD;
    case CompositeStyleKind::Line:
        return instruction == InstKind::LS || instruction == InstKind::LC || instruction == InstKind::SL;
    case CompositeStyleKind::Area:
        return instruction == InstKind::LS || instruction == InstKind::LC || instruction == InstKind::AC ||
               instruction == InstKind::AP || instruction == InstKind::SL;
    }
    return false;
}

bool ParseCompositeStyles(CompositeStyleList& list, std::string_view json)
{
    return ParseCompositeStyles(list, json, CurrentPresentationLibrary());
}

bool ParseCompositeStyles(CompositeStyleList& list, std::string_view json, const PresentationLibrary* library)
{
    // Every check that can fail stands before FreeCompositeStyles, so a failed parse changes
    // lastError and nothing else.
    if (library == nullptr) {
        list.lastError = CompositeStyleError::NoLibrary;
        return false;
    }
    if (!ValidKind(list.kind)) {
        list.lastError = CompositeStyleError::BadKind;
        return false;
    }
    // The last argument turns exceptions off; malformed text then comes back as a discarded value.
    const nlohmann::json value = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (value.is_discarded()) {
        list.lastError = CompositeStyleError::NotJson;
        return false;
    }
    if (!value.is_array()) {
        list.lastError = CompositeStyleError::NotArray;
        return false;
    }
    // From here the old styles are gone, and pointers obtained earlier from Find or At dangle,
    // even if the new text holds the same names.
    FreeCompositeStyles(list);
    for (const nlohmann::json& element : value) {
        if (!element.is_object()) {
            continue;
        }
        const auto name = element.find("name");
        const auto inst = element.find("inst");
        if (name == element.end() || inst == element.end() || !name->is_string() || !inst->is_string()) {
            continue;
        }
        auto style = std::make_unique<CompositeStyle>();
        style->name = name->get_ref<const std::string&>();
        InstList parsed;
        ParseStyleInstructions(inst->get_ref<const std::string&>(), *library, parsed);
        for (const auto& instruction : parsed) {
            // Kept instructions are cloned into the style, because parsed lasts only for this
            // pass. In a point list, "SY(DEFSYM01);LS(SOLD,1,CHRED)" leaves just the SY.
            if (CompositeStyleKeeps(list.kind, instruction->Kind())) {
                style->instructions.Append(instruction->Clone());
            }
        }
        // Must come before the move, after which style.get() would be null. The pointer survives
        // growth of the vector, which moves the unique_ptrs but not the styles. Assigning through
        // the index makes a later duplicate name replace the earlier one.
        list.byName[style->name] = style.get();
        list.styles.push_back(std::move(style));
    }
    list.lastError = CompositeStyleError::None;
    return true;
}

void FreeCompositeStyles(CompositeStyleList& list)
{
    // The index goes first, so it never points at deleted styles.
    list.byName.clear();
    for (auto& style : list.styles) {
        if (style) {
            style->instructions.Clear();
        }
        style.reset();
    }
    list.styles.clear();
}

std::string_view PresetCompositeStyles(CompositeStyleKind kind)
{
    switch (kind) {
    case CompositeStyleKind::Line: return kPresetLineStyles;
    case CompositeStyleKind::Area: return kPresetAreaStyles;
    default: return kPresetPointStyles;
    }
}

}  // namespace Velkor
