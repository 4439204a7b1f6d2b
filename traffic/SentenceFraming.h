// The receive buffer of a position source (the serial port, the TCP source) and the loop that cuts complete frames
// out of it (SentenceCutter.h) and hands each sentence on, by default to DispatchSentence.
//
// Each buffer has a single user: the serial reader thread or the network I/O thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace Velkor {

class SentenceFramer {
public:
    using Sink = std::function<void(std::string_view sentence)>;

    // With no sink the frames go to DispatchSentence.
    explicit SentenceFramer(Sink sink = {});

    // Appends the bytes and runs the framing loop: while at least 11 bytes are held, the first frame in the buffer
    // decides. A complete frame is handed on and everything up to its end (bytes before it included) removed. A
    // frame start that is not complete yet waits while the buffer holds 128 bytes or fewer; beyond that the first
    // byte is dropped and the search runs again. With no frame start at all, everything but the last 10 bytes goes
    // (the cutter does not examine the last 10 positions, so a start there may still become a sentence).
    void Append(const uint8_t* bytes, size_t count);

    // Empties the buffer (a new connection never continues an old partial sentence).
    void Clear();

    size_t Size() const { return buffer_.size(); }
    const std::vector<uint8_t>& Bytes() const { return buffer_; }

private:
    void Frame();

    Sink sink_;
    std::vector<uint8_t> buffer_;
};

}  // namespace Velkor
