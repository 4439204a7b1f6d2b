// Feeds each line of arbitrary bytes to the sentence dispatch, which applies what the decoders make of it to the
// program's target table and own-ship state, then boards the picked target and leaves it. Nothing may crash, and
// the table's list and index must agree afterwards.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t{1} << 16)) {
        return 0;
    }
    TargetTable& table = TargetTable::Instance();
    table.Clear();
    // The first byte chooses whether an own MMSI is set and the rate-of-turn source.
    const uint8_t mode = size > 0 ? data[0] : 0;
    OwnMmsi().store((mode & 1) != 0 ? 413000001u : kNoMmsi);
    BoardedWithOwnGps().store((mode & 2) != 0 ? 1 : 0);
    SetRotSource(static_cast<RotSource>((mode >> 2) % 3));

    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        DispatchSentence(text.substr(start, end - start));
        start = end + 1;
    }

    {
        std::lock_guard lock(table.Mutex());
        for (const auto& target : table.Targets()) {
            Check(table.Find(target->mmsi) == target.get());
        }
        if (!table.Targets().empty()) {
            table.pickedMmsi = table.Targets().back()->mmsi;
        }
    }
    BoardTarget(true, (mode & 2) != 0);
    BoardTarget(false, false);
    return 0;
}
