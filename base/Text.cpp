/*
 * Converts text between bytes and wide characters, and scans, splits, trims and reads byte strings
 * without consulting the C locale in its own tests of characters. The conversions cut the input at
 * its first NUL, then choose by code page between hand-written UTF-8 code and iconv, whose
 * descriptors live per thread. Strict UTF-8 decoding and validation share one sequence decoder,
 * while character counting uses a separate, looser length test. Byte-set searches and trims first
 * turn the set into a 256-entry table, and the splitters build on these and append to the caller's
 * container without clearing it. The two number readers share the step over white space and sign.
 */
#include "base/Text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Velkor {

// The length is given explicitly and must follow any change to the literal. The extern declaration
// in the header gives this const object external linkage; without it each const at namespace scope
// would stay local to its source file.
const std::string_view kWhitespace("\t\n\v\f\r ", 6);

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Returns a view into the caller's bytes, so nothing is copied and the result lives no longer than
// they do.
std::string_view UpToNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::wstring_view UpToNul(std::wstring_view text)
{
    size_t nul = text.find(L'\0');
    return nul == std::wstring_view::npos ? text : text.substr(0, nul);
}

// Surrogates D800 to DFFF are refused because they are halves of UTF-16 pairs, not characters. The
// parameter is unsigned so that a negative wchar_t, once cast, becomes a huge value and fails the
// first test.
bool IsValidCodePoint(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The code point of the well-formed UTF-8 sequence at p[0] (at most n bytes): its length, or 0 when the sequence is
// ill-formed (a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, or cut short).
size_t DecodeUtf8Sequence(const unsigned char* p, size_t n, uint32_t& c)
{
    // Reads p[0] before looking at n, so callers must pass at least one byte; both loops that call
    // this do so only while input is left.
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t minimum = 0;
    // C0 and C1 are left out because they could only begin overlong two-byte forms, and F5 upward
    // because they would exceed U+10FFFF. Such leads, like stray continuation bytes 80 to BF, keep
    // length 0 and are refused below.
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    if (length == 0 || length > n) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. After a
        // failure c may hold such a partial value, so it counts only when the returned length is
        // not 0.
        c = (c << 6) | (p[k] & 0x3F);
    }
    // The lead byte alone cannot rule out every bad form. E0 80 80 gives 0, below the minimum
    // 0x800; ED A0 80 gives the surrogate D800; F4 90 80 80 gives 0x110000, beyond the last code
    // point.
    return c >= minimum && IsValidCodePoint(c) ? length : 0;
}

std::wstring DecodeUtf8(std::string_view text)
{
    std::wstring out;
    // Each pass consumes at least one byte and adds one character, so the byte count is an upper
    // bound and the string need not grow again.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint32_t c = 0;
        const size_t length = DecodeUtf8Sequence(p + i, n - i, c);
        if (length > 0) {
            out.push_back(static_cast<wchar_t>(c));
            i += length;
        } else {
            out.push_back(kReplacement);
            // Moving on by one byte, not by the length the lead promised, keeps valid text that
            // follows a broken sequence: E2 82 41 gives two replacement characters and then 'A'.
            ++i;
        }
    }
    return out;
}

// Writes the lead byte with the length mark and the top bits, then six bits per continuation byte:
// U+20AC becomes E2 82 AC. An invalid value is written as U+FFFD, so the output stays well-formed;
// the '?' substitute belongs to the GBK direction.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (!IsValidCodePoint(c)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One iconv descriptor per thread and direction, reset before each use.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        // iconv_open reports failure as (iconv_t)-1, which is no descriptor and must not be passed
        // to iconv_close.
        if (Valid()) {
            iconv_close(handle_);
        }
    }
    // A copy would close the same descriptor a second time.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

iconv_t GbkToWideHandle()
{
    // A descriptor carries conversion state, so threads must not use one at the same time. Each
    // thread opens its own on its first call here and closes it when the thread ends. A failed
    // open is remembered too: that thread gets null on every later call.
    thread_local IconvHandle handle("WCHAR_T", "GBK");
    return handle.Valid() ? handle.Get() : nullptr;
}

iconv_t WideToGbkHandle()
{
    thread_local IconvHandle handle("GBK", "WCHAR_T");
    return handle.Valid() ? handle.Get() : nullptr;
}

std::wstring DecodeGbk(std::string_view text)
{
    iconv_t cd = GbkToWideHandle();
    if (cd == nullptr) {
        return {};
    }
    // Calling iconv without input returns the descriptor to its initial state, so nothing left by
    // an earlier conversion on this thread affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::wstring out;
    std::vector<wchar_t> chunk(text.size() + 1);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(chunk.data());
        size_t outLeft = chunk.size() * sizeof(wchar_t);
        size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        size_t produced = (chunk.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t);
        // iconv moves the input and output pointers even when it stops at an error, so the
        // characters converted before the bad byte are appended first and the replacement lands in
        // its right place.
        out.append(chunk.data(), produced);
        if (result == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // The output chunk was full: its content is already saved, and the next pass
                // starts again at the front of the chunk with the remaining input.
                continue;
            }
            // An invalid or cut-short sequence: one replacement character for its first byte.
            out.push_back(kReplacement);
            // Only one byte is skipped, so the byte after it is tried as the start of a new
            // character. inLeft must shrink along with the pointer, or the loop would read past
            // the text.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string EncodeGbk(std::wstring_view text)
{
    iconv_t cd = WideToGbkHandle();
    if (cd == nullptr) {
        return {};
    }
    std::string out;
    char buffer[8];
    // Character by character, so that one the code page lacks becomes '?' and the rest is kept.
    for (wchar_t c : text) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // c is the loop's own copy, so handing iconv a non-const pointer to it leaves the caller's
        // text alone.
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = sizeof(wchar_t);
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        if (!IsValidCodePoint(static_cast<uint32_t>(c)) ||
            iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            out.push_back('?');
        } else {
            out.append(buffer, sizeof(buffer) - outLeft);
        }
    }
    return out;
}

using ByteSet = std::array<bool, 256>;

// Answers membership with one lookup per byte, however large the set. The cast to unsigned char
// matters because char may be signed, and a byte such as E9 would then be a negative index.
ByteSet MakeSet(std::string_view set)
{
    ByteSet table{};
    for (const char c : set) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

}  // namespace

// Despite the name, the code page decides how the bytes are read. An empty result can mean empty
// input, a leading NUL, an unknown code page or a GBK converter that could not be opened; callers
// cannot tell these apart.
std::wstring Utf8ToWide(std::string_view text, unsigned codePage)
{
    text = UpToNul(text);
    if (text.empty()) {
        return {};
    }
    switch (codePage) {
    case kCodePageUtf8: return DecodeUtf8(text);
    case kCodePageAnsi:
    case kCodePageGbk: return DecodeGbk(text);
    default: return {};
    }
}

std::string WideToUtf8(std::wstring_view text, unsigned codePage)
{
    text = UpToNul(text);
    if (text.empty()) {
        return {};
    }
    switch (codePage) {
    case kCodePageUtf8: {
        std::string out;
        out.reserve(text.size());
        for (wchar_t c : text) {
            AppendUtf8(out, static_cast<uint32_t>(c));
        }
        return out;
    }
    case kCodePageAnsi:
    case kCodePageGbk: return EncodeGbk(text);
    default: return {};
    }
}

size_t Utf16Length(std::wstring_view text)
{
    size_t units = 0;
    for (wchar_t c : text) {
        // Code points above U+FFFF take a surrogate pair in UTF-16, so U+1F600 counts as 2.
        units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    return units;
}

// Changes only the 26 ASCII letters whatever the locale, and returns any other int unchanged,
// including negative values.
int AsciiToUpper(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int AsciiToLower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Bytes of multi-byte UTF-8 sequences are 80 or above and pass unchanged, so non-ASCII characters
// stay whole and keep their case.
std::string AsciiToLowerText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(AsciiToLower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(static_cast<unsigned char>(a[i])) != AsciiToLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int Utf8SequenceLength(const unsigned char* bytes, int available)
{
    if (bytes == nullptr || available <= 0) {
        return -1;
    }
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return 0;
    }
    // Entry k - 2 is the first lead byte too large for a k-byte sequence: E2 is not below E0, so k
    // moves on to 3, where it is below F0. Five- and six-byte forms are accepted, and overlong
    // forms and surrogates are not checked.
    static constexpr unsigned kBound[] = {0xE0, 0xF0, 0xF8, 0xFC, 0x100};
    for (int k = 2; k <= 6; ++k) {
        // Availability is tested before bytes[k - 1] is read, one byte at a time. A lead E2 with
        // one byte available therefore gives -2, and E2 82 with two available gives -3.
        if (available < k) {
            return -k;
        }
        if ((bytes[k - 1] & 0xC0) != 0x80) {
            return 0;
        }
        if (lead < kBound[k - 2]) {
            return k;
        }
    }
    return 0;
}

bool IsWellFormedUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = 0;
        const size_t length = DecodeUtf8Sequence(p + i, text.size() - i, c);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

int Utf8CharCount(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    int count = 0;
    while (i < n) {
        size_t left = n - i;
        // The length function takes an int, so a larger remainder is capped; a plain cast could
        // turn negative and end the count early. The cap changes no result, since at most six
        // bytes are examined.
        int length = Utf8SequenceLength(p + i, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (length <= 0) {
            break;
        }
        ++count;
        i += static_cast<size_t>(length);
    }
    return count;
}

size_t FindFirstOfSet(std::string_view text, std::string_view set, size_t start)
{
    if (set.empty() || start >= text.size()) {
        return kNotFound;
    }
    ByteSet table = MakeSet(set);
    for (size_t i = start; i < text.size(); ++i) {
        if (table[static_cast<unsigned char>(text[i])]) {
            return i;
        }
    }
    return kNotFound;
}

int Split(std::string_view text, std::string_view set, bool skipEmpty, std::vector<std::string>& out)
{
    if (text.empty() || set.empty()) {
        return 0;
    }
    int count = 0;
    auto take = [&](std::string_view piece) {
        std::string trimmed(piece);
        // Trimming comes before the emptiness test, so a piece of nothing but white space counts
        // as empty and is dropped when skipEmpty is set.
        Trim(trimmed);
        if (!(skipEmpty && trimmed.empty())) {
            out.push_back(std::move(trimmed));
            ++count;
        }
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t separator = FindFirstOfSet(text, set, start);
        if (separator == kNotFound) {
            break;
        }
        take(text.substr(start, separator - start));
        start = separator + 1;
    }
    // The text after the last separator is a piece even when it is empty: without skipEmpty,
    // "a,b," gives "a", "b" and "". SplitAnyOf depends on this to accept a key with an empty
    // value.
    take(start < text.size() ? text.substr(start) : std::string_view());
    return count;
}

int SplitByCharSet(std::string_view text, std::string_view set, std::vector<std::string>& out)
{
    return Split(text, set, true, out);
}

void SplitAnyOf(std::string_view text, std::string_view pairSet, std::string_view keyValueSet,
                std::map<std::string, std::string>& out)
{
    std::vector<std::string> pairs;
    Split(text, pairSet, true, pairs);
    for (const std::string& pair : pairs) {
        std::vector<std::string> parts;
        // Exactly two parts are required: "k=" stores an empty value, while "k" (one part) and
        // "a=b=c" (three) are passed over. When a key appears twice, the later value replaces the
        // earlier one.
        if (Split(pair, keyValueSet, false, parts) == 2) {
            out[parts[0]] = parts[1];
        }
    }
}

int SplitString(std::string_view text, std::vector<std::string>& pieces, std::string_view separator)
{
    if (text.empty() || separator.empty()) {
        return 0;
    }
    int count = 0;
    size_t start = 0;
    while (true) {
        // The separator is matched as a whole string, unlike the byte sets of Split. start never
        // goes beyond text.size(), so find and substr stay valid even when the text ends with a
        // separator.
        size_t next = text.find(separator, start);
        std::string piece(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        Trim(piece);
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            ++count;
        }
        if (next == std::string_view::npos) {
            break;
        }
        start = next + separator.size();
    }
    return count;
}

// Adjacent separators also give an empty token, so a loop should test position against the text's
// length, not the token, to know when it is done. An empty separator returns all the remaining
// text. Tokens are not trimmed.
std::string NextToken(std::string_view text, size_t& position, std::string_view separator)
{
    if (position >= text.size()) {
        return {};
    }
    size_t next = separator.empty() ? std::string_view::npos : text.find(separator, position);
    if (next == std::string_view::npos) {
        std::string token(text.substr(position));
        position = text.size();
        return token;
    }
    std::string token(text.substr(position, next - position));
    position = next + separator.size();
    return token;
}

// Counts bytes, so the cut can fall inside a multi-byte UTF-8 character.
std::string StringRight(std::string_view text, size_t n)
{
    return n >= text.size() ? std::string(text) : std::string(text.substr(text.size() - n));
}

void TrimLeft(std::string& text, std::string_view set)
{
    if (text.empty() || set.empty()) {
        return;
    }
    ByteSet table = MakeSet(set);
    size_t i = 0;
    while (i < text.size() && table[static_cast<unsigned char>(text[i])]) {
        ++i;
    }
    text.erase(0, i);
}

void TrimRight(std::string& text, std::string_view set)
{
    if (text.empty() || set.empty()) {
        return;
    }
    ByteSet table = MakeSet(set);
    size_t end = text.size();
    while (end > 0 && table[static_cast<unsigned char>(text[end - 1])]) {
        --end;
    }
    text.resize(end);
}

void Trim(std::string& text, std::string_view set)
{
    // Trimming the right end first leaves fewer bytes to move when the left end is erased.
    TrimRight(text, set);
    TrimLeft(text, set);
}

namespace {

bool IsWideWhitespace(wchar_t c)
{
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}

}  // namespace

void TrimLeftWide(std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && IsWideWhitespace(text[i])) {
        ++i;
    }
    text.erase(0, i);
}

void TrimRightWide(std::wstring& text)
{
    size_t end = text.size();
    while (end > 0 && IsWideWhitespace(text[end - 1])) {
        --end;
    }
    text.resize(end);
}

// Taking the array by reference keeps its size in the type, so sizeof gives 32 here and a buffer
// of another size does not compile.
int FormatToBuffer32(char (&buffer)[32], const char* format, ...)
{
    buffer[0] = '\0';
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, without the NUL: 31 fits, 32 or more was
    // cut. The cut text is cleared so that a caller ignoring the result does not use part of a
    // number.
    if (written < 0 || written >= static_cast<int>(sizeof(buffer))) {
        buffer[0] = '\0';
        return -1;
    }
    return written;
}

// One pass that checks each character against what came before it. The whole text must be the
// number, so white space around it makes the answer false, whereas LeadingDecimal skips it in
// front.
bool IsNumberText(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    bool pointSeen = false;
    bool exponentSeen = false;
    size_t exponentIndex = 0;
    bool mantissaDigit = false;
    bool exponentDigit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' || c == '-') {
            // A sign may stand only at the very start or directly after the exponent mark, as in
            // "-1e-3"; "1-2" is refused.
            if (!(i == 0 || (exponentSeen && i == exponentIndex + 1))) {
                return false;
            }
        } else if (c == '.') {
            if (text.size() < 2 || pointSeen || exponentSeen) {
                return false;
            }
            pointSeen = true;
        } else if (c == 'e' || c == 'E') {
            if (exponentSeen || i == 0 || i + 1 == text.size()) {
                return false;
            }
            exponentSeen = true;
            exponentIndex = i;
        } else if (c >= '0' && c <= '9') {
            (exponentSeen ? exponentDigit : mantissaDigit) = true;
        } else {
            return false;
        }
    }
    // The position checks alone would let "+", ".e5" and "1e+" through; requiring digits on both
    // sides of the mark refuses them. "5." passes.
    return mantissaDigit && (!exponentSeen || exponentDigit);
}

namespace {

// Skips the leading white space and an optional sign of a number text; returns the index after them.
size_t SkipSpaceAndSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && kWhitespace.find(text[i]) != std::string_view::npos) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

long long LeadingInteger(std::string_view text)
{
    bool negative = false;
    size_t i = SkipSpaceAndSign(text, negative);
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 still fits and gives LLONG_MAX, while 8 saturates. With a
        // minus sign that same 8 returns LLONG_MIN, which is the exact value.
        if (value > (LLONG_MAX - digit) / 10) {
            return negative ? LLONG_MIN : LLONG_MAX;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// First walks the text to find where the number ends, then has from_chars convert just that range.
// The sign is handled separately because from_chars does not accept a leading plus.
double LeadingDecimal(std::string_view text)
{
    bool negative = false;
    size_t i = SkipSpaceAndSign(text, negative);
    size_t start = i;
    auto skipDigits = [&] {
        size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    // Digits before and after the point are counted together, so ".5" and "5." are numbers and a
    // lone "." reads as 0.
    size_t digits = skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0) {
        return 0.0;
    }
    // The end is fixed before the exponent is tried and moves only if exponent digits follow, so
    // "2em" reads as 2.
    size_t end = i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            minus = text[i] == '-';
            ++i;
        }
        if (skipDigits() > 0) {  // an exponent mark without digits is not part of the number
            end = i;
            negativeExponent = minus;
        }
    }
    double value = 0.0;
    auto [unused, error] = std::from_chars(text.data() + start, text.data() + end, value);
    if (error == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::string JoinPath(std::string_view directory)
{
    // An empty directory stays empty; adding a separator would turn a relative name joined to it
    // into a path from the root.
    if (directory.empty()) {
        return {};
    }
    std::string out(directory);
    if (!IsPathSeparator(static_cast<unsigned char>(out.back()))) {
        out.push_back('/');
    }
    return out;
}

std::string ExtractFileStem(std::string_view path)
{
    path = UpToNul(path);
    if (path.empty()) {
        return {};
    }
    size_t start = 0;
    // A drive prefix is skipped even without a separator after it, so "C:cell.znc" gives "cell".
    if (path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':') {
        start = 2;
    }
    for (size_t i = start; i < path.size(); ++i) {
        if (IsPathSeparator(static_cast<unsigned char>(path[i]))) {
            start = i + 1;
        }
    }
    std::string_view name = path.substr(start);
    // A dot at the start of the name does not begin an extension: ".config" is returned whole,
    // while ".config.bak" gives ".config". A path ending in a separator has an empty name and
    // gives an empty result.
    size_t searchFrom = !name.empty() && name[0] == '.' ? 1 : 0;
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < searchFrom) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

}  // namespace Velkor
