// Three small codecs of the network services: base64 without padding, the AES-256 ECB decryptor of enciphered
// configuration sections, and the inflate driver of compressed downloads.
//
// Failures are reported only by the results (0, or nothing appended); a buffer may hold partial output after a
// failure and is then to be ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// The base64 alphabet of RFC 4648 and its decode table (255 for a byte outside the alphabet).
struct Base64Tables {
    char alphabet[64];
    uint8_t decode[256];
};

// Fills the standard alphabet and its decode table.
void Base64BuildDecodeTable(Base64Tables& tables);
// The process-wide tables of the standard alphabet, built on first use.
const Base64Tables& Base64StandardTables();

// Characters a base64 text of length bytes takes (no padding): 4 per 3 bytes, 2 or 3 for a tail of 1 or 2 bytes.
int Base64EncodedLength(int length);
// Bytes a base64 text of length characters decodes to; 0 for a length that leaves a remainder of 1.
int Base64DecodedLength(int length);

// Writes Base64EncodedLength(length) characters (no padding, no terminator) and returns that count; 0 when bytes or
// out is null, the length is 0 or less, or the text would not fit an int.
int Base64Encode(const uint8_t* bytes, int length, char* out);
// The same into a string sized to exactly the characters written; the string is emptied on failure.
int Base64EncodeToString(const uint8_t* bytes, int length, std::string& out);
// Decodes length characters into out, which must hold Base64DecodedLength(length) bytes. Returns the bytes written;
// 0 when out or text is null, the length is 0 or less, leaves a remainder of 1, or a character is outside the
// alphabet ("=" included: padded text is refused).
int Base64Decode(const Base64Tables& tables, uint8_t* out, const char* text, int length);
// The same with the standard alphabet into a vector sized to exactly the bytes written; false (and the vector
// emptied) on any failure above, or when the text is longer than an int can count.
bool Base64DecodeToBytes(std::string_view text, std::vector<uint8_t>& out);

// Deciphers a framed AES-256 ECB payload and appends the plaintext to output; returns output's size afterwards.
// The key supplies up to 32 bytes; the payload starts with the 32 - k bytes that complete the key, then one byte
// counting the padding at the end of the plaintext, then 16-byte blocks (a trailing partial block is ignored).
// A payload too short for its header, a padding count larger than the enciphered bytes, or plaintext to keep that
// the whole blocks do not cover appends nothing.
size_t Aes256EcbDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& payload,
                        std::vector<uint8_t>& output);

// Largest output InflateToVector ever produces, whatever limit its caller passes.
constexpr size_t kInflateOutputLimit = size_t{1} << 30;
// The output limit of a caller that names none.
constexpr size_t kInflateDefaultLimit = size_t{64} << 20;

// Inflates one gzip or zlib stream (the framing is detected from its header; either's check value is verified)
// into output from its start, overwriting what is there and growing it as needed (an empty vector starts at 1024
// bytes, or at the limit when that is smaller), never past maxOutput (at most kInflateOutputLimit): each caller
// passes the most it can expect, so that a hostile stream costs little. Returns the number of bytes produced, which
// callers take as the valid length (the vector may be longer); 0 for empty input, a corrupt or truncated stream, or
// output beyond maxOutput. Bytes after the end of the stream are ignored.
int InflateToVector(const uint8_t* input, int length, std::vector<uint8_t>& output,
                    size_t maxOutput = kInflateDefaultLimit);

}  // namespace Velkor
