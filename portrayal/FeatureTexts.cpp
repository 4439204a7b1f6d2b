/*
 * Turns the attributes of the given feature into the text shown for a TX or TE instruction.
 * TextInstructionValue serves a TX and FormatTextExpression a TE; both read attributes through
 * TextAttributeValue, which chooses between national and international names and translates seabed
 * values. FormatTextExpression gathers one value per attribute and hands them to FormatTextValues,
 * which walks the format and has each conversion parsed, checked and rebuilt before a value is
 * formatted with it. The settings and the dictionary are the current ones at the time of the call.
 */
#include "portrayal/FeatureTexts.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Text.h"
#include "chart/Instructions.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsBuild.h"
#include "portrayal/CsLights.h"

namespace Velkor {

namespace {

// The position carries the meaning: NatsurName reads entry value - 1, so 4 gives "sand". Inserting
// or reordering names changes what the values show.
constexpr std::array<std::string_view, 18> kNatsurNames = {
    "mud",   "clay", "silt", "sand", "stone", "gravel", "pebbles",  "cobbles", "rock",
    "marsh", "lava", "snow", "ice",  "coral", "swamp",  "bog/moor", "shells",  "boulder",
};

// The value replaces out when the feature has the attribute; out is unchanged otherwise.
void ReadValue(const CsBuild::Attributes& attributes, std::string_view acronym, std::string& out)
{
    if (const std::optional<std::string_view> value = attributes.Text(acronym)) {
        out.assign(value->data(), value->size());
    }
}

// The national attribute first, then the international one when that left the text empty.
void ReadPreferred(const CsBuild::Attributes& attributes, std::string_view national, std::string_view international,
                   std::string& out)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    if (settings.NationalTextsFirst) {
        ReadValue(attributes, national, out);
        // A national attribute that is present but empty falls through to the international one as
        // well.
        if (!out.empty()) {
            return;
        }
    }
    ReadValue(attributes, international, out);
}

// One conversion of a format, taken apart.
struct Conversion {
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    bool star = false;   // a width or precision from the argument list
    bool valid = true;   // only flags, width, precision and length modifiers before the letter
    char letter = 0;
};

// Reads the parts in printf order; i only moves forward, and anything left over before the letter
// makes the conversion invalid. "%-08.3lf" gives flags "-0", width 8, precision 3 and letter f.
Conversion ParseConversion(std::string_view directive)
{
    // directive runs from the "%" through the letter.
    Conversion conversion;
    conversion.letter = directive.back();
    size_t i = 1;
    const size_t end = directive.size() - 1;
    while (i < end && std::string_view("-+ 0#").find(directive[i]) != std::string_view::npos) {
        if (conversion.flags.find(directive[i]) == std::string::npos) {
            conversion.flags += directive[i];
        }
        ++i;
    }
    auto number = [&](int& value) {
        if (i < end && directive[i] == '*') {
            conversion.star = true;
            ++i;
            return;
        }
        if (i < end && directive[i] >= '0' && directive[i] <= '9') {
            value = 0;
            while (i < end && directive[i] >= '0' && directive[i] <= '9') {
                // The cap applies after each digit, so a long run of digits can't overflow the
                // int.
                value = std::min(value * 10 + (directive[i] - '0'), 1000);
                ++i;
            }
        }
    };
    number(conversion.width);
    if (i < end && directive[i] == '.') {
        ++i;
        // A point without digits means precision 0, as in printf.
        conversion.precision = 0;
        number(conversion.precision);
    }
    while (i < end && std::string_view("hlLqjzt").find(directive[i]) != std::string_view::npos) {
        ++i;
    }
    conversion.valid = i == end;
    return conversion;
}

// The conversion rebuilt from its parsed parts, with the width and precision clamped.
std::string RebuiltDirective(const Conversion& conversion, char letter)
{
    std::string directive = "%";
    directive += conversion.flags;
    if (conversion.width >= 0) {
        directive += std::to_string(std::min(conversion.width, 64));
    }
    if (conversion.precision >= 0) {
        directive += '.';
        directive += std::to_string(std::min(conversion.precision, 32));
    }
    directive += letter;
    return directive;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The formatted value of one conversion; the directive was rebuilt by RebuiltDirective from checked parts.
void AppendConversion(const Conversion& conversion, const std::string& value, std::string& out)
{
    // A "*" would take an argument that isn't passed, so it is refused along with malformed
    // conversions.
    if (!conversion.valid || conversion.star) {
        return;
    }
    char buffer[32];
    switch (conversion.letter) {
    case 's': out += value; return;
    case 'd':
    case 'i':
        // An empty value adds nothing, so no number appears for an attribute the feature lacks.
        if (!value.empty() &&
            FormatToBuffer32(buffer, RebuiltDirective(conversion, 'd').c_str(), CsBuild::LeadingInteger(value)) >= 0) {
            out += buffer;
        }
        return;
    case 'u':
    case 'x':
    case 'X':
        if (!value.empty() && FormatToBuffer32(buffer, RebuiltDirective(conversion, conversion.letter).c_str(),
                                               static_cast<unsigned>(CsBuild::LeadingInteger(value))) >= 0) {
            out += buffer;
        }
        return;
    case 'f':
    case 'e':
    case 'g':
        if (!value.empty() && FormatToBuffer32(buffer, RebuiltDirective(conversion, conversion.letter).c_str(),
                                               CsBuild::LeadingNumber(value)) >= 0) {
            out += buffer;
        }
        return;
    default: return;  // c C o n p E G S: nothing
    }
}
#pragma GCC diagnostic pop

}  // namespace

std::string_view NatsurName(int32_t value)
{
    if (value < 1 || value > static_cast<int32_t>(kNatsurNames.size())) {
        return {};
    }
    return kNatsurNames[static_cast<size_t>(value - 1)];
}

void TextAttributeValue(const CurrentFeature& feature, std::string_view acronym, std::string& out)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr || dictionary->FindAttribute(acronym) == nullptr) {
        return;
    }
    const CsBuild::Attributes attributes(feature, *dictionary);
    const int32_t code = attributes.Code(acronym);
    if (code == attributes.Code("OBJNAM")) {
        ReadPreferred(attributes, "NOBJNM", "OBJNAM", out);
    } else if (code == attributes.Code("INFORM")) {
        ReadPreferred(attributes, "NINFOM", "INFORM", out);
    } else if (code == attributes.Code("NATSUR")) {
        const std::optional<std::string_view> value = attributes.Text("NATSUR");
        if (!value || value->empty()) {
            return;
        }
        std::vector<std::string> pieces;
        SplitString(*value, pieces, ",");
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            // "4,17" becomes "sand,shells"; a value outside 1 to 18 adds an empty name but keeps
            // its comma.
            out += NatsurName(CsBuild::LeadingInteger(pieces[i]));
        }
    } else {
        ReadValue(attributes, acronym, out);
    }
}

void FormatTextExpression(const CurrentFeature& feature, const InstTE& instruction, std::string& out)
{
    std::vector<std::string> values;
    values.reserve(instruction.attributes.size());
    for (const std::string& acronym : instruction.attributes) {
        // Each attribute takes a place even when it is missing, so that the values stay lined up
        // with the conversions.
        values.emplace_back();
        TextAttributeValue(feature, acronym, values.back());
    }
    FormatTextValues(instruction.text, values, out);
}

void FormatTextValues(std::string_view quotedFormat, std::span<const std::string> values, std::string& out)
{
    std::string format(quotedFormat);
    TrimLeft(format, "'");
    TrimRight(format, "'");
    if (format.empty()) {
        return;
    }
    // none_of is also true for an empty list, so the fixed words of a format don't appear on their
    // own.
    if (std::none_of(values.begin(), values.end(), [](const std::string& value) { return !value.empty(); })) {
        return;
    }
    constexpr std::string_view kLetters = "cCdiouxXeEfgGnpsS";
    size_t p = 0;
    size_t j = 0;
    size_t mark = format.find('%', p);
    while (mark != std::string::npos) {
        // p still stands behind the last conversion used, so the append after the loop copies the
        // rest unchanged.
        if (j >= values.size()) {
            break;
        }
        // With "clr %4.1lf m" and the value "20.5", this copies "clr "; the conversion is rebuilt
        // as "%4.1f" and adds 20.5, and the final append adds " m".
        out.append(format, p, mark - p);
        const size_t letter = format.find_first_of(kLetters, mark);
        // A "%" with no conversion letter after it ends the text there; what was appended before
        // stays.
        if (letter == std::string::npos) {
            return;
        }
        AppendConversion(ParseConversion(std::string_view(format).substr(mark, letter - mark + 1)), values[j], out);
        p = letter + 1;
        ++j;
        mark = format.find('%', p);
    }
    out.append(format, p, std::string::npos);
}

void TextInstructionValue(const CurrentFeature& feature, const InstTX& instruction, std::string& out)
{
    // Tested before IsLiteral, since this text is quoted like a literal but stands for a computed
    // description.
    if (instruction.text == "'LITDSN'") {
        std::string description;
        CsLitdsn(feature, description);
        out += description;
        return;
    }
    if (instruction.IsLiteral()) {
        out += instruction.Literal();
        return;
    }
    TextAttributeValue(feature, instruction.text, out);
}

}  // namespace Velkor
