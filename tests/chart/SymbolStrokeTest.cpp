/*
 * Checks the strokes a drawing is made of: paths and calls of other symbols, in their text, JSON
 * and byte forms, and the boxes they cover. A path keeps its command bytes apart from its 16-bit
 * coordinates, and a command decides how many coordinates belong to it, so the tests compare both
 * lists and try mismatches between them. PathFromText turns a path text into a stroke for most
 * text and box tests, while the byte tests fill the lists by hand and go through WriteBytes and
 * ReadBytes. Boxes of symbol calls need a library to find the called drawing, and SymbolCallChain
 * limits how such calls nest.
 */
#include "chart/SymbolStroke.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/ByteCursor.h"
#include "chart/PresentationLibrary.h"
#include "tests/chart/LibraryFixture.h"

namespace Velkor {
namespace {

using nlohmann::json;

// The fixed pen is needed because a stroke with neither pen nor brush is refused whatever its path
// says. With expectOk false the path is still returned, so the caller can check what a failed read
// left in it.
SkPath PathFromText(const std::string& text, bool expectOk = true)
{
    SkPath path;
    EXPECT_EQ(path.ReadJson(json{{"pen", "255,CHBLK,1"}, {"path", text}}), expectOk) << text;
    return path;
}

// Lets a test mix command letters and numbers in one list. Values are cut to their low 8 bits, so
// they should stay within 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int value : values) {
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

TEST(PathText, EmptyPiecesAreDroppedAndTheWriterNormalises)
{
    SkPath path = PathFromText(";M10,20;;L30,40,50,60;Z");
    // Only the L carries a count byte, here 2 for its two points. The coordinates stand in one
    // flat list without separators.
    EXPECT_EQ(path.commands, Bytes({'M', 'L', 2, 'Z'}));
    EXPECT_EQ(path.coordinates, (std::vector<int16_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(path.PathText(), "M10,20;L30,40,50,60;Z");
}

TEST(PathText, TheBuiltInExampleReadsBackUnchanged)
{
    const std::string text =
        "E850,850,1150,1150;M1000,1150;L1000,1600;M812,1225;L1188,1225;M1000,1600;A625,1350,400,0,0";
    SkPath path = PathFromText(text);
    EXPECT_EQ(path.PathText(), text);
    // The two flags that end an A are stored among the commands, while its end point and radius go
    // to the coordinates: 625, 1350 and 400.
    EXPECT_EQ(path.commands, Bytes({'E', 'M', 'L', 1, 'M', 'L', 1, 'M', 'A', 0, 0}));
}

TEST(PathText, ALineOf600PointsBecomesThreeCommands)
{
    std::string text = "L";
    for (int i = 0; i < 600; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(i);
        text += ',';
        text += std::to_string(-i);
    }
    SkPath path = PathFromText(text);
    // The point count is a single byte, so a command holds at most 255 points and 600 are split
    // into 255 + 255 + 90.
    EXPECT_EQ(path.commands, Bytes({'L', 255, 'L', 255, 'L', 90}));
    ASSERT_EQ(path.coordinates.size(), 1200u);
    // Point 599 is the last one and takes the indexes 1198 and 1199.
    EXPECT_EQ(path.coordinates[1198], 599);
    EXPECT_EQ(path.coordinates[1199], -599);

    std::string written = path.PathText();
    std::vector<std::string> pieces;
    size_t at = 0;
    while ((at = written.find(";L", at)) != std::string::npos) {
        pieces.push_back(written.substr(at));
        // Steps past the match just found; without this the search would find the same one
        // forever.
        at += 2;
    }
    // Three matches for three commands mean that even the first L is written behind a semicolon.
    // Reading drops the empty piece this creates.
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_NE(written.find(";L510,-510,511,-511,"), std::string::npos);  // the third command starts at point 510
    SkPath again = PathFromText(written);
    EXPECT_EQ(again.commands, path.commands);
    EXPECT_EQ(again.coordinates, path.coordinates);
}

TEST(PathText, MalformedPiecesFailTheStroke)
{
    // The texts cover odd or missing coordinates, lower-case letters, numbers after Z, an unknown
    // letter and wrong counts for fixed-size commands. In the last one the first piece is valid,
    // yet nothing of it may remain.
    for (const char* text : {"L30,40,50", "L", "m10,20", "Z5", "X1,2", "M1", "M1,2,3", "E1,2,3", "Q1,2,3", "C1,2,3,4,5",
                             "A1,2,3,4", "M1,2;l3,4"}) {
        SkPath path = PathFromText(text, false);
        // The pen text was valid, but a bad path clears the pen as well, so a failed stroke is
        // empty as a whole.
        EXPECT_FALSE(path.pen.has_value()) << text;
        EXPECT_TRUE(path.commands.empty() && path.coordinates.empty()) << text;
    }
}

TEST(PathText, NumbersReadLikeTheCLibraryAndTruncateTo16Bits)
{
    // Text after the digits is ignored, so "12abc" gives 12, and "x" without digits gives 0. 70000
    // keeps its low 16 bits, 70000 - 65536 = 4464, and the flag 257 keeps its low 8 bits, which is
    // 1.
    SkPath path = PathFromText("M 12abc , -7 ;A1,2,3,257,1;Mx,70000");
    EXPECT_EQ(path.coordinates, (std::vector<int16_t>{12, -7, 1, 2, 3, 0, 4464}));
    EXPECT_EQ(path.commands, Bytes({'M', 'A', 1, 1, 'M'}));
    EXPECT_TRUE(PathFromText("").commands.empty());
}

TEST(SkPathJson, PenAndBrushTexts)
{
    SkPath path;
    // A pen has three fields or five; four are refused. The next lines refuse a brush without its
    // colour token, a stroke with neither pen nor brush, a pen that is no string and a missing
    // path.
    EXPECT_FALSE(path.ReadJson(json{{"pen", "255,CHMGD,1,2"}, {"path", "M0,0"}}));
    EXPECT_FALSE(path.ReadJson(json{{"brush", "255"}, {"path", "M0,0"}}));
    EXPECT_FALSE(path.ReadJson(json{{"path", "M0,0"}}));
    EXPECT_FALSE(path.ReadJson(json{{"pen", 255}, {"path", "M0,0"}}));
    EXPECT_FALSE(path.ReadJson(json{{"pen", "255,CHMGD,1"}}));

    ASSERT_TRUE(path.ReadJson(json{{"pen", " 255 , CHMGD , 1 "}, {"path", "M0,0"}}));
    EXPECT_EQ(path.pen->token, "CHMGD");
    // With three fields the cap becomes 1 and the join 0. The writer leaves the two out when they
    // hold these values, so the text comes back with three fields and without the spaces.
    EXPECT_EQ(path.pen->cap, 1);
    EXPECT_EQ(path.pen->join, 0);
    EXPECT_FALSE(path.brush.has_value());
    json out;
    path.WriteJson(out);
    EXPECT_EQ(out, (json{{"pen", "255,CHMGD,1"}, {"path", "M0,0"}}));

    ASSERT_TRUE(path.ReadJson(json{{"pen", "200,CHBLK,2,1,1"}, {"brush", "128,CHMGF"}, {"path", "M0,0"}}));
    // The text begins with the number and then the token, whereas the struct begins with the
    // token.
    EXPECT_EQ(*path.pen, (SkPen{"CHBLK", 200, 2, 1, 1}));
    EXPECT_EQ(*path.brush, (SkBrush{"CHMGF", 128}));
    out = json();
    path.WriteJson(out);
    EXPECT_EQ(out["pen"], "200,CHBLK,2,1,1");
    EXPECT_EQ(out["brush"], "128,CHMGF");
}

// With no coordinates at all, the written path text still has to be one the reader accepts.
TEST(SkPathJson, AStrokeWithoutCoordinatesStillReadsBack)
{
    SkPath path;
    ASSERT_TRUE(path.ReadJson(json{{"brush", "255,CHBLK"}, {"path", "Z"}}));
    json out;
    path.WriteJson(out);
    SkPath again;
    ASSERT_TRUE(again.ReadJson(out));
    EXPECT_TRUE(again.Equals(path));
}

TEST(SkPathBytes, WritesTheFormatsLayout)
{
    SkPath path;
    path.pen = SkPen{"CHMGD", 255, 1, 1, 0};
    path.commands = Bytes({'M', 'L', 1});
    path.coordinates = {1, -1, 256, 2};
    std::vector<uint8_t> bytes;
    path.WriteBytes(bytes);
    // A byte of 1 or 0 tells whether the pen and the brush follow. The coordinate count is in
    // numbers, not bytes: 4 stands before 8 bytes, with -1 as FF FF and 256 as 00 01.
    EXPECT_EQ(bytes, Bytes({1, 255, 5,   0,   'C',  'H',  'M', 'G', 'D', 1, 1, 0,  // pen
                            0,                                                     // no brush
                            3, 0,   'M', 'L', 1,                                   // commands
                            4, 0,   1,   0,   0xFF, 0xFF, 0,   1,   2,   0}));     // coordinates

    SkPath read;
    ByteCursor cursor(bytes);
    ASSERT_TRUE(read.ReadBytes(cursor));
    // Strokes follow one another in a record, so the reader has to stop exactly where this one
    // ends.
    EXPECT_EQ(cursor.Remaining(), 0u);
    EXPECT_TRUE(read.Equals(path));
}

TEST(SkPathBytes, CommandsRunningPastTheirArraysAreRejected)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> commands;
        std::vector<int16_t> coordinates;
    };
    // The stored counts are true to their lists here; the fault lies between commands and
    // coordinates. An L of 3 points needs 6 numbers and finds 4, an A has one of its two flags,
    // and an E needs 4 numbers and finds 3.
    const Case cases[] = {
        {"M without coordinates", Bytes({'M'}), {}},
        {"L without its count", Bytes({'M', 'L'}), {0, 0}},
        {"L short of points", Bytes({'L', 3}), {1, 2, 3, 4}},
        {"A without flags", Bytes({'M', 'A', 0}), {0, 0, 1, 1, 1}},
        {"E short", Bytes({'E'}), {1, 2, 3}},
    };
    for (const Case& bad : cases) {
        SkPath path;
        path.brush = SkBrush{"CHBLK", 255};
        path.commands = bad.commands;
        path.coordinates = bad.coordinates;
        std::vector<uint8_t> bytes;
        path.WriteBytes(bytes);
        SkPath read;
        ByteCursor cursor(bytes);
        EXPECT_FALSE(read.ReadBytes(cursor)) << bad.what;
        EXPECT_FALSE(read.brush.has_value()) << bad.what;
        EXPECT_TRUE(read.commands.empty()) << bad.what;
    }
    // Bytes that are no command are skipped and take no coordinates.
    SkPath path;
    path.commands = Bytes({'x', 'M', '?', 'Z'});
    path.coordinates = {5, 6};
    std::vector<uint8_t> bytes;
    path.WriteBytes(bytes);
    SkPath read;
    ByteCursor cursor(bytes);
    // This path has neither pen nor brush. The byte form accepts that, while the JSON form does
    // not.
    EXPECT_TRUE(read.ReadBytes(cursor));
    // The skipped bytes leave no letter in the text, but the M, being the second command byte, is
    // still written behind a semicolon.
    EXPECT_EQ(read.PathText(), ";M5,6;Z");
}

// An L of no points in the binary form reads as nothing: the stroke reads, keeps its bytes, and the L neither takes
// coordinates nor draws. The text form has no way to say it, and refuses an L without numbers.
TEST(SkPathBytes, AnLineOfNoPointsReadsAsNothing)
{
    SkPath path;
    path.pen = SkPen{"CHBLK", 255, 1, 1, 0};
    // The M and the single L of one point use up all four coordinates, so an empty L that took any
    // would make the read fail.
    path.commands = Bytes({'M', 'L', 0, 'L', 1, 'L', 0});
    path.coordinates = {10, 20, 30, 40};
    std::vector<uint8_t> bytes;
    path.WriteBytes(bytes);
    SkPath read;
    ByteCursor cursor(bytes);
    ASSERT_TRUE(read.ReadBytes(cursor));
    EXPECT_EQ(cursor.Remaining(), 0u);
    EXPECT_TRUE(read.Equals(path));
    // The text drops both empty commands. Reading it back would give the same drawing but not the
    // same command bytes.
    EXPECT_EQ(read.PathText(), "M10,20;L30,40");
    const SymbolBox box = read.BoundingBox(nullptr);
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, 20);
    EXPECT_EQ(box.x2, 30);
    EXPECT_EQ(box.y2, 40);

    SkPath text;
    EXPECT_FALSE(text.ReadJson(json{{"pen", "255,CHBLK,1"}, {"path", "M10,20;L"}}));
}

TEST(SkPathBytes, EveryTruncationFails)
{
    SkPath path = PathFromText("E850,850,1150,1150;M1000,1150;L1000,1600;A625,1350,400,0,0");
    path.brush = SkBrush{"CHMGF", 100};
    std::vector<uint8_t> bytes;
    path.WriteBytes(bytes);
    // The stroke has both pen and brush, so cuts fall in every section. The cursor is told a
    // shorter size over the same buffer, and even a cut between two sections fails because the
    // next count is missing.
    for (size_t size = 0; size < bytes.size(); ++size) {
        SkPath read;
        ByteCursor cursor(bytes.data(), size);
        EXPECT_FALSE(read.ReadBytes(cursor)) << size;
    }
}

TEST(SkSC, BytesAndJson)
{
    SkSC call;
    call.x = -300;
    call.y = 20;
    call.symbolName = "BOYCAR01";
    std::vector<uint8_t> bytes;
    call.WriteBytes(bytes);
    // -300 is 0xFED4 as a 16-bit value, so it is stored as D4 FE. The name follows its own 16-bit
    // length.
    EXPECT_EQ(bytes, Bytes({0xD4, 0xFE, 20, 0, 8, 0, 'B', 'O', 'Y', 'C', 'A', 'R', '0', '1'}));
    SkSC read;
    ByteCursor cursor(bytes);
    ASSERT_TRUE(read.ReadBytes(cursor));
    EXPECT_TRUE(read.Equals(call));

    json out;
    call.WriteJson(out);
    EXPECT_EQ(out, (json{{"at", "-300,20"}, {"symbolName", "BOYCAR01"}}));
    SkSC fromJson;
    ASSERT_TRUE(fromJson.ReadJson(out));
    EXPECT_TRUE(fromJson.Equals(call));
    EXPECT_FALSE(fromJson.ReadJson(json{{"at", "1,2,3"}, {"symbolName", "A"}}));
    EXPECT_FALSE(fromJson.ReadJson(json{{"at", "1,2"}}));
    EXPECT_FALSE(fromJson.ReadJson(json{{"at", "1,2"}, {"symbolName", 5}}));
    // The object held a good call before the refused reads, so an empty name shows that a failure
    // clears the old value.
    EXPECT_TRUE(fromJson.symbolName.empty());
    // A kind number that no stroke has gives a null pointer, which callers must check before use.
    EXPECT_EQ(Stroke::Create(3), nullptr);
}

TEST(ArcBoundingBox, TheFourExampleArcs)
{
    struct Case {
        int16_t r;
        uint8_t large;
        uint8_t sweep;
        SymbolBox box;
    };
    // The ends lie 100 apart. Radius 50 gives a half circle on the side the sweep flag picks.
    // Radius 40 spans at most 80, so only the ends count. For radius 60 the centre lies sqrt(3600
    // - 2500), about 33, above the line, so the large arc reaches up to -93 and sideways from -10
    // to 110.
    const Case cases[] = {
        {50, 0, 0, {0, -50, 100, 0}},   {50, 0, 1, {0, 0, 100, 50}},
        {40, 0, 0, {0, 0, 100, 0}},  // the end points are too far apart for the radius
        {60, 1, 0, {-10, -93, 110, 0}}, {0, 0, 0, {0, 0, 100, 0}},
    };
    for (const Case& arc : cases) {
        // The flags are converted to int for the message, as a uint8_t would be printed as a
        // character.
        EXPECT_EQ(ArcBoundingBox(0, 0, 100, 0, arc.r, arc.large, arc.sweep), arc.box)
            << arc.r << " " << int(arc.large) << " " << int(arc.sweep);
    }
    EXPECT_EQ(ArcBoundingBox(5, 5, 5, 5, 10, 0, 0), (SymbolBox{5, 5, 5, 5}));
}

TEST(StrokeBoxes, PathsWithAndWithoutPens)
{
    SkPath ellipse = PathFromText("E850,850,1150,1150");
    EXPECT_EQ(ellipse.BoundingBox(nullptr), (SymbolBox{850, 850, 1150, 1150}));
    // The pen has width 1, which grows the box by 10 on all four sides.
    EXPECT_EQ(ellipse.BoundingBoxWithPen(nullptr), (SymbolBox{840, 840, 1160, 1160}));

    // The arc starts where the M left the current point, which makes it the first case of the arc
    // test above.
    SkPath arc = PathFromText("M0,0;A100,0,50,0,0");
    EXPECT_EQ(arc.BoundingBox(nullptr), (SymbolBox{0, -50, 100, 0}));
    // A path that does not begin with M or E keeps the origin.
    EXPECT_EQ(PathFromText("L100,200").BoundingBox(nullptr), (SymbolBox{0, 0, 100, 200}));
    EXPECT_EQ(PathFromText("M100,200;L150,250").BoundingBox(nullptr), (SymbolBox{100, 200, 150, 250}));
    SkPath empty;
    empty.pen = SkPen{};
    EXPECT_EQ(empty.BoundingBox(nullptr), SymbolBox{});
}

TEST(StrokeBoxes, PenGrowthByWidthAndJoin)
{
    struct Case {
        uint8_t width;
        uint8_t join;
        int growth;
    };
    // Growth is not a plain multiple of the width: 3 gives 31 and 6 gives 61. Width 0 counts like
    // width 1. Only join 1 gets the tenfold growth, 100 instead of 10; join 2 measures like join
    // 0.
    const Case cases[] = {{1, 0, 10}, {2, 0, 20}, {3, 0, 31}, {6, 0, 61}, {1, 1, 100}, {0, 0, 10}, {2, 2, 20}};
    for (const Case& pen : cases) {
        EXPECT_EQ(PenGrowth(pen.width, pen.join), pen.growth) << int(pen.width) << " " << int(pen.join);
    }
}

TEST(StrokeBoxes, SymbolCallsMoveTheCalledDrawingToTheirPoint)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeFixtureLibrary();
    SkSC call;
    call.x = 1000;
    call.y = 2000;
    call.symbolName = "ACHARE90";  // pivot (1000, 1000)
    // The called drawing moves by the call point less its pivot: (1000, 2000) - (1000, 1000) = (0,
    // 1000). Its own box thus runs from y 850 to 1600, and x stays unchanged.
    EXPECT_EQ(call.BoundingBox(library.get()), (SymbolBox{625, 1850, 1188, 2600}));
    EXPECT_EQ(call.BoundingBoxWithPen(library.get()), (SymbolBox{615, 1840, 1198, 2610}));
    EXPECT_EQ(call.BoundingBox(nullptr), SymbolBox{});
    call.symbolName = "NOSUCH01";
    EXPECT_EQ(call.BoundingBox(library.get()), SymbolBox{});
    call.symbolName = "AIRARE02";  // a pattern, not a symbol
    EXPECT_EQ(call.BoundingBox(library.get()), SymbolBox{});
}

TEST(SymbolCallChain, CyclesAndDepthAreRefused)
{
    Symbol a;
    Symbol b;
    // The drawing being measured is entered at construction, so a call back to it is refused at
    // once.
    SymbolCallChain chain(&a);
    EXPECT_FALSE(chain.Enter(&a));
    EXPECT_TRUE(chain.Enter(&b));
    EXPECT_FALSE(chain.Enter(&b));
    // Leave reopens the way for b: calling a symbol twice in a row is no cycle, only calling it
    // while it is still open.
    chain.Leave();
    EXPECT_TRUE(chain.Enter(&b));

    // Distinct objects are used so that the last Enter is refused for depth and not as a cycle.
    // The symbols have equal contents, so the chain must tell them apart by address.
    Symbol levels[kMaxSymbolCallDepth + 1];
    SymbolCallChain deep;
    for (int i = 0; i < kMaxSymbolCallDepth; ++i) {
        EXPECT_TRUE(deep.Enter(&levels[i])) << i;
    }
    EXPECT_FALSE(deep.Enter(&levels[kMaxSymbolCallDepth]));
}

}  // namespace
}  // namespace Velkor
