// The JSON form of a whole presentation library, the editable source from which the "PSL" stream is built.
#include <nlohmann/json.hpp>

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
    return document.dump(1);
}

bool PresentationLibraryFromJson(std::string_view text, PresentationLibrary& library)
{
    library.Clear();
    bool ok = false;
    try {
        json document = json::parse(text);
        library.version = document.at("version").get<int32_t>();
        for (const json& name : document.at("tokens")) {
            library.colorTokens.AddToken(name.get<std::string>());
        }
        ok = true;
        for (const json& palette : document.at("palettes")) {
            auto table = std::make_unique<ColorTable>(&library.colorTokens);
            table->key = palette.at("key").get<uint8_t>();
            for (const json& color : palette.at("colors")) {
                if (color.size() != 3) {
                    ok = false;
                    break;
                }
                table->colors.push_back(
                    PackColor(color.at(0).get<uint8_t>(), color.at(1).get<uint8_t>(), color.at(2).get<uint8_t>()));
            }
            ok = ok && table->colors.size() == library.colorTokens.Names().size() &&
                 library.colorTokens.AddPalette(std::move(table));
            if (!ok) {
                break;
            }
        }
        ok = ok && library.symbols.ReadJson(document.at("symbols")) &&
             library.linestyles.ReadJson(document.at("linestyles")) &&
             library.patterns.ReadJson(document.at("patterns"));
    } catch (const json::exception&) {
        ok = false;
    }
    if (!ok) {
        library.Clear();
    }
    return ok;
}

}  // namespace Velkor
