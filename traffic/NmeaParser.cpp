#include "traffic/NmeaParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "base/Clock.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

constexpr uint64_t kSaturated16 = 0xFFFF;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

// The comma-separated fields between '$' and '*'; field 0 is the talker and type. The parser reads no field
// beyond the fifteenth, so later ones are not kept.
class Fields {
public:
    explicit Fields(std::string_view body)
    {
        size_t start = 0;
        while (count_ < fields_.size()) {
            size_t comma = body.find(',', start);
            if (comma == std::string_view::npos) {
                fields_[count_++] = body.substr(start);
                break;
            }
            fields_[count_++] = body.substr(start, comma - start);
            start = comma + 1;
        }
    }
    // A field that the sentence does not have is empty.
    std::string_view operator[](size_t index) const { return index < count_ ? fields_[index] : std::string_view(); }

private:
    std::array<std::string_view, 16> fields_;
    size_t count_ = 0;
};

// Digits only. Values above a billion, far beyond any field's range, saturate there, so the scaling that follows
// cannot overflow.
bool ReadDigits(std::string_view digits, uint64_t& value)
{
    constexpr uint64_t kLimit = 1000000000;
    value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
        value = std::min(value * 10 + static_cast<uint64_t>(c - '0'), kLimit);
    }
    return true;
}

// A latitude (2 degree digits) or longitude (3) field "dd[d]mm[.mmm...]" in millionths of a degree. The minutes
// are read to the millionth, rounded at the seventh decimal; the division by 60 rounds half up.
bool ReadAngle(std::string_view field, size_t degreeDigits, int64_t& value)
{
    if (field.size() <= degreeDigits + 1) {
        return false;
    }
    size_t point = field.find('.');
    std::string_view whole = field.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    uint64_t degrees = 0;
    uint64_t minutes = 0;
    uint64_t unused = 0;
    if (whole.size() != degreeDigits + 2 || !ReadDigits(whole.substr(0, degreeDigits), degrees) ||
        !ReadDigits(whole.substr(degreeDigits), minutes) || !ReadDigits(fraction, unused)) {
        return false;
    }
    uint64_t microMinutes = minutes * 1000000;
    uint64_t scale = 100000;
    for (size_t i = 0; i < 6 && i < fraction.size(); ++i, scale /= 10) {
        microMinutes += static_cast<uint64_t>(fraction[i] - '0') * scale;
    }
    if (fraction.size() > 6 && fraction[6] >= '5') {
        ++microMinutes;
    }
    uint64_t microDegrees = microMinutes / 60 + (microMinutes % 60 >= 30 ? 1 : 0);
    value = static_cast<int64_t>(degrees * 1000000 + microDegrees);
    return true;
}

// A decimal "i[.ddd]" with `decimals` decimals kept, the last one raised when the next digit is 5 or more. An
// empty field is 0.
bool ReadScaled(std::string_view field, int decimals, uint64_t& value)
{
    size_t point = field.find('.');
    std::string_view whole = field.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    uint64_t unused = 0;
    if (!ReadDigits(whole, value) || !ReadDigits(fraction, unused)) {
        return false;
    }
    const auto kept = static_cast<size_t>(decimals);
    for (size_t i = 0; i < kept; ++i) {
        uint64_t digit = i < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0;
        value = value * 10 + digit;
    }
    if (fraction.size() > kept && fraction[kept] >= '5') {
        ++value;
    }
    return true;
}

uint16_t Saturate16(uint64_t value)
{
    return static_cast<uint16_t>(value > kSaturated16 ? kSaturated16 : value);
}

// Speed in knots to mm/s: round(hundredths of a knot * 18520 / 3600). An empty field is a speed the receiver does
// not have: nullopt, never 0, which would be a ship at rest.
bool ReadSpeed(std::string_view field, std::optional<uint16_t>& sog)
{
    sog.reset();
    if (field.empty()) {
        return true;
    }
    uint64_t hundredths = 0;
    if (!ReadScaled(field, 2, hundredths)) {
        return false;
    }
    sog = Saturate16((hundredths * 18520 + 1800) / 3600);
    return true;
}

// Course in degrees to hundredths. One that reads 360.00 after the rounding (359.995 to 360.004) is north, 0: the
// records' courses run from 0 to 359.99 (traffic/ShipUnits.h). An empty field is a course the receiver does not
// have (some give none at low speed, or before they have one): nullopt, never north.
bool ReadCourse(std::string_view field, std::optional<uint16_t>& cog)
{
    constexpr uint64_t kFullCircle = 36000;
    cog.reset();
    if (field.empty()) {
        return true;
    }
    uint64_t hundredths = 0;
    if (!ReadScaled(field, 2, hundredths)) {
        return false;
    }
    cog = hundredths == kFullCircle ? 0 : Saturate16(hundredths);
    return true;
}

// The VTG mode indicator (field 9, from NMEA 0183 version 2.3 on): 'N' says its data is not valid. Older receivers
// send no such field.
bool VtgDataValid(std::string_view mode)
{
    return mode.size() != 1 || (mode[0] != 'N' && mode[0] != 'n');
}

// A signed decimal number "[+-]digits[.digits]".
bool ReadDecimal(std::string_view field, float& value)
{
    std::string_view digits = field;
    if (!digits.empty() && digits[0] == '+') {
        digits.remove_prefix(1);
    }
    std::string_view unsigned_ = !digits.empty() && digits[0] == '-' ? digits.substr(1) : digits;
    size_t point = unsigned_.find('.');
    uint64_t unused = 0;
    std::string_view whole = unsigned_.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : unsigned_.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    if (!ReadDigits(whole, unused) || !ReadDigits(fraction, unused)) {
        return false;
    }
    double number = 0.0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        std::fabs(number) > std::numeric_limits<float>::max()) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

bool ReadPosition(const Fields& fields, size_t first, int32_t& latitude, int32_t& longitude)
{
    int64_t lat = 0;
    int64_t lon = 0;
    if (!ReadAngle(fields[first], 2, lat) || !ReadAngle(fields[first + 2], 3, lon)) {
        return false;
    }
    std::string_view north = fields[first + 1];
    std::string_view east = fields[first + 3];
    if (!north.empty() && (north[0] == 'S' || north[0] == 's')) {
        lat = -lat;
    }
    if (!east.empty() && (east[0] == 'W' || east[0] == 'w')) {
        lon = -lon;
    }
    // Two degree digits and two minute digits cannot leave the 32-bit range.
    latitude = static_cast<int32_t>(lat);
    longitude = static_cast<int32_t>(lon);
    return true;
}

void SetTalker(GpsFix& fix, std::string_view text)
{
    fix.talker[0] = text[1];
    fix.talker[1] = text[2];
    fix.talker[2] = '\0';
}

}  // namespace

NmeaParser& NmeaParser::Instance()
{
    static NmeaParser parser;
    return parser;
}

void NmeaParser::Reset()
{
    fix = {};
    lastError = NmeaParseError::None;
    rates_ = {};
    course_ = {};
    speed_ = {};
    fixLost_ = false;
}

void NmeaParser::SentenceRate::Note(uint64_t now)
{
    if (last_) {
        interval_ = now >= *last_ ? now - *last_ : 0;
    }
    last_ = now;
}

uint64_t NmeaParser::SentenceRate::HoldMilliseconds() const
{
    if (!interval_) {
        return kMotionHoldMilliseconds;
    }
    const uint64_t hold = std::min(*interval_, kMotionHoldLongestMilliseconds) * kMotionHoldIntervals;
    return std::clamp(hold, kMotionHoldMilliseconds, kMotionHoldLongestMilliseconds);
}

const NmeaParser::TalkerRates* NmeaParser::RatesOf(const char* talker) const
{
    for (const TalkerRates& rates : rates_) {
        if (rates.used && rates.talker[0] == talker[0] && rates.talker[1] == talker[1]) {
            return &rates;
        }
    }
    return nullptr;
}

NmeaParser::TalkerRates& NmeaParser::RatesFor(const char* talker, uint64_t now)
{
    TalkerRates* slot = nullptr;
    for (TalkerRates& rates : rates_) {
        if (rates.used && rates.talker[0] == talker[0] && rates.talker[1] == talker[1]) {
            slot = &rates;
            break;
        }
    }
    if (slot == nullptr) {
        // A free slot, else the talker heard from least lately.
        slot = &rates_[0];
        for (TalkerRates& rates : rates_) {
            if (!rates.used) {
                slot = &rates;
                break;
            }
            if (rates.lastUse < slot->lastUse) {
                slot = &rates;
            }
        }
        *slot = {};
        slot->used = true;
        slot->talker[0] = talker[0];
        slot->talker[1] = talker[1];
    }
    slot->lastUse = now;
    return *slot;
}

uint64_t NmeaParser::MotionHoldMilliseconds(NmeaSentence type, const char* talker) const
{
    const TalkerRates* rates = RatesOf(talker);
    if (rates == nullptr) {
        return kMotionHoldMilliseconds;
    }
    return type == NmeaSentence::Vtg ? rates->vtg.HoldMilliseconds() : rates->rmc.HoldMilliseconds();
}

uint64_t NmeaParser::MotionHoldMilliseconds(NmeaSentence type) const
{
    return MotionHoldMilliseconds(type, fix.talker);
}

uint16_t NmeaParser::MotionField::Take(const NmeaParser& parser, NmeaSentence by, const char* talker,
                                       std::optional<uint16_t> given, uint64_t now, uint16_t notAvailable)
{
    if (by == NmeaSentence::Rmc || by == NmeaSentence::Vtg) {
        Given& own = by == NmeaSentence::Rmc ? rmc_ : vtg_;
        if (given) {
            own = {true, *given, now, by, {talker[0], talker[1], '\0'}};
            standing_ = own;
        } else {
            standing_ = by == NmeaSentence::Rmc ? vtg_ : rmc_;
        }
    }
    const std::optional<uint64_t> until = StandsUntil(parser);
    if (until && standing_.at <= now && now <= *until) {
        return standing_.value;
    }
    return notAvailable;
}

std::optional<uint64_t> NmeaParser::MotionField::StandsUntil(const NmeaParser& parser) const
{
    if (!standing_.given) {
        return std::nullopt;
    }
    return standing_.at + parser.MotionHoldMilliseconds(standing_.by, standing_.talker);
}

void NmeaParser::TakeMotion(NmeaSentence by, const char* talker, std::optional<uint16_t> cog,
                            std::optional<uint16_t> sog)
{
    const uint64_t now = CurrentClock().TickMilliseconds();
    if (by == NmeaSentence::Rmc) {
        RatesFor(talker, now).rmc.Note(now);
    } else if (by == NmeaSentence::Vtg) {
        RatesFor(talker, now).vtg.Note(now);
    }
    if (fixLost_) {
        // No course or speed of a receiver without a fix: what a VTG says then is not taken.
        cog.reset();
        sog.reset();
        course_ = {};
        speed_ = {};
    }
    fix.cog = course_.Take(*this, by, talker, cog, now, kCogLimit);
    fix.sog = speed_.Take(*this, by, talker, sog, now, kSogNotAvailable);
}

void NmeaParser::LoseFix()
{
    fixLost_ = true;
    course_ = {};
    speed_ = {};
    fix.cog = kCogLimit;
    fix.sog = kSogNotAvailable;
}

NmeaSentence NmeaParser::Parse(std::string_view text)
{
    auto fail = [this](NmeaParseError error) {
        lastError = error;
        return NmeaSentence::None;
    };
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    size_t n = text.size();
    if (n <= 9 || text[0] != '$' || text[n - 3] != '*' || text[6] != ',') {
        return fail(NmeaParseError::Framing);
    }
    int checksum = 0;
    for (size_t i = 1; i < n - 3; ++i) {
        checksum ^= static_cast<unsigned char>(text[i]);
    }
    if (checksum != HexValue(text[n - 2]) * 16 + HexValue(text[n - 1])) {
        return fail(NmeaParseError::Checksum);
    }
    Fields fields(text.substr(1, n - 4));
    std::string_view type = text.substr(3, 3);
    const char talker[2] = {text[1], text[2]};
    int64_t now = CurrentClock().CalendarSeconds();

    if (type == "RMC") {
        fix.status = 'V';
        std::string_view status = fields[2];
        if (status.size() != 1 || (status[0] != 'A' && status[0] != 'a')) {
            LoseFix();
            return fail(NmeaParseError::Status);
        }
        int32_t latitude = 0;
        int32_t longitude = 0;
        if (!ReadPosition(fields, 3, latitude, longitude)) {
            return fail(NmeaParseError::Position);
        }
        std::optional<uint16_t> sog;
        std::optional<uint16_t> cog;
        if (!ReadSpeed(fields[7], sog) || !ReadCourse(fields[8], cog)) {
            return fail(NmeaParseError::Number);
        }
        fix.latitude = latitude;
        fix.longitude = longitude;
        fixLost_ = false;
        TakeMotion(NmeaSentence::Rmc, talker, cog, sog);
        fix.status = 'A';
        fix.fixTime = now;
        SetTalker(fix, text);
        lastError = NmeaParseError::None;
        return NmeaSentence::Rmc;
    }
    if (type == "GGA") {
        fix.status = 'V';
        fix.satellites = 0;
        fix.fixQuality = 0;
        fix.hdop = 0;
        // The fix quality first: a receiver without a fix leaves the position fields empty, and says so here.
        uint64_t quality = 0;
        if (!ReadDigits(fields[6], quality)) {
            return fail(NmeaParseError::Number);
        }
        if (fields[6].empty() || quality == 0) {
            LoseFix();
            return fail(NmeaParseError::NoFix);
        }
        int32_t latitude = 0;
        int32_t longitude = 0;
        if (!ReadPosition(fields, 2, latitude, longitude)) {
            return fail(NmeaParseError::Position);
        }
        uint64_t satellites = 0;
        uint64_t hdop = 0;
        if (!ReadDigits(fields[7], satellites) || !ReadScaled(fields[8], 1, hdop)) {
            return fail(NmeaParseError::Number);
        }
        fix.latitude = latitude;
        fix.longitude = longitude;
        fix.fixQuality = static_cast<uint8_t>(quality > 255 ? 255 : quality);
        fix.satellites = static_cast<uint8_t>(satellites > 255 ? 255 : satellites);
        fix.hdop = Saturate16(hdop);
        fixLost_ = false;
        TakeMotion(NmeaSentence::Gga, talker, std::nullopt, std::nullopt);
        fix.status = 'A';
        fix.fixTime = now;
        SetTalker(fix, text);
        lastError = NmeaParseError::None;
        return NmeaSentence::Gga;
    }
    if (type == "VTG") {
        if (!VtgDataValid(fields[9])) {
            return fail(NmeaParseError::Status);
        }
        std::optional<uint16_t> sog;
        std::optional<uint16_t> cog;
        if (!ReadCourse(fields[1], cog) || !ReadSpeed(fields[5], sog)) {
            return fail(NmeaParseError::Number);
        }
        TakeMotion(NmeaSentence::Vtg, talker, cog, sog);
        SetTalker(fix, text);
        lastError = NmeaParseError::None;
        return NmeaSentence::Vtg;
    }
    if (type == "ROT" || type == "HDT") {
        bool rot = type == "ROT";
        (rot ? fix.rotStatus : fix.headingStatus) = 'V';
        float value = 0.0f;
        if (fields[1].empty() || !ReadDecimal(fields[1], value)) {
            return fail(NmeaParseError::Number);
        }
        std::string_view flag = fields[2];
        char expected = rot ? 'A' : 'T';
        if (flag.size() != 1 || (flag[0] != expected && flag[0] != expected + ('a' - 'A'))) {
            return fail(NmeaParseError::Status);
        }
        if (rot) {
            fix.rotStatus = 'A';
            fix.rotTime = now;
            fix.rot = value;
            lastError = NmeaParseError::None;
            return NmeaSentence::Rot;
        }
        fix.headingStatus = 'A';
        fix.headingTime = now;
        fix.heading = value;
        lastError = NmeaParseError::None;
        return NmeaSentence::Hdt;
    }
    return fail(NmeaParseError::Unsupported);
}

}  // namespace Velkor
