// Reads arbitrary text as each JSON form of the chart data: the presentation library, the S-57 dictionary, and the
// symbol, line-style and pattern sets. A form that reads must write a text that reads again to the same content
// and writes the same text. Nothing may crash, and no number may pass through an unchecked conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "chart/Symbols.h"

namespace {

using nlohmann::json;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void FuzzLibrary(std::string_view text)
{
    Velkor::PresentationLibrary library;
    if (!Velkor::PresentationLibraryFromJson(text, library)) {
        Check(library.Empty());
        return;
    }
    const std::string written = Velkor::PresentationLibraryToJson(library);
    Velkor::PresentationLibrary again;
    Check(Velkor::PresentationLibraryFromJson(written, again));
    Check(Velkor::PresentationLibraryToJson(again) == written);
    Check(again.symbols.Equals(library.symbols) && again.linestyles.Equals(library.linestyles) &&
          again.patterns.Equals(library.patterns));
}

void FuzzDictionary(std::string_view text)
{
    Velkor::S57Dictionary dictionary;
    if (!Velkor::S57DictionaryFromJson(text, dictionary)) {
        Check(dictionary.ObjectClasses().empty() && dictionary.Attributes().empty());
        return;
    }
    const std::string written = Velkor::S57DictionaryToJson(dictionary);
    Velkor::S57Dictionary again;
    Check(Velkor::S57DictionaryFromJson(written, again));
    Check(Velkor::S57DictionaryToJson(again) == written);
}

template <typename Set>
void FuzzSet(const json& document)
{
    Set set;
    if (!set.ReadJson(document)) {
        Check(set.Count() == 0);
        return;
    }
    json written;
    set.WriteJson(written);
    Set again;
    Check(again.ReadJson(written));
    Check(again.Equals(set));
    json rewritten;
    again.WriteJson(rewritten);
    Check(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t{1} << 18)) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzLibrary(text);
    FuzzDictionary(text);
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }
    FuzzSet<Velkor::Symbols>(document);
    FuzzSet<Velkor::Linestyles>(document);
    FuzzSet<Velkor::Patterns>(document);
    // The sets as members of a library document are read by FuzzLibrary; here also an object's members.
    if (document.is_object()) {
        for (const char* name : {"symbols", "linestyles", "patterns"}) {
            const auto found = document.find(name);
            if (found != document.end()) {
                FuzzSet<Velkor::Symbols>(*found);
                FuzzSet<Velkor::Patterns>(*found);
            }
        }
    }
    return 0;
}
