// An ordered, owning list of presentation instructions: how one feature, one portrayal record or one data-source
// layer is drawn.
//
// Serialised form: the instructions one after another, each as its type code byte followed by its body (see
// InstBS). No count and no terminator: the form ends where its bytes end, and an empty list is zero bytes. The
// bodies carry no lengths, so the decoder checks each against the bytes left and stops at the first that does not
// fit, keeping the instructions before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chart/Instructions.h"

namespace Velkor {

class PresentationLibrary;

// Why a list decode stopped before the end of its bytes.
enum class InstDecodeError : uint8_t {
    None = 0,
    UnknownCode = 1,    // a type code of no instruction class
    TruncatedBody = 2,  // a body that runs past the end of the bytes
};

class InstList {
public:
    InstList() = default;
    InstList(InstList&&) = default;
    InstList& operator=(InstList&&) = default;
    InstList(const InstList&) = delete;
    InstList& operator=(const InstList&) = delete;

    // Deletes every instruction; the storage is kept.
    void Clear() { items_.clear(); }
    // Clear, then releases the storage.
    void Destroy();

    // Clears the list, then rebuilds it from the serialised form in bytes[0, length). Stops at an unknown type
    // code or a body that runs past the end, keeping what came before; true when every byte was decoded. The
    // reason of an early stop goes to error when one is given.
    bool Decode(const uint8_t* bytes, size_t length, const PresentationLibrary& library,
                InstDecodeError* error = nullptr);
    // Appends the serialised form; false when a text had to be cut (see InstBS::Write).
    bool Encode(std::vector<uint8_t>& out, const PresentationLibrary& library) const;

    // Same number of instructions, each equal (InstBS::Equals) to the one at the same place; two empty lists are
    // equal.
    static bool Equals(const InstList& a, const InstList& b);

    // Appends an instruction; null is ignored.
    void Append(std::unique_ptr<InstBS> instruction);
    // A copy of every instruction.
    InstList Clone() const;

    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const InstBS& At(size_t index) const { return *items_[index]; }
    InstBS& At(size_t index) { return *items_[index]; }
    // True when an instruction of the kind is in the list.
    bool Contains(InstKind kind) const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<InstBS>> items_;
};

}  // namespace Velkor
