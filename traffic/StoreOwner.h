// Which side a ship store (the target table, the own-ship state) takes its writes from: the live inputs (the
// sentence dispatch and the AIS server feed) or one session of the history player. Each store takes the writes of
// its owner only.
//
// The owner is a field of each store (StoreHold), guarded by the store's own mutex, and changes only where the store
// is emptied (TargetTable::ClearFor, OwnShipState::ResetFor). Every writer of the live inputs and of the player checks
// it (Takes) under that mutex before it changes anything, and drops its write when the store is not its own. So the
// handover is exact whatever the other side's thread is doing at the moment: a sentence still being handled when
// playback is entered cannot reach the emptied stores, and a row of a playback thread that a stop left running
// reaches neither the live stores nor those of a later session.
//
// The same holds between the generations of a live input. Each live input (the position input, the AIS service)
// counts its generations, one process-wide counter each: where the settings change an input, they empty its store
// for a new generation (NewLiveGeneration: the own ship for the position input, the target table for the AIS
// service), and a source started from then on writes as that generation (LiveSourceWriter). A source of an older
// generation, whose stop its thread sees only at its next cycle, is refused by the emptied store, while the other
// input's writes into it go on.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Velkor {

// The live inputs that the settings start and stop each on its own: the position input (the network NMEA source or
// the serial port) and the AIS service (the AIS server feed).
enum class LiveInput : uint8_t {
    Position = 0,
    AisService = 1,
};

class StoreOwner {
public:
    // The live inputs, no generation named. As an owner: a store handed back to them keeps the generations it last
    // took. As a writer: one whose generation does not matter (tests and tools that dispatch by hand); a store of
    // the live inputs takes it.
    static constexpr StoreOwner Live() { return StoreOwner(Side::Live, LiveInput::Position, 0); }
    // A live input of a generation. As an owner: a store handed to the live inputs, from which on it refuses that
    // input's writers of older generations. As a writer: that input's source started in that generation.
    static constexpr StoreOwner Live(LiveInput input, uint64_t generation)
    {
        return StoreOwner(Side::LiveInput, input, generation);
    }
    // A session of the history player (HistoryPlayer::TakeStores numbers them from 1).
    static constexpr StoreOwner Playback(uint64_t session)
    {
        return StoreOwner(Side::Playback, LiveInput::Position, session);
    }

    bool operator==(const StoreOwner&) const = default;

    // The generation of input this writer was started in; none for any other writer (the live inputs without a
    // generation, another input's, a playback session).
    constexpr std::optional<uint64_t> GenerationOf(LiveInput input) const
    {
        if (side_ != Side::LiveInput || input_ != input) {
            return std::nullopt;
        }
        return number_;
    }

private:
    friend class StoreHold;

    enum class Side : uint8_t { Live, LiveInput, Playback };

    constexpr StoreOwner(Side side, LiveInput input, uint64_t number) : side_(side), input_(input), number_(number) {}

    Side side_;
    LiveInput input_;
    uint64_t number_;  // the session, or the live input's generation
};

// A store's owner as the store keeps it: a field of the store, guarded by the store's mutex.
class StoreHold {
public:
    // Whether the store takes writer's writes: a session's while the store is that session's; the live inputs'
    // while it is theirs, a live input's writer only of the input's last generation the store was handed or a later
    // one.
    bool Takes(StoreOwner writer) const
    {
        if (writer.side_ == StoreOwner::Side::Playback || playback_) {
            return playback_ && writer == StoreOwner::Playback(session_);
        }
        return writer.side_ == StoreOwner::Side::Live ||
               writer.number_ >= generations_[static_cast<size_t>(writer.input_)];
    }
    // The store handed to owner (where it is emptied).
    void HandTo(StoreOwner owner)
    {
        playback_ = owner.side_ == StoreOwner::Side::Playback;
        if (playback_) {
            session_ = owner.number_;
        } else if (owner.side_ == StoreOwner::Side::LiveInput) {
            generations_[static_cast<size_t>(owner.input_)] = owner.number_;
        }
    }

private:
    bool playback_ = false;
    uint64_t session_ = 0;
    std::array<uint64_t, 2> generations_{};  // by LiveInput
};

// The generations of the live inputs, one process-wide counter each, from 0. Any thread.
namespace LiveGenerations {
inline std::atomic<uint64_t>& Counter(LiveInput input)
{
    static std::array<std::atomic<uint64_t>, 2> counters{};
    return counters[static_cast<size_t>(input)];
}
}  // namespace LiveGenerations

// The input's generation in force, as an owner or writer.
inline StoreOwner LiveGenerationInForce(LiveInput input)
{
    return StoreOwner::Live(input, LiveGenerations::Counter(input).load());
}

// Counts a new generation of the input and gives it, for the emptying of its store (ClearFor, ResetFor): from then
// on the store refuses the input's sources started before. UI thread, where the settings change the input.
inline StoreOwner NewLiveGeneration(LiveInput input)
{
    return StoreOwner::Live(input, LiveGenerations::Counter(input).fetch_add(1) + 1);
}

// What a live source writes as. The settings start the source (Start: the generation of its input in force, on
// their own thread); the source takes that up on its own thread where its reads begin anew (TakeUp, a new
// connection), so that what the reads of before still hand on keeps the older generation.
class LiveSourceWriter {
public:
    explicit LiveSourceWriter(LiveInput input) : input_(input) {}

    // Any thread.
    void Start() { started_.store(LiveGenerations::Counter(input_).load()); }
    // Whether the source was last started in the generation of its input in force. Any thread.
    bool StartedInForce() const { return started_.load() == LiveGenerations::Counter(input_).load(); }
    // The source's own thread.
    void TakeUp() { generation_ = started_.load(); }
    StoreOwner Writer() const { return StoreOwner::Live(input_, generation_); }

private:
    LiveInput input_;
    std::atomic<uint64_t> started_{0};
    uint64_t generation_ = 0;  // the source's own thread
};

}  // namespace Velkor
