// Narrow and wide text: code-page conversions, ASCII case, UTF-8 sequence counting, splitting and trimming by
// character sets, a bounded formatter, the number-text test and two path-text operations.
//
// Narrow text (std::string) holds UTF-8, except for the few display texts the program keeps in the GBK code page.
// Wide text (std::wstring) holds one code point per unit.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// Code pages understood by the conversions.
constexpr unsigned kCodePageAnsi = 0;  // the system ANSI code page, which is GBK here
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

// Conversions stop at the first NUL. An invalid sequence in the input becomes U+FFFD (narrow to wide) and a
// character the target code page cannot hold becomes '?' (wide to narrow); the rest of the text is kept. An unknown
// code page gives an empty result.
std::wstring Utf8ToWide(std::string_view text, unsigned codePage = kCodePageUtf8);
std::string WideToUtf8(std::wstring_view text, unsigned codePage = kCodePageUtf8);

// Number of UTF-16 units the text would take ("longer than 8 units" and length limits count in these units).
size_t Utf16Length(std::wstring_view text);

int AsciiToUpper(int c);
int AsciiToLower(int c);
std::string AsciiToLowerText(std::string_view text);
// Case-insensitive comparison of ASCII letters; other bytes compare as they are.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Byte length of the UTF-8 sequence starting at bytes[0]: 0 when invalid, -k when a k-byte sequence is cut short,
// -1 when nothing is available.
int Utf8SequenceLength(const unsigned char* bytes, int available);
// The whole text is well-formed UTF-8 (RFC 3629): no stray continuation byte, overlong form, surrogate, value
// beyond U+10FFFF or cut-short sequence. Utf8SequenceLength is more lenient.
bool IsWellFormedUtf8(std::string_view text);
// Whole UTF-8 sequences from the start up to the first invalid or cut-short one.
int Utf8CharCount(std::string_view text);

constexpr size_t kNotFound = static_cast<size_t>(-1);

// Index of the first byte at or after start that belongs to the set; kNotFound when none, when the set is empty or
// when start is not below the text's length.
size_t FindFirstOfSet(std::string_view text, std::string_view set, size_t start);

// Appends the pieces between separators (any byte of the set), each trimmed of white space; returns how many were
// appended. An empty text or an empty set appends nothing.
int Split(std::string_view text, std::string_view set, bool skipEmpty, std::vector<std::string>& out);
int SplitByCharSet(std::string_view text, std::string_view set, std::vector<std::string>& out);
// "k1=v1,k2=v2" into a map; pieces that are not exactly one key and one value are ignored.
void SplitAnyOf(std::string_view text, std::string_view pairSet, std::string_view keyValueSet,
                std::map<std::string, std::string>& out);

// Appends the parts between occurrences of the separator string, trimmed of white space; empty parts are dropped.
int SplitString(std::string_view text, std::vector<std::string>& pieces, std::string_view separator);
// The text from position to the next separator; position moves past it, or to the end when there is none. A
// position at or past the end gives an empty token and stays.
std::string NextToken(std::string_view text, size_t& position, std::string_view separator);
// The last n bytes of the text, or the whole text when n is not smaller than its length.
std::string StringRight(std::string_view text, size_t n);

// The bytes of the white-space set: tab, line feed, vertical tab, form feed, carriage return and space.
extern const std::string_view kWhitespace;

void TrimLeft(std::string& text, std::string_view set);
void TrimRight(std::string& text, std::string_view set);
void Trim(std::string& text, std::string_view set = kWhitespace);
void TrimLeftWide(std::wstring& text);
void TrimRightWide(std::wstring& text);

// printf into a buffer of exactly 32 bytes; the number of characters written, or -1 with an empty buffer when the
// text cannot be formatted or does not fit in 31 characters.
int FormatToBuffer32(char (&buffer)[32], const char* format, ...) __attribute__((format(printf, 2, 3)));

// True for decimal numbers such as "12", "-1.5", ".5", "1e5", "1E-3": at least one digit before any exponent mark
// and one after it.
bool IsNumberText(std::string_view text);

// An integer read the way the C library does: leading white space, an optional sign, digits up to the first other
// character; 0 without digits. Saturates instead of overflowing.
long long LeadingInteger(std::string_view text);
// A decimal number read from the start of a text: leading white space, an optional sign, digits with an optional
// point and exponent; the rest is ignored, and a text without digits reads as 0. Independent of the locale; a
// magnitude beyond the double range reads as infinity, one below it as 0.
double LeadingDecimal(std::string_view text);

// The directory with a trailing separator ensured ("/" is appended; "/" and "\" both count as one).
std::string JoinPath(std::string_view directory);
// The last path component without its last extension: "C:\data\cell.001.znc" gives "cell.001".
std::string ExtractFileStem(std::string_view path);
// True for '/' and '\'.
constexpr bool IsPathSeparator(int c)
{
    return c == '/' || c == '\\';
}

}  // namespace Velkor
