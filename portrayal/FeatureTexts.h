// The texts of a feature's TX and TE instructions, formed from the attributes of the feature read last: object
// names and informations in the national language first when the settings ask for it, the nature of the seabed
// (NATSUR) as English words, other attributes as they are. A TE's format is read by the code here and never handed
// to a printf-style function: only flags, width (at most 64) and precision (at most 32) are honoured, with the
// conversions d i u x X f e g and s; a length modifier is dropped and its conversion kept; "*", %n, %p and every
// other conversion show nothing. A quoted TX literal ("'Bay'") is shown without its quotes.
//
// Render thread only (the first pass's text stage).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Velkor {

class CurrentFeature;
class InstTE;
class InstTX;

// The name of a NATSUR value 1 to 18 ("mud" ... "boulder"); empty for any other value.
std::string_view NatsurName(int32_t value);

// Appends the shown text of one attribute of the feature; nothing without a dictionary, for an acronym the
// dictionary lacks or for an attribute the feature lacks. OBJNAM and INFORM read NOBJNM and NINFOM first when
// PortrayalSettings::NationalTextsFirst is set; NATSUR becomes its names joined by ",".
void TextAttributeValue(const CurrentFeature& feature, std::string_view acronym, std::string& out);

// Appends the shown text of a TE: the format (its quotes removed) with its conversions filled from the values of
// the instruction's attributes in order. Nothing when the format is empty or every value is empty or missing;
// conversions beyond the values stay as written.
void FormatTextExpression(const CurrentFeature& feature, const InstTE& instruction, std::string& out);

// The same with the values given (the data-source texts take theirs from a row): the format, its quotes removed,
// with its conversions filled from the values in order. Nothing when the format is empty, there are no values or
// every value is empty.
void FormatTextValues(std::string_view quotedFormat, std::span<const std::string> values, std::string& out);

// The text of a TX: the light description (CsLitdsn) for "'LITDSN'", else its literal without the quotes, else the
// attribute's shown text (TextAttributeValue).
void TextInstructionValue(const CurrentFeature& feature, const InstTX& instruction, std::string& out);

}  // namespace Velkor
