// Feeds arbitrary bytes to the stored cloud file list's decoder twice: as they are (the checksum refuses nearly
// every input) and sealed with their own XXH32, so that the entry and value decoding sees every input. A list
// that decodes must encode to no more bytes than it was read from and decode again to the same entries and values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <xxhash.h>

#include "net/SpaceFileList.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}


void Decode(const uint8_t* data, size_t size)
{
    std::vector<Velkor::SpaceFile> entries;
    Velkor::SpaceListValues values;
    Velkor::FileListError error = Velkor::FileListError::None;
    if (!Velkor::ReadFileList(data, size, entries, values, &error)) {
        Check(entries.empty() && values == Velkor::SpaceListValues{});
        Check(error != Velkor::FileListError::None);
        return;
    }
    std::vector<uint8_t> written;
    Velkor::WriteFileList(entries, nullptr, values, written);
    Check(written.size() <= size);
    std::vector<Velkor::SpaceFile> again;
    Velkor::SpaceListValues againValues;
    Check(Velkor::ReadFileList(written.data(), written.size(), again, againValues));
    Check(again == entries && againValues == values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Decode(data, size);
    std::vector<uint8_t> sealed(data, data + size);
    const uint32_t sum = XXH32(data, size, 0);
    for (int shift = 0; shift < 32; shift += 8) {
        sealed.push_back(static_cast<uint8_t>(sum >> shift));
    }
    Decode(sealed.data(), sealed.size());
    return 0;
}
