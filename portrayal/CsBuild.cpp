/*
 * Reads a chart feature's attributes by acronym and builds drawing instructions from names in the
 * current presentation library. An attribute read goes through the dictionary to a numeric code,
 * and the feature is then asked for that code; code 0 stands for an unknown acronym and ends the
 * read. The builders turn a name into an index first, and a negative index makes them return null
 * instead of an instruction. The library is looked up afresh on every call, so one must be current
 * before anything is built.
 */
#include "portrayal/CsBuild.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/Text.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"

namespace Velkor::CsBuild {

namespace {

// Compared by hand, so the result does not depend on the locale and a negative char needs no cast,
// as std::isspace would.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t Attributes::Code(std::string_view acronym) const
{
    const S57Attribute* attribute = dictionary_.FindAttribute(acronym);
    return attribute == nullptr ? 0 : attribute->code;
}

std::optional<std::string_view> Attributes::Text(std::string_view acronym) const
{
    const int32_t code = Code(acronym);
    if (code == 0) {
        return std::nullopt;
    }
    return feature_.FindAttribute(code);
}

bool Attributes::HasValue(std::string_view acronym) const
{
    const std::optional<std::string_view> text = Text(acronym);
    return text.has_value() && !text->empty();
}

// Both outputs are set before the lookup, so an unknown acronym leaves the caller with 0 and
// missing true, not with what the variables held before.
bool Attributes::Int(std::string_view acronym, int32_t& value, bool& missing) const
{
    value = 0;
    missing = true;
    const int32_t code = Code(acronym);
    return code != 0 && feature_.AttrInt(code, value, missing);
}

bool Attributes::Double(std::string_view acronym, double& value, bool& missing) const
{
    value = 0.0;
    missing = true;
    const int32_t code = Code(acronym);
    return code != 0 && feature_.AttrDouble(code, value, missing);
}

bool Attributes::IntSet(std::string_view acronym, std::array<bool, 32>& set) const
{
    set.fill(false);
    const int32_t code = Code(acronym);
    return code != 0 && feature_.AttrIntList(code, set);
}

// Keeps order and duplicates, which IntSet cannot. Absent or empty text gives an empty list, but
// an empty item between or after separators still yields an entry: "4,3," gives three, the last
// read from empty text.
std::vector<int32_t> Attributes::IntListInOrder(std::string_view acronym) const
{
    std::vector<int32_t> values;
    const std::optional<std::string_view> text = Text(acronym);
    if (!text || text->empty()) {
        return values;
    }
    // A comma wins over a slash, so in text holding both the slash stays inside an item.
    const char separator = text->find(',') != std::string_view::npos   ? ','
                           : text->find('/') != std::string_view::npos ? '/'
                                                                       : '\0';
    if (separator == '\0') {
        std::string whole(*text);
        Trim(whole);
        values.push_back(LeadingInteger(whole));
        return values;
    }
    size_t start = 0;
    // The test is <= so that an empty item after a final separator is still read. The last item
    // ends at the text's size, which puts start one past it and ends the loop before substr could
    // throw.
    while (start <= text->size()) {
        const size_t end = std::min(text->find(separator, start), text->size());
        values.push_back(LeadingInteger(text->substr(start, end - start)));
        start = end + 1;
    }
    return values;
}

bool Meets(const std::array<bool, 32>& set, std::initializer_list<int> values)
{
    for (int value : values) {
        // The range test comes first: a value outside 0 to 31 has no place in the set and is
        // skipped.
        if (value >= 0 && value < 32 && set[static_cast<size_t>(value)]) {
            return true;
        }
    }
    return false;
}

// The qualified name calls the wider base function; unqualified, this one would call itself. A
// result of 3000000000 is held to 2147483647 instead of wrapping to a negative number.
int32_t LeadingInteger(std::string_view text)
{
    const long long value = Velkor::LeadingInteger(text);
    return static_cast<int32_t>(
        std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Finds by hand where the number ends, then converts just that stretch: "-2.5e3m" stops before the
// "m" and gives -2500.
double LeadingNumber(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so "5." and ".5" are numbers while "-" and "."
    // give 0. Past this check the text has a character at start, which the sign test below relies
    // on.
    if (digits == 0) {
        return 0.0;
    }
    // The exponent is taken in only once a digit follows it: "12e+" keeps its end after the "12"
    // and gives 12.
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                ++j;
            }
            end = j;
        }
    }
    // from_chars takes no leading "+".
    size_t first = start;
    if (text[first] == '+') {
        ++first;
    }
    // A number beyond the range of a double reads as 0, like one that is not a number.
    double value = 0.0;
    const auto result = std::from_chars(text.data() + first, text.data() + end, value);
    return result.ec == std::errc{} ? value : 0.0;
}

// Gives -1 while no library is current, which the builders treat like any other negative index.
int16_t ColourIndex(std::string_view token)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    return library == nullptr ? int16_t{-1} : ToInstructionIndex(library->colorTokens.IndexOf(token));
}

int16_t SymbolIndex(std::string_view name)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    return library == nullptr ? int16_t{-1} : ToInstructionIndex(library->symbols.IndexOf(name));
}

int16_t LineStyleIndex(std::string_view name)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    return library == nullptr ? int16_t{-1} : ToInstructionIndex(library->linestyles.IndexOf(name));
}

// The caller must be ready for null, which means the name gave no usable index.
std::unique_ptr<InstBS> Symbol(std::string_view name)
{
    const int16_t index = SymbolIndex(name);
    if (index < 0) {
        return nullptr;
    }
    auto symbol = std::make_unique<InstSY>();
    symbol->symbol = index;
    return symbol;
}

std::unique_ptr<InstBS> SymbolRotated(std::string_view name, float rotation)
{
    const int16_t index = SymbolIndex(name);
    if (index < 0) {
        return nullptr;
    }
    auto symbol = std::make_unique<InstSYD>();
    symbol->symbol = index;
    symbol->rotation = rotation;
    return symbol;
}

// Stores the attribute's name, not its value: no feature is consulted here.
std::unique_ptr<InstBS> SymbolByAttribute(std::string_view name, std::string_view attribute)
{
    const int16_t index = SymbolIndex(name);
    if (index < 0) {
        return nullptr;
    }
    auto symbol = std::make_unique<InstSYA>();
    symbol->symbol = index;
    symbol->attribute = std::string(attribute);
    return symbol;
}

std::unique_ptr<InstBS> Line(InstLinePattern pattern, uint8_t width, std::string_view token)
{
    const int16_t colour = ColourIndex(token);
    if (colour < 0) {
        return nullptr;
    }
    auto line = std::make_unique<InstLS>();
    line->pattern = pattern;
    line->width = width;
    line->colour = colour;
    return line;
}

// The name is sought among the library's line styles, not its symbols.
std::unique_ptr<InstBS> ComplexLine(std::string_view name)
{
    const int16_t index = LineStyleIndex(name);
    if (index < 0) {
        return nullptr;
    }
    auto line = std::make_unique<InstLC>();
    line->linestyle = index;
    return line;
}

}  // namespace Velkor::CsBuild
