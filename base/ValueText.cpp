/*
 * Turns positions, durations, distances, speeds and bearings into display texts, and typed
 * coordinates and date-times back into numbers. The angle formatters round with printf first and
 * then look at the text itself to see whether rounding reached 60 or 360. ParseCoordinateText
 * strips the sign, the closing quote and the hemisphere letter, lets Tokenise split the rest and
 * picks the reading by the number of tokens. ParseDateTime collects its numbers in two passes over
 * the same text, one for each separator. The ship-type table is built on the first call and only
 * read afterwards.
 */
#include "base/ValueText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "base/Text.h"

namespace Velkor {

namespace {

constexpr std::string_view kMissingText = "-.-";
constexpr std::string_view kDegreeSignGbk = "\xA1\xE3";
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kKnotsPerMetrePerSecond = 1.9438444924406046;  // 3600 / 1852
constexpr double kHalfNauticalMile = 926.0;
constexpr double kHundredNauticalMiles = 185200.0;
constexpr int kMostBearingDecimals = 6;

// printf of one double into a text of any length (very large magnitudes need more than 32 characters).
std::string FormatDouble(const char* format, double value)
{
    char small[64];
    int length = std::snprintf(small, sizeof(small), format, value);
    if (length < 0) {
        return {};
    }
    // snprintf returns the length without the closing zero, so a text of exactly 64 characters was
    // cut and needs the second pass.
    if (static_cast<size_t>(length) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(length));
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::wstring Widen(std::string_view ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// Whole degrees and the minutes text of a non-negative angle. Minutes that would show as 60 carry into the degrees,
// so that 31.9999999 degrees shows as 32 degrees and 0 minutes rather than 31 degrees and 60 minutes.
struct DegreesAndMinutes {
    double degrees;
    std::string minutes;
};

DegreesAndMinutes SplitMinutes(double magnitude, bool padMinutes)
{
    DegreesAndMinutes result{std::trunc(magnitude), {}};
    double minutes = (magnitude - result.degrees) * 60.0;
    result.minutes = FormatDouble(padMinutes ? "%06.3f" : "%.3f", minutes);
    // The fraction gives less than 60, so only rounding makes the text begin with 60: 59.9996
    // prints as 60.000. A value such as 6.012 begins with "6." and is left alone.
    if (result.minutes.rfind("60", 0) == 0) {
        result.degrees += 1.0;
        result.minutes = FormatDouble(padMinutes ? "%06.3f" : "%.3f", 0.0);
    }
    return result;
}

std::string FormatMicroDegrees(int32_t microDegrees, double limit, bool padDegrees, char positive, char negative)
{
    // Converted to double before the sign is dropped, because the smallest int32_t has no positive
    // counterpart.
    double magnitude = std::fabs(static_cast<double>(microDegrees)) / 1000000.0;
    DegreesAndMinutes parts = SplitMinutes(magnitude, false);
    if (parts.degrees > limit) {  // also the missing value
        return std::string(kMissingText);
    }
    std::string text = FormatDouble(padDegrees ? "%03.0f" : "%.0f", parts.degrees);
    text += kDegreeSignGbk;
    text += parts.minutes;
    text.push_back(microDegrees < 0 ? negative : positive);
    return text;
}

std::string FormatDegreesDM(double degrees, char positive, char negative)
{
    if (!std::isfinite(degrees)) {
        return std::string(kMissingText);
    }
    DegreesAndMinutes parts = SplitMinutes(std::fabs(degrees), true);
    std::string text = FormatDouble("%.0f", parts.degrees);
    text += kDegreeSignGbk;
    text += parts.minutes;
    text.push_back(degrees >= 0 ? positive : negative);
    return text;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

void TrimWide(std::wstring& text)
{
    TrimLeftWide(text);
    TrimRightWide(text);
}

std::string ToAnsi(std::wstring_view text)
{
    return WideToUtf8(text, kCodePageAnsi);
}

double TokenValue(std::wstring_view token)
{
    return LeadingDecimal(ToAnsi(token));
}

// The tokens of a typed coordinate: every character that is not a digit separates, and the walk stops at the first
// point so that the last token may carry a fraction.
struct CoordinateTokens {
    std::vector<std::wstring> tokens;
    ptrdiff_t lastSeparator = -1;
};

// In "31 30.5" the blank at index 2 closes the token "31", the point ends the walk, and the tail
// "30.5" becomes the second token. A plain "31.5" reaches the point before any separator and gives
// no tokens.
CoordinateTokens Tokenise(const std::wstring& text)
{
    CoordinateTokens result;
    const auto length = static_cast<ptrdiff_t>(text.size());
    for (ptrdiff_t i = 0; i < length; ++i) {
        wchar_t c = text[static_cast<size_t>(i)];
        if (IsDigit(c)) {
            continue;
        }
        if (c == L'.') {
            break;
        }
        size_t from = static_cast<size_t>(result.lastSeparator + 1);
        result.tokens.push_back(text.substr(from, static_cast<size_t>(i) - from));
        result.lastSeparator = i;
    }
    // A separator at index 0, as in "+5", adds no tail. The count stays at 1, and the caller then
    // reads the whole text as one number.
    if (result.lastSeparator > 0 && result.lastSeparator < length - 1) {
        result.tokens.push_back(text.substr(static_cast<size_t>(result.lastSeparator + 1)));
    }
    return result;
}

// Needs three tokens, which both callers check by count, and leaves the sign to them. 31, 30 and
// 29.9 give 31 + 0.5 + 0.0083056 = 31.5083056.
double DegreesMinutesSeconds(const std::vector<std::wstring>& tokens, CoordinatePieces& pieces)
{
    pieces.count = 3;
    pieces.minutes = TokenValue(tokens[1]);
    pieces.seconds = TokenValue(tokens[2]);
    return TokenValue(tokens[0]) + pieces.minutes / 60.0 + pieces.seconds / 3600.0;
}

bool ReadNumberText(std::wstring_view text, double& value)
{
    std::string narrow = ToAnsi(text);
    Trim(narrow);
    if (!IsNumberText(narrow)) {
        return false;
    }
    value = LeadingDecimal(narrow);
    return true;
}

// The name of each ship type in UTF-8; converted to GBK once.
std::string_view ShipTypeNameUtf8(uint8_t code)
{
    if (code >= 20 && code <= 29) {
        return "地效应船";
    }
    if (code >= 40 && code <= 49) {
        return "高速船";
    }
    switch (code) {
    case 30: return "渔船";
    case 31: return "拖船";
    case 32: return "拖船与拖带长度超过200m或宽度超过25m的船";
    case 33: return "疏浚或水下作业";
    case 34: return "潜水作业";
    case 35: return "参与军事行动";
    case 36: return "帆船";
    case 37: return "游艇";
    case 50: return "引航船";
    case 51: return "搜救船";
    case 52: return "拖船";
    case 53: return "港口供应船";
    case 54: return "防污染作业船";
    case 55: return "执法船";
    case 56:
    case 57: return "备用-留待指配给本地船舶";
    case 58: return "医疗运输";
    case 59: return "符合18号决议(Mob-83)的船舶";
    default: break;
    }
    if (code >= 60 && code <= 69) {
        return "客船";
    }
    if (code >= 70 && code <= 79) {
        return "货船";
    }
    if (code >= 80 && code <= 89) {
        return "油船";
    }
    if (code >= 90 && code <= 99) {
        return "其他类型船舶";
    }
    // Codes 0 to 19, 38, 39 and 100 to 255 have no name.
    return {};
}

int SaturatedInt(std::string_view digits)
{
    long long value = LeadingInteger(digits);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// For "2019-05-01 08:30:00" and "-" the pieces are "2019", "05" and "01 08:30:00", giving 2019, 5,
// 1. For ":" they are "2019-05-01 08", "30" and "00", giving 8, 30, 0. Taking the last number of
// the first piece and the first number of the others is what lets date and time share one text.
void CollectNumbers(std::string_view text, std::string_view separator, std::vector<int>& out)
{
    if (separator.empty() || text.find_first_of(separator) == std::string_view::npos) {
        return;
    }
    std::vector<std::string> pieces;
    SplitByCharSet(text, separator, pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        int number = i == 0 ? LastNumberInText(pieces[i]) : FirstNumberInText(pieces[i]);
        if (number != -1) {
            out.push_back(number);
        }
    }
}

}  // namespace

std::string FormatLatitudeMicro(int32_t microDegrees)
{
    return FormatMicroDegrees(microDegrees, 90.0, true, 'N', 'S');
}

std::string FormatLongitudeMicro(int32_t microDegrees)
{
    return FormatMicroDegrees(microDegrees, 180.0, false, 'E', 'W');
}

std::string FormatLatitudeDM(double degrees)
{
    return FormatDegreesDM(degrees, 'N', 'S');
}

std::string FormatLongitudeDM(double degrees)
{
    return FormatDegreesDM(degrees, 'E', 'W');
}

// Floor rounds towards minus infinity, so only the degrees carry a sign and minutes and seconds
// count upwards from them: -31.25 gives -32 degrees and 45 minutes.
std::wstring FormatDegreesMinutes(double value)
{
    if (!std::isfinite(value)) {
        return Widen(kMissingText);
    }
    double degrees = std::floor(value);
    double m = (value - degrees) * 60.0;
    double minutes = std::floor(m);
    std::string seconds = FormatDouble("%.1f", (m - minutes) * 60.0);
    if (seconds.rfind("60", 0) == 0) {  // rounds up to a whole minute
        seconds = "0.0";
        minutes += 1.0;
        // 31.99999 gives 59 minutes and 59.964 seconds, which print as 60.0; the carry runs
        // through the minutes and ends at 32 degrees, 0 minutes, 0.0 seconds.
        if (minutes >= 60.0) {
            minutes = 0.0;
            degrees += 1.0;
        }
    }
    // Adding 0.0 turns the floor of -0.0 into 0, which prints without a sign.
    std::wstring wide = Widen(FormatDouble("%.0f", degrees + 0.0));
    wide += L'\u00B0';
    wide += Widen(FormatDouble("%.0f", minutes));
    wide += L'\'';
    wide += Widen(seconds);
    wide += L'"';
    return wide;
}

bool ParseCoordinateText(std::wstring_view input, double& degrees)
{
    CoordinatePieces pieces;
    return ParseCoordinateText(input, degrees, pieces);
}

// Strips the outer marks first, then chooses the reading by the number of tokens. The pieces are
// filled only once the reading can no longer fail, which keeps them all zero for a refused text.
bool ParseCoordinateText(std::wstring_view input, double& degrees, CoordinatePieces& pieces)
{
    degrees = 0.0;
    pieces = {};
    std::wstring text(input);
    TrimWide(text);
    if (text.empty()) {
        return false;
    }
    bool negate = false;
    // Kept apart from negate, which S and W set too: a text with a leading minus may not also end
    // in a hemisphere letter, so "-31.5S" and "-31.5N" are both refused.
    bool leadingMinus = false;
    if (text.front() == L'-') {
        text.erase(0, 1);
        TrimWide(text);
        if (text.empty()) {
            return false;
        }
        leadingMinus = true;
        negate = true;
    }

    double value = 0.0;
    if (text.back() == L'"') {
        text.pop_back();
        TrimWide(text);
        if (text.empty()) {
            return false;
        }
        CoordinateTokens parts = Tokenise(text);
        if (parts.tokens.size() != 3) {
            return false;
        }
        value = DegreesMinutesSeconds(parts.tokens, pieces);
    } else {
        if (!IsDigit(text.back())) {
            if (leadingMinus) {
                return false;
            }
            switch (text.back()) {
            case L'E':
            case L'N':
            case L'e':
            case L'n': break;
            case L'S':
            case L'W':
            case L's':
            case L'w': negate = true; break;
            default: return false;
            }
            text.pop_back();
            TrimWide(text);
            if (text.empty()) {
                return false;
            }
        }
        CoordinateTokens parts = Tokenise(text);
        if (parts.tokens.size() == 2) {
            auto split = static_cast<size_t>(parts.lastSeparator);
            double whole = 0.0;
            double minutes = 0.0;
            // Each half has to be a number in itself. "31 30.5" is cut at index 2 and gives 31 +
            // 30.5 / 60 = 31.508333.
            if (!ReadNumberText(std::wstring_view(text).substr(0, split), whole) ||
                !ReadNumberText(std::wstring_view(text).substr(split + 1), minutes)) {
                return false;
            }
            value = whole + minutes / 60.0;
            pieces.count = 2;
            pieces.minutes = minutes;
        } else if (parts.tokens.size() == 3) {
            // A quote left in front of a hemisphere letter still fits here: in 31°30'29"N it
            // closes the third token and leaves no tail, so the count is 3.
            value = DegreesMinutesSeconds(parts.tokens, pieces);
        } else if (!ReadNumberText(text, value)) {
            return false;
        } else {
            pieces.count = 1;
        }
    }
    // The text here starts with the degrees (a leading '-' was taken off): any later '-' stood among the pieces.
    pieces.minusAfterDegrees = pieces.count >= 2 && text.find(L'-') != std::wstring::npos;
    // The sign goes on the finished sum, so minutes and seconds lead away from zero: "-31 30"
    // gives -31.5, not -30.5.
    degrees = negate ? -value : value;
    return true;
}

std::string FormatNumber(double value, bool absolute)
{
    if (!std::isfinite(value)) {
        return std::string(kMissingText);
    }
    if (std::fabs(value) <= 0.000001) {
        return "0";
    }
    return FormatDouble("%.1f", absolute ? std::fabs(value) : value);
}

std::wstring FormatDuration(int32_t seconds)
{
    // Tested first, because the marker is a valid positive number and would print as
    // 596523h14min7s.
    if (seconds == kMissingValue) {
        return Widen(kMissingText);
    }
    if (seconds <= 0) {
        return L"0s";
    }
    if (seconds < 60) {
        return std::to_wstring(seconds) + L"s";
    }
    if (seconds < 3600) {
        return std::to_wstring(seconds / 60) + L"min" + std::to_wstring(seconds % 60) + L"s";
    }
    // Fields are unpadded and zero fields stay: 7205 leaves a rest of 5 and prints as 2h0min5s.
    int32_t rest = seconds % 3600;
    return std::to_wstring(seconds / 3600) + L"h" + std::to_wstring(rest / 60) + L"min" + std::to_wstring(rest % 60) +
           L"s";
}

std::wstring FormatDistanceNm(double metres)
{
    if (std::isnan(metres)) {
        return Widen(kMissingText);
    }
    if (std::fabs(metres) < kHalfNauticalMile) {
        return Widen(FormatDouble("%.1f", metres)) + L"m";
    }
    // The limit itself still prints as 100.00nm. Infinity takes one of these two branches, so the
    // division sees finite values only.
    if (metres > kHundredNauticalMiles) {
        return L">100nm";
    }
    if (metres < -kHundredNauticalMiles) {
        return L"<-100nm";
    }
    return Widen(FormatDouble("%.2f", metres / kMetresPerNauticalMile)) + L"nm";
}

std::wstring FormatDistanceNmBare(double metres, std::wstring& unit)
{
    // NaN fails this comparison and falls through to the metres, where it is caught before the
    // conversion to int; its unit is then "m".
    if (std::fabs(metres) >= kHalfNauticalMile) {
        unit = L"nm";
        if (metres > kHundredNauticalMiles) {
            return L">100";
        }
        if (metres < -kHundredNauticalMiles) {
            return L"<-100";
        }
        return Widen(FormatDouble("%.2f", metres / kMetresPerNauticalMile));
    }
    unit = L"m";
    if (std::isnan(metres)) {
        return Widen(kMissingText);
    }
    return std::to_wstring(static_cast<int>(metres));  // |metres| < 926: the truncation is exact
}

std::wstring FormatSpeedKnots(double metresPerSecond)
{
    double knots = metresPerSecond * kKnotsPerMetrePerSecond;
    if (!std::isfinite(knots)) {
        return Widen(kMissingText);
    }
    // Keeps a tiny negative speed such as -0.005 knots from printing as "-0.0".
    if (std::fabs(knots) <= 0.01) {
        return L"0.0";
    }
    return Widen(FormatDouble("%.1f", knots));
}

std::string FormatBearingDegrees(double degrees, int decimals)
{
    if (!std::isfinite(degrees)) {
        return std::string(kMissingText);
    }
    const int places = std::clamp(decimals, 0, kMostBearingDecimals);
    // Adding 0 turns -0 into 0; a tiny negative angle becomes 360 itself, which the rounding check below takes.
    double turned = std::fmod(degrees, 360.0) + 0.0;
    // fmod keeps the sign of its first argument: -450 leaves -90, which becomes 270.
    if (turned < 0.0) {
        turned += 360.0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, turned);
    // The angle is at most 360 here, so a text beginning with 360 is the full circle; 36.04 begins
    // with "36." and stays.
    if (std::string_view(text).starts_with("360")) {
        std::snprintf(text, sizeof text, "%.*f", places, 0.0);
    }
    return text;
}

std::string AisShipTypeName(int code)
{
    // Built on the first call; the language makes other threads wait until it is complete. With
    // 256 entries each low byte is a valid index: 326 reads entry 70, and -1 reads entry 255,
    // which is empty.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> table;
        for (size_t i = 0; i < table.size(); ++i) {
            std::string_view utf8 = ShipTypeNameUtf8(static_cast<uint8_t>(i));
            table[i] = WideToUtf8(Utf8ToWide(utf8), kCodePageAnsi);
        }
        return table;
    }();
    return names[static_cast<uint8_t>(code)];
}

// A sign is not part of the run, so "-5" gives 5 and -1 can only mean that no digit was found.
int FirstNumberInText(std::string_view text)
{
    size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) {
        return -1;
    }
    size_t end = text.find_first_not_of("0123456789", start);
    return SaturatedInt(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

int LastNumberInText(std::string_view text)
{
    size_t last = text.find_last_of("0123456789");
    if (last == std::string_view::npos) {
        return -1;
    }
    // In "2019-05-01 08" the last digit is at index 12 and the nearest other character before it
    // at 10, so the run starts at 11 and gives 8.
    size_t before = text.find_last_not_of("0123456789", last);
    size_t start = before == std::string_view::npos ? 0 : before + 1;
    return SaturatedInt(text.substr(start, last + 1 - start));
}

void ParseDateTimeNumbers(std::string_view text, std::vector<int>& date, std::vector<int>& time,
                          std::string_view dateSeparator, std::string_view timeSeparator)
{
    date.clear();
    time.clear();
    CollectNumbers(text, dateSeparator, date);
    CollectNumbers(text, timeSeparator, time);
}

int64_t ParseDateTime(std::string_view text)
{
    std::vector<int> date;
    std::vector<int> time;
    ParseDateTimeNumbers(text, date, time, "-", ":");
    // A text with only a time gets the year here, and month and day 1 from the loop below. The
    // padding also makes the fixed indexes further down valid; numbers after the third are
    // ignored.
    if (date.empty()) {
        date.push_back(1970);
    }
    while (date.size() < 3) {
        date.push_back(1);
    }
    while (time.size() < 3) {
        time.push_back(0);
    }
    std::tm calendar{};
    // std::tm counts years from 1900 and months from 0, so 2019-05-01 is stored as 119, 4 and 1.
    calendar.tm_year = date[0] - 1900;
    calendar.tm_mon = date[1] - 1;
    calendar.tm_mday = date[2];
    calendar.tm_hour = time[0];
    calendar.tm_min = time[1];
    calendar.tm_sec = time[2];
    // A negative value lets mktime work out whether daylight saving time applies at that local
    // time.
    calendar.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&calendar));
}

}  // namespace Velkor
