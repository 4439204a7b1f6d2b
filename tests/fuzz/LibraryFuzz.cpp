// Loads arbitrary bytes as a presentation library ("PSL" stream). A load that succeeds must write back bytes that
// load again to the same library, and its JSON form, once read, must write, read and write the same text; every
// drawing's box is computed (symbol calls included, so call cycles must end). Nothing may read out of bounds or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/ByteReader.h"
#include "chart/PresentationLibrary.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

volatile int boxSink = 0;

bool Load(Velkor::PresentationLibrary& library, const uint8_t* data, size_t size)
{
    Velkor::MemReader reader(data, static_cast<int32_t>(size));
    return Velkor::LoadPresentationLibraryFile(library, &reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size > (size_t{1} << 20)) {
        return 0;
    }
    PresentationLibrary library;
    if (!Load(library, data, size)) {
        Check(library.Empty());
        return 0;
    }
    const Symbols* const sets[] = {&library.symbols, &library.linestyles, &library.patterns};
    for (const Symbols* set : sets) {
        for (int32_t i = 0; i < set->Count(); ++i) {
            const SymbolBox box = set->At(i)->BoundingBox(&library);
            boxSink = box.x1 ^ box.y1 ^ box.x2 ^ box.y2;
        }
    }
    const std::vector<uint8_t> written = WritePresentationLibrary(library);
    PresentationLibrary again;
    Check(Load(again, written.data(), written.size()));
    Check(WritePresentationLibrary(again) == written);
    Check(again.symbols.Equals(library.symbols) && again.linestyles.Equals(library.linestyles) &&
          again.patterns.Equals(library.patterns));

    // The JSON form may refuse what the binary form holds (texts that are not UTF-8 are written replaced, and may
    // then repeat a name), and its path texts leave out the bytes that are no command. Once read, it is stable:
    // written, read and written again, it gives the same text.
    const std::string text = PresentationLibraryToJson(library);
    PresentationLibrary fromJson;
    if (PresentationLibraryFromJson(text, fromJson)) {
        const std::string normal = PresentationLibraryToJson(fromJson);
        PresentationLibrary again2;
        Check(PresentationLibraryFromJson(normal, again2));
        Check(PresentationLibraryToJson(again2) == normal);
    }
    return 0;
}
