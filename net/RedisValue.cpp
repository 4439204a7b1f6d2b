/*
 * Writes values in the Redis wire format and reads replies back from a stream cut at arbitrary
 * points. Parse is a state machine over single bytes, except for bulk data, which it copies in
 * blocks; between calls its progress stays in the members. A finished value goes to Complete,
 * which puts it into the innermost open array or makes it the result. The caller drops the
 * consumed bytes after each call and calls Reset before the next reply or after an error.
 */
#include "net/RedisValue.h"

#include <algorithm>
#include <limits>

namespace Velkor {

namespace {

// Parser states.
enum : uint8_t {
    // Parse goes from the digits of a number to its LF state with state + 1, so the pairs 6/7, 8/9
    // and 13/14 must stay adjacent when states are renumbered.
    kStart = 0,
    kStartInArray = 1,
    kSimple = 2,
    kSimpleLf = 3,
    kError = 4,
    kErrorLf = 5,
    kInteger = 6,
    kIntegerLf = 7,
    kBulkLength = 8,
    kBulkLengthLf = 9,
    kBulkData = 10,
    kBulkCr = 11,
    kBulkLf = 12,
    kArrayCount = 13,
    kArrayCountLf = 14,
};

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
// Arrays nested deeper than this fail the reply: the value's own operations recurse through the levels.
constexpr size_t kMaxDepth = 64;
// Storage reserved up front for an announced array or bulk string, at most; the rest grows as data arrives.
constexpr uint64_t kMaxReservedElements = 1024;
constexpr uint64_t kMaxReservedBytes = 1 << 20;

void Append(std::vector<uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Tested for the text of simple strings and errors only: a tab or a byte above 0x7E there fails
// the reply, while bulk data may hold any byte.
bool IsPrintable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// A '-' may only lead, and a lone '-' or more than 64 bits are refused.
bool ReadInteger(const std::string& text, int64_t& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    if (text.size() <= first) {
        return false;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so magnitude cannot wrap. For 9223372036854775808 without a
        // sign, the last digit gives (limit - 8) / 10 = 922337203685477579, less than the
        // 922337203685477580 read so far, and the text is refused; with a leading '-' the limit is
        // one higher and it passes.
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done unsigned because the magnitude of the lowest int64_t, 2^63, has no
    // positive int64_t to negate.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

// Text that is not wholly a number in range gives 0, so "12x" yields 0 and not 12, and a caller
// cannot tell it from "0".
int64_t ParseRespInteger(const std::string& text)
{
    int64_t value = 0;
    return ReadInteger(text, value) ? value : 0;
}

size_t RedisValue::Serialize(std::vector<uint8_t>& out) const
{
    const size_t before = out.size();
    // Nil has one form here: a null array read as "*-1" is written back as "$-1". The return value
    // counts only the bytes added, as out may already hold earlier commands.
    if (IsNil()) {
        Append(out, "$-1\r\n");
    } else if (const std::string* text = Text()) {
        switch (kind_) {
        case RedisKind::Error:
            Append(out, "-");
            Append(out, *text);
            Append(out, "\r\n");
            break;
        case RedisKind::SimpleString:
            Append(out, "+");
            Append(out, *text);
            Append(out, "\r\n");
            break;
        case RedisKind::BulkString:
            // The length counts bytes, not characters, and lets the text itself contain CR LF.
            Append(out, "$" + std::to_string(text->size()) + "\r\n");
            Append(out, *text);
            Append(out, "\r\n");
            break;
        case RedisKind::None: break;
        }
    } else if (const int64_t* integer = Integer()) {
        Append(out, ":" + std::to_string(*integer) + "\r\n");
    } else if (const Array* elements = Elements()) {
        Append(out, "*" + std::to_string(elements->size()) + "\r\n");
        for (const RedisValue& element : *elements) {
            element.Serialize(out);
        }
    }
    return out.size() - before;
}

bool RedisValue::Push(const RedisValue& value)
{
    Array* elements = Elements();
    if (elements == nullptr) {
        return false;
    }
    elements->push_back(value);
    return true;
}

void RedisValue::PushBulkStrings(const std::vector<std::string>& texts)
{
    Array* elements = Elements();
    if (elements == nullptr) {
        return;
    }
    for (const std::string& text : texts) {
        elements->emplace_back(text, RedisKind::BulkString);
    }
}

// Builds the form in which a client sends requests, an array of bulk strings: {"GET", "k"}
// serializes to *2, $3, GET, $1, k, each ended by CR LF.
RedisValue RedisValue::Command(const std::vector<std::string>& words)
{
    RedisValue command{Array{}};
    command.PushBulkStrings(words);
    return command;
}

// The limit applies to one announced bulk string or array count, not to their sum; a caller that
// wants to bound a whole reply watches ConsumedTotal, as RedisCli does.
RedisReplyParser::RedisReplyParser(uint64_t maxAnnounced) : maxAnnounced_(maxAnnounced)
{
    token_.reserve(64);
}

void RedisReplyParser::Reset()
{
    consumedTotal_ = 0;
    savedState_.clear();
    token_.clear();
    bulkRemaining_ = 0;
    pendingCounts_.clear();
    openArrays_.clear();
    result_ = RedisValue();
}

bool RedisReplyParser::Complete(RedisValue value)
{
    // A value that fills the last place of an array completes that array too, and so on outwards:
    // in "*1 *1 :5" the 5 closes the inner array, which closes the outer one. openArrays_ and
    // pendingCounts_ grow and shrink together, and a pending count is at least 1 on entry.
    while (!openArrays_.empty()) {
        openArrays_.back().push_back(std::move(value));
        if (--pendingCounts_.back() != 0) {
            return false;
        }
        value = RedisValue(std::move(openArrays_.back()));
        openArrays_.pop_back();
        pendingCounts_.pop_back();
    }
    result_ = std::move(value);
    return true;
}

RedisParseResult RedisReplyParser::Parse(const uint8_t* bytes, size_t length)
{
    // Resumes where the last call stopped. "$5\r\nhe" consumes 6 bytes and leaves bulkRemaining_
    // at 3; a next call with "llo\r\n" goes on in kBulkData and completes.
    uint8_t state = kStart;
    if (!savedState_.empty()) {
        state = savedState_.back();
        savedState_.pop_back();
    }
    size_t at = 0;
    auto finish = [&](RedisParseCode code) {
        consumedTotal_ += at;
        return RedisParseResult{at, code};
    };
    auto fail = [&] {
        ++at;
        return finish(RedisParseCode::ProtocolError);
    };
    // Ends a value at the current byte; true when the whole reply is complete.
    auto complete = [&](RedisValue value) {
        ++at;
        if (Complete(std::move(value))) {
            return true;
        }
        state = kStartInArray;
        return false;
    };

    while (at < length) {
        const uint8_t byte = bytes[at];
        switch (state) {
        case kStart:
        case kStartInArray:
            token_.clear();
            switch (byte) {
            case '+': state = kSimple; break;
            case '-': state = kError; break;
            case ':': state = kInteger; break;
            case '$':
                state = kBulkLength;
                bulkRemaining_ = 0;
                break;
            case '*': state = kArrayCount; break;
            default: return fail();
            }
            ++at;
            break;
        case kSimple:
        case kError:
            if (byte == kCr) {
                state = state == kSimple ? kSimpleLf : kErrorLf;
            } else if (IsPrintable(byte)) {
                token_.push_back(static_cast<char>(byte));
            } else {
                return fail();
            }
            ++at;
            break;
        case kSimpleLf:
        case kErrorLf:
            if (byte != kLf) {
                return fail();
            }
            if (complete(RedisValue(token_, state == kSimpleLf ? RedisKind::SimpleString : RedisKind::Error))) {
                return finish(RedisParseCode::Complete);
            }
            break;
        case kInteger:
        case kBulkLength:
        case kArrayCount:
            // CR needs something before it, so an empty number fails here; a lone '-' gets through
            // and is refused by ReadInteger at the LF.
            if (byte == kCr && !token_.empty()) {
                state = static_cast<uint8_t>(state + 1);
            } else if ((byte >= '0' && byte <= '9') || (byte == '-' && token_.empty())) {
                token_.push_back(static_cast<char>(byte));
            } else {
                return fail();
            }
            ++at;
            break;
        case kIntegerLf: {
            int64_t value = 0;
            if (byte != kLf || !ReadInteger(token_, value)) {
                return fail();
            }
            if (complete(RedisValue(value))) {
                return finish(RedisParseCode::Complete);
            }
            break;
        }
        case kBulkLengthLf: {
            int64_t announced = 0;
            if (byte != kLf || !ReadInteger(token_, announced) || announced < -1 ||
                (announced > 0 && static_cast<uint64_t>(announced) > maxAnnounced_)) {
                return fail();
            }
            // The token held the length digits until now and collects the data from here on;
            // without the clear they would lead the string.
            token_.clear();
            if (announced == -1) {
                if (complete(RedisValue())) {
                    return finish(RedisParseCode::Complete);
                }
                break;
            }
            ++at;
            bulkRemaining_ = static_cast<uint64_t>(announced);
            token_.reserve(static_cast<size_t>(std::min(bulkRemaining_, kMaxReservedBytes)));
            state = bulkRemaining_ == 0 ? kBulkCr : kBulkData;
            break;
        }
        case kBulkData: {
            // Takes what this call has, up to the end of the string, and never looks at the bytes,
            // so a CR LF inside the data does not end it.
            const auto take = static_cast<size_t>(std::min<uint64_t>(bulkRemaining_, length - at));
            token_.append(reinterpret_cast<const char*>(bytes + at), take);
            at += take;
            bulkRemaining_ -= take;
            if (bulkRemaining_ == 0) {
                state = kBulkCr;
            }
            break;
        }
        case kBulkCr:
            if (byte != kCr) {
                return fail();
            }
            state = kBulkLf;
            ++at;
            break;
        case kBulkLf:
            if (byte != kLf) {
                return fail();
            }
            if (complete(RedisValue(token_, RedisKind::BulkString))) {
                return finish(RedisParseCode::Complete);
            }
            break;
        case kArrayCountLf: {
            int64_t count = 0;
            // Every element takes at least three bytes, so a larger count cannot fit the cap.
            if (byte != kLf || !ReadInteger(token_, count) || count < -1 ||
                (count > 0 && static_cast<uint64_t>(count) > maxAnnounced_ / 3)) {
                return fail();
            }
            // An empty array ends here and is never opened: with no element to come, nothing would
            // close it, and a pending count of 0 would wrap when Complete decrements it.
            if (count == -1 || count == 0) {
                if (complete(count == 0 ? RedisValue(RedisValue::Array{}) : RedisValue())) {
                    return finish(RedisParseCode::Complete);
                }
                break;
            }
            // Counts the arrays still open, so 64 levels pass and a nonempty array inside the 64th
            // fails.
            if (openArrays_.size() >= kMaxDepth) {
                return fail();
            }
            ++at;
            pendingCounts_.push_back(static_cast<uint64_t>(count));
            openArrays_.emplace_back();
            openArrays_.back().reserve(
                static_cast<size_t>(std::min<uint64_t>(pendingCounts_.back(), kMaxReservedElements)));
            state = kStartInArray;
            break;
        }
        default: return fail();
        }
    }
    // Between replies there is nothing to save, and an empty savedState_ means kStart. In
    // mid-reply the state taken out at the top must go back, even when the call brought no bytes.
    if (!openArrays_.empty() || state != kStart) {
        savedState_.push_back(state);
    }
    return finish(RedisParseCode::NeedMore);
}

}  // namespace Velkor
