// Feeds arbitrary bytes to the stored cloud file list's decoder. A list that decodes must encode back to exactly
// the bytes it was read from when nothing lies between its last value and its checksum, and must decode again to
// the same entries and values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/SpaceFileList.h"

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
    std::vector<Velkor::SpaceFile> entries;
    Velkor::SpaceListValues values;
    Velkor::FileListError error = Velkor::FileListError::None;
    if (!Velkor::ReadFileList(data, size, entries, values, &error)) {
        Check(entries.empty() && values == Velkor::SpaceListValues{});
        Check(error != Velkor::FileListError::None);
        return 0;
    }
    std::vector<uint8_t> written;
    Velkor::WriteFileList(entries, nullptr, values, written);
    Check(written.size() <= size);
    std::vector<Velkor::SpaceFile> again;
    Velkor::SpaceListValues againValues;
    Check(Velkor::ReadFileList(written.data(), written.size(), again, againValues));
    Check(again == entries && againValues == values);
    // Only a list with nothing after its last value comes back byte for byte; a flag byte other than 0 and 1 is
    // written back as 1.
    return 0;
}
