// Small helpers of the depth, hazard and sounding procedures: area instructions and symbol rows made from library
// names (a name the presentation library lacks makes no instruction, null; lines and symbols are CsBuild's), and
// attributes of the feature read last looked up by their acronym in the S-57 dictionary.
//
// Render thread only, like the procedures that use them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chart/Instructions.h"

namespace Velkor {

class CurrentFeature;

// AC(token) with alpha 255.
std::unique_ptr<InstBS> MakeAreaColour(std::string_view token);
// AP(pattern name).
std::unique_ptr<InstBS> MakeAreaPattern(std::string_view name);
// SYS with the symbols; null when there are none.
std::unique_ptr<InstBS> MakeSymbolRow(const std::vector<uint16_t>& symbols);

// The attribute's code in the loaded dictionary, 0 without one or for an unknown acronym.
int32_t AttributeCode(std::string_view acronym);
// CurrentFeature::AttrDouble by acronym: present (even when empty); missing when absent or empty.
bool FeatureDouble(const CurrentFeature& feature, std::string_view acronym, double& value, bool& missing);
// CurrentFeature::AttrInt by acronym; value 0 when missing.
bool FeatureInt(const CurrentFeature& feature, std::string_view acronym, int32_t& value, bool& missing);
// The integer value, 0 when missing.
int32_t FeatureIntOr0(const CurrentFeature& feature, std::string_view acronym);
// CurrentFeature::AttrIntList by acronym; all false when absent.
bool FeatureIntList(const CurrentFeature& feature, std::string_view acronym, std::array<bool, 32>& flags);

// a >= b with the procedures' tolerance: greater, or within 1e-6.
inline bool AtLeast(double a, double b)
{
    return a > b || (a - b <= 1e-6 && b - a <= 1e-6);
}
inline bool NearlyEqual(double a, double b)
{
    return a - b <= 1e-6 && b - a <= 1e-6;
}
// a <= b with the tolerance.
inline bool AtMost(double a, double b)
{
    return a < b || NearlyEqual(a, b);
}

}  // namespace Velkor
