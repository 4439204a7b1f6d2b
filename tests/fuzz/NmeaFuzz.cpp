// Feeds arbitrary bytes through the sentence cutter, the AIS sentence decoder and the GPS sentence parser the way a
// position source does, and applies what they decode to ship and aid records; then cuts the same bytes again and
// hands every frame to the sentence dispatch, which fills the program's target table. Nothing may read out of
// bounds, crash or leave a text without its terminator; every frame the cutter reports must lie inside the buffer;
// the waiting first fragments stay within their slots; the table's list and index agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/MercatorProjection.h"
#include "traffic/AisDecoder.h"
#include "traffic/AtoNRecord.h"
#include "traffic/NmeaParser.h"
#include "traffic/SentenceCutter.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTable.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

template <size_t N>
void CheckTerminated(const char (&text)[N])
{
    Check(strnlen(text, N) < N);
}

// At most one fragment waits per key (talker, kind, sequential id and channel), each of at most 64 characters.
void CheckPending(const AisPendingFragments& pending)
{
    size_t waiting = 0;
    const auto& slots = pending.Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const AisPendingFragment& slot = slots[i];
        Check(slot.firstBits >= 0 && slot.firstBits <= AisPendingFragment::kFragmentBytes * 8);
        Check(slot.secondBits == 0);
        if (slot.firstBits == 0) {
            continue;
        }
        ++waiting;
        for (size_t j = i + 1; j < slots.size(); ++j) {
            Check(slots[j].firstBits == 0 || !(slots[j].key == slot.key));
        }
    }
    Check(waiting == pending.Waiting());
}

struct Receiver {
    AisDecoder decoder;
    NmeaParser parser;
    ShipRecord target{1};
    ShipRecord own{2};
    AtoNRecord aid{3};

    void Handle(std::string_view frame)
    {
        const MercatorProjection& projection = DefaultProjection();
        AisResult result = DecodeAisSentence(decoder, frame);
        Check(static_cast<int>(result) <= 9);
        Check((result == AisResult::None) == (decoder.lastError != AisDecodeError::None));
        CheckPending(decoder.pending);
        switch (result) {
        case AisResult::PositionReport:
            target.ApplyPositionReport(false, decoder.position, projection);
            own.ApplyPositionReport(true, decoder.position, projection);
            break;
        case AisResult::StaticVoyagePartial:
        case AisResult::StaticVoyage:
            CheckTerminated(decoder.staticVoyage.name);
            CheckTerminated(decoder.staticVoyage.callSign);
            CheckTerminated(decoder.staticVoyage.destination);
            target.ApplyStaticVoyage(false, decoder.staticVoyage, result == AisResult::StaticVoyage);
            break;
        case AisResult::ClassBPosition: target.ApplyShortPosition(false, decoder.classBPosition, projection); break;
        case AisResult::ClassBExtended:
            CheckTerminated(decoder.classBExtended.name);
            target.ApplyShortPosition(false, decoder.classBExtended, projection);
            target.ApplyExtendedStatic(false, decoder.classBExtended);
            break;
        case AisResult::StaticPartA:
            CheckTerminated(decoder.staticPartA.name);
            target.ApplyStaticName(false, decoder.staticPartA);
            break;
        case AisResult::StaticPartB:
            CheckTerminated(decoder.staticPartB.callSign);
            target.ApplyStaticPartB(false, decoder.staticPartB);
            break;
        case AisResult::AtoNFirstFragment:
        case AisResult::AtoN:
            CheckTerminated(decoder.aton.name);
            CheckTerminated(decoder.aton.nameExtension);
            aid.FromAisReport(decoder.aton, result == AisResult::AtoN, projection);
            Check(aid.name.size() <= 34);
            break;
        case AisResult::None:
            if (parser.Parse(frame) != NmeaSentence::None) {
                CheckTerminated(parser.fix.talker);
                own.ApplyGpsFix(parser.fix, projection);
            }
            break;
        }
        CheckTerminated(target.name);
        CheckTerminated(target.callSign);
        if (target.track) {
            Check(target.track->Size() <= target.track->Capacity());
        }
    }
};

// The framing loop of a position source: frames are handed on and removed with everything before them; a frame
// that does not complete loses its first byte.
template <typename Handler>
void CutFrames(const uint8_t* data, size_t size, Handler&& handle)
{
    size_t offset = 0;
    while (size - offset >= 11) {
        ptrdiff_t start = 0;
        size_t length = 0;
        size_t remaining = size - offset;
        if (!FindSentence(data + offset, remaining, start, length)) {
            Check(start == -1 && length == 0);
            break;
        }
        Check(start >= 0 && static_cast<size_t>(start) + 11 <= remaining);
        auto begin = static_cast<size_t>(start);
        if (length == 0) {
            offset += begin + 1;
            continue;
        }
        Check(length >= 9 && begin + length <= remaining);  // "!AIVDM,*hh" is the shortest
        handle(std::string_view(reinterpret_cast<const char*>(data + offset + begin), length));
        offset += begin + length;
    }
}

// The program's path: every frame into the dispatch, which keeps the target table.
void DispatchFrames(const uint8_t* data, size_t size)
{
    TargetTable& table = TargetTable::Instance();
    table.Clear();
    AisDecoder::Instance().pending.Clear();
    CutFrames(data, size, [](std::string_view frame) {
        DispatchSentence(frame);
        CheckPending(AisDecoder::Instance().pending);
    });
    std::lock_guard lock(table.Mutex());
    for (const auto& target : table.Targets()) {
        Check(table.Find(target->mmsi) == target.get());
        CheckTerminated(target->name);
        CheckTerminated(target->callSign);
        CheckTerminated(target->destination);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t{1} << 16)) {
        return 0;
    }
    Receiver receiver;
    CutFrames(data, size, [&receiver](std::string_view frame) { receiver.Handle(frame); });
    DispatchFrames(data, size);

    // Straight to the decoders: the whole input, and each of its lines.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    receiver.Handle(text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        receiver.Handle(text.substr(start, end - start));
        start = end + 1;
    }

    // A history static block read back writes the same bytes.
    if (size >= kStaticBlockSize) {
        ShipRecord record(4);
        Check(record.ReadStaticBlock(data, kStaticBlockSize));
        std::vector<uint8_t> written;
        record.WriteStaticBlock(written);
        Check(written.size() == kStaticBlockSize && std::memcmp(written.data(), data, kStaticBlockSize) == 0);
    }
    return 0;
}
