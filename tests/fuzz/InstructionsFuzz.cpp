// Feeds arbitrary bytes to the instruction-list decoder and the two instruction-text parsers. The first byte picks
// one: 0 the decoder, 1 the S-52 text parser, 2 the style text parser (other values: all three); the rest is the
// input. Nothing may read out of bounds or crash; a decoded or parsed list writes and reads back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "tests/chart/InstructionFixture.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// The list's bytes read back into a list with the same bytes.
void CheckRoundTrip(const Velkor::InstList& list, const Velkor::PresentationLibrary& library)
{
    std::vector<uint8_t> bytes;
    list.Encode(bytes, library);
    Velkor::InstList again;
    Check(again.Decode(bytes.data(), bytes.size(), library));
    Check(again.Count() == list.Count());
    std::vector<uint8_t> rewritten;
    again.Encode(rewritten, library);
    Check(rewritten == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    static const std::unique_ptr<PresentationLibrary> library = TestSupport::MakeInstructionLibrary();
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::vector<uint8_t> input(data + 1, data + size);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    if (mode == 0 || mode > 2) {
        InstList list;
        list.Decode(input.data(), input.size(), *library);
        CheckRoundTrip(list, *library);
    }
    if (mode == 1 || mode > 2) {
        InstList list;
        ParseS52Instructions(text, *library, list);
        // At most one instruction per ";"-separated piece.
        Check(list.Count() <= static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
        CheckRoundTrip(list, *library);
    }
    if (mode == 2 || mode > 2) {
        InstList list;
        ParseStyleInstructions(text, *library, list);
        Check(list.Count() <= static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
        CheckRoundTrip(list, *library);
    }
    return 0;
}
