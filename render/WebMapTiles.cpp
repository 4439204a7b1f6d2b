/*
 * Draws web map tiles below or above the chart from a store kept per source, and asks for those
 * that are absent or expired. A draw picks a zoom, finds the tiles in view, joins the stored ones
 * into one block and hands the rest to the installed fetch service. PrepareWebMapRequest describes
 * the request to send and CompleteWebMapFetch takes its result, stores the tile and has the
 * waiting views redrawn, so that the next draw finds it. The source's lock guards its store,
 * pending sets and failure state; the functions that load, store or complete a tile take it
 * themselves and must be called without it.
 */
#include "render/WebMapTiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "base/Clock.h"
#include "base/FixedBuffer.h"
#include "base/LittleEndian.h"
#include "base/Matrix2x3.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartExcludeList.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"

namespace Velkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOrigin = 20037508.342789;  // the tile grid's origin, metres
constexpr int64_t kDefaultLifetime = 300;    // seconds a tile without usable cache headers stays fresh
// Caps what a source declares. At 23 the world is 2^31 pixels wide with tiles of 256, which the
// 64-bit pixel arithmetic below holds easily.
constexpr uint8_t kMaxZoom = 23;
// The wait doubles from 3 seconds with each failure in a row, until kLongestBackOffNs (300
// seconds) caps it.
constexpr uint64_t kFirstBackOffNs = 3000000000ULL;
constexpr uint64_t kLongestBackOffNs = 300000000000ULL;
// Two 64-bit times and the 16-bit length of the etag: 8 + 8 + 2 bytes.
constexpr size_t kRecordHeaderSize = 18;

// Not owned here. While it is null, tiles are drawn from the store alone and nothing is submitted
// or cancelled.
WebMapFetchService* installedService = nullptr;

// Points near a pole or beyond the date line project outside the square map; cutting them to its
// edge keeps the tile indices computed from them inside the grid.
double Clamp(double value)
{
    return std::clamp(value, -kHalfWorldWidth, kHalfWorldWidth);
}

// --- Spherical Mercator -----------------------------------------------------------------------------------------------

void SphericalForward(double latitude, double longitude, double& x, double& y)
{
    // Stops just short of the poles, where the tangent or its logarithm has no finite value.
    const double lat = std::clamp(latitude, -89.999999, 89.999999) * kDegreesToRadians;
    x = kWgs84SemiMajorAxis * longitude * kDegreesToRadians;
    y = kWgs84SemiMajorAxis * std::log(std::tan(kPi / 4.0 + lat / 2.0));
}

// Undoes SphericalForward: metres on the sphere back to degrees, for latitudes that its clamp
// leaves alone.
void SphericalInverse(double x, double y, double& latitude, double& longitude)
{
    longitude = x / kWgs84SemiMajorAxis * kRadiansToDegrees;
    latitude = (2.0 * std::atan(std::exp(y / kWgs84SemiMajorAxis)) - kPi / 2.0) * kRadiansToDegrees;
}

// Built on the first call and shared from then on; the language makes that first construction
// thread-safe.
const MercatorProjection& Wgs84Projection()
{
    static const MercatorProjection projection;
    return projection;
}

// Every projection other than Wgs84 counts as spherical, and drawing then skips the conversion
// between ellipsoid and sphere.
bool SphericalChartSet()
{
    return ChartSet::Instance().ProjectionKind() != CatalogProjection::Wgs84;
}

// --- HTTP dates -------------------------------------------------------------------------------------------------------

int Digits(std::string_view text, size_t at, size_t count)
{
    // Text that is too short gives the same -1 as a character that is no digit, so callers need
    // just one test for a negative result.
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The month (1 to 12) from its name's first letters; 0 when none.
int Month(std::string_view text, size_t at)
{
    if (at + 3 > text.size()) {
        return 0;
    }
    const char a = text[at];
    const char b = text[at + 1];
    const char c = text[at + 2];
    // Looks at no more letters than are needed to tell the twelve names apart, and case matters:
    // Jun and Jul differ in the third letter, Mar and May too.
    switch (a) {
    case 'D': return 12;
    case 'F': return 2;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    case 'A': return b == 'p' ? 4 : 8;
    case 'J': return b == 'a' ? 1 : (c == 'n' ? 6 : 7);
    case 'M': return c == 'r' ? 3 : 5;
    default: return 0;
    }
}

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the civil date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a counted year.
    year -= month <= 2 ? 1 : 0;
    // Blocks of 400 years, rounded down for negative years too, so that the year within the block
    // is 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 61 for May.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A block of 400 years has 146097 days, and 719468 days lie before 1970-01-01. That date
    // itself gives era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// " HH:MM:SS" at the position; false when it is not there or out of range.
bool ReadTime(std::string_view text, size_t at, int& hour, int& minute, int& second)
{
    // Nine characters are needed, the leading blank included; the length is tested first so that
    // the separators can be read.
    if (at + 9 > text.size() || text[at] != ' ' || text[at + 3] != ':' || text[at + 6] != ':') {
        return false;
    }
    hour = Digits(text, at + 1, 2);
    minute = Digits(text, at + 4, 2);
    second = Digits(text, at + 7, 2);
    // The lower bounds also reject the -1 that Digits gives for anything but two digits.
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Text made up of blanks alone gives an empty string.
std::string Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// Changes ASCII letters and leaves other bytes alone, whatever the locale; header names are
// compared in this form because HTTP ignores their case.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// An optional sign and one or more digits, nothing else; saturates far beyond any lifetime.
bool ReadSeconds(const std::string& text, int64_t& value)
{
    size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    // Empty text or a sign with nothing after it is no number.
    if (at >= text.size()) {
        return false;
    }
    int64_t number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        // The cap is applied at each digit, so neither number * 10 here nor the caller's now + age
        // can overflow, however long the text is.
        number = std::min<int64_t>(number * 10 + (text[at] - '0'), int64_t{1} << 40);
    }
    value = negative ? -number : number;
    return true;
}

// --- The view list ------------------------------------------------------------------------------------------------------

ChartView* ListedView(const void* pointer)
{
    // Compares addresses and does not follow the given pointer, so a requester whose view is no
    // longer listed simply gives null.
    for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
        if (view == pointer) {
            return view;
        }
    }
    return nullptr;
}

// Call with the source's lock held, as for HeldByOther.
bool HeldByAny(const WebMapSource& source, const WebMapTileKey& tile)
{
    for (const auto& [requester, tiles] : source.pending) {
        if (tiles.count(tile) != 0) {
            return true;
        }
    }
    return false;
}

bool HeldByOther(const WebMapSource& source, const WebMapRequester& self, const WebMapTileKey& tile)
{
    for (const auto& [requester, tiles] : source.pending) {
        if (requester != self && tiles.count(tile) != 0) {
            return true;
        }
    }
    return false;
}

// Brings the requester's pending set to the tiles it needs now: new ones are fetched unless another requester
// already waits for them (or the source is backing off), old ones nobody needs are cancelled. Under the lock.
void UpdateRequests(const std::shared_ptr<WebMapSource>& shared, const WebMapRequester& requester,
                    const std::vector<WebMapTileKey>& fetch)
{
    WebMapSource& source = *shared;
    // A view that updates its requests also clears out the entries of views that are gone or have
    // web maps switched off, so that these no longer count as waiting for a tile.
    if (requester.kind == 0) {
        for (auto it = source.pending.begin(); it != source.pending.end();) {
            ChartView* view = it->first.kind == 0 ? ListedView(it->first.pointer) : nullptr;
            if (it->first.kind == 0 && (view == nullptr || !view->showWebMaps)) {
                it = source.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::set<WebMapTileKey> before;
    auto found = source.pending.find(requester);
    if (found != source.pending.end()) {
        // The old set leaves the map before the loop below, so HeldByAny sees the other requesters
        // and not this one's own earlier wishes.
        before = std::move(found->second);
        source.pending.erase(found);
    }
    WebMapFetchService* service = installedService;
    const bool backingOff = source.BackingOff();
    std::set<WebMapTileKey> now;
    for (const WebMapTileKey& tile : fetch) {
        // A tile listed twice would otherwise be submitted twice: its first pass has already taken
        // it out of the old set.
        if (now.count(tile) != 0) {
            continue;
        }
        // Erasing a tile that is still wanted leaves in the old set just what is no longer needed.
        // With {A, B} before and {B, C} to fetch, B is kept, C is submitted and A is left over for
        // cancelling.
        if (before.erase(tile) != 0 || HeldByAny(source, tile)) {
            now.insert(tile);
        } else if (service != nullptr && !backingOff) {
            // Submit, and Cancel below, run with the source's lock held, so a service must not
            // call CompleteWebMapFetch from inside them. A tile passed over during back-off does
            // not enter the new set, and a later draw tries it again.
            service->Submit(shared, tile);
            now.insert(tile);
        }
    }
    for (const WebMapTileKey& tile : before) {
        // Another requester may still wait for the same tile; one request serves them all and goes
        // on as long as one of them needs it.
        if (service != nullptr && !HeldByOther(source, requester, tile)) {
            service->Cancel(source, tile);
        }
    }
    // Empty sets are not kept, so an entry in pending means that the requester waits for at least
    // one tile.
    if (!now.empty()) {
        source.pending[requester] = std::move(now);
    }
}

}  // namespace

// --- Records -------------------------------------------------------------------------------------------------------------

std::string WebMapTileKey::Text() const
{
    // The key of the tile in the store, such as 5/12/9. It must stay the same for a tile, or
    // stored records are no longer found.
    return std::to_string(zoom) + "/" + std::to_string(column) + "/" + std::to_string(row);
}

// The layout is expires at 0, lastModified at 8, the etag's length at 16, the etag from 18 and
// then the image up to the end. The image's length is not written: it is whatever remains.
std::vector<uint8_t> SerializeWebMapTileRecord(const WebMapTileRecord& record)
{
    // The length field has 16 bits, so a longer etag is cut to 65535 bytes to keep length and
    // contents in step.
    const size_t etagSize = std::min<size_t>(record.etag.size(), 0xFFFF);
    std::vector<uint8_t> bytes(kRecordHeaderSize + etagSize + record.image.size());
    StoreLittleEndian<int64_t>(bytes.data(), record.expires);
    StoreLittleEndian<int64_t>(bytes.data() + 8, record.lastModified);
    StoreLittleEndian<uint16_t>(bytes.data() + 16, static_cast<uint16_t>(etagSize));
    if (etagSize != 0) {
        std::memcpy(bytes.data() + kRecordHeaderSize, record.etag.data(), etagSize);
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!record.image.empty()) {
        std::memcpy(bytes.data() + kRecordHeaderSize + etagSize, record.image.data(), record.image.size());
    }
    return bytes;
}

// True when the header and the whole etag are there; the image may be empty. On false the record
// can already hold the times read from a short input, so callers must go by the result.
bool ParseWebMapTileRecord(const uint8_t* bytes, size_t size, WebMapTileRecord& record)
{
    if (bytes == nullptr) {
        return false;
    }
    if (size >= 8) {
        record.expires = LoadLittleEndian<int64_t>(bytes);
    }
    if (size >= 16) {
        record.lastModified = LoadLittleEndian<int64_t>(bytes + 8);
    }
    if (size < kRecordHeaderSize) {
        return false;
    }
    const size_t etagSize = LoadLittleEndian<uint16_t>(bytes + 16);
    // The etag's length comes from the data itself and is checked against the size before a byte
    // of the etag is read.
    if (size < kRecordHeaderSize + etagSize) {
        return false;
    }
    record.etag.assign(reinterpret_cast<const char*>(bytes + kRecordHeaderSize), etagSize);
    record.image.assign(reinterpret_cast<const char*>(bytes + kRecordHeaderSize + etagSize),
                        size - kRecordHeaderSize - etagSize);
    return true;
}

// --- HTTP dates and headers ------------------------------------------------------------------------------------------------

int64_t ParseHttpDate(std::string_view text)
{
    if (text.empty()) {
        return -1;
    }
    const size_t comma = text.find(',');
    const size_t blank = text.find(' ');
    // A blank before any comma marks the asctime form, "Sun Nov  6 08:49:37 1994". In "Sun, 06 Nov
    // 1994 08:49:37 GMT" and "Sunday, 06-Nov-94 08:49:37 GMT" the comma comes first.
    const bool asctime = blank != std::string_view::npos && (comma == std::string_view::npos || blank < comma);
    size_t at = 0;
    if (asctime) {
        at = blank;
    } else if (comma != std::string_view::npos) {
        at = comma + 1;
    } else {
        return -1;
    }
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    // The shortest rest that can be valid, "06-Nov-94 08:49:37", has 18 characters; this also
    // makes the direct reads of the separator below stay in range.
    if (text.size() - at < 18) {
        return -1;
    }
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!asctime) {
        day = Digits(text, at, 2);
        if (day < 0) {
            return -1;
        }
        const char separator = text[at + 2];
        month = Month(text, at + 3);
        if ((separator != ' ' && separator != '-') || month == 0) {
            return -1;
        }
        // Past the two digits, the separator and the month's three letters. The second separator
        // must equal the first, so "06-Nov 94" is refused.
        at += 6;
        if (at >= text.size() || text[at] != separator) {
            return -1;
        }
        ++at;
        if (separator == ' ') {
            year = Digits(text, at, 4);
            at += 4;
        } else {
            year = Digits(text, at, 2);
            at += 2;
            if (year >= 0) {
                // Years 00 to 69 fall in this century and 70 to 99 in the last: 24 becomes 2024,
                // 94 becomes 1994.
                year += year < 70 ? 2000 : 1900;
            }
        }
        // Whatever follows the time, such as GMT, is not looked at; the date is taken as UTC.
        if (year < 0 || !ReadTime(text, at, hour, minute, second)) {
            return -1;
        }
    } else {
        month = Month(text, at);
        if (month == 0) {
            return -1;
        }
        at += 3;
        // The asctime form pads a one-digit day with a second blank, so there may be more than one
        // here.
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const int two = Digits(text, at, 2);
        if (two >= 0) {
            day = two;
            at += 2;
        } else {
            // Two digits were tried first. For a day such as "6 " that attempt fails on the blank,
            // and the single digit is read instead.
            day = Digits(text, at, 1);
            at += 1;
        }
        if (day < 0 || !ReadTime(text, at, hour, minute, second)) {
            return -1;
        }
        at += 9;
        if (at >= text.size() || text[at] != ' ') {
            return -1;
        }
        year = Digits(text, at + 1, 4);
        if (year < 0) {
            return -1;
        }
    }
    // The month is 1 to 12 by now, as DaysInMonth needs. This refuses dates such as 29 February
    // 2023.
    if (day < 1 || day > DaysInMonth(year, month)) {
        return -1;
    }
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Gives empty text for a time that cannot be written with a four-digit year. The names come from
// fixed tables and not from the locale, because HTTP dates are in English.
std::string FormatHttpDate(int64_t seconds)
{
    static constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t time = static_cast<time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr || parts.tm_wday < 0 || parts.tm_wday > 6 || parts.tm_mon < 0 ||
        parts.tm_mon > 11 || parts.tm_year + 1900 > 9999 || parts.tm_year + 1900 < 0) {
        return {};
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

void ReadTileCacheHeaders(WebMapTileRecord& record, const WebMapHeaderList& headers, int64_t now)
{
    record.expires = -1;
    record.lastModified = -1;
    record.etag.clear();
    // max-age outranks Expires in whichever order the two arrive: it overwrites an earlier
    // Expires, and this flag makes a later one be ignored.
    bool maxAgeTaken = false;
    for (const auto& [name, value] : headers) {
        const std::string lower = Lower(name);
        if (lower == "last-modified") {
            record.lastModified = ParseHttpDate(value);
        } else if (lower == "cache-control") {
            size_t start = 0;
            // Runs once more when start equals the size, for an empty piece after a final comma;
            // the last piece sets start to size + 1, which ends the loop.
            while (start <= value.size()) {
                size_t end = value.find(',', start);
                if (end == std::string::npos) {
                    end = value.size();
                }
                const std::string directive = Trim(std::string_view(value).substr(start, end - start));
                start = end + 1;
                const size_t equals = directive.find('=');
                // Directives without a value, such as no-cache, and pieces with two equals signs
                // are passed over.
                if (directive.empty() || equals == std::string::npos ||
                    directive.find('=', equals + 1) != std::string::npos) {
                    continue;
                }
                int64_t age = 0;
                if (Trim(directive.substr(0, equals)) == "max-age" &&
                    ReadSeconds(Trim(directive.substr(equals + 1)), age)) {
                    // With now at 1000, "public, max-age=60" gives 1060.
                    record.expires = now + age;
                    maxAgeTaken = true;
                }
            }
        } else if (lower == "expires") {
            if (!maxAgeTaken) {
                record.expires = ParseHttpDate(value);
            }
        } else if (lower == "etag") {
            record.etag = value;
        }
    }
    // Covers absent and unreadable headers (-1), dates already past and max-age=0 alike. A tile
    // that has just arrived thus stays fresh for at least a moment, where it would otherwise be
    // asked for again at every draw.
    if (record.expires <= now) {
        record.expires = now + kDefaultLifetime;
    }
}

void AddConditionalHeaders(const WebMapTileRecord& record, WebMapHeaderList& headers)
{
    // A validator that the record lacks is left out. A lastModified of 0 is a real date, the start
    // of 1970, so the test below is for negative values.
    if (!record.etag.empty()) {
        headers.emplace_back("If-None-Match", record.etag);
    }
    if (record.lastModified >= 0) {
        headers.emplace_back("If-Modified-Since", FormatHttpDate(record.lastModified));
    }
}

// --- Coordinates ----------------------------------------------------------------------------------------------------------

GeoPoint Wgs84ToGcj02(GeoPoint point)
{
    const double lat = point.latitude;
    const double lon = point.longitude;
    // The shift applies inside this rectangle around China; points outside it, on its edge or not
    // a number come back unchanged.
    if (!(lon > 73.66 && lon < 135.05 && lat > 3.86 && lat < 53.55)) {
        return point;
    }
    if (IsInChartExcludeList(lon, lat)) {
        return point;
    }
    // The shift is a polynomial plus sine waves in the distance, in degrees, from 105 east and 35
    // north.
    const double x = lon - 105.0;
    const double y = lat - 35.0;
    // Part of both the latitude and the longitude shift, so it is computed once.
    const double common = (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0;
    const double dLat = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) +
                        common + (20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)) * 2.0 / 3.0 +
                        (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
    const double dLon = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) + common +
                        (20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)) * 2.0 / 3.0 +
                        (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
    const double phi = lat * kDegreesToRadians;
    const double s = std::sin(phi);
    const double w = 1.0 - 0.006693421622965943 * s * s;
    const double sw = std::sqrt(w);
    GeoPoint shifted;
    // Both shifts are in metres up to here. North becomes degrees through the ellipsoid's radius
    // along the meridian, east through the radius of the parallel, which shrinks with the cosine
    // of the latitude.
    shifted.latitude = lat + dLat * 180.0 / (6335552.717000426 / (w * sw) * kPi);
    shifted.longitude = lon + dLon * 180.0 / (6378245.0 / sw * std::cos(phi) * kPi);
    return shifted;
}

DoublePoint EllipsoidToWebMercator(double x, double y)
{
    double longitude = 0.0;
    double latitude = 0.0;
    // This projection takes and gives longitude before latitude, while the spherical functions
    // here put latitude first.
    Wgs84Projection().Inverse(x, y, longitude, latitude);
    DoublePoint point;
    SphericalForward(latitude, longitude, point.x, point.y);
    return {Clamp(point.x), Clamp(point.y)};
}

// The shift is defined in degrees, so the point goes from metres to degrees, is shifted there and
// is projected again.
DoublePoint WebMercatorToGcj02(double x, double y)
{
    GeoPoint point;
    SphericalInverse(x, y, point.latitude, point.longitude);
    point = Wgs84ToGcj02(point);
    DoublePoint out;
    SphericalForward(point.latitude, point.longitude, out.x, out.y);
    return {Clamp(out.x), Clamp(out.y)};
}

// Picks the first zoom whose world is at least as many pixels wide as the view's, so tiles are
// shrunk rather than enlarged, then steps back while they would look smaller than minTileSizeMm.
// The result does not exceed the lower of maxZoom and kMaxZoom.
uint8_t ChooseWebMapZoom(uint8_t minZoom, uint8_t maxZoom, float minTileSizeMm, double scale, float pixelSizeMm)
{
    const uint8_t zcap = std::min(maxZoom, kMaxZoom);
    if (minZoom > zcap) {
        return zcap;
    }
    double rounded = std::round(scale * kWorldWidth);
    // Written with a negation so that a scale that is not a number also ends at the lower bound.
    if (!(rounded >= 41.0)) {
        rounded = 41.0;
    }
    const double world = std::min(rounded, 4007501668.0);
    for (uint32_t z = minZoom; z < zcap; ++z) {
        double tilePixels = 256.0 * static_cast<double>(uint64_t{1} << z);
        // For a world 3000 pixels wide, zoom 3 has 2048 and is passed over; zoom 4 has 4096 and is
        // taken.
        if (tilePixels < world) {
            continue;
        }
        if (z == minZoom) {
            return minZoom;
        }
        // Continuing that example, a zoom 4 tile covers 256 * 3000 / 4096 = 187.5 pixels, or about
        // 46.9 mm at 0.25 mm a pixel. If 50 mm are asked for, zoom 3 with about 93.8 mm is chosen.
        while (static_cast<float>(pixelSizeMm * 256.0 * world / tilePixels) < minTileSizeMm && z > minZoom) {
            --z;
            tilePixels /= 2.0;
        }
        return static_cast<uint8_t>(z);
    }
    // Each zoom below the cap is too coarse for the view, so the cap is used without testing the
    // tile size.
    return zcap;
}

// --- Sources and the cache -----------------------------------------------------------------------------------------------

WebMapSource::WebMapSource()
{
    store.NoTrim = true;
    // The store points at a member of this same object, so the pointer holds just as long as the
    // source stays at its address.
    store.memory = &storeMemory;
}

// Call with the source's lock held. Once the time has passed, requests flow again although
// failures is still set; an answer resets it, another failure lengthens the wait. The clock is
// monotonic, so setting the calendar does not disturb it.
bool WebMapSource::BackingOff() const
{
    return failures != 0 && CurrentClock().MonotonicNanoseconds() < retryNotBefore;
}

// Ownership stays with the caller; installing null stops further requests.
void InstallWebMapFetchService(WebMapFetchService* service)
{
    installedService = service;
}

WebMapFetchService* InstalledWebMapFetchService()
{
    return installedService;
}

WebMapTileCache::WebMapTileCache()
{
    lastCheckTime_.store(static_cast<int64_t>(CurrentClock().MonotonicNanoseconds()));
}

// Created on first use and never destroyed, so that threads and static destructors still running
// at process exit can use it.
WebMapTileCache& WebMapTileCache::Instance()
{
    static WebMapTileCache* cache = new WebMapTileCache();
    return *cache;
}

void WebMapTileCache::DrawLayer(Canvas& canvas, ChartView& view, const ViewTransform& transform, bool fetch,
                                bool belowChart)
{
    const WebMapSourceList& list = belowChart ? below : above;
    for (size_t i = 0; i < list.size(); ++i) {
        if (RenderAbortRequested()) {
            return;
        }
        // This copy of the shared pointer keeps the source alive for as long as it is being drawn,
        // even if the list lets go of it.
        const std::shared_ptr<WebMapSource> source = list[i];
        if (source != nullptr) {
            // Kind 0 marks a requester whose pointer is a ChartView; later sources in the list are
            // drawn over earlier ones.
            DrawWebMapTiles(source, canvas, WebMapRequester{0, &view}, transform, fetch);
        }
    }
}

bool WebMapTileCache::BelowComplete()
{
    WebMapFetchService* service = installedService;
    if (service == nullptr) {
        // Without a service no tile can arrive, so there is nothing to wait for.
        return true;
    }
    for (const std::shared_ptr<WebMapSource>& source : below) {
        if (source != nullptr && service->HasPendingFetch(*source)) {
            return false;
        }
    }
    return true;
}

// Reports a failed request at the moment a retry makes sense, and then clears the flag so that it
// is reported once. A failure at 10 s with a wait of 3 s gives false at 11 s and true from 13 s
// until it is taken.
bool WebMapTileCache::TakeRequestFailed()
{
    if (!requestFailed_.load()) {
        return false;
    }
    const uint64_t now = CurrentClock().MonotonicNanoseconds();
    bool failing = false;
    bool due = false;
    for (const WebMapSourceList* list : {&below, &above}) {
        for (const std::shared_ptr<WebMapSource>& source : *list) {
            if (source == nullptr) {
                continue;
            }
            // One source is locked at a time, so no order between their locks has to be kept.
            std::lock_guard<std::mutex> guard(source->lock);
            if (source->failures != 0) {
                failing = true;
                due = due || now >= source->retryNotBefore;
            }
        }
    }
    // The flag stays set while every failing source is still waiting. It is taken as soon as one
    // is due, or when none is failing any more because an answer has come since.
    if (failing && !due) {
        return false;
    }
    requestFailed_.store(false);
    return true;
}

// Gives the engine access to the tile cache through function hooks.
void AddWebMapHooks(EngineHooks& hooks)
{
    hooks.webMapLastCheckTime = [] { return WebMapTileCache::Instance().LastCheckTime(); };
    hooks.stampWebMapCheckTime = [](int64_t now) { WebMapTileCache::Instance().StampCheckTime(now); };
    hooks.takeWebMapRequestFailed = [] { return WebMapTileCache::Instance().TakeRequestFailed(); };
    hooks.webMapSourcesExist = [] { return WebMapTileCache::Instance().HasSources(); };
    // The view is passed in both roles: its layers are marked out of date and it is marked for
    // redrawing.
    hooks.requestWebMapRedraw = [](ChartView& view) { RequestWebMapRedraw(&view, &view); };
}

// --- Drawing ---------------------------------------------------------------------------------------------------------------

void DrawWebMapTiles(const std::shared_ptr<WebMapSource>& source, Canvas& canvas, const WebMapRequester& requester,
                     const ViewTransform& transform, bool fetch)
{
    // A view without an area has nothing to show and would give no usable tile range.
    if (source == nullptr || transform.width <= 0 || transform.height <= 0) {
        return;
    }
    const uint8_t zoom =
        ChooseWebMapZoom(source->minZoom, source->maxZoom, source->minTileSizeMm, transform.scale, PixelSizeMm());
    // Tiles along each axis, 2^zoom.
    const uint32_t side = uint32_t{1} << zoom;
    const bool spherical = SphericalChartSet();

    // The world rectangle of the viewport, in the source's Web Mercator.
    const double left = transform.x;
    const double top = transform.y;
    const double right = transform.x + transform.width;
    const double bottom = transform.y + transform.height;
    const DoubleRect world = transform.SetWorldRect(DoubleRect{left, top, right, bottom}, true);
    // Also turns away a rectangle whose sides are not numbers, since the comparisons are then
    // false.
    if (!(world.x2 > world.x1) || !(world.y2 > world.y1)) {
        return;
    }
    // The north-west corner, and below it the south-east one. Columns count from the west and rows
    // from the north, so this corner gives the first of both.
    DoublePoint low{world.x1, world.y2};
    DoublePoint high{world.x2, world.y1};
    if (!spherical) {
        low = EllipsoidToWebMercator(low.x, low.y);
        high = EllipsoidToWebMercator(high.x, high.y);
    }
    // The tiles of such a source are laid out in shifted coordinates, so the viewport has to be
    // shifted before it can be compared with their grid.
    if (source->gcj02) {
        low = WebMercatorToGcj02(low.x, low.y);
        high = WebMercatorToGcj02(high.x, high.y);
    }
    // Metres per tile pixel, with 2^(zoom + 8) pixels around the world: about 156543 at zoom 0,
    // halved at each further zoom.
    const double m = 40075016.685578 / static_cast<double>(uint64_t{1} << (zoom + 8));
    // Turns a distance from the grid's origin into a tile index: whole pixels first, then 256 to a
    // tile. At zoom 1 a pixel is about 78271.5 m, so 30000000 m is pixel 383 and tile 1.
    auto cell = [&](double offset) {
        return static_cast<uint32_t>(static_cast<uint64_t>(std::max(0.0, std::trunc(offset / m))) / 256);
    };
    // A viewport that reaches the eastern or southern edge of the world gives an index equal to
    // side, one past the last tile, hence the cap.
    const uint32_t firstColumn = std::min(cell(Clamp(low.x) + kOrigin), side - 1);
    const uint32_t lastColumn = std::min(cell(Clamp(high.x) + kOrigin), side - 1);
    // Northing grows upwards and rows grow downwards, so the distance is measured down from the
    // top.
    const uint32_t firstRow = std::min(cell(kOrigin - Clamp(low.y)), side - 1);
    const uint32_t lastRow = std::min(cell(kOrigin - Clamp(high.y)), side - 1);
    if (lastColumn < firstColumn || lastRow < firstRow) {
        return;
    }

    // The working transform: the view itself, or for a rotated view the view unrotated about the world point
    // under the centre of the visible part.
    ViewTransform work = transform;
    // The rotation is in hundredths of a degree, as the division by 100 at the final drawing
    // shows.
    const bool rotated = transform.rotation != 0;
    float centreX = 0.0f;
    float centreY = 0.0f;
    if (rotated) {
        const IntRect visible = transform.VisibleScreenRect();
        double px = 0.0;
        double py = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        if (visible.x2 > visible.x1 && visible.y2 > visible.y1) {
            sx = (visible.x1 + visible.x2) / 2.0;
            sy = (visible.y1 + visible.y2) / 2.0;
        }
        transform.ScreenToWorld(sx, sy, px, py);
        px = Clamp(px);
        py = Clamp(py);
        // Clamping may have moved the world point, so its screen position is computed afresh. The
        // canvas must later turn about the same point that the working transform is unrotated
        // about, or the tiles would land beside the chart.
        transform.WorldToScreenF(px, py, sx, sy);
        centreX = static_cast<float>(sx);
        centreY = static_cast<float>(sy);
        work.SetRotationCenter(px, py);
        work.SetRotation(0);
    }

    // Screen corners of the tile grid over the range.
    const uint32_t columns = lastColumn - firstColumn + 2;
    // Corners and not tiles: rows 3 to 5 are three tiles with four edges.
    const uint32_t rows = lastRow - firstRow + 2;
    // Limits the work and memory of one draw; a larger range draws no tiles at all.
    if (static_cast<uint64_t>(columns) * rows > 65536) {
        return;
    }
    std::vector<IntPoint> corners(static_cast<size_t>(columns) * rows);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            if (RenderAbortRequested()) {
                return;
            }
            double X = static_cast<double>(firstColumn + c) * 256.0 * m - kOrigin;
            double Y = kOrigin - static_cast<double>(firstRow + r) * 256.0 * m;
            // The shift has no direct inverse here, so it is applied once and taken off again: 2 *
            // geo - shifted is geo minus the shift found at geo. A latitude of 30.000 that shifts
            // to 29.998 gives 30.002. This is close because the shift changes slowly from place to
            // place.
            if (source->gcj02) {
                GeoPoint geo;
                SphericalInverse(X, Y, geo.latitude, geo.longitude);
                const GeoPoint shifted = Wgs84ToGcj02(geo);
                SphericalForward(2.0 * geo.latitude - shifted.latitude, 2.0 * geo.longitude - shifted.longitude, X, Y);
                X = Clamp(X);
                Y = Clamp(Y);
            }
            // Undoes the conversions of the viewport in reverse order: the shift is gone by now,
            // and the sphere gives way to the chart's ellipsoid last.
            if (!spherical) {
                GeoPoint geo;
                SphericalInverse(X, Y, geo.latitude, geo.longitude);
                Wgs84Projection().Forward(geo.longitude, geo.latitude, X, Y);
                X = Clamp(X);
                Y = Clamp(Y);
            }
            int32_t sx = 0;
            int32_t sy = 0;
            work.WorldToScreen(X, Y, sx, sy);
            corners[static_cast<size_t>(r) * columns + c] = IntPoint{sx, sy};
        }
    }
    // Takes a column and a row up to one past the last, for the far edges of the last tiles.
    auto corner = [&](uint32_t column, uint32_t row) {
        return corners[static_cast<size_t>(row - firstRow) * columns + (column - firstColumn)];
    };

    // The visible tiles.
    IntPoint quad[4];
    // The screen's corners go to the world through the real, rotated view and back through the
    // unrotated one. The viewport is then a tilted four-sided figure among upright tiles, ready
    // for the test below.
    if (rotated) {
        const double xs[4] = {left, right, right, left};
        const double ys[4] = {top, top, bottom, bottom};
        for (int i = 0; i < 4; ++i) {
            double wx = 0.0;
            double wy = 0.0;
            transform.ScreenToWorld(xs[i], ys[i], wx, wy);
            work.WorldToScreen(wx, wy, quad[i].x, quad[i].y);
        }
    }
    std::vector<WebMapTileKey> visible;
    // The bounds start out crossed over, so the first visible tile sets all four; they are used
    // just when there is one.
    uint32_t minColumn = lastColumn;
    uint32_t maxColumn = firstColumn;
    uint32_t minRow = lastRow;
    uint32_t maxRow = firstRow;
    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
            const IntPoint a = corner(column, row);
            const IntPoint b = corner(column + 1, row + 1);
            const IntRect box{a.x, a.y, b.x, b.y};
            // The comparisons are strict, so a tile that merely touches the edge of an unrotated
            // view is neither drawn nor fetched.
            const bool shown = rotated ? box.IntersectsQuad(quad)
                                       : box.x1 < right && left < box.x2 && box.y1 < bottom && top < box.y2;
            if (shown) {
                visible.push_back(WebMapTileKey{zoom, column, row});
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }
    if (visible.empty()) {
        return;
    }
    const int64_t centreColumn = (static_cast<int64_t>(firstColumn) + lastColumn) / 2;
    const int64_t centreRow = (static_cast<int64_t>(firstRow) + lastRow) / 2;
    // Nearest to the centre first. The tiles to fetch are gathered in this order, so requests go
    // out from the middle of the range. The tie-breaks on column and row leave no two tiles equal,
    // which makes the order the same at every draw.
    std::sort(visible.begin(), visible.end(), [&](const WebMapTileKey& p, const WebMapTileKey& q) {
        const int64_t pc = p.column - centreColumn;
        const int64_t pr = p.row - centreRow;
        const int64_t qc = q.column - centreColumn;
        const int64_t qr = q.row - centreRow;
        const int64_t pd = pc * pc + pr * pr;
        const int64_t qd = qc * qc + qr * qr;
        if (pd != qd) {
            return pd < qd;
        }
        if (p.column != q.column) {
            return p.column < q.column;
        }
        return p.row > q.row;
    });

    // The block of this draw.
    const int tile = source->doubleResolution ? 512 : 256;
    const int64_t blockWidth = static_cast<int64_t>(maxColumn - minColumn + 1) * tile;
    const int64_t blockHeight = static_cast<int64_t>(maxRow - minRow + 1) * tile;
    // At most 2^26 pixels, which is 1024 tiles of 256 or 256 tiles of 512; a larger block is not
    // drawn.
    if (blockWidth * blockHeight > (int64_t{1} << 26)) {
        return;
    }
    // The tiles are joined at their own size and the block is scaled in one piece, so that no
    // seams open between them and the opacity is applied once.
    OffscreenLayer block(static_cast<int>(blockWidth), static_cast<int>(blockHeight));
    if (!block.Bound()) {
        return;
    }
    Canvas& blockCanvas = block.Canvas();
    blockCanvas.BeginDraw();
    // Starts transparent, so that whatever lies beneath shows through where a tile is not there
    // yet.
    blockCanvas.Clear(Color(0, 0, 0, 0));
    Image tileImage;
    std::vector<WebMapTileKey> toFetch;
    const int64_t now = CurrentClock().CalendarSeconds();
    for (const WebMapTileKey& key : visible) {
        if (RenderAbortRequested()) {
            // Ends the drawing begun above before leaving; the target canvas and the pending
            // requests stay as they were.
            blockCanvas.EndDraw();
            return;
        }
        WebMapTileRecord record;
        const bool found = LoadWebMapTile(*source, key, record);
        // An expired tile is asked for again but still drawn below, so the map does not go blank
        // while the new one is on its way.
        if (found && record.expires < now && fetch) {
            toFetch.push_back(key);
        }
        if (!found) {
            if (fetch) {
                toFetch.push_back(key);
            }
        } else if (source->blankEtags.count(record.etag) != 0) {
            // A server's empty tile: nothing to draw.
        } else if (!record.image.empty() && tileImage.DecodeFromMemory(record.image.data(), record.image.size())) {
            const float x = static_cast<float>((key.column - minColumn) * static_cast<uint32_t>(tile));
            const float y = static_cast<float>((key.row - minRow) * static_cast<uint32_t>(tile));
            // Drawn at the image's own decoded size from the top left of its place, not stretched
            // to fill it.
            blockCanvas.DrawImage(tileImage, RectF{x, y, x + static_cast<float>(tileImage.Width()),
                                                   y + static_cast<float>(tileImage.Height())});
        } else {
            {
                // The stored record has no usable image. It is removed so that the next request
                // carries no validators from it; with them the server could answer 304, and the
                // bad record would be kept.
                std::lock_guard<std::mutex> guard(source->lock);
                source->store.DrainCompleted();
                source->store.RemoveAsync(key.Text(), [](bool) {});
            }
            // The tile may have been added just above for being expired; it would then be the last
            // entry, so looking at that one is enough.
            if (fetch && (toFetch.empty() || !(toFetch.back() == key))) {
                toFetch.push_back(key);
            }
        }
    }
    blockCanvas.EndDraw();
    if (RenderAbortRequested()) {
        return;
    }

    // The block is stretched between the outer corners of the visible tiles, which is where its
    // scale on the screen comes from.
    const IntPoint topLeft = corner(minColumn, minRow);
    const IntPoint bottomRight = corner(maxColumn + 1, maxRow + 1);
    const bool bound = canvas.HasTarget();
    if (rotated && bound) {
        canvas.Save();
        Matrix2x3 matrix = Matrix2x3::Identity();
        // The tiles were laid out unrotated, so the canvas is turned by the view's rotation about
        // the same centre. Save and Restore keep this from affecting later drawing.
        Matrix2x3::RotateAbout(matrix, -static_cast<float>(transform.rotation) / 100.0f, centreX, centreY);
        canvas.Transform(matrix);
    }
    canvas.DrawImage(block.Image(),
                     RectF{static_cast<float>(topLeft.x), static_cast<float>(topLeft.y),
                           static_cast<float>(bottomRight.x), static_cast<float>(bottomRight.y)},
                     RectI{}, static_cast<float>(source->opacity) / 255.0f);
    if (rotated && bound) {
        canvas.Restore();
    }

    // Requests. A requester that needs nothing now still gives up what it asked for before.
    if (!fetch || RenderAbortRequested()) {
        return;
    }
    // Taken this late because LoadWebMapTile locks the source itself for each tile above.
    std::lock_guard<std::mutex> guard(source->lock);
    if (toFetch.empty() && source->pending.count(requester) == 0) {
        return;
    }
    UpdateRequests(source, requester, toFetch);
}

// --- Storing and loading ---------------------------------------------------------------------------------------------------

void RequestWebMapRedraw(ChartView* a, ChartView* b)
{
    // The first view has its layers marked out of date, so that they are drawn again; the second
    // is marked for redrawing. Either may be null, and a view that is not enabled is left alone.
    auto change = [&] {
        if (a != nullptr && a->Enabled() && a->RenderState() != nullptr) {
            a->RenderState()->layersCurrent.store(false);
        }
        if (b != nullptr && b->Enabled()) {
            b->MarkForRedraw();
        }
    };
    // With a render thread the change is made under the view mutex, so the caller must not hold
    // it. The thread is woken after the mutex is released and does not run straight into it.
    if (RenderThreadedMode().load() == 1 && RenderThreadExists()) {
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            change();
        }
        WakeRenderThread();
    } else {
        change();
    }
}

// Returns whether the store took the record. With notify set, the requesters waiting for the tile
// are told, so it has to run while they are still in pending.
bool StoreWebMapTile(WebMapSource& source, const WebMapTileKey& tile, const WebMapTileRecord& record, bool notify)
{
    bool stored = false;
    std::vector<WebMapRequester> waiting;
    {
        std::lock_guard<std::mutex> guard(source.lock);
        source.store.DrainCompleted();
        const std::vector<uint8_t> bytes = SerializeWebMapTileRecord(record);
        auto buffer = std::make_shared<FixedBuffer>();
        if (buffer->Assign(bytes.data(), bytes.size())) {
            // The callback writes to a local variable that is read right below, so this relies on
            // the store calling it before SetAsync returns.
            source.store.SetAsync(tile.Text(), buffer, [&stored](bool ok) { stored = ok; });
        }
        // The waiting requesters are copied under the lock and told after it is released: telling
        // them takes the view mutex or runs a listener, and neither should happen while the source
        // is locked.
        if (notify && stored) {
            for (const auto& [requester, tiles] : source.pending) {
                if (tiles.count(tile) != 0) {
                    waiting.push_back(requester);
                }
            }
        }
    }
    for (const WebMapRequester& requester : waiting) {
        if (requester.kind == 0) {
            // The view may have gone since it asked, so it is looked up in the list before it is
            // used.
            ChartView* view = ListedView(requester.pointer);
            if (view != nullptr) {
                // With this setting the view's layers are drawn anew; otherwise the view is marked
                // for redrawing and its layers keep their state.
                if (source.resetLayerOnArrival) {
                    RequestWebMapRedraw(view, view);
                } else {
                    RequestWebMapRedraw(nullptr, view);
                }
            }
        } else if (requester.kind == 1 && requester.pointer != nullptr) {
            // A watcher gets a flag to look at and no call. Unlike a view it is not looked up in a
            // list, so it must live for as long as it has an entry in pending.
            const_cast<WebMapTileWatcher*>(static_cast<const WebMapTileWatcher*>(requester.pointer))
                ->tileChanged.store(true);
        }
        // Called on the storing thread, once for each waiting requester and without the source's
        // lock.
        if (source.arrivalListener) {
            source.arrivalListener(requester, tile);
        }
    }
    return stored;
}

bool LoadWebMapTile(WebMapSource& source, const WebMapTileKey& tile, WebMapTileRecord& record)
{
    bool found = false;
    std::lock_guard<std::mutex> guard(source.lock);
    // As when storing, the callback sets a local variable, so it has to run before GetAsync
    // returns. A missing, empty or cut-off value leaves the result false.
    source.store.GetAsync(tile.Text(), [&](std::shared_ptr<FixedBuffer> value) {
        if (value != nullptr && value->Size() > 0) {
            found = ParseWebMapTileRecord(value->Data(), static_cast<size_t>(value->Size()), record);
        }
    });
    return found;
}

// --- Fetching ----------------------------------------------------------------------------------------------------------------

bool BuildWebMapPath(std::string_view pattern, const WebMapTileKey& tile, std::string& path)
{
    // Fills in %z, %x and %y, and turns %% into a single percent sign: "/%z/%x/%y.png" for zoom 3,
    // column 4 and row 2 gives "/3/4/2.png". On false the path holds what was built so far.
    path.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            path.push_back(pattern[i]);
            continue;
        }
        if (i + 1 >= pattern.size()) {
            return false;
        }
        const char what = pattern[++i];
        if (what == 'z') {
            path += std::to_string(tile.zoom);
        } else if (what == 'x') {
            path += std::to_string(tile.column);
        } else if (what == 'y') {
            path += std::to_string(tile.row);
        } else if (what == '%') {
            path.push_back('%');
        } else {
            return false;
        }
    }
    return true;
}

// Fills in everything needed to send the request. False means that the source has no host or path
// pattern, or that the pattern is malformed; the request may then be partly filled and must not be
// used.
bool PrepareWebMapRequest(WebMapSource& source, const WebMapTileKey& tile, WebMapRequest& request)
{
    if (source.host.empty() || source.pathPattern.empty()) {
        return false;
    }
    request.host = source.host;
    if (!source.subdomains.empty()) {
        // One generator per thread needs no lock. It spreads the requests over the subdomains, so
        // the same tile may be asked of different hosts.
        thread_local std::minstd_rand pick;
        request.host = source.subdomains[pick() % source.subdomains.size()] + "." + source.host;
    }
    request.port = source.port;
    request.tls = source.tls;
    request.headers.assign(source.extraHeaders.begin(), source.extraHeaders.end());
    WebMapTileRecord stored;
    // A tile already stored sends its validators along, so that the server can answer 304 without
    // sending the image again.
    if (LoadWebMapTile(source, tile, stored)) {
        AddConditionalHeaders(stored, request.headers);
    }
    // A Host header among the source's own headers takes precedence over the one made from the
    // chosen host name.
    const bool hasHost = std::any_of(request.headers.begin(), request.headers.end(),
                                     [](const auto& header) { return header.first == "Host"; });
    if (!hasHost) {
        request.headers.emplace_back("Host", request.host);
    }
    return BuildWebMapPath(source.pathPattern, tile, request.path);
}

void CompleteWebMapFetch(WebMapSource& source, const WebMapTileKey& tile, const WebMapFetchResult& result)
{
    const int64_t now = CurrentClock().CalendarSeconds();
    // Any answer shows that the server can be reached, so even an error status such as 404 ends
    // the back-off.
    if (result.answered) {
        {
            std::lock_guard<std::mutex> guard(source.lock);
            source.failures = 0;
            source.retryNotBefore = 0;
        }
        if (result.status == 200 && !result.body.empty()) {
            WebMapTileRecord record;
            ReadTileCacheHeaders(record, result.headers, now);
            bool notify = false;
            // A known empty tile is stored without its image but with its etag, by which drawing
            // recognises it. Nobody is told, since the picture does not change.
            if (source.blankEtags.count(record.etag) == 0) {
                record.image = result.body;
                notify = true;
            }
            // This comes before the tile is taken out of pending below, because that is where the
            // waiting requesters are found.
            StoreWebMapTile(source, tile, record, notify);
        } else if (result.status == 304) {
            WebMapTileRecord record;
            // Not modified: the stored image is kept and gets new cache data. If the record has
            // gone in the meantime there is nothing to renew, and a later draw asks for the tile
            // again.
            if (LoadWebMapTile(source, tile, record)) {
                WebMapTileRecord renewed;
                ReadTileCacheHeaders(renewed, result.headers, now);
                record.expires = renewed.expires;
                record.lastModified = renewed.lastModified;
                record.etag = renewed.etag;
                // The image is the same as before, so no redraw is asked for.
                StoreWebMapTile(source, tile, record, false);
            }
        }
    } else {
        WebMapTileCache::Instance().SetRequestFailed();
        // Released at the end of this branch, before the lock below is taken; the mutex must not
        // be locked twice by one thread.
        std::lock_guard<std::mutex> guard(source.lock);
        source.failures = std::min<uint32_t>(source.failures + 1, 32);
        const uint32_t shift = std::min<uint32_t>(source.failures - 1, 10);
        // Failures in a row wait 3, 6, 12, 24, 48, 96 and 192 seconds; the eighth would give 384
        // and is cut to 300. The limit on the shift keeps the product well inside 64 bits.
        const uint64_t wait = std::min(kFirstBackOffNs << shift, kLongestBackOffNs);
        source.retryNotBefore = CurrentClock().MonotonicNanoseconds() + wait;
    }
    std::lock_guard<std::mutex> guard(source.lock);
    // Done for every outcome, failure included: a tile left in a set would count as on its way and
    // would not be submitted again. Sets that become empty are removed with their requester.
    for (auto it = source.pending.begin(); it != source.pending.end();) {
        it->second.erase(tile);
        if (it->second.empty()) {
            it = source.pending.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Velkor
