// The files of a cloud space as the program keeps them: one SpaceFile per listed file with the status of its local
// copy, and the byte format in which the space manager stores the list under "VELKOR.FLST".
//
// Stored format, little-endian, no padding: u32 count C; C entries (u16 name length, name, u64 hash, u32 info32,
// u64 info64, u16 infoText length, infoText, u8 status); u8 listFlag; u64 listValue1; u16 listText length,
// listText; u64 listValue2; then the XXH32 (seed 0) of every byte before it. A list whose checksum does not match
// is not used at all. An empty list with empty list values takes 27 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velkor {

enum class SpaceFileStatus : int32_t {
    NotLocal = 0,       // listed; no usable local copy, a download is due
    Local = 1,          // downloaded; the local copy matches the listed hash
    LocalOutdated = 2,  // a local copy is kept although the listed content changed
    LocalUnlisted = 3,  // a local copy is kept although the file is no longer listed
};

struct SpaceFile {
    std::string name;     // as the server lists it; lookups ignore the case of ASCII letters
    uint64_t hash = 0;    // XXH64 (seed 0) of the content, as the server reports it
    uint32_t info32 = 0;  // compared together with the hash to see whether a listed file changed
    uint64_t info64 = 0;  // the file's size in bytes as the server lists it (0: none given); caps its download
    std::string infoText;
    // A SpaceFileStatus value; other values read from a stored list are kept as they are.
    int32_t status = 0;

    bool operator==(const SpaceFile& other) const = default;
};

// The four values the stored list carries beside its entries, written back unchanged.
struct SpaceListValues {
    bool listFlag = false;
    uint64_t listValue1 = 0;
    std::string listText;
    uint64_t listValue2 = 0;

    bool operator==(const SpaceListValues& other) const = default;
};

// Status overrides of WriteFileList, by upper-cased name (ASCII letters only).
using SpaceStatusOverrides = std::map<std::string, int32_t>;

enum class FileListError : uint8_t {
    None = 0,
    TooShort = 1,  // no data, or fewer bytes than a count and a checksum
    ChecksumMismatch = 2,
    Truncated = 3,  // an entry or a list value runs past the checksum
};

// The name with ASCII letters upper-cased: the key of name lookups.
std::string SpaceFileKey(std::string_view name);

// Encodes the list into out (emptied first). With overrides, an entry whose key is listed is written with the
// override's status byte; the entries themselves are not changed. A text longer than 65535 bytes keeps its first
// 65535 bytes.
void WriteFileList(const std::vector<SpaceFile>& entries, const SpaceStatusOverrides* overrides,
                   const SpaceListValues& values, std::vector<uint8_t>& out);

// Decodes a stored list. Every output is cleared first and again on failure. Bytes between the last list value and
// the checksum are ignored.
bool ReadFileList(const uint8_t* data, size_t size, std::vector<SpaceFile>& entries, SpaceListValues& values,
                  FileListError* error = nullptr);

}  // namespace Velkor
