// The RESP value's serialisation and the incremental reply parser, fed in pieces as the network delivers them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/RedisValue.h"

namespace Velkor {
namespace {

using Array = RedisValue::Array;

// Checks both directions of the Redis wire format: values written to bytes, and bytes parsed back
// into values. Most parser tests go through Feed, which drives one parser over a list of pieces
// and returns the finished replies together with how the input ended. The parser keeps a partial
// reply between calls and stops after each complete one, so the caller takes the result, resets
// the parser and goes on with the remaining bytes. Tests that pass in their own parser can look at
// its state or reuse it afterwards.
RedisValue Bulk(std::string text)
{
    return RedisValue(std::move(text), RedisKind::BulkString);
}

// Also checks that the count returned by Serialize matches what it wrote into an empty vector.
std::string Serialized(const RedisValue& value)
{
    std::vector<uint8_t> bytes;
    const size_t written = value.Serialize(bytes);
    EXPECT_EQ(written, bytes.size());
    return std::string(bytes.begin(), bytes.end());
}

// What Feed saw. After an error it still holds the replies that were completed before it.
struct Fed {
    std::vector<RedisValue> replies;
    bool error = false;
    size_t errorAt = 0;    // bytes consumed by the failing call
    bool pending = false;  // a partial reply is held at the end
};

// Feeds the pieces one by one the way the client does: parse until each piece is used up, collecting replies.
Fed Feed(const std::vector<std::string>& pieces, RedisReplyParser& parser)
{
    Fed fed;
    for (const std::string& piece : pieces) {
        size_t at = 0;
        // One piece may hold several replies, so parsing goes on until it is used up. This relies
        // on each call consuming at least one byte.
        while (at < piece.size()) {
            const RedisParseResult result =
                parser.Parse(reinterpret_cast<const uint8_t*>(piece.data()) + at, piece.size() - at);
            if (result.code == RedisParseCode::ProtocolError) {
                fed.error = true;
                // The offset is within the current piece, not the whole input. The parser is left
                // as it failed, so a caller that reuses it must call Reset first.
                fed.errorAt = at + result.consumed;
                return fed;
            }
            at += result.consumed;
            // Overwritten by each call, so the last one decides: a piece that ends in the middle
            // of a reply leaves it true.
            fed.pending = result.code == RedisParseCode::NeedMore;
            if (result.code == RedisParseCode::Complete) {
                // Taken before Reset, which turns the result into nil.
                fed.replies.push_back(parser.Result());
                parser.Reset();
            }
        }
    }
    return fed;
}

Fed Feed(const std::vector<std::string>& pieces)
{
    RedisReplyParser parser;
    return Feed(pieces, parser);
}

TEST(RedisValueTest, SerializesEveryKind)
{
    EXPECT_EQ(Serialized(RedisValue()), "$-1\r\n");
    EXPECT_EQ(Serialized(RedisValue(int64_t{-42})), ":-42\r\n");
    EXPECT_EQ(Serialized(RedisValue("OK", RedisKind::SimpleString)), "+OK\r\n");
    EXPECT_EQ(Serialized(RedisValue("ERR no", RedisKind::Error)), "-ERR no\r\n");
    // The length counts the CR and LF inside the text, so these are 4 bytes; bulk strings need no
    // escaping.
    EXPECT_EQ(Serialized(Bulk("a\r\nb")), "$4\r\na\r\nb\r\n");
    EXPECT_EQ(Serialized(RedisValue("loose", RedisKind::None)), "");
    EXPECT_EQ(Serialized(RedisValue(Array{})), "*0\r\n");
    EXPECT_EQ(Serialized(RedisValue(Array{RedisValue(int64_t{1}), RedisValue(Array{RedisValue()})})),
              "*2\r\n:1\r\n*1\r\n$-1\r\n");
}

TEST(RedisValueTest, AuthCommandBytes)
{
    // AUTH with a ten-character password, byte for byte.
    const std::string expected = "*2\r\n$4\r\nAUTH\r\n$10\r\npknbqe7395\r\n";
    EXPECT_EQ(Serialized(RedisValue::Command({"AUTH", "pknbqe7395"})), expected);
    // The parts are 4 + 4 + 6 + 5 + 12 bytes, which puts the second '$' header at offset 14.
    EXPECT_EQ(expected.size(), 31u);
    EXPECT_EQ(expected[0], '*');
    EXPECT_EQ(expected[4], '$');
    EXPECT_EQ(expected.substr(8, 4), "AUTH");
    EXPECT_EQ(expected.substr(14, 5), "$10\r\n");
}

TEST(RedisValueTest, PushOnlyIntoArrays)
{
    RedisValue array{Array{}};
    EXPECT_TRUE(array.Push(RedisValue(int64_t{7})));
    array.PushBulkStrings({"GET", "key"});
    // The count in the header follows the pushes: one integer and two bulk strings make 3.
    EXPECT_EQ(Serialized(array), "*3\r\n:7\r\n$3\r\nGET\r\n$3\r\nkey\r\n");
    RedisValue integer{int64_t{3}};
    EXPECT_FALSE(integer.Push(RedisValue()));
    // There is no return value to test here, so the unchanged integer below is the proof that
    // nothing was added.
    integer.PushBulkStrings({"x"});
    EXPECT_EQ(integer, RedisValue(int64_t{3}));
}

// One row of the table. For a row with error set, the replies are not compared.
struct ParseCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<RedisValue> replies;  // expected when the input parses
    bool error = false;
};

TEST(RedisReplyParserTest, Table)
{
    // The rows go to the edges of the format. INT64_MIN has a magnitude one above INT64_MAX, so it
    // cannot be built as a positive int64_t and then negated. In the nested rows a finished inner
    // array must not count as a reply of its own. At the smallest element size of three bytes,
    // 6990507 elements need 20,971,521 bytes, one more than 20 MiB.
    const std::vector<ParseCase> cases = {
        {"OK in three pieces", {"+O", "K\r", "\n"}, {RedisValue("OK", RedisKind::SimpleString)}},
        {"negative integer", {":-42\r\n"}, {RedisValue(int64_t{-42})}},
        {"integer limits",
         {":-9223372036854775808\r\n:9223372036854775807\r\n"},
         {RedisValue(INT64_MIN), RedisValue(INT64_MAX)}},
        {"integer too large", {":9223372036854775808\r\n"}, {}, true},
        {"colon then bare CR", {":\r\n"}, {}, true},
        {"minus inside a number", {":1-2\r\n"}, {}, true},
        {"error reply", {"-ERR wrong\r\n"}, {RedisValue("ERR wrong", RedisKind::Error)}},
        {"control byte in a line", {"+a\tb\r\n"}, {}, true},
        {"nil bulk", {"$-1\r\n"}, {RedisValue()}},
        {"empty bulk", {"$0\r\n\r\n"}, {Bulk("")}},
        {"CR and LF inside a bulk", {"$5\r\na\r\nb\n\r\n"}, {Bulk("a\r\nb\n")}},
        {"bulk cut everywhere", {"$", "5\r", "\nhe", "l", "lo\r", "\n"}, {Bulk("hello")}},
        {"bulk without its CR LF", {"$2\r\nabX"}, {}, true},
        {"bulk length -2", {"$-2\r\n"}, {}, true},
        {"channel message",
         {"*3\r\n$7\r\nmessage\r\n$2\r\nch\r\n$11\r\nAddOrUpdate\r\n"},
         {RedisValue(Array{Bulk("message"), Bulk("ch"), Bulk("AddOrUpdate")})}},
        {"nested arrays complete once",
         {"*2\r\n:1\r\n*1\r\n:2\r\n"},
         {RedisValue(Array{RedisValue(int64_t{1}), RedisValue(Array{RedisValue(int64_t{2})})})}},
        {"nested arrays in pieces",
         {"*2\r\n*1", "\r\n+a\r\n", "*0\r\n"},
         {RedisValue(Array{RedisValue(Array{RedisValue("a", RedisKind::SimpleString)}), RedisValue(Array{})})}},
        {"empty array", {"*0\r\n"}, {RedisValue(Array{})}},
        {"nil array", {"*-1\r\n"}, {RedisValue()}},
        {"array count -2", {"*-2\r\n"}, {}, true},
        {"nil inside an array", {"*2\r\n$-1\r\n*-1\r\n"}, {RedisValue(Array{RedisValue(), RedisValue()})}},
        {"two replies in one read",
         {"+OK\r\n:5\r\n"},
         {RedisValue("OK", RedisKind::SimpleString), RedisValue(int64_t{5})}},
        {"unknown type byte", {"!x\r\n"}, {}, true},
        {"LF without CR", {"+OK\n"}, {}, true},
        {"huge bulk length", {"$99999999999999\r\n"}, {}, true},
        {"bulk length past 64 bits", {"$99999999999999999999999\r\n"}, {}, true},
        {"huge array count", {"*9223372036854775807\r\n"}, {}, true},
        {"array count past the cap", {"*6990507\r\n"}, {}, true},
    };
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.name);
        const Fed fed = Feed(test.pieces);
        EXPECT_EQ(fed.error, test.error);
        if (!test.error) {
            // Catches a parser that returns the right replies but still waits for more bytes.
            EXPECT_FALSE(fed.pending);
            EXPECT_EQ(fed.replies, test.replies);
        }
    }
}

TEST(RedisReplyParserTest, ErrorCountsTheOffendingByte)
{
    RedisReplyParser parser;
    const std::string bytes = "+OK\r\n:12x\r\n";
    const Fed fed = Feed({bytes}, parser);
    ASSERT_TRUE(fed.error);
    EXPECT_EQ(fed.replies.size(), 1u);
    // The first reply takes 5 bytes; the failing call then consumes the four bytes of ":12x",
    // giving 5 + 4.
    EXPECT_EQ(fed.errorAt, 9u);  // up to and including the 'x'
}

TEST(RedisReplyParserTest, PartialReplyKeepsItsStateAndCountsBytes)
{
    RedisReplyParser parser;
    const std::string first = "*2\r\n$3\r\nab";
    RedisParseResult result = parser.Parse(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    EXPECT_EQ(result.code, RedisParseCode::NeedMore);
    // A partial reply uses up all of its input, here 10 bytes, so the caller need not keep or
    // resend any of it.
    EXPECT_EQ(result.consumed, first.size());
    EXPECT_EQ(parser.ConsumedTotal(), first.size());
    const std::string second = "c\r\n:1\r\n+tail";
    result = parser.Parse(reinterpret_cast<const uint8_t*>(second.data()), second.size());
    EXPECT_EQ(result.code, RedisParseCode::Complete);
    // "c", CR LF and ":1" with its CR LF make 7 bytes; "+tail" belongs to the next reply and is
    // left to the caller.
    EXPECT_EQ(result.consumed, 7u);
    // The total runs across calls within one reply, here 10 + 7, and starts again at Reset.
    EXPECT_EQ(parser.ConsumedTotal(), first.size() + 7);
    EXPECT_EQ(parser.Result(), RedisValue(Array{Bulk("abc"), RedisValue(int64_t{1})}));
    parser.Reset();
    EXPECT_EQ(parser.ConsumedTotal(), 0u);
    EXPECT_TRUE(parser.Result().IsNil());
    // A reset in the middle of a reply forgets it: the next bytes start a new reply.
    const std::string partial = "*3\r\n:1\r\n";
    parser.Parse(reinterpret_cast<const uint8_t*>(partial.data()), partial.size());
    parser.Reset();
    // Without the reset, 9 would become the second of three elements and no reply would come out.
    EXPECT_EQ(Feed({":9\r\n"}, parser).replies, std::vector<RedisValue>{RedisValue(int64_t{9})});
}

TEST(RedisReplyParserTest, LargeAnnouncementsFailBeforeAllocating)
{
    // The cap is the client's maximum reply size: a length at the cap is taken, one byte more is refused at once.
    RedisReplyParser parser(16);
    // The limit applies to the announced length: with its header and final CR LF this reply is 23
    // bytes, yet a parser limited to 16 accepts it.
    EXPECT_EQ(Feed({"$16\r\n0123456789abcdef\r\n"}, parser).replies, std::vector<RedisValue>{Bulk("0123456789abcdef")});
    parser.Reset();
    EXPECT_TRUE(Feed({"$17\r\n"}, parser).error);
    parser.Reset();
    EXPECT_TRUE(Feed({"*6\r\n"}, parser).error);  // six elements need at least 18 bytes
    parser.Reset();
    // Five elements need at least 15 bytes, which fits in 16. The array stays unfinished, but that
    // is not an error.
    EXPECT_FALSE(Feed({"*5\r\n"}, parser).error);
}

TEST(RedisReplyParserTest, DeepNestingFails)
{
    std::string deep;
    for (int level = 0; level < 64; ++level) {
        deep += "*1\r\n";
    }
    // The single integer closes all 64 arrays at once and gives one reply; a 65th level is
    // refused.
    EXPECT_EQ(Feed({deep + ":1\r\n"}).replies.size(), 1u);
    EXPECT_TRUE(Feed({deep + "*1\r\n:1\r\n"}).error);
}

}  // namespace
}  // namespace Velkor
