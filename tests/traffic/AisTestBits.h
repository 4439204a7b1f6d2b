// Payload bits of a written message, packed for the per-type decoders, at the message's own length or cut or
// padded with zero bits to another.
#pragma once

#include <vector>

#include "tests/support/AisWriter.h"
#include "traffic/AisBits.h"

namespace Velkor::TestSupport {

class PackedBits {
public:
    // The first count bits of the message (zero bits after its end); count < 0 keeps its own length.
    explicit PackedBits(const AisBitWriter& writer, int count = -1)
        : count_(count < 0 ? writer.Count() : count), bytes_(static_cast<size_t>((count_ + 7) / 8) + 1, 0)
    {
        const std::vector<uint8_t>& bits = writer.Bits();
        for (int i = 0; i < count_ && i < writer.Count(); ++i) {
            if (bits[static_cast<size_t>(i)] != 0) {
                bytes_[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80u >> (i % 8));
            }
        }
    }

    AisBits View() const { return AisBits(bytes_.data(), count_); }

private:
    int count_;
    std::vector<uint8_t> bytes_;
};

}  // namespace Velkor::TestSupport
