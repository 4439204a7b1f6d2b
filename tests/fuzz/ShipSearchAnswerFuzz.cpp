// Feeds arbitrary bytes to the ship search as the tile host's answer, with the answer's status and length taken
// from the input. Checks that nothing is written unless the status is 200 and the body is exactly as long as the
// Content-Length, that at most one record is written, and that a written name and call sign stay within their
// lengths and never end inside a UTF-8 character.
//
// Input: one byte of options (bit 0: status 404 instead of 200; bit 1: a Content-Length one byte short), then the
// body's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "net/RawHttp.h"
#include "net/ShipSearch.h"
#include "traffic/TargetTable.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// A written text is ended within its array, no longer than its limit, and, being cut from JSON text (always
// well-formed UTF-8), never ends inside a character.
void CheckCut(const char* text, size_t capacity, size_t limit)
{
    const size_t length = strnlen(text, capacity);
    Check(length < capacity);
    Check(length <= limit);
    Check(Velkor::IsWellFormedUtf8(std::string_view(text, length)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t options = data[0];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    Velkor::RawHttp client;
    client.status = (options & 1) != 0 ? 404 : 200;
    client.contentLength = static_cast<int32_t>(body.size()) - ((options & 2) != 0 ? 1 : 0);

    Velkor::TargetTable table;
    const bool written = Velkor::ApplyShipSearchAnswer(client, body, table, 0);
    std::lock_guard<std::mutex> lock(table.Mutex());
    if ((options & 3) != 0) {
        Check(!written);
    }
    Check(table.Targets().size() == (written ? 1u : 0u));
    for (const auto& record : table.Targets()) {
        CheckCut(record->name, sizeof(record->name), Velkor::kSearchNameLength);
        CheckCut(record->callSign, sizeof(record->callSign), Velkor::kSearchCallSignLength);
    }
    return 0;
}
