#include "chart/InstructionText.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/Text.h"
#include "chart/InstList.h"
#include "chart/PresentationLibrary.h"

namespace Velkor {

namespace {

using Arguments = std::vector<std::string>;

constexpr std::array<std::string_view, 29> kProcedureNames = {
    "",       "CLRLIN", "DATCVR", "DEPARE", "DEPCNT", "DEPVAL", "LEGLIN", "LIGHTS", "LITDSN", "OBSTRN",
    "OWNSHP", "PASTRK", "QUAPOS", "QUALIN", "QUAPNT", "RESARE", "RESTRN", "RESCSP", "SAFCON", "SLCONS",
    "SEABED", "SNDFRM", "SOUNDG", "SYMINS", "TOPMAR", "UDWHAZ", "VESSEL", "VRMEBL", "WRECKS",
};

// The S-52 TX and TE fields that follow the text (and the TE attributes): HJUST, VJUST, SPACE, CHARS, XOFFS,
// YOFFS, COLOUR, DISPLAY.
constexpr size_t kS52TextFields = 8;
// The style TX and TE fields that follow the text: body size, both justifications, style, weight, wrap, both
// offsets, halo, halo colour, colour, display group.
constexpr size_t kStyleTextFields = 12;

// A decimal integer in the manner of the C library, narrowed to the field's width.
template <typename T>
T Integer(std::string_view text)
{
    return static_cast<T>(LeadingInteger(text));
}

int16_t Colour(const PresentationLibrary& library, std::string_view name)
{
    return ToInstructionIndex(library.colorTokens.IndexOf(name));
}

bool BeginsWithQuote(const std::string& argument)
{
    return !argument.empty() && argument.front() == '\'';
}

bool EndsWithQuote(const std::string& argument)
{
    return !argument.empty() && argument.back() == '\'';
}

// Joins arguments [first, last] into the first with "," between them.
void JoinArguments(Arguments& arguments, size_t first, size_t last)
{
    for (size_t i = first + 1; i <= last; ++i) {
        arguments[first] += ',';
        arguments[first] += arguments[i];
    }
    const auto begin = arguments.begin();
    arguments.erase(begin + static_cast<std::ptrdiff_t>(first + 1), begin + static_cast<std::ptrdiff_t>(last + 1));
}

// S-52 TX: a quoted text that held commas was split at them; it is joined again when the first argument opens a
// quote and the one that must be the text's last piece closes it. False when the count cannot be made 9.
bool MergeS52TextQuotes(Arguments& arguments)
{
    const size_t count = arguments.size();
    if (count < 1 + kS52TextFields) {
        return false;
    }
    if (count == 1 + kS52TextFields) {
        return true;
    }
    const size_t lastPiece = count - 1 - kS52TextFields;
    if (!BeginsWithQuote(arguments[0]) || !EndsWithQuote(arguments[lastPiece])) {
        return false;
    }
    JoinArguments(arguments, 0, lastPiece);
    return true;
}

// S-52 TE: every quoted argument before the last eight that was split at commas is joined again.
void MergeS52FormatQuotes(Arguments& arguments)
{
    for (size_t i = 0; i + kS52TextFields < arguments.size(); ++i) {
        if (!BeginsWithQuote(arguments[i])) {
            continue;
        }
        const size_t limit = arguments.size() - kS52TextFields;
        size_t last = limit - 1;
        for (size_t j = i; j < limit; ++j) {
            if (EndsWithQuote(arguments[j])) {
                last = j;
                break;
            }
        }
        if (last > i) {
            JoinArguments(arguments, i, last);
        }
    }
}

// The eight S-52 fields from the index on.
void SetS52TextFields(InstTX& text, const Arguments& arguments, size_t from, const PresentationLibrary& library)
{
    const long long hjust = LeadingInteger(arguments[from]);
    if (hjust >= 1 && hjust <= 3) {
        text.hjust = static_cast<uint8_t>(hjust);
    }
    const long long vjust = LeadingInteger(arguments[from + 1]);
    if (vjust >= 1 && vjust <= 3) {
        text.vjust = static_cast<uint8_t>(vjust);
    }
    text.wrap = LeadingInteger(arguments[from + 2]) == 3 ? 1 : 0;
    // CHARS: style, weight, width and body size, as in '15110'.
    std::string chars = arguments[from + 3];
    Trim(chars, "'");
    if (chars.size() > 3) {
        text.weight = chars[1] == '6' ? InstTextWeight::Bold : InstTextWeight::Plain;
        text.bodySize = Integer<int16_t>(std::string_view(chars).substr(3));
    }
    text.xOffset = Integer<int8_t>(arguments[from + 4]);
    text.yOffset = Integer<int8_t>(arguments[from + 5]);
    text.colour = Colour(library, arguments[from + 6]);
    text.displayGroup = Integer<int32_t>(arguments[from + 7]);
}

// The twelve style fields from the index on, taken as given.
void SetStyleTextFields(InstTX& text, const Arguments& arguments, size_t from, const PresentationLibrary& library)
{
    text.bodySize = Integer<int16_t>(arguments[from]);
    text.hjust = Integer<uint8_t>(arguments[from + 1]);
    text.vjust = Integer<uint8_t>(arguments[from + 2]);
    text.style = Integer<uint8_t>(arguments[from + 3]);
    text.weight = static_cast<InstTextWeight>(Integer<uint8_t>(arguments[from + 4]));
    text.wrap = Integer<uint8_t>(arguments[from + 5]);
    text.xOffset = Integer<int8_t>(arguments[from + 6]);
    text.yOffset = Integer<int8_t>(arguments[from + 7]);
    text.halo = Integer<uint8_t>(arguments[from + 8]);
    text.haloColour = text.halo != 0 ? Colour(library, arguments[from + 9]) : int16_t{0};
    text.colour = Colour(library, arguments[from + 10]);
    text.displayGroup = Integer<int32_t>(arguments[from + 11]);
}

std::unique_ptr<InstBS> S52Text(Arguments& arguments, const PresentationLibrary& library)
{
    if (!MergeS52TextQuotes(arguments)) {
        return nullptr;
    }
    auto text = std::make_unique<InstTX>();
    text->text = arguments[0];
    SetS52TextFields(*text, arguments, 1, library);
    return text;
}

std::unique_ptr<InstBS> S52FormattedText(Arguments& arguments, const PresentationLibrary& library)
{
    constexpr size_t kMinimum = 2 + kS52TextFields;
    if (arguments.size() < kMinimum) {
        return nullptr;
    }
    MergeS52FormatQuotes(arguments);
    if (arguments.size() < kMinimum) {
        return nullptr;
    }
    auto text = std::make_unique<InstTE>();
    text->text = arguments[0];
    const size_t fields = arguments.size() - kS52TextFields;
    for (size_t i = 1; i < fields; ++i) {
        std::string attribute = arguments[i];
        Trim(attribute, "'");
        text->attributes.push_back(std::move(attribute));
    }
    SetS52TextFields(*text, arguments, fields, library);
    return text;
}

std::unique_ptr<InstBS> StyleText(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.size() != 1 + kStyleTextFields) {
        return nullptr;
    }
    auto text = std::make_unique<InstTX>();
    text->text = arguments[0];
    SetStyleTextFields(*text, arguments, 1, library);
    return text;
}

std::unique_ptr<InstBS> StyleFormattedText(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.size() < 2 + kStyleTextFields) {
        return nullptr;
    }
    auto text = std::make_unique<InstTE>();
    text->text = arguments[0];
    const size_t fields = arguments.size() - kStyleTextFields;
    text->attributes.assign(arguments.begin() + 1, arguments.begin() + static_cast<std::ptrdiff_t>(fields));
    SetStyleTextFields(*text, arguments, fields, library);
    return text;
}

std::unique_ptr<InstBS> Symbol(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.empty() || arguments.size() > 2) {
        return nullptr;
    }
    const int32_t index = library.symbols.IndexOf(arguments[0]);
    if (index < 0) {
        return nullptr;
    }
    if (arguments.size() == 1) {
        auto symbol = std::make_unique<InstSY>();
        symbol->symbol = ToInstructionIndex(index);
        return symbol;
    }
    const std::string& rotation = arguments[1];
    if (IsNumberText(rotation)) {
        auto symbol = std::make_unique<InstSYD>();
        symbol->symbol = ToInstructionIndex(index);
        symbol->rotation = static_cast<float>(LeadingDecimal(rotation));
        return symbol;
    }
    if (rotation.size() == 6) {
        auto symbol = std::make_unique<InstSYA>();
        symbol->symbol = ToInstructionIndex(index);
        symbol->attribute = rotation;
        return symbol;
    }
    return nullptr;
}

std::unique_ptr<InstBS> SimpleLine(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.size() != 3) {
        return nullptr;
    }
    auto line = std::make_unique<InstLS>();
    line->pattern = arguments[0] == "DASH"   ? InstLinePattern::Dashed
                    : arguments[0] == "DOTT" ? InstLinePattern::Dotted
                                             : InstLinePattern::Solid;
    line->width = Integer<uint8_t>(arguments[1]);
    line->colour = Colour(library, arguments[2]);
    return line;
}

std::unique_ptr<InstBS> ComplexLine(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.size() != 1) {
        return nullptr;
    }
    const int32_t index = library.linestyles.IndexOf(arguments[0]);
    if (index < 0) {
        return nullptr;
    }
    auto line = std::make_unique<InstLC>();
    line->linestyle = ToInstructionIndex(index);
    return line;
}

// S-52 transparency levels 0 to 3; anything else stays opaque.
uint8_t AlphaOfTransparency(long long level)
{
    static constexpr std::array<uint8_t, 4> kAlpha = {255, 192, 128, 64};
    return level >= 0 && level <= 3 ? kAlpha[static_cast<size_t>(level)] : uint8_t{255};
}

std::unique_ptr<InstBS> AreaColour(const Arguments& arguments, const PresentationLibrary& library, bool style)
{
    if (arguments.empty() || arguments.size() > 2) {
        return nullptr;
    }
    auto area = std::make_unique<InstAC>();
    area->colour = Colour(library, arguments[0]);
    if (arguments.size() == 2) {
        area->alpha = style ? Integer<uint8_t>(arguments[1]) : AlphaOfTransparency(LeadingInteger(arguments[1]));
    }
    return area;
}

std::unique_ptr<InstBS> AreaPattern(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.empty()) {
        return nullptr;
    }
    const int32_t index = library.patterns.IndexOf(arguments[0]);
    if (index < 0) {
        return nullptr;
    }
    auto area = std::make_unique<InstAP>();
    area->pattern = ToInstructionIndex(index);
    return area;
}

std::unique_ptr<InstBS> Procedure(const Arguments& arguments)
{
    if (arguments.size() != 1) {
        return nullptr;
    }
    const CsProcedure procedure = CsProcedureFromName(arguments[0]);
    if (procedure == CsProcedure::None) {
        return nullptr;
    }
    auto call = std::make_unique<InstCS>();
    call->procedure = procedure;
    return call;
}

std::unique_ptr<InstBS> PointText(const Arguments& arguments)
{
    if (arguments.size() != 1) {
        return nullptr;
    }
    auto point = std::make_unique<InstDP>();
    point->text = arguments[0];
    return point;
}

std::unique_ptr<InstBS> StyledLine(const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.size() != 4) {
        return nullptr;
    }
    auto line = std::make_unique<InstSL>();
    line->width = Integer<uint8_t>(arguments[0]);
    line->colour = Colour(library, arguments[1]);
    line->cap = arguments[2] == "BUTT"     ? InstLineCap::Butt
                : arguments[2] == "SQUARE" ? InstLineCap::Square
                                           : InstLineCap::Default;
    line->join = arguments[3] == "MITER"   ? InstLineJoin::Miter
                 : arguments[3] == "BEVEL" ? InstLineJoin::Bevel
                                           : InstLineJoin::Default;
    return line;
}

enum class Grammar { S52, Style };

std::unique_ptr<InstBS> MakeInstruction(Grammar grammar, std::string_view command, Arguments& arguments,
                                        const PresentationLibrary& library)
{
    const bool style = grammar == Grammar::Style;
    if (command == "TX") {
        return style ? StyleText(arguments, library) : S52Text(arguments, library);
    }
    if (command == "TE") {
        return style ? StyleFormattedText(arguments, library) : S52FormattedText(arguments, library);
    }
    if (command == "SY") {
        return Symbol(arguments, library);
    }
    if (command == "LS") {
        return SimpleLine(arguments, library);
    }
    if (command == "LC") {
        return ComplexLine(arguments, library);
    }
    if (command == "AC") {
        return AreaColour(arguments, library, style);
    }
    if (command == "AP") {
        return AreaPattern(arguments, library);
    }
    if (command == "CS") {
        return Procedure(arguments);
    }
    if (style && command == "DP") {
        return PointText(arguments);
    }
    if (style && command == "SL") {
        return StyledLine(arguments, library);
    }
    return nullptr;
}

bool QuotesBalanced(std::string_view text)
{
    return std::count(text.begin(), text.end(), '\'') % 2 == 0;
}

// The text from position to the next separator that stands outside single quotes (quotes balanced), or to the next
// separator at all; position moves past it, or to the end when there is none.
std::string NextCommand(std::string_view text, size_t& position, char separator, bool quoted)
{
    if (!quoted) {
        return NextToken(text, position, std::string_view(&separator, 1));
    }
    bool inside = false;
    size_t end = position;
    while (end < text.size() && (inside || text[end] != separator)) {
        inside = text[end] == '\'' ? !inside : inside;
        ++end;
    }
    std::string token(text.substr(position, end - position));
    position = end < text.size() ? end + 1 : text.size();
    return token;
}

// The arguments of a command, split at the commas outside single quotes and trimmed of the blanks around them, so
// that a quoted text keeps its commas and the blanks after them; empty arguments are dropped. Where the quotes do
// not pair up every comma splits, and the text rules join quoted pieces again.
void SplitArguments(std::string_view text, Arguments& arguments)
{
    if (!QuotesBalanced(text)) {
        SplitString(text, arguments, ",");
        return;
    }
    size_t position = 0;
    while (position < text.size()) {
        std::string piece = NextCommand(text, position, ',', true);
        Trim(piece);
        if (!piece.empty()) {
            arguments.push_back(std::move(piece));
        }
    }
}

// The kind and name of the drawing an SY, LC or AP command names when the library lacks it ("symbol WIMCOM01"), or
// empty.
std::string MissingDrawing(std::string_view command, const Arguments& arguments, const PresentationLibrary& library)
{
    if (arguments.empty()) {
        return {};
    }
    const std::string& name = arguments[0];
    if (command == "SY" && library.symbols.IndexOf(name) < 0) {
        return "symbol " + name;
    }
    if (command == "LC" && library.linestyles.IndexOf(name) < 0) {
        return "line style " + name;
    }
    if (command == "AP" && library.patterns.IndexOf(name) < 0) {
        return "pattern " + name;
    }
    return {};
}

// SY(QUESMRK1) for a command that names a drawing the library lacks, so that the feature shows; the name goes to
// missing. Null for any other failed command, or when the library lacks the question mark too.
std::unique_ptr<InstBS> StandInForMissingDrawing(std::string_view command, const Arguments& arguments,
                                                 const PresentationLibrary& library, std::vector<std::string>* missing)
{
    std::string drawing = MissingDrawing(command, arguments, library);
    if (drawing.empty()) {
        return nullptr;
    }
    if (missing != nullptr) {
        missing->push_back(std::move(drawing));
    }
    const int32_t index = library.symbols.IndexOf(kMissingDrawingSymbol);
    if (index < 0) {
        return nullptr;
    }
    auto symbol = std::make_unique<InstSY>();
    symbol->symbol = ToInstructionIndex(index);
    return symbol;
}

void Parse(Grammar grammar, std::string_view text, const PresentationLibrary& library, InstList& list,
           std::vector<std::string>* missing)
{
    const bool quoted = QuotesBalanced(text);
    size_t position = 0;
    while (position < text.size()) {
        const std::string token = NextCommand(text, position, ';', quoted);
        if (token.size() < 2) {
            continue;
        }
        Arguments arguments;
        if (token.size() > 4) {
            SplitArguments(std::string_view(token).substr(3, token.size() - 4), arguments);
        }
        const std::string_view command = std::string_view(token).substr(0, 2);
        std::unique_ptr<InstBS> instruction = MakeInstruction(grammar, command, arguments, library);
        if (!instruction && grammar == Grammar::S52) {
            instruction = StandInForMissingDrawing(command, arguments, library, missing);
        }
        list.Append(std::move(instruction));
    }
}

}  // namespace

void ParseS52Instructions(std::string_view text, const PresentationLibrary& library, InstList& list,
                          std::vector<std::string>* missing)
{
    Parse(Grammar::S52, text, library, list, missing);
}

void ParseStyleInstructions(std::string_view text, const PresentationLibrary& library, InstList& list)
{
    Parse(Grammar::Style, text, library, list, nullptr);
}

CsProcedure CsProcedureFromName(std::string_view name)
{
    if (name.size() < 6) {
        return CsProcedure::None;
    }
    const std::string_view prefix = name.substr(0, 6);
    for (size_t number = 1; number < kProcedureNames.size(); ++number) {
        if (kProcedureNames[number] == prefix) {
            return static_cast<CsProcedure>(number);
        }
    }
    return CsProcedure::None;
}

std::string_view CsProcedureName(CsProcedure procedure)
{
    const auto number = static_cast<size_t>(procedure);
    return number < kProcedureNames.size() ? kProcedureNames[number] : std::string_view();
}

}  // namespace Velkor
