/*
 * Turns a file list into bytes for the settings store and back, keeping no state between calls.
 * WriteFileList and ReadFileList walk the same fields in the same order, so a field changed in one
 * must change at the same place in the other. The reader checks the trailing checksum before it
 * parses a field and hands out either the whole list or nothing. SpaceFileKey gives the form in
 * which names are matched, here against the overrides.
 */
#include "net/SpaceFileList.h"

#include <xxhash.h>

#include "base/ByteCursor.h"
#include "base/Text.h"

namespace Velkor {

namespace {

// Every entry takes at least this many bytes: the two lengths, hash, info32, info64 and status.
constexpr size_t kEntryMinimum = 2 + 8 + 4 + 8 + 2 + 1;

// Built byte by byte because the checksum can lie at any offset, where loading a whole word might
// be misaligned; the result also does not depend on the host's byte order.
uint32_t ReadLittleU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::string SpaceFileKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        c = static_cast<char>(AsciiToUpper(static_cast<unsigned char>(c)));
    }
    return key;
}

void WriteFileList(const std::vector<SpaceFile>& entries, const SpaceStatusOverrides* overrides,
                   const SpaceListValues& values, std::vector<uint8_t>& out)
{
    out.clear();
    AppendU32(out, static_cast<uint32_t>(entries.size()));
    for (const SpaceFile& entry : entries) {
        AppendText(out, entry.name);
        AppendU64(out, entry.hash);
        AppendU32(out, entry.info32);
        AppendU64(out, entry.info64);
        AppendText(out, entry.infoText);
        int32_t status = entry.status;
        if (overrides != nullptr) {
            const auto found = overrides->find(SpaceFileKey(entry.name));
            if (found != overrides->end()) {
                status = found->second;
            }
        }
        // Only the low byte is stored: 258 would be read back as 2, and -1 as 255.
        AppendU8(out, static_cast<uint8_t>(status & 0xFF));
    }
    AppendU8(out, values.listFlag ? 1 : 0);
    AppendU64(out, values.listValue1);
    AppendText(out, values.listText);
    AppendU64(out, values.listValue2);
    // The hash is computed before AppendU32 adds anything, so it covers exactly the bytes written
    // so far.
    AppendU32(out, XXH32(out.data(), out.size(), 0));
}

bool ReadFileList(const uint8_t* data, size_t size, std::vector<SpaceFile>& entries, SpaceListValues& values,
                  FileListError* error)
{
    entries.clear();
    values = {};
    auto fail = [&](FileListError why) {
        entries.clear();
        values = {};
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (data == nullptr || size < 4) {
        return fail(FileListError::TooShort);
    }
    const size_t body = size - 4;
    // Tested before the body's length, so four to seven bytes with a wrong checksum report
    // ChecksumMismatch rather than TooShort.
    if (ReadLittleU32(data + body) != XXH32(data, body, 0)) {
        return fail(FileListError::ChecksumMismatch);
    }
    if (body < 4) {
        return fail(FileListError::TooShort);
    }
    ByteCursor cursor(data, body);
    uint32_t count = 0;
    // Cannot run short: the body holds at least four bytes here.
    cursor.ReadU32(count);
    // A count that the bytes cannot hold is refused before anything is reserved for it.
    if (count > cursor.Remaining() / kEntryMinimum) {
        return fail(FileListError::Truncated);
    }
    // Bounded by the division above: with 60 bytes left, 60 / 25 gives 2, so a count of 3 has
    // already been refused.
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        SpaceFile entry;
        uint8_t status = 0;
        if (!cursor.ReadText(entry.name) || !cursor.ReadU64(entry.hash) || !cursor.ReadU32(entry.info32) ||
            !cursor.ReadU64(entry.info64) || !cursor.ReadText(entry.infoText) || !cursor.ReadU8(status)) {
            return fail(FileListError::Truncated);
        }
        entry.status = status;
        entries.push_back(std::move(entry));
    }
    uint8_t flag = 0;
    if (!cursor.ReadU8(flag) || !cursor.ReadU64(values.listValue1) || !cursor.ReadText(values.listText) ||
        !cursor.ReadU64(values.listValue2)) {
        return fail(FileListError::Truncated);
    }
    values.listFlag = flag != 0;
    if (error != nullptr) {
        *error = FileListError::None;
    }
    return true;
}

}  // namespace Velkor
