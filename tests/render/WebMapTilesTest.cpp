// Web-map tiles without a network: HTTP dates, cache headers, the stored tile record, tile paths, the datum shift
// and its exclusions, and the zoom choice.
#include "render/WebMapTiles.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "render/ChartExcludeList.h"

namespace Velkor {
namespace {

struct DateCase {
    const char* text;
    int64_t expected;
};

TEST(WebMapTilesTest, HttpDatesInTheThreeFormsAndTheirLimits)
{
    const DateCase cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Mon, 28 Feb 2011 23:59:59 GMT", 1298937599},
        {"Tue, 29 Feb 2011 00:00:00 GMT", -1},
        {"Wed, 29 Feb 2012 00:00:00 GMT", 1330473600},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
        {"Tuesday, 01-Jan-69 00:00:00 GMT", 3124224000},
        {"Thu Jan  1 00:00:00 1970", 0},
        {"Sat, 01 Jan 2000 24:00:00 GMT", -1},
        {"Sat, 01 Jan 2000 12:60:00 GMT", -1},
        {"Sat, 01 Xyz 2000 12:00:00 GMT", -1},
        {"Sat, 31 Apr 2000 12:00:00 GMT", -1},
        {"Sat, 30 Apr 2000 12:00:00 GMT", 957096000},
        {"Sat, 01 Jan 20", -1},
        {"", -1},
        {"garbage", -1},
        {"Sun,06 Nov 1994 08:49:37 GMT", 784111777},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(ParseHttpDate(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(1330473600)), 1330473600);
}

TEST(WebMapTilesTest, CacheHeadersGiveExpiryValidatorsAndTheirFallbacks)
{
    const int64_t now = 1700000000;
    WebMapTileRecord record;
    ReadTileCacheHeaders(record,
                         {{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"},
                          {"Cache-Control", "public, max-age=600"},
                          {"ETag", "\"abc\""},
                          {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
                         now);
    EXPECT_EQ(record.expires, now + 600);
    EXPECT_EQ(record.etag, "\"abc\"");
    EXPECT_EQ(record.lastModified, 784111777);

    // max-age wins whatever the order; letters in it are ignored; a missing or past expiry gives five minutes.
    ReadTileCacheHeaders(record, {{"cache-control", " max-age = 60 "}, {"expires", "Sun, 06 Nov 2033 08:49:37 GMT"}},
                         now);
    EXPECT_EQ(record.expires, now + 60);
    EXPECT_EQ(record.etag, "");
    EXPECT_EQ(record.lastModified, -1);
    ReadTileCacheHeaders(record, {{"Cache-Control", "max-age=6x0"}}, now);
    EXPECT_EQ(record.expires, now + 300);
    ReadTileCacheHeaders(
        record, {{"Cache-Control", "max-age=1=2, no-cache"}, {"Expires", "Tue, 14 Nov 2023 22:13:20 GMT"}}, now);
    EXPECT_EQ(record.expires, now + 300);  // the Expires date is now itself
    ReadTileCacheHeaders(record, {{"Expires", "Tue, 14 Nov 2023 22:23:20 GMT"}}, now);
    EXPECT_EQ(record.expires, now + 600);

    WebMapHeaderList headers;
    AddConditionalHeaders(WebMapTileRecord{0, 784111777, "\"v1\"", ""}, headers);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"If-None-Match", "\"v1\""}));
    EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}));
    headers.clear();
    AddConditionalHeaders(WebMapTileRecord{}, headers);
    EXPECT_TRUE(headers.empty());
}

TEST(WebMapTilesTest, TheStoredRecordHasItsByteLayoutAndShortValuesReadAsAbsent)
{
    const WebMapTileRecord record{0x0102030405060708, -1, "\"e\"", "PNG"};
    const std::vector<uint8_t> bytes = SerializeWebMapTileRecord(record);
    const std::vector<uint8_t> expected = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, '"',  'e',  '"',  'P',  'N',  'G'};
    EXPECT_EQ(bytes, expected);
    WebMapTileRecord read;
    ASSERT_TRUE(ParseWebMapTileRecord(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.expires, record.expires);
    EXPECT_EQ(read.lastModified, -1);
    EXPECT_EQ(read.etag, "\"e\"");
    EXPECT_EQ(read.image, "PNG");
    // Shorter than the header, or than its ETag: absent.
    EXPECT_FALSE(ParseWebMapTileRecord(bytes.data(), 17, read));
    EXPECT_FALSE(ParseWebMapTileRecord(bytes.data(), 20, read));
    EXPECT_TRUE(ParseWebMapTileRecord(bytes.data(), 21, read));
    EXPECT_EQ(read.image, "");
}

TEST(WebMapTilesTest, PathPatternsAndTileKeys)
{
    const WebMapTileKey tile{12, 3418, 1647};
    EXPECT_EQ(tile.Text(), "12/3418/1647");
    std::string path;
    EXPECT_TRUE(BuildWebMapPath("/t/%z/%x/%y.png?a=100%%", tile, path));
    EXPECT_EQ(path, "/t/12/3418/1647.png?a=100%");
    EXPECT_FALSE(BuildWebMapPath("/t/%z/%x/%y%", tile, path));
    EXPECT_FALSE(BuildWebMapPath("/t/%q", tile, path));
    EXPECT_TRUE(WebMapTileKey({1, 5, 0}) < WebMapTileKey({2, 0, 0}));
    EXPECT_TRUE(WebMapTileKey({2, 0, 9}) < WebMapTileKey({2, 1, 0}));
}

double GroundMetres(GeoPoint a, GeoPoint b)
{
    const double dLat = (b.latitude - a.latitude) * kDegreesToRadians * 6371000.0;
    const double dLon =
        (b.longitude - a.longitude) * kDegreesToRadians * 6371000.0 * std::cos(a.latitude * kDegreesToRadians);
    return std::hypot(dLat, dLon);
}

TEST(WebMapTilesTest, TheDatumShiftAppliesInsideTheBoxOutsideTheExclusions)
{
    ASSERT_EQ(LoadChartExcludeList(R"({"exclude": [[113.8, 22.1, 114.5, 22.6]]})"), ExcludeListResult::Loaded);
    struct Case {
        GeoPoint point;
        bool moves;
    };
    const Case cases[] = {
        {{35.0, 105.0}, true},    // the middle of the box
        {{39.9, 116.4}, true},    // a city inside
        {{35.0, 73.66}, false},   // the western edge itself
        {{35.0, 135.05}, false},  // the eastern edge
        {{3.86, 105.0}, false},   // the southern edge
        {{53.55, 105.0}, false},  // the northern edge
        {{22.3, 114.2}, false},   // inside the exclusion rectangle
        {{22.1, 113.8}, false},   // on its corner
        {{22.05, 113.8}, true},   // just outside it
        {{51.5, -0.1}, false},    // elsewhere in the world
    };
    for (const Case& c : cases) {
        const GeoPoint shifted = Wgs84ToGcj02(c.point);
        const double metres = GroundMetres(c.point, shifted);
        if (c.moves) {
            EXPECT_GT(metres, 100.0) << c.point.latitude << " " << c.point.longitude;
            EXPECT_LT(metres, 1000.0) << c.point.latitude << " " << c.point.longitude;
        } else {
            EXPECT_EQ(shifted.latitude, c.point.latitude);
            EXPECT_EQ(shifted.longitude, c.point.longitude);
        }
    }
    ASSERT_EQ(LoadChartExcludeList(R"({"exclude": []})"), ExcludeListResult::Loaded);

    // The Mercator conversions: the equator and the origin stay, points keep their longitude.
    const DoublePoint origin = EllipsoidToWebMercator(0.0, 0.0);
    EXPECT_NEAR(origin.x, 0.0, 1e-6);
    EXPECT_NEAR(origin.y, 0.0, 1e-6);
    const DoublePoint north = EllipsoidToWebMercator(1000000.0, 5000000.0);
    EXPECT_NEAR(north.x, 1000000.0, 1e-3);
    EXPECT_GT(north.y, 5000000.0);  // the sphere's parallels lie further apart at the same latitude
    EXPECT_LE(EllipsoidToWebMercator(0.0, 1e9).y, kHalfWorldWidth);
    const DoublePoint moved = WebMercatorToGcj02(12958000.0, 4852000.0);
    EXPECT_GT(std::hypot(moved.x - 12958000.0, moved.y - 4852000.0), 100.0);
}

struct ZoomCase {
    uint8_t minZoom;
    uint8_t maxZoom;
    float minTileMm;
    double worldPixels;
    uint8_t expected;
};

TEST(WebMapTilesTest, ZoomChoiceTable)
{
    const ZoomCase cases[] = {
        {0, 18, 0.0f, 1000.0, 2},         // 1024 tile pixels are the first not fewer than the screen's
        {0, 18, 60.0f, 1000.0, 1},        // at zoom 2 a tile shows 50 mm wide, below the 60 mm minimum
        {0, 18, 50.0f, 1000.0, 2},        // exactly the minimum is enough
        {0, 18, 1000.0f, 1000.0, 0},      // lowered down to the minimum zoom and no further
        {3, 18, 0.0f, 1000.0, 3},         // the minimum zoom itself is the first that fits
        {0, 30, 0.0f, 4007501668.0, 23},  // the cap
        {0, 30, 0.0f, 1e12, 23},          // a world wider than the largest snapped one
        {0, 1, 0.0f, 1000.0, 1},          // no zoom fits: the maximum
        {9, 4, 0.0f, 1000.0, 4},          // a minimum above the maximum uses the maximum
        {0, 18, 0.0f, 10.0, 0},           // a tiny world is raised to 41 pixels
        {0, 18, 0.0f, 256.0, 0},         {0, 18, 0.0f, 257.0, 1},
    };
    for (const ZoomCase& c : cases) {
        EXPECT_EQ(ChooseWebMapZoom(c.minZoom, c.maxZoom, c.minTileMm, c.worldPixels / kWorldWidth, 0.2f), c.expected)
            << int(c.minZoom) << "-" << int(c.maxZoom) << " " << c.minTileMm << " mm " << c.worldPixels;
    }
}

}  // namespace
}  // namespace Velkor
