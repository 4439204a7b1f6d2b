// The route rows' formats: GEOM records byte for byte (the program's packing and the test writer's agree), whole
// records only, the store's default document element, and waypoint names from documents of every shape.
#include "overlays/RouteFile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

// Checks a route row in pieces: points packed to bytes, bytes decoded to waypoints, names taken
// from the JSON document, and the document padded to the waypoint count. ReadRouteRow joins the
// halves: the geometry decides how many waypoints there are, and the document only supplies names
// by index. Most blobs come from the test writer, which is first held equal to the program's
// encoder.
TEST(RouteFileTest, GeometryRecordsAreLittleEndianCentimetrePairs)
{
    const std::vector<RoutePoint> points = {{1, -2}, {0x01020304, INT32_MIN}};
    // -2 is FFFFFFFE in two's complement, so its low byte FE comes first. The four different bytes
    // of 0x01020304 would show any swap, and INT32_MIN puts its only set bit in the last byte.
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(Writers::PackRouteGeometry(points), expected);
    EXPECT_EQ(EncodeRouteGeometry(points), expected);
}

TEST(RouteFileTest, OnlyWholeRecordsBecomeWaypoints)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.5, 31.25, x, y);
    // Metres times 100 gives centimetres, and the cast drops the fraction, so the first position
    // is compared with a tolerance. The origin loses nothing and is compared exactly.
    const std::vector<uint8_t> two = Writers::PackRouteGeometry(
        {{static_cast<int32_t>(x * 100.0), static_cast<int32_t>(y * 100.0)}, {0, 0}});
    struct Case {
        size_t size;
        size_t waypoints;
    };
    // A record is two 4-byte integers, so the count is the size divided by 8, rounded down: 7
    // bytes give none and 15 give one.
    for (const Case& c : {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{15, 1}, Case{16, 2}}) {
        std::vector<uint8_t> blob(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c.size));
        EXPECT_EQ(DecodeRouteGeometry(blob.data(), blob.size(), DefaultProjection()).size(), c.waypoints) << c.size;
    }
    std::vector<uint8_t> twenty = two;
    // Half a record at the end is dropped without disturbing the two before it.
    twenty.insert(twenty.end(), {9, 9, 9, 9});
    const std::vector<RouteWaypoint> waypoints = DecodeRouteGeometry(twenty.data(), twenty.size(), DefaultProjection());
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_NEAR(waypoints[0].latitude, 31.25, 1e-7);
    EXPECT_NEAR(waypoints[0].longitude, 122.5, 1e-7);
    EXPECT_EQ(waypoints[1].latitude, 0.0);
    EXPECT_EQ(waypoints[1].longitude, 0.0);
    // A null blob yields no waypoints even when its stated size would hold two.
    EXPECT_TRUE(DecodeRouteGeometry(nullptr, 16, DefaultProjection()).empty());
}

TEST(RouteFileTest, TheStoresDefaultElementReadsAsWritten)
{
    EXPECT_EQ(RouteDocumentText(DefaultWaypointElement()), R"({"maxv":0,"tgname":"未命名","xte":0})");
    // The writer's text is parsed and written out again, so spacing and key order in it do not
    // matter.
    EXPECT_EQ(RouteDocumentText(nlohmann::json::parse(Writers::RouteDocumentOfNames({"a"}))),
              R"([{"maxv":0,"tgname":"a","xte":0}])");
}

TEST(RouteFileTest, WaypointNamesFromDocumentsOfEveryShape)
{
    struct Case {
        const char* json;
        std::vector<std::string> names;  // of three waypoints
        bool parsed;
    };
    const Case cases[] = {
        {R"([{"tgname":"a"},{"tgname":"b"},{"tgname":"c"}])", {"a", "b", "c"}, true},
        {R"([{"tgname":"a"}])", {"a", "", ""}, true},                        // shorter than the GEOM
        {R"({"tgname":"a"})", {"", "", ""}, true},                          // not an array
        {R"([1,null,{"tgname":"c"}])", {"", "", "c"}, true},                 // elements that are not objects
        {R"([{"tgname":5},{"name":"b"},{"tgname":["c"]}])", {"", "", ""}, true},  // no text "tgname"
        {R"([{"tgname":"a"})", {"", "", ""}, false},                        // does not parse
        {"", {"", "", ""}, false},
    };
    // Three records, so three names are expected in each case, even where the document fails to
    // parse.
    const std::vector<uint8_t> geometry = Writers::PackRouteGeometry({{0, 0}, {100, 100}, {200, 0}});
    for (const Case& c : cases) {
        std::vector<RouteWaypoint> waypoints;
        nlohmann::json document;
        ReadRouteRow(geometry.data(), geometry.size(), c.json, DefaultProjection(), waypoints, document);
        std::vector<std::string> names;
        for (const RouteWaypoint& waypoint : waypoints) {
            names.push_back(waypoint.name);
        }
        EXPECT_EQ(names, c.names) << c.json;
        // Null marks only a failed parse: the lone object gives no names, yet is still handed back
        // as a document.
        EXPECT_EQ(!document.is_null(), c.parsed) << c.json;
    }
}

TEST(RouteFileTest, PaddingMakesOneElementPerWaypointOrRefuses)
{
    // A null value, which ReadRouteRow leaves for unparsable text, is padded like an empty array.
    nlohmann::json null;
    ASSERT_TRUE(PadRouteDocument(null, 3));
    EXPECT_EQ(null, nlohmann::json::array({DefaultWaypointElement(), DefaultWaypointElement(), DefaultWaypointElement()}));
    nlohmann::json longer = nlohmann::json::parse(R"([1,2,3,4])");
    ASSERT_TRUE(PadRouteDocument(longer, 2));
    // Surplus elements are kept: four elements for two waypoints stay four.
    EXPECT_EQ(longer.size(), 4u);
    // Null elements are waypoints without data: they become default elements; other elements stay as they are.
    nlohmann::json holes = nlohmann::json::parse(R"([null,{"maxv":1},null])");
    // Three elements for four waypoints: both nulls are filled and one default is appended, while
    // the middle object gains no missing keys.
    ASSERT_TRUE(PadRouteDocument(holes, 4));
    EXPECT_EQ(holes, nlohmann::json::array({DefaultWaypointElement(), nlohmann::json{{"maxv", 1}},
                                            DefaultWaypointElement(), DefaultWaypointElement()}));
    nlohmann::json object = nlohmann::json::object();
    // An object has no element per waypoint, so padding refuses and leaves it unchanged.
    EXPECT_FALSE(PadRouteDocument(object, 2));
    EXPECT_EQ(object, nlohmann::json::object());
}

}  // namespace
}  // namespace Velkor
