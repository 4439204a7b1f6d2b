/*
 * Makes single drawing instructions from presentation library names and reads a feature's
 * attributes by acronym. The area makers resolve the name to an index first and return null when
 * that fails, so a caller must test the pointer before using it. The attribute readers all go
 * through AttributeCode, so without a dictionary or for an unknown acronym the feature is asked
 * for code 0.
 */
#include "portrayal/CsMakers.h"

#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsBuild.h"

namespace Velkor {

std::unique_ptr<InstBS> MakeAreaColour(std::string_view token)
{
    const int16_t colour = CsBuild::ColourIndex(token);
    if (colour < 0) {
        return nullptr;
    }
    auto fill = std::make_unique<InstAC>();
    fill->colour = colour;
    fill->alpha = 255;
    return fill;
}

std::unique_ptr<InstBS> MakeAreaPattern(std::string_view name)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    // The library is tested before its patterns are searched, and -1 stands for both failures, so
    // one test below covers a missing library and an unknown name.
    const int16_t index = library == nullptr ? int16_t{-1} : ToInstructionIndex(library->patterns.IndexOf(name));
    if (index < 0) {
        return nullptr;
    }
    auto pattern = std::make_unique<InstAP>();
    pattern->pattern = index;
    return pattern;
}

std::unique_ptr<InstBS> MakeSymbolRow(const std::vector<uint16_t>& symbols)
{
    if (symbols.empty()) {
        return nullptr;
    }
    auto row = std::make_unique<InstSYS>();
    row->symbols = symbols;
    return row;
}

int32_t AttributeCode(std::string_view acronym)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return 0;
    }
    const S57Attribute* attribute = dictionary->FindAttribute(acronym);
    return attribute == nullptr ? 0 : attribute->code;
}

bool FeatureDouble(const CurrentFeature& feature, std::string_view acronym, double& value, bool& missing)
{
    return feature.AttrDouble(AttributeCode(acronym), value, missing);
}

bool FeatureInt(const CurrentFeature& feature, std::string_view acronym, int32_t& value, bool& missing)
{
    return feature.AttrInt(AttributeCode(acronym), value, missing);
}

int32_t FeatureIntOr0(const CurrentFeature& feature, std::string_view acronym)
{
    int32_t value = 0;
    bool missing = true;
    // The returned presence is ignored because only missing matters here: an attribute that is
    // present but empty also gives 0. A caller cannot tell a stored 0 from no value.
    feature.AttrInt(AttributeCode(acronym), value, missing);
    return missing ? 0 : value;
}

bool FeatureIntList(const CurrentFeature& feature, std::string_view acronym, std::array<bool, 32>& flags)
{
    return feature.AttrIntList(AttributeCode(acronym), flags);
}

}  // namespace Velkor
