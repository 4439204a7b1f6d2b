// Feeds arbitrary text to the composite-style reader as a settings value would hold it, on the built-in
// presentation library. The first byte picks the list's kind (its value modulo 4, so kind 0 is refused too); the
// rest is the text. Nothing may crash; a refused text leaves the list as it was; an accepted one keeps only the
// instructions of its kind and indexes every name by a style it lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/PresentationLibraryLoader.h"
#include "ui/CompositeStyles.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    static const bool loaded = (LoadPresentationLibrary(), PresentationLibraryLoaded());
    if (!loaded || size == 0) {
        return 0;
    }
    const auto kind = static_cast<CompositeStyleKind>(data[0] % 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    CompositeStyleList list(kind);
    const bool seeded = ParseCompositeStyles(list, R"json([{"name":"seed","inst":""}])json");
    Check(seeded == (data[0] % 4 != 0));
    const size_t before = list.Size();
    if (!ParseCompositeStyles(list, text)) {
        Check(list.Size() == before);
        Check(list.lastError != CompositeStyleError::None);
        return 0;
    }
    Check(list.lastError == CompositeStyleError::None);
    for (size_t i = 0; i < list.Size(); ++i) {
        const CompositeStyle* style = list.At(i);
        Check(style != nullptr);
        for (const auto& instruction : style->instructions) {
            Check(CompositeStyleKeeps(kind, instruction->Kind()));
        }
    }
    for (const auto& [name, style] : list.byName) {
        Check(style != nullptr && style->name == name);
        bool listed = false;
        for (size_t i = 0; i < list.Size(); ++i) {
            listed = listed || list.At(i) == style;
        }
        Check(listed);
    }
    FreeCompositeStyles(list);
    Check(list.Size() == 0 && list.byName.empty());
    return 0;
}
