#include "chart/InstList.h"

#include "base/ByteCursor.h"

namespace Velkor {

void InstList::Destroy()
{
    items_.clear();
    items_.shrink_to_fit();
}

bool InstList::Decode(const uint8_t* bytes, size_t length, const PresentationLibrary& library, InstDecodeError* error)
{
    Clear();
    auto stop = [&](InstDecodeError reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return reason == InstDecodeError::None;
    };
    if (length == 0) {
        return stop(InstDecodeError::None);
    }
    if (bytes == nullptr) {
        return stop(InstDecodeError::TruncatedBody);
    }
    ByteCursor cursor(bytes, length);
    while (cursor.Remaining() > 0) {
        uint8_t code = 0;
        cursor.ReadU8(code);
        std::unique_ptr<InstBS> instruction = InstBS::Create(code);
        if (instruction == nullptr) {
            return stop(InstDecodeError::UnknownCode);
        }
        if (!instruction->Read(cursor, library)) {
            return stop(InstDecodeError::TruncatedBody);
        }
        items_.push_back(std::move(instruction));
    }
    return stop(InstDecodeError::None);
}

bool InstList::Encode(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    bool whole = true;
    for (const auto& instruction : items_) {
        out.push_back(instruction->Code());
        whole = instruction->Write(out, library) && whole;
    }
    return whole;
}

bool InstList::Equals(const InstList& a, const InstList& b)
{
    if (a.items_.size() != b.items_.size()) {
        return false;
    }
    for (size_t i = 0; i < a.items_.size(); ++i) {
        if (!a.items_[i]->Equals(b.items_[i].get())) {
            return false;
        }
    }
    return true;
}

void InstList::Append(std::unique_ptr<InstBS> instruction)
{
    if (instruction != nullptr) {
        items_.push_back(std::move(instruction));
    }
}

InstList InstList::Clone() const
{
    InstList copy;
    copy.items_.reserve(items_.size());
    for (const auto& instruction : items_) {
        copy.items_.push_back(instruction->Clone());
    }
    return copy;
}

bool InstList::Contains(InstKind kind) const
{
    for (const auto& instruction : items_) {
        if (instruction->Kind() == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace Velkor
