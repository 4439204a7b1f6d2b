/*
 * Holds one regular file open and maps all of it for reading. Open keeps the descriptor and the
 * size, Map turns them into a view, and Close returns every public field except the size limit to
 * its unset value, so one object can serve several files in turn.
 */
#include "net/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/FileSystem.h"

namespace Velkor {

MappedFile::~MappedFile()
{
    Close();
}

bool MappedFile::Open(const std::string& path)
{
    Close();
    if (path.empty()) {
        return false;
    }
    const int descriptor = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        fileSize = -1;
        return false;
    }
    descriptor_ = descriptor;
    fileSize = static_cast<int64_t>(info.st_size);
    return true;
}

bool MappedFile::Map()
{
    if (view != nullptr) {
        ::munmap(const_cast<uint8_t*>(view), static_cast<size_t>(length));
        view = nullptr;
        length = 0;
    }
    // The test for zero or less comes before the casts to unsigned, so a size of -1 never turns
    // into a huge number. With a sizeLimit of 100, a file of 100 bytes passes and one of 101 does
    // not.
    if (descriptor_ < 0 || fileSize <= 0 || static_cast<uint64_t>(fileSize) > std::numeric_limits<size_t>::max() ||
        (sizeLimit != 0 && sizeLimit < static_cast<uint64_t>(fileSize))) {
        return false;
    }
    void* mapped = ::mmap(nullptr, static_cast<size_t>(fileSize), PROT_READ, MAP_PRIVATE, descriptor_, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    view = static_cast<const uint8_t*>(mapped);
    length = static_cast<uint64_t>(fileSize);
    position = 0;
    return true;
}

void MappedFile::Close()
{
    if (view != nullptr) {
        ::munmap(const_cast<uint8_t*>(view), static_cast<size_t>(length));
    }
    view = nullptr;
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = -1;
    length = 0;
    position = 0;
    fileSize = -1;
}

}  // namespace Velkor
