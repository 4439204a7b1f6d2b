/*
 * Converts between bytes and Base64 text, decrypts AES-256 payloads that carry part of their key,
 * and inflates zlib or gzip data up to a limit. The pieces are independent of each other, but
 * share a manner of failing: they report damaged input through the return value rather than by
 * throwing. The Base64 calls use one pair of tables built on first use, and the length functions
 * give the sizes that the raw encode and decode calls need in their output buffers.
 */
#include "base/Codecs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace Velkor {

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the values 0 to 63 that a character can decode to, so it cannot be mistaken for
// one.
constexpr uint8_t kNotInAlphabet = 255;
constexpr size_t kAesKeyBytes = 32;
constexpr size_t kAesBlockBytes = 16;
constexpr size_t kInflateFirstSize = 1024;
// 15 is zlib's largest window; adding 32 makes it detect a zlib or gzip header by itself.
constexpr int kWindowBitsGzipOrZlib = 15 + 32;

// A zeroed-on-release buffer for key material and plaintext.
template <size_t N>
struct SecretBytes {
    std::array<uint8_t, N> bytes{};
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// The AES-256 inverse cipher over whole blocks, with no padding of its own.
bool DecipherBlocks(const uint8_t* key, const uint8_t* blocks, size_t length, uint8_t* plain)
{
    // OpenSSL takes the length as an int, so a longer input would be cut by the cast below.
    if (length > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    // Padding is turned off because OpenSSL would otherwise hold back the last block and check it
    // for padding that these payloads do not use.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return false;
    }
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), plain, &written, blocks, static_cast<int>(length)) != 1 ||
        static_cast<size_t>(written) != length) {
        return false;
    }
    // With whole blocks and no padding the update call has already delivered everything, so any
    // tail here counts as failure.
    int tail = 0;
    return EVP_DecryptFinal_ex(context.get(), plain + written, &tail) == 1 && tail == 0;
}

struct InflateStream {
    z_stream stream{};
    // Set once inflateInit2 has succeeded, so that the destructor ends only a stream that was
    // started, whichever return is taken.
    bool open = false;
    ~InflateStream()
    {
        if (open) {
            inflateEnd(&stream);
        }
    }
};

}  // namespace

void Base64BuildDecodeTable(Base64Tables& tables)
{
    // Each character starts as not in the alphabet; the loop then fills in the 64 that are.
    std::memset(tables.decode, kNotInAlphabet, sizeof(tables.decode));
    for (size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        auto c = static_cast<unsigned char>(kBase64Alphabet[i]);
        if (tables.decode[c] != kNotInAlphabet) {
            break;  // a repeated character would make decoding ambiguous
        }
        tables.alphabet[i] = static_cast<char>(c);
        tables.decode[c] = static_cast<uint8_t>(i);
    }
}

const Base64Tables& Base64StandardTables()
{
    static const Base64Tables tables = [] {
        Base64Tables built{};
        Base64BuildDecodeTable(built);
        return built;
    }();
    return tables;
}

// Counts without '=' padding: 5 bytes give 4 characters for the first three and 3 for the other
// two, 7 in all. The upper bound keeps the result within an int.
int Base64EncodedLength(int length)
{
    if (length <= 0 || length > INT_MAX / 4 * 3) {
        return 0;
    }
    int tail = length % 3;
    return length / 3 * 4 + (tail == 0 ? 0 : tail + 1);
}

// A single character left over holds only 6 bits and cannot make a byte, so such a length gives 0.
// For 7 characters the result is 3 + 2 = 5.
int Base64DecodedLength(int length)
{
    if (length <= 0 || length % 4 == 1) {
        return 0;
    }
    int tail = length % 4;
    return length / 4 * 3 + (tail == 0 ? 0 : tail - 1);
}

// Needs room for Base64EncodedLength(length) characters in out and writes no terminating zero.
int Base64Encode(const uint8_t* bytes, int length, char* out)
{
    int count = Base64EncodedLength(length);
    if (bytes == nullptr || out == nullptr || count == 0) {
        return 0;
    }
    const Base64Tables& tables = Base64StandardTables();
    const char* alphabet = tables.alphabet;
    int i = 0;
    char* o = out;
    for (; i + 3 <= length; i += 3) {
        // Three bytes are cut into four groups of 6 bits: 77, 97, 110 become 19, 22, 5, 46, which
        // is "TWFu".
        uint8_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        *o++ = alphabet[b0 >> 2];
        *o++ = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *o++ = alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *o++ = alphabet[b2 & 63];
    }
    // One byte left gives two characters and two bytes give three; the unused low bits of the last
    // character are zero.
    int tail = length - i;
    if (tail == 1) {
        uint8_t b0 = bytes[i];
        *o++ = alphabet[b0 >> 2];
        *o++ = alphabet[(b0 & 3) << 4];
    } else if (tail == 2) {
        uint8_t b0 = bytes[i], b1 = bytes[i + 1];
        *o++ = alphabet[b0 >> 2];
        *o++ = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *o++ = alphabet[(b1 & 15) << 2];
    }
    return count;
}

int Base64EncodeToString(const uint8_t* bytes, int length, std::string& out)
{
    int count = bytes == nullptr ? 0 : Base64EncodedLength(length);
    // Sized first because the encoder writes straight into the string's storage.
    out.resize(static_cast<size_t>(count));
    if (count == 0 || Base64Encode(bytes, length, out.data()) != count) {
        out.clear();
        return 0;
    }
    return count;
}

// Takes unpadded text only: '=' is not in the alphabet, so it makes the call return 0 like any
// foreign character. Bytes decoded before the bad character have by then been written to out.
int Base64Decode(const Base64Tables& tables, uint8_t* out, const char* text, int length)
{
    if (out == nullptr || text == nullptr || length <= 0 || length % 4 == 1) {
        return 0;
    }
    auto value = [&](int index) { return tables.decode[static_cast<unsigned char>(text[index])]; };
    int i = 0;
    uint8_t* o = out;
    for (; i + 4 <= length; i += 4) {
        uint8_t v0 = value(i), v1 = value(i + 1), v2 = value(i + 2), v3 = value(i + 3);
        if (v0 == kNotInAlphabet || v1 == kNotInAlphabet || v2 == kNotInAlphabet || v3 == kNotInAlphabet) {
            return 0;
        }
        *o++ = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
        *o++ = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
        *o++ = static_cast<uint8_t>((v2 << 6) | v3);
    }
    int tail = length - i;
    if (tail >= 2) {
        uint8_t v0 = value(i), v1 = value(i + 1);
        // With two characters left the third value is set to 0, which passes the check below and
        // is not used.
        uint8_t v2 = tail == 3 ? value(i + 2) : 0;
        if (v0 == kNotInAlphabet || v1 == kNotInAlphabet || v2 == kNotInAlphabet) {
            return 0;
        }
        *o++ = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
        if (tail == 3) {
            *o++ = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
        }
    }
    return static_cast<int>(o - out);
}

bool Base64DecodeToBytes(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) {
        return false;
    }
    const int length = static_cast<int>(text.size());
    out.resize(static_cast<size_t>(Base64DecodedLength(length)));
    // A text of one character gives a decoded length of 0, so the decoder is not called and the
    // text is refused.
    const int decoded = out.empty() ? 0 : Base64Decode(Base64StandardTables(), out.data(), text.data(), length);
    if (decoded <= 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(decoded));
    return true;
}

// The payload starts with the key bytes that the caller's key lacks to make 32, then one byte with
// the padding count, then the cipher blocks. With a 30-byte key, payload[0] and [1] complete the
// key, payload[2] is the count and the blocks start at 3. Plaintext is appended, and the result is
// the whole size of output, so failure shows as an unchanged size.
size_t Aes256EcbDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& payload,
                        std::vector<uint8_t>& output)
{
    const size_t keyBytes = std::min(key.size(), kAesKeyBytes);
    const size_t headerKeyBytes = kAesKeyBytes - keyBytes;
    if (payload.size() < headerKeyBytes + 1) {
        return output.size();
    }
    const size_t padding = payload[headerKeyBytes];
    const size_t cipherStart = headerKeyBytes + 1;
    const size_t bodyBytes = payload.size() - cipherStart;
    const size_t blockBytes = bodyBytes / kAesBlockBytes * kAesBlockBytes;
    // The padding count must leave a plaintext that the whole blocks hold; anything else is a damaged payload whose
    // padding would otherwise be handed on as data.
    if (padding > bodyBytes || bodyBytes - padding > blockBytes) {
        return output.size();
    }
    // With 34 bytes after the header there are 32 in whole blocks: a padding of 5 keeps 29, while
    // a padding of 1 would ask for 33 and has been refused above.
    const size_t keep = bodyBytes - padding;
    if (keep == 0) {
        return output.size();
    }

    SecretBytes<kAesKeyBytes> fullKey;
    std::copy_n(key.begin(), keyBytes, fullKey.bytes.begin());
    std::copy_n(payload.begin(), headerKeyBytes, fullKey.bytes.begin() + static_cast<ptrdiff_t>(keyBytes));

    std::vector<uint8_t> plain(blockBytes);
    // Deciphered into a buffer of its own, so a failure leaves output as it was.
    bool ok = DecipherBlocks(fullKey.bytes.data(), payload.data() + cipherStart, blockBytes, plain.data());
    if (ok) {
        output.insert(output.end(), plain.begin(), plain.begin() + static_cast<ptrdiff_t>(keep));
    }
    // Wiped on success and failure alike, since freeing the vector would leave the plaintext in
    // memory. The full key is wiped by its own destructor.
    OPENSSL_cleanse(plain.data(), plain.size());
    return output.size();
}

// Writes from the start of output, using it as a buffer rather than appending. The vector may end
// up larger than the data, so the caller must go by the returned count; 0 stands for failure and
// for an empty result.
int InflateToVector(const uint8_t* input, int length, std::vector<uint8_t>& output, size_t maxOutput)
{
    // Keeps the count of produced bytes within the int that is returned.
    static_assert(kInflateOutputLimit <= static_cast<size_t>(INT_MAX));
    const size_t limit = std::min(maxOutput, kInflateOutputLimit);
    if (input == nullptr || length <= 0 || limit == 0) {
        return 0;
    }
    InflateStream inflater;
    if (inflateInit2(&inflater.stream, kWindowBitsGzipOrZlib) != Z_OK) {
        return 0;
    }
    inflater.open = true;
    z_stream& stream = inflater.stream;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);

    if (output.empty()) {
        output.resize(std::min(kInflateFirstSize, limit));
    }
    size_t produced = 0;
    for (;;) {
        const size_t usable = std::min(output.size(), limit);
        uint8_t spare = 0;
        size_t space = usable - produced;
        uint8_t* target = output.data() + produced;
        if (space == 0 && usable < limit) {
            // Doubles the buffer, or adds 1024 if that is more, up to the limit: with a limit of
            // 3000 it goes 1024, 2048, 3000. Resizing may move the storage, so the loop starts
            // over to work out target again.
            output.resize(std::min(output.size() + std::max(output.size(), kInflateFirstSize), limit));
            continue;
        }
        if (space == 0) {
            // At the limit: the stream may still end here (its trailer needs no output); one byte more is too much.
            target = &spare;
            space = 1;
        }
        space = std::min(space, static_cast<size_t>(UINT_MAX));
        stream.next_out = target;
        stream.avail_out = static_cast<uInt>(space);
        // Once the input is used up, Z_FINISH asks for what zlib still holds; a stream cut short
        // then ends in an error instead of waiting for more.
        int result = inflate(&stream, stream.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH);
        const size_t wrote = space - stream.avail_out;
        if (target == &spare) {
            // Success at the limit needs the stream to end without touching the spare byte.
            return result == Z_STREAM_END && wrote == 0 ? static_cast<int>(produced) : 0;
        }
        produced += wrote;
        if (result == Z_STREAM_END) {
            return static_cast<int>(produced);
        }
        // Running out of output space is the only condition under which going on can help.
        bool outputFull = stream.avail_out == 0;
        // (zlib answers Z_OK only after progress, so the loop ends.)
        if (!(result == Z_OK || (result == Z_BUF_ERROR && outputFull))) {
            return 0;
        }
    }
}

}  // namespace Velkor
