/*
 * Turns one framed sentence into a filled record of the decoder passed in. The text is first
 * parsed into a local Sentence, so a malformed one changes nothing but lastError. The fragment
 * count and number then choose the path: a lone sentence goes straight to a message decoder, a
 * first fragment is stored in a pending slot and perhaps decoded early, and a second one is
 * appended to its waiting first and decoded as a whole. The pending slots carry state from call to
 * call, so a first fragment has to come before its second.
 */
#include "traffic/AisDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/Clock.h"

namespace Velkor {

namespace {

// The shortest form has an empty id, an empty channel and one payload character: 13 characters up
// to the payload, 1 of payload, then comma, fill digit, '*' and two checksum digits make 19. It
// also covers the fixed reads of text[0] to text[6].
constexpr size_t kMinSentence = 19;
constexpr size_t kMaxSentence = 84;
// A first fragment of message 5 carries up to 64 characters in real traffic (the sentence is then 84 long).
constexpr size_t kMaxPayloadChars = 64;

// The field from pos up to the next comma; pos moves past the comma. False when no comma follows.
bool NextField(std::string_view text, size_t& pos, std::string_view& field)
{
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) {
        return false;
    }
    // Two commas in a row give an empty field and still succeed; the caller decides whether empty
    // is allowed.
    field = text.substr(pos, comma - pos);
    pos = comma + 1;
    return true;
}

// A checksum digit; characters that are not hexadecimal count as 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The parts of a sentence that passed the framing checks.
struct Sentence {
    uint8_t vdm = 0;
    int fragmentCount = 0;
    int fragmentNumber = 0;
    AisFragmentKey key;  // the talker, the kind, the sequential id and the channel
    // Payload bits without the fill bits. At least 1 after a good parse (one character with 5 fill
    // bits), which matters because a pending slot with 0 bits counts as free.
    int bitCount = 0;
    // Has to start zeroed: the parser only sets one bits and never clears any.
    uint8_t payload[AisPendingFragment::kFragmentBytes] = {};
};

// Checks run from left to right and the first failure returns, so out may be half filled on an
// error and must not be used then.
AisDecodeError ParseSentence(std::string_view text, Sentence& out)
{
    if (text.size() < kMinSentence || text.size() > kMaxSentence) {
        return AisDecodeError::Length;
    }
    if (text[0] != '!' || text[3] != 'V' || text[4] != 'D' || (text[5] != 'M' && text[5] != 'O') || text[6] != ',') {
        return AisDecodeError::Header;
    }
    out.vdm = text[5] == 'M' ? 1 : 0;
    out.key.talker = {text[1], text[2]};
    out.key.vdm = out.vdm;

    size_t pos = 7;
    std::string_view count;
    std::string_view number;
    std::string_view sequence;
    std::string_view channel;
    if (!NextField(text, pos, count) || !NextField(text, pos, number) || !NextField(text, pos, sequence) ||
        !NextField(text, pos, channel)) {
        return AisDecodeError::FragmentFields;
    }
    if (count.size() != 1 || (count[0] != '1' && count[0] != '2')) {
        return AisDecodeError::FragmentFields;
    }
    out.fragmentCount = count[0] - '0';
    // With a count of 1 only number 1 passes; with a count of 2, numbers 1 and 2.
    if (number.size() != 1 || !IsDigit(number[0]) || number[0] == '0' || number[0] - '0' > out.fragmentCount) {
        return AisDecodeError::FragmentFields;
    }
    out.fragmentNumber = number[0] - '0';
    if (sequence.size() > 1 || (sequence.size() == 1 && !IsDigit(sequence[0]))) {
        return AisDecodeError::FragmentFields;
    }
    // An empty id and a sent '0' give the same key value.
    out.key.sequenceId = sequence.empty() ? 0 : static_cast<uint8_t>(sequence[0] - '0');
    if (channel.size() > 1) {
        return AisDecodeError::FragmentFields;
    }
    out.key.channel = channel.empty() ? '\0' : channel[0];

    std::string_view payload;
    // The size limit has to hold before the loop below: 64 characters of 6 bits are 384 bits,
    // exactly the 48 bytes of out.payload.
    if (!NextField(text, pos, payload) || payload.empty() || payload.size() > kMaxPayloadChars) {
        return AisDecodeError::Payload;
    }
    int bit = 0;
    for (char c : payload) {
        int value = AisCharacterValue(c);
        if (value < 0) {
            return AisDecodeError::Payload;
        }
        // Packs the six bits from the top down. A second character of value 5 (000101) covers bits
        // 6 to 11 and sets bits 9 and 11, which are masks 0x40 and 0x10 of byte 1.
        for (int shift = 5; shift >= 0; --shift, ++bit) {
            if (((value >> shift) & 1) != 0) {
                out.payload[bit >> 3] = static_cast<uint8_t>(out.payload[bit >> 3] | (0x80u >> (bit & 7)));
            }
        }
    }

    // Fill-bit count, '*' and two checksum digits.
    if (text.size() - pos < 4 || text[pos] < '0' || text[pos] > '5' || text[pos + 1] != '*') {
        return AisDecodeError::Trailer;
    }
    int checksum = 0;
    // pos stands on the fill digit, so the sum takes in everything between '!' and '*', both
    // excluded.
    for (size_t i = 1; i < pos + 1; ++i) {
        checksum ^= static_cast<unsigned char>(text[i]);
    }
    if (checksum != HexValue(text[pos + 2]) * 16 + HexValue(text[pos + 3])) {
        return AisDecodeError::Checksum;
    }
    out.bitCount = static_cast<int>(payload.size()) * 6 - (text[pos] - '0');
    return AisDecodeError::None;
}

// A message from one sentence.
AisResult DecodeSingle(AisDecoder& decoder, const AisBits& bits, uint8_t vdm)
{
    // Message 5 has no case here: its 424 bits need 71 characters, more than one sentence may
    // carry.
    switch (bits.Type()) {
    case 1:
    case 2:
    case 3:
        if (DecodePositionReport(bits, decoder.position)) {
            decoder.position.vdm = vdm;
            return AisResult::PositionReport;
        }
        break;
    case 18:
        if (DecodeClassBPosition(bits, decoder.classBPosition)) {
            decoder.classBPosition.vdm = vdm;
            return AisResult::ClassBPosition;
        }
        break;
    case 19:
        if (DecodeClassBExtended(bits, decoder.classBExtended)) {
            decoder.classBExtended.vdm = vdm;
            return AisResult::ClassBExtended;
        }
        break;
    case 21:
        if (DecodeAtoNReport(bits, kAtoNMinimumBits, decoder.aton)) {
            return AisResult::AtoN;
        }
        break;
    case 24:
        // Both parts are type 24 and each decoder tests the part number itself, so at most one of
        // the two accepts the message.
        if (DecodeStaticPartA(bits, decoder.staticPartA)) {
            decoder.staticPartA.vdm = vdm;
            return AisResult::StaticPartA;
        }
        if (DecodeStaticPartB(bits, decoder.staticPartB)) {
            decoder.staticPartB.vdm = vdm;
            return AisResult::StaticPartB;
        }
        break;
    default: break;
    }
    // Reached for an unknown type and also when a decoder refused the length; the caller had
    // already set lastError to None.
    decoder.lastError = AisDecodeError::Unsupported;
    return AisResult::None;
}

// The first of two fragments: kept until its second arrives; messages 5 and 21 already show what it holds.
AisResult DecodeFirstFragment(AisDecoder& decoder, const Sentence& sentence)
{
    AisPendingFragment& pending = decoder.pending.Take(sentence.key);
    // Set after Take, which empties the slot and would wipe these values.
    pending.arrivedAt = CurrentClock().TickMilliseconds();
    // A count above 0 is what marks the slot as taken; the largest, 384, fits the 16 bits.
    pending.firstBits = static_cast<int16_t>(sentence.bitCount);
    std::memcpy(pending.first, sentence.payload, sizeof(sentence.payload));

    AisBits bits(pending.first, sentence.bitCount);
    // An early decode does not free the slot: the second fragment still finds it and can give the
    // complete message.
    if (bits.Type() == 5 && DecodeStaticVoyage(bits, false, decoder.staticVoyage)) {
        decoder.staticVoyage.vdm = sentence.vdm;
        return AisResult::StaticVoyagePartial;
    }
    if (bits.Type() == 21 && DecodeAtoNReport(bits, kAtoNFirstFragmentMinimumBits, decoder.aton)) {
        return AisResult::AtoNFirstFragment;
    }
    // The fragment stays stored here too, for instance the first half of a message 19, which has
    // no early form.
    decoder.lastError = AisDecodeError::FragmentPending;
    return AisResult::None;
}

// The second of two fragments: joined to the first one waiting under the same talker, sentence kind, sequential id
// and channel, which is released whatever the join gives. A second fragment with no such first one is dropped; the
// others keep waiting. One that comes more than kFragmentWaitMilliseconds after that first one is of another message
// and is dropped with it (a clock that went back gives no wait either).
AisResult DecodeSecondFragment(AisDecoder& decoder, const Sentence& sentence)
{
    AisPendingFragment* waiting = decoder.pending.Find(sentence.key);
    if (waiting == nullptr) {
        decoder.lastError = AisDecodeError::FragmentMismatch;
        return AisResult::None;
    }
    AisPendingFragment& pending = *waiting;
    const uint64_t now = CurrentClock().TickMilliseconds();
    // The limit itself still joins: a first fragment at 10000 takes a second at 12000, but not at
    // 12001.
    if (now < pending.arrivedAt || now - pending.arrivedAt > kFragmentWaitMilliseconds) {
        AisPendingFragments::Release(pending);
        decoder.lastError = AisDecodeError::FragmentExpired;
        return AisResult::None;
    }
    pending.secondBits = static_cast<int16_t>(sentence.bitCount);
    std::memcpy(pending.second, sentence.payload, sizeof(sentence.payload));
    // The second part starts right at bit firstBits, not at a byte boundary, so the first part's
    // fill bits do not come between. For message 5, 354 and 70 bits give the 424 its decoder
    // demands. Two full fragments make 768 bits, just the size of first, so nothing is cut off.
    int total = AppendBits(pending.first, pending.firstBits, pending.second, pending.secondBits);
    AisBits bits(pending.first, total);

    AisResult result = AisResult::None;
    switch (bits.Type()) {
    case 5:
        if (DecodeStaticVoyage(bits, true, decoder.staticVoyage)) {
            decoder.staticVoyage.vdm = sentence.vdm;
            result = AisResult::StaticVoyage;
        }
        break;
    case 19:
        if (DecodeClassBExtended(bits, decoder.classBExtended)) {
            decoder.classBExtended.vdm = sentence.vdm;
            result = AisResult::ClassBExtended;
        }
        break;
    case 21:
        if (DecodeAtoNReport(bits, kAtoNMinimumBits, decoder.aton)) {
            result = AisResult::AtoN;
        }
        break;
    default: break;
    }
    // Only after decoding, because bits points into pending.first, which Release zeroes.
    AisPendingFragments::Release(pending);
    if (result == AisResult::None) {
        decoder.lastError = AisDecodeError::Unsupported;
    }
    return result;
}

}  // namespace

AisPendingFragment* AisPendingFragments::Find(const AisFragmentKey& key)
{
    for (AisPendingFragment& slot : slots_) {
        // The bit count is tested as well as the key, since a free slot still holds a default key.
        // Take reuses a key's own slot, so no two taken slots share one.
        if (slot.firstBits > 0 && slot.key == key) {
            return &slot;
        }
    }
    return nullptr;
}

const AisPendingFragment* AisPendingFragments::Find(const AisFragmentKey& key) const
{
    return const_cast<AisPendingFragments*>(this)->Find(key);
}

AisPendingFragment& AisPendingFragments::Take(const AisFragmentKey& key)
{
    AisPendingFragment* chosen = Find(key);
    if (chosen == nullptr) {
        auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.firstBits <= 0; });
        // With no free slot the oldest goes; ages are distances from the latest arrival, so the count may wrap.
        chosen = free != slots_.end()
                     ? &*free
                     : &*std::max_element(slots_.begin(), slots_.end(), [this](const auto& a, const auto& b) {
                           // Unsigned subtraction keeps the order across a wrap: with arrivals_ at
                           // 2, arrival 4294967295 has age 3 and arrival 1 has age 1, so the
                           // former goes.
                           return arrivals_ - a.arrival < arrivals_ - b.arrival;
                       });
    }
    // Release comes before the key and arrival are written, as it resets both. The slot counts as
    // free until the caller sets firstBits.
    Release(*chosen);
    chosen->key = key;
    chosen->arrival = ++arrivals_;
    return *chosen;
}

void AisPendingFragments::Release(AisPendingFragment& slot)
{
    slot.key = {};
    slot.arrival = 0;
    slot.arrivedAt = 0;
    slot.firstBits = 0;
    slot.secondBits = 0;
    // second needs no clearing, because a join overwrites all of it before reading.
    std::memset(slot.first, 0, sizeof(slot.first));
}

size_t AisPendingFragments::Waiting() const
{
    // Time is not looked at: an overdue first fragment counts until its second arrives, its slot
    // is taken again or Clear is called.
    return static_cast<size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const AisPendingFragment& slot) { return slot.firstBits > 0; }));
}

void AisPendingFragments::Clear()
{
    for (AisPendingFragment& slot : slots_) {
        Release(slot);
    }
    // The count may restart because no taken slot is left whose age depends on it.
    arrivals_ = 0;
}

AisDecoder& AisDecoder::Instance()
{
    // Built on the first call; the language makes that step thread-safe, but not the later use of
    // the decoder.
    static AisDecoder decoder;
    return decoder;
}

AisResult DecodeAisSentence(AisDecoder& decoder, std::string_view text)
{
    Sentence sentence;
    AisDecodeError error = ParseSentence(text, sentence);
    // Also resets the error of the previous sentence; the three paths below change it only when
    // they return None.
    decoder.lastError = error;
    if (error != AisDecodeError::None) {
        return AisResult::None;
    }
    if (sentence.fragmentCount == 1) {
        return DecodeSingle(decoder, AisBits(sentence.payload, sentence.bitCount), sentence.vdm);
    }
    if (sentence.fragmentNumber == 1) {
        return DecodeFirstFragment(decoder, sentence);
    }
    // The parser lets only counts 1 and 2 through, so what is left here is number 2 of 2.
    return DecodeSecondFragment(decoder, sentence);
}

}  // namespace Velkor
