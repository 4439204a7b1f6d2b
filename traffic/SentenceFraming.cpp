#include "traffic/SentenceFraming.h"

#include <algorithm>
#include <string_view>

#include "traffic/SentenceCutter.h"
#include "traffic/SentenceDispatch.h"

namespace Velkor {

namespace {

constexpr size_t kShortestFrame = 11;
// An incomplete frame waits while the buffer holds at most this many bytes.
constexpr size_t kPartialFrameLimit = 128;
// Bytes kept when no frame starts anywhere: the positions the cutter does not examine.
constexpr size_t kUnexaminedTail = kShortestFrame - 1;

}  // namespace

SentenceFramer::SentenceFramer(Sink sink) : sink_(std::move(sink)) {}

void SentenceFramer::Clear()
{
    buffer_.clear();
}

void SentenceFramer::Append(const uint8_t* bytes, size_t count)
{
    if (bytes != nullptr && count != 0) {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    Frame();
}

void SentenceFramer::Frame()
{
    size_t head = 0;  // bytes at the front already consumed
    while (buffer_.size() - head >= kShortestFrame) {
        const uint8_t* data = buffer_.data() + head;
        const size_t size = buffer_.size() - head;
        ptrdiff_t start = -1;
        size_t length = 0;
        if (!FindSentence(data, size, start, length)) {
            head = buffer_.size() - kUnexaminedTail;
            break;
        }
        const auto frameStart = static_cast<size_t>(start);
        if (length == 0) {
            if (size <= kPartialFrameLimit) {
                break;
            }
            // Dropping bytes one at a time does not change what the positions before the frame start give (each
            // position is judged by the bytes from it on), so those go at once, down to the limit.
            const size_t before = std::min(frameStart, size - kPartialFrameLimit);
            head += before;
            if (size - before <= kPartialFrameLimit) {
                break;
            }
            head += 1;  // the frame start itself, at the front now
            continue;
        }
        const std::string_view sentence(reinterpret_cast<const char*>(data + frameStart), length);
        if (sink_) {
            sink_(sentence);
        } else {
            DispatchSentence(sentence);
        }
        head += frameStart + length;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(head));
}

}  // namespace Velkor
