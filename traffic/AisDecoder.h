// The AIS sentence decoder: checks and de-armours one framed "!xxVDM" or "!xxVDO" sentence, joins the two fragments
// of a two-part message and hands the payload to the decoder of its message type (AisMessages.h).
//
// The decoder keeps state between calls (the first fragments waiting for their second, and the last message of each
// kind), so one decoder serves one stream, used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "traffic/AisMessages.h"

namespace Velkor {

// What a sentence gave.
enum class AisResult : uint8_t {
    None = 0,                 // nothing: see AisDecoder::lastError (also a first fragment stored as pending)
    PositionReport = 1,       // message 1, 2 or 3
    StaticVoyagePartial = 2,  // message 5 from its first fragment: all but the destination
    StaticVoyage = 3,         // message 5 joined from two fragments
    ClassBPosition = 4,       // message 18
    ClassBExtended = 5,       // message 19
    StaticPartA = 6,          // message 24 part A
    StaticPartB = 7,          // message 24 part B
    AtoNFirstFragment = 8,    // message 21 from the first of two fragments
    AtoN = 9,                 // message 21 from one fragment or two joined
};

// Why a sentence gave nothing.
enum class AisDecodeError : uint8_t {
    None = 0,
    Length,            // shorter than 19 or longer than 84 characters
    Header,            // the first field is not '!', a two-character talker and "VDM" or "VDO"
    FragmentFields,    // fragment count, fragment number, sequential id or channel malformed
    Payload,           // empty, longer than 64 characters, or a character outside the six-bit armour
    Trailer,           // no fill-bit count 0..5, '*' and checksum after the payload
    Checksum,          // the checksum does not match
    Unsupported,       // a message type or bit count that no decoder takes
    FragmentPending,   // the first of two fragments, kept until the second arrives
    FragmentMismatch,  // a second fragment without a waiting first one of the same talker, kind, id and channel
    FragmentExpired,   // a second fragment that came too late for the first one waiting under its key: both dropped
};

// What names one two-part message among the fragments of a stream: the sentence's talker and kind ("VDM" or
// "VDO"), its sequential id and its channel. A transponder numbers the messages of its own ship ("VDO") and those it
// receives ("VDM") apart, and a multiplexer that mixes the own transponder with a receiver brings a second talker,
// so the same id and channel meet in two messages at once; only all four together tell them apart.
struct AisFragmentKey {
    std::array<char, 2> talker{};  // the two talker characters, as they came
    uint8_t vdm = 1;               // 1 for "VDM", 0 for "VDO"
    uint8_t sequenceId = 0;
    char channel = 0;  // the channel character; 0 for an empty field

    bool operator==(const AisFragmentKey& other) const = default;
};

// How long a first fragment waits for its second, milliseconds of the program's tick clock (base/Clock.h). The two
// parts of one message are sent in consecutive slots and read back to back; a second part that comes later is of
// another message under the same key (a station whose first part was lost), and joined to the waiting one it would
// make a ship of two (her name half another's). A second part within the wait completes the first; a later one is
// dropped with the first.
constexpr uint64_t kFragmentWaitMilliseconds = 2000;

// The first fragment of a two-part message, waiting for the second. A slot with no bits is free.
struct AisPendingFragment {
    static constexpr int kFragmentBytes = 48;  // 64 characters of 6 bits
    AisFragmentKey key;
    uint32_t arrival = 0;    // when the fragment came, in first fragments counted
    uint64_t arrivedAt = 0;  // when the fragment came, tick milliseconds
    int16_t firstBits = 0;
    int16_t secondBits = 0;
    uint8_t first[2 * kFragmentBytes] = {};  // room for the second fragment's bits appended: 768 bits
    uint8_t second[kFragmentBytes] = {};
};

// The first fragments waiting for their second, one per key (talker, kind, sequential id and channel): stations on
// both channels interleave their two-part messages, often under the same id, and so do the own transponder's and
// the received streams. A new first fragment replaces the one waiting under its own key (that message never got its
// second part); with every slot taken the oldest is dropped. A first fragment is completed only by a second one that
// comes within kFragmentWaitMilliseconds of it.
class AisPendingFragments {
public:
    static constexpr size_t kSlots = 4;

    // The fragment waiting under the key, or null.
    AisPendingFragment* Find(const AisFragmentKey& key);
    const AisPendingFragment* Find(const AisFragmentKey& key) const;
    // The slot a new first fragment of the key goes into, emptied and marked with the key and its arrival: the one
    // waiting under it, else a free one, else the oldest.
    AisPendingFragment& Take(const AisFragmentKey& key);
    // Empties a slot.
    static void Release(AisPendingFragment& slot);
    // How many fragments wait.
    size_t Waiting() const;
    // Every slot, the free ones among them.
    const std::array<AisPendingFragment, kSlots>& Slots() const { return slots_; }
    // Drops every waiting fragment.
    void Clear();

private:
    std::array<AisPendingFragment, kSlots> slots_{};
    uint32_t arrivals_ = 0;
};

class AisDecoder {
public:
    // The last decoded message of each kind; each is overwritten by the next message of its kind only.
    AisPositionReport position;
    AisStaticVoyage staticVoyage;
    AisClassBPosition classBPosition;
    AisClassBExtended classBExtended;
    AisStaticPartA staticPartA;
    AisStaticPartB staticPartB;
    AisAtoNReport aton;

    AisPendingFragments pending;

    // Why the last sentence gave AisResult::None (AisDecodeError::None after a success).
    AisDecodeError lastError = AisDecodeError::None;

    // The decoder of the program's position input.
    static AisDecoder& Instance();
};

// Decodes one framed sentence (no line end). On success the message's record is filled and, for ship messages,
// its vdm flag set; on failure every record stays as it was. The arrival of a first fragment, and the wait of its
// second, are read from the program's clock (CurrentClock, base/Clock.h).
AisResult DecodeAisSentence(AisDecoder& decoder, std::string_view text);

}  // namespace Velkor
