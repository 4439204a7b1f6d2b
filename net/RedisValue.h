// One RESP value (the Redis serialisation protocol) with its serialisation, and the incremental reply parser that
// takes a reply cut into arbitrary pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Velkor {

// What a text value is on the wire; meaningful only when the value holds a text.
enum class RedisKind : uint8_t { None = 0, SimpleString = 1, Error = 2, BulkString = 3 };

class RedisValue {
public:
    using Array = std::vector<RedisValue>;
    // Alternatives in this order: nil, integer, text, array.
    using Content = std::variant<std::monostate, int64_t, std::string, Array>;

    RedisValue() = default;
    explicit RedisValue(int64_t integer) : content_(integer) {}
    RedisValue(std::string text, RedisKind kind) : content_(std::move(text)), kind_(kind) {}
    explicit RedisValue(Array array) : content_(std::move(array)) {}

    const Content& content() const { return content_; }
    RedisKind kind() const { return kind_; }
    bool IsNil() const { return content_.index() == 0; }
    bool IsInteger() const { return content_.index() == 1; }
    bool IsText() const { return content_.index() == 2; }
    bool IsArray() const { return content_.index() == 3; }
    bool IsBulkString() const { return IsText() && kind_ == RedisKind::BulkString; }
    // Null when the value is not of that alternative.
    const int64_t* Integer() const { return std::get_if<int64_t>(&content_); }
    const std::string* Text() const { return std::get_if<std::string>(&content_); }
    const Array* Elements() const { return std::get_if<Array>(&content_); }
    Array* Elements() { return std::get_if<Array>(&content_); }

    // Appends the value in RESP to out; returns the number of bytes appended.
    size_t Serialize(std::vector<uint8_t>& out) const;
    // Appends a copy to an array value; false when this value is not an array.
    bool Push(const RedisValue& value);
    // Appends each text as a bulk string to an array value (nothing when this value is not an array).
    void PushBulkStrings(const std::vector<std::string>& texts);

    // A command: an array of bulk strings.
    static RedisValue Command(const std::vector<std::string>& words);

    bool operator==(const RedisValue& other) const = default;

private:
    Content content_;
    RedisKind kind_ = RedisKind::None;
};

enum class RedisParseCode : uint8_t { Complete = 0, NeedMore = 1, ProtocolError = 2 };

struct RedisParseResult {
    size_t consumed = 0;
    RedisParseCode code = RedisParseCode::NeedMore;
};

// Reads RESP replies incrementally: it keeps its state between calls, so a reply may arrive in any number of
// pieces, and takes bulk data in blocks. An announced length or element count that cannot be held (beyond the
// given cap, which the client sets to its maximum reply size) fails the reply as a protocol error, before anything
// is allocated for it.
class RedisReplyParser {
public:
    explicit RedisReplyParser(uint64_t maxAnnounced = 20971520);

    // Parses from bytes: Complete with the bytes consumed up to and including the reply's last byte (the value is
    // in Result()); NeedMore when every byte was consumed and the reply is not complete; ProtocolError with the
    // bytes consumed up to and including the offending byte.
    RedisParseResult Parse(const uint8_t* bytes, size_t length);
    // Forgets any partial reply; the result becomes nil.
    void Reset();

    const RedisValue& Result() const { return result_; }
    // Bytes consumed since the last reset.
    uint64_t ConsumedTotal() const { return consumedTotal_; }

private:
    // Completes a value; true when the whole reply is complete.
    bool Complete(RedisValue value);

    uint64_t maxAnnounced_;
    uint64_t consumedTotal_ = 0;
    std::vector<uint8_t> savedState_;
    uint64_t bulkRemaining_ = 0;
    std::string token_;
    RedisValue result_;
    std::vector<uint64_t> pendingCounts_;
    std::vector<RedisValue::Array> openArrays_;
};

// An optional leading '-' then decimal digits; an empty text or a lone '-' gives 0. The caller has checked that
// only digits and '-' occur.
int64_t ParseRespInteger(const std::string& text);

}  // namespace Velkor
