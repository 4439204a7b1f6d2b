// Writes arbitrary bytes to a file and opens it as a ZNC cell, once read whole at open and once through the
// read-ahead window. Both must give exactly what the same bytes opened from memory give: the same open result and
// the same reads of every entry, record, geometry block, coverage area and the reference block.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/chart/CellDigest.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t got = ::write(fd, data + written, size - written);
        if (got <= 0) {
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(got);
    }
    return ::close(fd) == 0;
}

void CheckSame(const Velkor::TestSupport::CellDigest& a, const Velkor::TestSupport::CellDigest& b)
{
    Check(a.opened == b.opened);
    Check(a.openError == b.openError);
    Check(a.reads == b.reads);
    Check(a.failures == b.failures);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size > (size_t{1} << 20)) {
        return 0;
    }
    static const std::string path = "/tmp/helmward-fuzz-cell-" + std::to_string(::getpid()) + ".znc";
    if (!WriteFile(path, data, size)) {
        return 0;
    }
    FeatureTables tables;
    tables.HiddenPoints = {{7, 1, 2}};
    tables.HiddenPointPositions[{9, 0, 0}] = MakePositionList({{1, 2}});
    tables.HiddenLines = {{10, 0, 1}};
    tables.HiddenAreas = {{12, 5, 5}};

    const std::vector<uint8_t> bytes(data, data + size);
    TestSupport::CellDigest fromMemory = TestSupport::DigestCell(bytes, tables);
    if (size == 0) {
        // Memory of no bytes is refused as too short; an empty file likewise, whatever its reason.
        fromMemory.openError = CellOpenError::Truncated;
    }
    for (const int64_t limit : {ZNCFile::kWholeReadLimit, int64_t{0}}) {
        ZNCFile cell;
        cell.SetWholeReadLimit(limit);
        TestSupport::CellDigest fromFile;
        if (cell.Open(path)) {
            Check(cell.IsHeldInMemory() == (limit != 0));
            fromFile = TestSupport::DigestOpenCell(cell, tables);
        } else {
            fromFile.openError = cell.LastOpenError();
        }
        CheckSame(fromFile, fromMemory);
    }
    ::unlink(path.c_str());
    return 0;
}
