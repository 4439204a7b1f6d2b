#include "chart/ByteReader.h"

#include <algorithm>
#include <cstring>

#include "base/FileSystem.h"

namespace Velkor {

FileReader::~FileReader()
{
    Close();
}

bool FileReader::Open(const std::string& path)
{
    return Open(path, "rb");
}

bool FileReader::Open(const std::string& path, const std::string& mode)
{
    Close();
    if (path.empty() || mode.empty()) {
        return false;
    }
    file_ = std::fopen(ToNativePath(path).c_str(), mode.c_str());
    return file_ != nullptr;
}

void FileReader::Close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

int32_t FileReader::Read(void* buffer, int32_t length)
{
    if (file_ == nullptr || buffer == nullptr || length <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(length), file_));
}

bool FileReader::IsOpen() const
{
    return file_ != nullptr;
}

bool MemReader::Open(const std::string&)
{
    return false;
}

int32_t MemReader::Read(void* buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0 || data_ == nullptr) {
        return 0;
    }
    if (position_ < 0) {
        position_ = 0;
    }
    if (position_ >= size_) {
        return 0;
    }
    if (length > size_ - position_) {
        length = size_ - position_;
    }
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(length));
    position_ += length;
    return length;
}

bool MemReader::IsOpen() const
{
    return data_ != nullptr && size_ > 0;
}

bool ReadBlock(IReader& reader, int32_t length, std::vector<uint8_t>& buffer, int32_t limit)
{
    buffer.clear();
    if (length < 0 || length > limit) {
        return false;
    }
    constexpr int32_t kStep = 1 << 20;
    int32_t done = 0;
    while (done < length) {
        int32_t piece = std::min(kStep, length - done);
        buffer.resize(static_cast<size_t>(done) + static_cast<size_t>(piece));
        if (!ReadExact(reader, buffer.data() + done, piece)) {
            buffer.clear();
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace Velkor
