/*
 * Builds a cell catalogue in memory and then writes it to disk in one go. WriteCatalogFile has
 * WriteCatalogBytes put each record's body, behind its length word, after the header, and the file
 * is opened only once that has succeeded, so a refused catalogue leaves an existing file
 * untouched. The pieces can also be called singly to build bytes that disagree with their declared
 * counts or lengths. No state is kept between calls.
 */
#include "tests/support/writers/CellCatalogWriter.h"

#include <cstdio>
#include <cstring>

namespace Velkor::Writers {

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Shifting by value puts the lowest byte first whatever the host's byte order: 0x01020304 goes
    // out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    PutU32(out, static_cast<uint32_t>(value));
}

void PutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

}  // namespace

std::vector<uint8_t> CatalogHeader(uint8_t projectionKind, uint32_t count, const std::array<uint8_t, 4>& unread)
{
    std::vector<uint8_t> out{'C', 'A', 'T', projectionKind};
    out.insert(out.end(), unread.begin(), unread.end());
    PutU32(out, count);
    return out;
}

std::vector<uint8_t> CatalogRecordBody(const CatalogRecord& record)
{
    // The cut keeps the 16-bit length word equal to the name bytes that follow it; a plain cast
    // would turn 65536 into 0.
    const size_t nameLength = record.name.size() > 0xFFFF ? 0xFFFF : record.name.size();
    std::vector<uint8_t> out;
    out.reserve(kCatalogRecordFixedSize + nameLength);
    out.push_back(record.kind);
    out.push_back(record.usageBand);
    out.push_back(record.hidden);
    out.push_back(record.transparent);
    PutDouble(out, record.x1);
    PutDouble(out, record.y1);
    PutDouble(out, record.x2);
    PutDouble(out, record.y2);
    PutU16(out, static_cast<uint16_t>(nameLength));
    out.insert(out.end(), record.name.begin(), record.name.begin() + static_cast<std::ptrdiff_t>(nameLength));
    PutU32(out, record.compilationScale);
    PutI32(out, record.minimumScale);
    PutI32(out, record.maximumScale);
    PutI32(out, record.order);
    return out;
}

void AppendLengthPrefixed(std::vector<uint8_t>& out, uint32_t declaredLength, const std::vector<uint8_t>& body)
{
    PutU32(out, declaredLength);
    out.insert(out.end(), body.begin(), body.end());
}

bool WriteCatalogBytes(const CatalogFile& file, std::vector<uint8_t>& out)
{
    out.clear();
    if (file.records.size() > 0xFFFFFFFFu) {
        return false;
    }
    out = CatalogHeader(file.projectionKind, static_cast<uint32_t>(file.records.size()), file.unread);
    for (const CatalogRecord& record : file.records) {
        if (record.name.size() > kCatalogMaxNameLength) {
            out.clear();
            return false;
        }
        const std::vector<uint8_t> body = CatalogRecordBody(record);
        // The length word counts the body without itself: a 5-byte name gives 54 + 5 = 59, and the
        // record takes 63 bytes in the file.
        AppendLengthPrefixed(out, static_cast<uint32_t>(body.size()), body);
    }
    return true;
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* handle = std::fopen(path.c_str(), "wb");
    if (handle == nullptr) {
        return false;
    }
    // An empty vector's data() may be null, so fwrite is skipped and an empty file counts as
    // written.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), handle) == bytes.size();
    // fclose comes first in the condition so that the handle is closed even after a short write;
    // buffered bytes may reach the disk only here, so its result counts too.
    return std::fclose(handle) == 0 && written;
}

bool WriteCatalogFile(const std::string& path, const CatalogFile& file)
{
    std::vector<uint8_t> bytes;
    return WriteCatalogBytes(file, bytes) && WriteBytesToFile(path, bytes);
}

}  // namespace Velkor::Writers
