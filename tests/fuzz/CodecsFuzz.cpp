// Feeds arbitrary bytes to the base64 decoder, the AES-256 payload decryptor and the inflate driver. Each must
// return a result without reading or writing out of bounds; base64 must give back what it encoded.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Codecs.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Decodes into a buffer of exactly the size Base64DecodedLength announces; the bytes written.
std::vector<uint8_t> Decode(const char* text, int length)
{
    std::vector<uint8_t> out(static_cast<size_t>(Velkor::Base64DecodedLength(length)));
    const int count = out.empty() ? 0 : Velkor::Base64Decode(Velkor::Base64StandardTables(), out.data(), text, length);
    Check(count >= 0 && static_cast<size_t>(count) <= out.size());
    out.resize(static_cast<size_t>(count));
    return out;
}

void FuzzBase64(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size);
    const std::vector<uint8_t> decoded = Decode(reinterpret_cast<const char*>(data), length);
    Check(decoded.size() <= size);

    std::string text;
    const int written = Velkor::Base64EncodeToString(data, length, text);
    Check(static_cast<size_t>(written) == text.size());
    Check(Decode(text.data(), static_cast<int>(text.size())) == std::vector<uint8_t>(data, data + size));
}

// The first byte says how many of the following bytes are the key (0 to 32); the rest is the payload.
void FuzzAes(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return;
    }
    size_t keyBytes = std::min<size_t>(data[0] % 33, size - 1);
    std::vector<uint8_t> key(data + 1, data + 1 + keyBytes);
    std::vector<uint8_t> payload(data + 1 + keyBytes, data + size);
    std::vector<uint8_t> output = {0x5A};
    size_t total = Velkor::Aes256EcbDecrypt(key, payload, output);
    Check(total == output.size() && output.size() <= 1 + payload.size() && output[0] == 0x5A);
}

void FuzzInflate(const uint8_t* data, size_t size)
{
    // The most this caller expects: a stream that would inflate further fails without taking more memory.
    constexpr size_t kLimit = size_t{8} << 20;
    std::vector<uint8_t> output;
    int produced = Velkor::InflateToVector(data, static_cast<int>(size), output, kLimit);
    Check(produced >= 0 && static_cast<size_t>(produced) <= output.size() && output.size() <= kLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t{1} << 20)) {
        return 0;
    }
    FuzzBase64(data, size);
    FuzzAes(data, size);
    FuzzInflate(data, size);
    return 0;
}
