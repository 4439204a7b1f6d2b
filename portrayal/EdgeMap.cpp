/*
 * Implements a hash table of record pointers with linear probing. Insert grows the table before it
 * would pass half full, so a probe in Find or Insert meets a null slot and ends. Records leave
 * only all together, through Clear, so no gap can open in a probe chain and hide a record from
 * Find.
 */
#include "portrayal/EdgeMap.h"

#include <algorithm>

#include "portrayal/S57Draw.h"

namespace Velkor {

namespace {

constexpr size_t kInitialSlots = 64;
constexpr int kInitialShift = 64 - 6;

}  // namespace

size_t EdgeMap::SlotOf(int32_t edgeOffset) const
{
    // Fibonacci hashing: the top bits of the product spread offsets that differ only in their low bits.
    const uint64_t key = static_cast<uint32_t>(edgeOffset);
    // shift_ keeps as many top bits as the table size needs: 64 slots take 6 bits, a shift of 58,
    // giving slots 0 to 63.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

EdgeRecord* EdgeMap::Find(int32_t edgeOffset) const
{
    if (size_ == 0) {
        return nullptr;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t slot = SlotOf(edgeOffset);; slot = (slot + 1) & mask) {
        EdgeRecord* record = slots_[slot];
        if (record == nullptr || record->EdgeOffset == edgeOffset) {
            return record;
        }
    }
}

void EdgeMap::Grow()
{
    std::vector<EdgeRecord*> old;
    old.swap(slots_);
    if (old.empty()) {
        slots_.assign(kInitialSlots, nullptr);
        shift_ = kInitialShift;
    } else {
        slots_.assign(old.size() * 2, nullptr);
        --shift_;
    }
    const size_t mask = slots_.size() - 1;
    // The smaller shift changes the slots, so records are placed anew.
    for (EdgeRecord* record : old) {
        if (record == nullptr) {
            continue;
        }
        size_t slot = SlotOf(record->EdgeOffset);
        while (slots_[slot] != nullptr) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = record;
    }
}

void EdgeMap::Insert(EdgeRecord* record)
{
    // Of 64 slots, 32 fill; the 33rd record doubles the table, as 33 * 2 > 64.
    if ((size_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    const size_t mask = slots_.size() - 1;
    size_t slot = SlotOf(record->EdgeOffset);
    while (slots_[slot] != nullptr) {
        slot = (slot + 1) & mask;
    }
    slots_[slot] = record;
    ++size_;
}

void EdgeMap::Clear()
{
    if (size_ != 0) {
        std::fill(slots_.begin(), slots_.end(), nullptr);
    }
    size_ = 0;
}

void EdgeMap::CollectInOffsetOrder(std::vector<EdgeRecord*>& out) const
{
    const size_t first = out.size();
    ForEach([&](EdgeRecord* record) { out.push_back(record); });
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
              [](const EdgeRecord* a, const EdgeRecord* b) { return a->EdgeOffset < b->EdgeOffset; });
}

}  // namespace Velkor
