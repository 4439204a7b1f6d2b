// The JSON form of a whole presentation library, the editable source from which the "PSL" stream is built.
#include <nlohmann/json.hpp>

#include "base/JsonFields.h"
#include "chart/PresentationLibrary.h"

namespace Velkor {

using nlohmann::json;

std::string PresentationLibraryToJson(const PresentationLibrary& library)
{
    json palettes = json::array();
    for (const auto& [key, table] : library.colorTokens.Palettes()) {
        json colors = json::array();
        for (const Color color : table->colors) {
            colors.push_back({color.r, color.g, color.b});
        }
        palettes.push_back({{"key", key}, {"colors", std::move(colors)}});
    }
    json document = {{"version", library.version}, {"tokens", library.colorTokens.Names()}, {"palettes", palettes}};
    library.symbols.WriteJson(document["symbols"]);
    library.linestyles.WriteJson(document["linestyles"]);
    library.patterns.WriteJson(document["patterns"]);
    // A text that is not UTF-8 (binary forms carry bytes) is written with each bad byte replaced by U+FFFD.
    return document.dump(1, ' ', false, json::error_handler_t::replace);
}

namespace {

// One palette object: its key and one [red, green, blue] array per token.
bool ReadPalette(const json& palette, ColorTable& table)
{
    const json* colors = JsonFindArray(palette, "colors");
    if (!JsonGetExactInteger(palette, "key", table.key) || colors == nullptr) {
        return false;
    }
    for (const json& color : *colors) {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        if (!color.is_array() || color.size() != 3 || !JsonReadExactInteger(color[0], red) ||
            !JsonReadExactInteger(color[1], green) || !JsonReadExactInteger(color[2], blue)) {
            return false;
        }
        table.colors.push_back(PackColor(red, green, blue));
    }
    return true;
}

bool ReadDocument(const json& document, PresentationLibrary& library)
{
    const json* tokens = JsonFindArray(document, "tokens");
    const json* palettes = JsonFindArray(document, "palettes");
    const json* symbols = JsonFindMember(document, "symbols");
    const json* linestyles = JsonFindMember(document, "linestyles");
    const json* patterns = JsonFindMember(document, "patterns");
    if (!JsonGetExactInteger(document, "version", library.version) || tokens == nullptr || palettes == nullptr ||
        symbols == nullptr || linestyles == nullptr || patterns == nullptr) {
        return false;
    }
    for (const json& token : *tokens) {
        std::string name;
        if (!JsonReadString(token, name)) {
            return false;
        }
        library.colorTokens.AddToken(std::move(name));
    }
    for (const json& palette : *palettes) {
        auto table = std::make_unique<ColorTable>(&library.colorTokens);
        if (!ReadPalette(palette, *table) || table->colors.size() != library.colorTokens.Names().size() ||
            !library.colorTokens.AddPalette(std::move(table))) {
            return false;
        }
    }
    return library.symbols.ReadJson(*symbols) && library.linestyles.ReadJson(*linestyles) &&
           library.patterns.ReadJson(*patterns);
}

}  // namespace

bool PresentationLibraryFromJson(std::string_view text, PresentationLibrary& library)
{
    library.Clear();
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !ReadDocument(document, library)) {
        library.Clear();
        return false;
    }
    return true;
}

}  // namespace Velkor
