// Helpers of the restriction, light, topmark, shoreline and position-quality procedures and of the feature texts:
// attributes of the feature read last, looked up by acronym in the loaded S-57 dictionary, and instructions made
// from presentation-library names (a name the library lacks makes no instruction: null).
//
// Render thread only, like the procedures that use them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/Instructions.h"

namespace Velkor {

class CurrentFeature;
class S57Dictionary;

namespace CsBuild {

// The attributes of one feature through the dictionary. An acronym the dictionary lacks reads as absent.
class Attributes {
public:
    Attributes(const CurrentFeature& feature, const S57Dictionary& dictionary)
        : feature_(feature), dictionary_(dictionary)
    {
    }

    // The attribute's code, 0 for an acronym the dictionary lacks.
    int32_t Code(std::string_view acronym) const;
    // The value bytes, or none when the feature lacks the attribute.
    std::optional<std::string_view> Text(std::string_view acronym) const;
    // Present with a non-empty value.
    bool HasValue(std::string_view acronym) const;
    // CurrentFeature::AttrInt: true when present; missing when absent or empty (value 0 then).
    bool Int(std::string_view acronym, int32_t& value, bool& missing) const;
    // CurrentFeature::AttrDouble the same way.
    bool Double(std::string_view acronym, double& value, bool& missing) const;
    // The value set of 0 to 31 (CurrentFeature::AttrIntList); all false and false when absent.
    bool IntSet(std::string_view acronym, std::array<bool, 32>& set) const;
    // The list values in their order, repeats kept: split at "," when there is one, else at "/", else the whole
    // value trimmed; each piece read as a decimal integer. Empty when absent.
    std::vector<int32_t> IntListInOrder(std::string_view acronym) const;

    const CurrentFeature& Feature() const { return feature_; }

private:
    const CurrentFeature& feature_;
    const S57Dictionary& dictionary_;
};

// Whether the set holds at least one of the values.
bool Meets(const std::array<bool, 32>& set, std::initializer_list<int> values);

// A decimal integer at the start of the text: leading white space, an optional sign, the digits up to the first
// other character; 0 without digits; saturated to 32 bits.
int32_t LeadingInteger(std::string_view text);
// A decimal number at the start of the text: leading white space, an optional sign, digits, a fraction and an
// exponent up to the first other character; 0 without a number.
double LeadingNumber(std::string_view text);

// Library look-ups; -1 without a library or for a name it lacks.
int16_t ColourIndex(std::string_view token);
int16_t SymbolIndex(std::string_view name);
int16_t LineStyleIndex(std::string_view name);

// SY(name), SYD(name, rotation), SYA(name, attribute), LS(pattern, width, token), LC(name); null when a name is
// missing.
std::unique_ptr<InstBS> Symbol(std::string_view name);
std::unique_ptr<InstBS> SymbolRotated(std::string_view name, float rotation);
std::unique_ptr<InstBS> SymbolByAttribute(std::string_view name, std::string_view attribute);
std::unique_ptr<InstBS> Line(InstLinePattern pattern, uint8_t width, std::string_view token);
std::unique_ptr<InstBS> ComplexLine(std::string_view name);

}  // namespace CsBuild
}  // namespace Velkor
