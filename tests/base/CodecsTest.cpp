/*
 * Checks three codecs: unpadded Base64, AES-256 in ECB mode with part of the key carried in the
 * payload, and inflating gzip or zlib streams. Base64 and AES are held against published vectors,
 * while the inflate tests make their input with zlib's own deflate. Small helpers build the byte
 * vectors, and the payload helpers cut the AES key in two so that the function under test has to
 * join it again. Much of the code deals with failure, which each codec reports through its return
 * value: zero for most Base64 and inflate calls, an unchanged vector size for AES.
 */
#include "base/Codecs.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes FromHex(std::string_view hex)
{
    Bytes out;
    // Takes two digits at a time; testing i + 1 leaves out an odd last digit and avoids the wrap
    // that size() - 1 would have on an empty text.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// --- Base64 ---------------------------------------------------------------------------------------------------

std::string Encode(std::string_view text)
{
    // The old content shows that encoding replaces the string instead of appending to it.
    std::string out = "stale";
    Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), out);
    return out;
}

// Decodes into a buffer of the size Base64DecodedLength gives; the bytes written, or "!" for a failed decode.
std::string Decode(std::string_view text)
{
    const int length = static_cast<int>(text.size());
    // The extra byte is a guard holding 0xEE. It also keeps the vector from being empty when the
    // announced length is zero, so back() below is valid.
    Bytes out(static_cast<size_t>(Base64DecodedLength(length)) + 1, 0xEE);
    const int count = Base64Decode(Base64StandardTables(), out.data(), text.data(), length);
    EXPECT_EQ(out.back(), 0xEE);  // nothing beyond the announced length is written
    // Zero is the failure signal, so an empty text cannot be told from a bad one and gives "!" as
    // well.
    if (count == 0) {
        return "!";
    }
    EXPECT_EQ(count, Base64DecodedLength(length));
    return std::string(out.begin(), out.begin() + count);
}

TEST(Base64, UnpaddedVectors)
{
    // RFC 4648 section 10, with the "=" padding left off.
    struct Case {
        const char* bytes;
        const char* text;
    };
    // The lengths cover every remainder modulo three: one byte left over gives two characters, two
    // give three, and a full group gives four. So "foob" becomes 4 + 2 = 6 characters.
    const Case cases[] = {
        {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"a", "YQ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
}

TEST(Base64, EncodeCountsAndFailures)
{
    // Chosen to reach both ends of the alphabet: 0xFB 0xFF 0x00 splits into the six-bit values 62,
    // 63, 60, 0, which are "+/8A". The single byte 0x10 left over gives 4 and 0, "EA".
    const uint8_t bytes[] = {0xFB, 0xFF, 0x00, 0x10};
    char out[8] = {};
    EXPECT_EQ(Base64Encode(bytes, 4, out), 6);
    EXPECT_EQ(std::string(out, 6), "+/8AEA");
    EXPECT_EQ(out[6], '\0');  // no terminator or padding written
    EXPECT_EQ(Base64Encode(nullptr, 4, out), 0);
    EXPECT_EQ(Base64Encode(bytes, 4, nullptr), 0);
    EXPECT_EQ(Base64Encode(bytes, 0, out), 0);
    EXPECT_EQ(Base64Encode(bytes, -1, out), 0);
    // The length would be about 2.86 billion characters, against an int's limit of 2147483647.
    EXPECT_EQ(Base64EncodedLength(INT32_MAX), 0);  // would not fit an int

    std::string text = "stale";
    EXPECT_EQ(Base64EncodeToString(bytes, 0, text), 0);
    EXPECT_TRUE(text.empty());
}

TEST(Base64, DecodeRefusals)
{
    EXPECT_EQ(Decode("YQ=="), "!");   // padding is not in the alphabet
    // One character carries six bits, too few for a byte, so no input could have produced it. The
    // whole text fails, although its first four characters alone would decode to "foo".
    EXPECT_EQ(Decode("Zm9vY"), "!");  // a remainder of one character
    EXPECT_EQ(Decode("YW Jj"), "!");  // a space
    EXPECT_EQ(Decode("YWJj\n"), "!");
    // Where char is signed this byte is negative, so the decode table has to be indexed through an
    // unsigned value.
    EXPECT_EQ(Decode("YWJ\xC3"), "!");  // a byte above 127
    EXPECT_EQ(Decode(""), "!");

    const Base64Tables& tables = Base64StandardTables();
    uint8_t out[4] = {};
    EXPECT_EQ(Base64Decode(tables, nullptr, "YWJj", 4), 0);
    EXPECT_EQ(Base64Decode(tables, out, nullptr, 4), 0);
    EXPECT_EQ(Base64Decode(tables, out, "YWJj", 0), 0);
    EXPECT_EQ(Base64Decode(tables, out, "YWJj", -4), 0);
    // The unused low bits of the last character are not checked.
    EXPECT_EQ(Decode("YR"), "a");
}

TEST(Base64, DecodeToBytesSizesTheVectorOrEmptiesIt)
{
    struct Case {
        std::string_view text;
        bool ok;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"YWJj", true, "abc"}, {"YWI", true, "ab"}, {"YQ", true, "a"},    {"YQ==", false, ""},
        {"Zm9vY", false, ""},  {"", false, ""},     {"YW Jj", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with two bytes so that a failure has something to empty, and a success has to set
        // the exact size: one byte for "YQ", three for "YWJj".
        Bytes out = {0xEE, 0xEE};
        EXPECT_EQ(Base64DecodeToBytes(c.text, out), c.ok) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    // Both the short and the long lengths include each remainder modulo three; 254, 255 and 256
    // leave 2, 0 and 1.
    for (int length : {1, 2, 3, 254, 255, 256}) {
        std::string text;
        ASSERT_EQ(Base64EncodeToString(all.data(), length, text), Base64EncodedLength(length));
        Bytes back(static_cast<size_t>(Base64DecodedLength(static_cast<int>(text.size()))));
        ASSERT_EQ(Base64Decode(Base64StandardTables(), back.data(), text.data(), static_cast<int>(text.size())),
                  length);
        // The two length functions must undo each other without padding to help: 256 bytes give
        // 342 characters, and 342 * 3 / 4 rounds down to 256.
        ASSERT_EQ(back.size(), static_cast<size_t>(length));
        EXPECT_TRUE(std::equal(back.begin(), back.end(), all.begin()));
    }
}

TEST(Base64, TablesAreTheStandardAlphabet)
{
    Base64Tables tables{};
    Base64BuildDecodeTable(tables);
    EXPECT_EQ(std::string(tables.alphabet, 64), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    EXPECT_EQ(tables.decode[static_cast<unsigned char>('A')], 0);
    EXPECT_EQ(tables.decode[static_cast<unsigned char>('/')], 63);
    EXPECT_EQ(tables.decode[static_cast<unsigned char>('=')], 255);
    // The tables began as zeros, so 255 here shows that the builder also writes the entries
    // outside the alphabet. A leftover 0 would read as a valid 'A'.
    EXPECT_EQ(tables.decode[0], 255);
}

// --- AES-256 --------------------------------------------------------------------------------------------------

// FIPS-197 appendix C.3 (AES-256).
const Bytes kFipsKey = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes kFipsPlain = FromHex("00112233445566778899aabbccddeeff");
const Bytes kFipsCipher = FromHex("8ea2b7ca516745bfeafc49904b496089");

// Builds the front of a payload: the key bytes the caller does not pass, then the padding count.
// With 20 bytes given that is 12 + 1 = 13 bytes. keyBytesGiven must not exceed 32, or the range
// would start past the key's end.
Bytes Header(size_t keyBytesGiven, uint8_t padding)
{
    Bytes header(kFipsKey.begin() + static_cast<ptrdiff_t>(keyBytesGiven), kFipsKey.end());
    header.push_back(padding);
    return header;
}

Bytes KeyPrefix(size_t n)
{
    return Bytes(kFipsKey.begin(), kFipsKey.begin() + static_cast<ptrdiff_t>(n));
}

TEST(Aes256, FipsVectorThroughTheKeyCompletionHeader)
{
    // The caller's key gives the first k bytes; the payload's first 32 - k bytes complete it.
    for (size_t k : {0u, 1u, 20u, 31u, 32u}) {
        // KeyPrefix(k) and Header(k, 0) split the key at the same place, so each k must lead to
        // the same 32-byte key and the same plain text.
        Bytes payload = Concat({Header(k, 0), kFipsCipher});
        Bytes out;
        EXPECT_EQ(Aes256EcbDecrypt(KeyPrefix(k), payload, out), 16u) << k;
        EXPECT_EQ(out, kFipsPlain) << k;
    }
    // A 32-byte key leaves a one-byte header: the padding count only.
    EXPECT_EQ(Header(32, 0).size(), 1u);
    // Key bytes beyond 32 are ignored.
    Bytes longKey = Concat({kFipsKey, BytesOf("extra")});
    Bytes out;
    EXPECT_EQ(Aes256EcbDecrypt(longKey, Concat({Header(32, 0), kFipsCipher}), out), 16u);
    EXPECT_EQ(out, kFipsPlain);
}

TEST(Aes256, MultipleBlocksAreIndependent)
{
    // NIST SP 800-38A F.1.6, ECB-AES256.Decrypt.
    Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    Bytes cipher = FromHex("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                           "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");
    Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                          "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    Bytes out;
    // The inner {0} is a one-byte vector, the padding count. The key is complete, so no key bytes
    // precede it.
    EXPECT_EQ(Aes256EcbDecrypt(key, Concat({{0}, cipher}), out), 64u);
    EXPECT_EQ(out, plain);
}

TEST(Aes256, PaddingIsDroppedAndOutputAppended)
{
    Bytes out = {0xAA};
    // The result is the vector's size after the call, not the number of bytes added: 1 already
    // there plus 16 - 4 kept makes 13.
    EXPECT_EQ(Aes256EcbDecrypt(KeyPrefix(20), Concat({Header(20, 4), kFipsCipher}), out), 13u);
    EXPECT_EQ(out, Concat({{0xAA}, Bytes(kFipsPlain.begin(), kFipsPlain.end() - 4)}));

    // All sixteen bytes padding: nothing to keep.
    out.clear();
    EXPECT_EQ(Aes256EcbDecrypt(KeyPrefix(20), Concat({Header(20, 16), kFipsCipher}), out), 0u);

    // A trailing partial block is ignored when the padding count accounts for it.
    EXPECT_EQ(Aes256EcbDecrypt(KeyPrefix(32), Concat({Header(32, 5), kFipsCipher, Bytes(5, 0x55)}), out), 16u);
    EXPECT_EQ(out, kFipsPlain);
}

TEST(Aes256, DamagedPayloadsAppendNothing)
{
    const Bytes previous = {1, 2, 3};
    struct Case {
        const char* what;
        Bytes key;
        Bytes payload;
    };
    // Each payload breaks one length rule. A count of 17 exceeds the 16 bytes behind the header;
    // with a count of 0, 21 bytes would be kept though only 16 form a whole block; and 12 bytes
    // cannot hold the 13-byte header that a 20-byte key needs.
    const Case cases[] = {
        {"padding count larger than the payload", KeyPrefix(20), Concat({Header(20, 17), kFipsCipher})},
        {"padding count 255", KeyPrefix(32), Concat({Header(32, 255), kFipsCipher})},
        {"kept bytes reach into a partial block", KeyPrefix(32), Concat({Header(32, 0), kFipsCipher, Bytes(5, 0)})},
        {"shorter than the key header", KeyPrefix(20), Bytes(12, 0)},
        {"empty payload", KeyPrefix(32), Bytes{}},
        {"header only, nothing enciphered", KeyPrefix(32), Header(32, 0)},
    };
    for (const Case& c : cases) {
        Bytes out = previous;
        // Failure shows only as an unchanged size, the same result as a payload that is all
        // padding, so a caller cannot tell the two apart.
        EXPECT_EQ(Aes256EcbDecrypt(c.key, c.payload, out), previous.size()) << c.what;
        EXPECT_EQ(out, previous) << c.what;
    }
}

// --- Inflate --------------------------------------------------------------------------------------------------

enum class Framing { Gzip, Zlib, Raw };

// Compresses with zlib's own deflate in the given framing.
Bytes Deflate(const Bytes& data, Framing framing)
{
    // zlib selects the framing through this number: 15 is a 32 KiB window with a zlib header,
    // adding 16 asks for a gzip header instead, and a negative value leaves out header and check
    // value.
    int windowBits = framing == Framing::Gzip ? 15 + 16 : framing == Framing::Zlib ? 15 : -15;
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the framing, so it is asked for after deflateInit2. With room for the
    // whole result, a single deflate call with Z_FINISH reaches Z_STREAM_END.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The line number keeps the lines from being identical while the text still compresses well. The
// last line is cut to reach the exact size, so a shorter sample is a prefix of a longer one.
Bytes SampleText(size_t size)
{
    Bytes out;
    for (int line = 0; out.size() < size; ++line) {
        std::string text = "chart block " + std::to_string(line) + ": soundings, contours and lights\n";
        out.insert(out.end(), text.begin(), text.end());
    }
    out.resize(size);
    return out;
}

// Passes no limit, so these calls run under the default one. An empty stream goes in as a null
// pointer with length zero.
int Inflate(const Bytes& stream, Bytes& out)
{
    return InflateToVector(stream.empty() ? nullptr : stream.data(), static_cast<int>(stream.size()), out);
}

TEST(Inflate, GzipAndZlibGiveTheSameBytes)
{
    const Bytes data = SampleText(3000);
    for (Framing framing : {Framing::Gzip, Framing::Zlib}) {
        Bytes stream = Deflate(data, framing);
        Bytes out;
        ASSERT_EQ(Inflate(stream, out), 3000);
        EXPECT_GE(out.size(), 3000u);  // the vector keeps its grown size
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    }
    // The first bytes confirm that the helper really made two different framings, so the loop
    // above did not test one format twice.
    EXPECT_EQ(Deflate(data, Framing::Zlib)[0], 0x78);
    EXPECT_EQ(Deflate(data, Framing::Gzip)[0], 0x1F);
}

TEST(Inflate, WritesFromTheStartOfALargerVector)
{
    const Bytes data = SampleText(3000);
    // Prefilled with 0xEE to show three things: output starts at index 0 instead of being
    // appended, the vector is not shrunk, and the byte just after the output is untouched. The
    // return value alone tells how much of the vector is valid.
    Bytes out(10000, 0xEE);
    ASSERT_EQ(Inflate(Deflate(data, Framing::Gzip), out), 3000);
    EXPECT_EQ(out.size(), 10000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[3000], 0xEE);
}

// Each caller names the most it expects: a stream that would produce more fails, and the vector never grows past
// the limit (so a hostile stream costs no more memory than the caller allowed). A limit above the hard cap is
// taken as the cap.
TEST(Inflate, OutputIsLimitedToWhatTheCallerExpects)
{
    const Bytes data = SampleText(100000);
    const Bytes stream = Deflate(data, Framing::Gzip);
    struct Case {
        size_t limit;
        int produced;
    };
    // A limit equal to the output size succeeds and one byte less fails with 0, so a caller gets
    // the whole output or none. The last case asks for twice the cap and still works.
    for (const Case c : {Case{100000, 100000}, Case{99999, 0}, Case{1024, 0}, Case{1, 0}, Case{0, 0},
                         Case{kInflateOutputLimit * 2, 100000}}) {
        SCOPED_TRACE(c.limit);
        Bytes out;
        EXPECT_EQ(InflateToVector(stream.data(), static_cast<int>(stream.size()), out, c.limit), c.produced);
        // The vector may reach 1024 bytes even under a smaller limit: for a limit of 1 the bound
        // is max(1, 1024) = 1024.
        EXPECT_LE(out.size(), std::max<size_t>(std::min(c.limit, kInflateOutputLimit), 1024));
        if (c.produced > 0) {
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        }
    }
}

// Without a limit of the caller's, output stops at the default, far below the hard cap.
TEST(Inflate, DefaultLimitIsFarBelowTheHardCap)
{
    EXPECT_LE(kInflateDefaultLimit * 8, kInflateOutputLimit);
    // One byte over the default. The same stream fails without a limit and succeeds when the limit
    // is raised by that byte, so the limit and not the data causes the failure.
    const Bytes zeros(kInflateDefaultLimit + 1, 0);
    const Bytes stream = Deflate(zeros, Framing::Zlib);
    Bytes out;
    EXPECT_EQ(Inflate(stream, out), 0);
    EXPECT_LE(out.size(), kInflateDefaultLimit);
    out.clear();
    EXPECT_EQ(InflateToVector(stream.data(), static_cast<int>(stream.size()), out, kInflateDefaultLimit + 1),
              static_cast<int>(kInflateDefaultLimit + 1));
}

TEST(Inflate, LargeOutputGrowsTheVector)
{
    const Bytes zeros(5000000, 0);
    Bytes stream = Deflate(zeros, Framing::Zlib);
    // At least 500 bytes come out for each byte that goes in, so a size guessed from the input is
    // far too small and the vector has to grow on the way. The default limit must allow these
    // 5,000,000 bytes.
    EXPECT_LT(stream.size(), 10000u);
    Bytes out;
    ASSERT_EQ(Inflate(stream, out), 5000000);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 5000000, 0), 5000000);

    // The opposite case: noise hardly compresses, so the stream is about as long as its output.
    // The fixed seed gives the same bytes in each run.
    std::mt19937 random(7);
    Bytes noise(100000);
    for (uint8_t& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    out.clear();
    ASSERT_EQ(Inflate(Deflate(noise, Framing::Gzip), out), 100000);
    EXPECT_TRUE(std::equal(noise.begin(), noise.end(), out.begin()));
}

TEST(Inflate, BytesAfterTheStreamAreIgnored)
{
    const Bytes first = SampleText(500);
    const Bytes second = SampleText(700);
    Bytes out;
    // The first sample is a prefix of the second, so it is the count of 500 that shows that the
    // second gzip member was not read.
    EXPECT_EQ(Inflate(Concat({Deflate(first, Framing::Gzip), Deflate(second, Framing::Gzip)}), out), 500);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
    EXPECT_EQ(Inflate(Concat({Deflate(first, Framing::Zlib), BytesOf("trailing")}), out), 500);
}

TEST(Inflate, CorruptAndTruncatedStreamsFail)
{
    const Bytes data = SampleText(3000);
    for (Framing framing : {Framing::Gzip, Framing::Zlib}) {
        const Bytes good = Deflate(data, framing);
        const char* name = framing == Framing::Gzip ? "gzip" : "zlib";

        Bytes truncated(good.begin(), good.end() - 1);  // the last byte of the check value
        Bytes half(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
        Bytes headerOnly(good.begin(), good.begin() + 2);
        // The compressed data is intact here, so the full output can be produced before the
        // trailer is compared. The call must still report 0, and the caller must not use what the
        // vector then holds.
        Bytes badCheck = good;
        badCheck.at(badCheck.size() - 1) ^= 0x01;
        Bytes badData = good;
        badData[good.size() / 2] ^= 0xFF;
        Bytes badHeader = good;
        // Turns zlib's 0x78 into 0x38 and gzip's 0x1F into 0x5F. The latter is no gzip signature,
        // and the two zlib header bytes, read as one number, must be a multiple of 31, which a
        // change of 0x4000 breaks.
        badHeader[0] ^= 0x40;

        for (const Bytes* stream : {&truncated, &half, &headerOnly, &badCheck, &badData, &badHeader}) {
            Bytes out;
            EXPECT_EQ(Inflate(*stream, out), 0) << name << " stream of " << stream->size() << " bytes";
        }
    }
}

TEST(Inflate, EmptyAndUnframedInputFail)
{
    Bytes out;
    EXPECT_EQ(InflateToVector(nullptr, 10, out), 0);
    const uint8_t byte = 0;
    EXPECT_EQ(InflateToVector(&byte, 0, out), 0);
    EXPECT_EQ(InflateToVector(&byte, -1, out), 0);
    EXPECT_EQ(Inflate(Deflate(SampleText(3000), Framing::Raw), out), 0);  // a raw deflate stream has no header
    EXPECT_EQ(Inflate(BytesOf("plain text, not compressed"), out), 0);
}

}  // namespace
}  // namespace Velkor
