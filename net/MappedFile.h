// A read-only mapping of a whole file, for checking a downloaded file without reading it into memory.
//
// Open opens an existing file and notes its size; Map maps all of it (an empty file cannot be mapped); Close
// releases both. One thread uses an object at a time.
#pragma once

#include <cstdint>
#include <string>

namespace Velkor {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Closes what is open, then opens the file (UTF-8 path) for reading. False for an empty path, a missing file
    // or one that is not a regular file; the size is then -1.
    bool Open(const std::string& path);
    // Unmaps an earlier view and maps the whole file read-only. False when nothing is open, the size is 0 or
    // less, a size limit is set and is smaller than the size, or the mapping fails.
    bool Map();
    void Close();

    uint64_t length = 0;            // bytes of the current view; 0 when none
    const uint8_t* view = nullptr;  // the mapped bytes; null when none
    uint64_t position = 0;          // 0 after each map
    int64_t fileSize = -1;          // -1 when unknown
    uint64_t sizeLimit = 0;         // 0: no limit

private:
    int descriptor_ = -1;
};

}  // namespace Velkor
