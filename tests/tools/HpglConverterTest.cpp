#include "tools/s52import/HpglConverter.h"

#include <gtest/gtest.h>

namespace Velkor {
namespace {

struct Converted {
    bool ok = false;
    std::vector<DrawingStroke> strokes;
    std::vector<std::string> problems;
};

Converted Convert(std::string_view commands, const std::map<char, std::string>& refs = {{'A', "CHBLK"}, {'B', "LITRD"}})
{
    Converted result;
    result.ok = ConvertHpgl(commands, refs, result.strokes, result.problems);
    return result;
}

TEST(HpglConverter, CircleBecomesAnEllipseAroundThePen)
{
    Converted c = Convert("SPA;SW2;PU100,200;CI50;");
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 1u);
    const DrawingStroke& s = c.strokes[0];
    ASSERT_TRUE(s.pen.has_value());
    EXPECT_FALSE(s.brush.has_value());
    EXPECT_EQ(s.pen->token, "CHBLK");
    EXPECT_EQ(s.pen->width, 3);  // 0.6 mm
    EXPECT_EQ(s.pen->alpha, 255);
    EXPECT_EQ(PathText(s), "E50,150,150,250");
    EXPECT_TRUE(c.problems.empty());
}

TEST(HpglConverter, FilledPolygonBecomesABrushPath)
{
    // The conical buoy of the library: a triangle filled green, then outlined.
    Converted c = Convert("SPA;SW1;ST0;PU1157,1102;PM0;PD1157,663;PD724,1102;PD1157,1102;PM2;FP;"
                          "SPB;SW1;PU1157,1102;PD1157,663;PD724,1102;PD1157,1102;",
                          {{'A', "CHGRN"}, {'B', "OUTLW"}});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 2u);
    const DrawingStroke& fill = c.strokes[0];
    EXPECT_FALSE(fill.pen.has_value());
    ASSERT_TRUE(fill.brush.has_value());
    EXPECT_EQ(fill.brush->token, "CHGRN");
    EXPECT_EQ(fill.brush->alpha, 255);
    EXPECT_EQ(PathText(fill), "M1157,1102;L1157,663,724,1102,1157,1102;Z");
    // The three points of the polygon form one "L" command: M, L, count 3, Z.
    EXPECT_EQ(fill.commands, std::string("ML\x03Z", 4));
    const DrawingStroke& outline = c.strokes[1];
    ASSERT_TRUE(outline.pen.has_value());
    EXPECT_FALSE(outline.brush.has_value());
    EXPECT_EQ(outline.pen->token, "OUTLW");
    EXPECT_EQ(PathText(outline), "M1157,1102;L1157,663,724,1102,1157,1102");
}

TEST(HpglConverter, TransparencyGivesTheFillsAlpha)
{
    // Half-transparent light flare, then an opaque outline: ST2 is 50 %, ST0 opaque.
    Converted c = Convert("SPA;SW1;ST2;PU2250,2220;PM0;PD2130,1657;PD2362,1650;PD2250,2220;PM2;FP;"
                          "SPB;ST0;PU2250,2220;PD2130,1657;");
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 2u);
    ASSERT_TRUE(c.strokes[0].brush.has_value());
    EXPECT_EQ(c.strokes[0].brush->token, "CHBLK");
    EXPECT_EQ(c.strokes[0].brush->alpha, 128);
    ASSERT_TRUE(c.strokes[1].pen.has_value());
    EXPECT_EQ(c.strokes[1].pen->token, "LITRD");
    EXPECT_EQ(c.strokes[1].pen->alpha, 255);

    // Transparency is the fills' alone: lines, circles and outlines drawn while it is set stay opaque, as the
    // danger highlight draws its edge after its 75 % transparent fill.
    Converted highlight = Convert("SPA;ST3;PU912,912;PM0;PD2087,912,2087,2087,912,2087,912,912;PM2;FP;SW3;"
                                  "PU912,2087;PD2087,2087;CI10;EP;");
    ASSERT_TRUE(highlight.ok);
    ASSERT_EQ(highlight.strokes.size(), 3u);
    EXPECT_EQ(highlight.strokes[0].brush->alpha, 64);
    ASSERT_TRUE(highlight.strokes[1].pen.has_value());
    EXPECT_EQ(highlight.strokes[1].pen->alpha, 255);
    EXPECT_EQ(PathText(highlight.strokes[1]), "M912,2087;L2087,2087;E2077,2077,2097,2097");
    ASSERT_TRUE(highlight.strokes[2].pen.has_value());
    EXPECT_EQ(highlight.strokes[2].pen->alpha, 255);

    const std::pair<const char*, int> levels[] = {{"ST0", 255}, {"ST1", 191}, {"ST2", 128}, {"ST3", 64}, {"ST4", 0}};
    for (const auto& [command, alpha] : levels) {
        Converted level = Convert(std::string("SPA;") + command + ";PU0,0;PM0;CI10;PM2;FP;");
        ASSERT_TRUE(level.ok) << command;
        ASSERT_EQ(level.strokes.size(), 1u);
        EXPECT_EQ(level.strokes[0].brush->alpha, alpha) << command;
        EXPECT_EQ(PathText(level.strokes[0]), "E-10,-10,10,10");
    }
}

TEST(HpglConverter, SymbolCallSitsAtThePenBetweenTheLines)
{
    // The anchorage boundary: a dash, the chevron placed at the dash's middle, then the next dash.
    Converted c =
        Convert("SPA;SW1;PU306,812;PD906,812;PU606,812;SCEMAREMG1,2;SPA;SW1;PU1928,812;PD2528,812;", {{'A', "CHMGD"}});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 3u);
    EXPECT_EQ(PathText(c.strokes[0]), "M306,812;L906,812");
    const DrawingStroke& call = c.strokes[1];
    EXPECT_TRUE(call.isCall);
    EXPECT_EQ(call.symbolName, "EMAREMG1");
    EXPECT_EQ(call.x, 606);
    EXPECT_EQ(call.y, 812);
    EXPECT_EQ(PathText(c.strokes[2]), "M1928,812;L2528,812");
}

TEST(HpglConverter, LinesOfOnePenCollectIntoOneStroke)
{
    Converted c = Convert("SPA;SW1;PU0,0;PD10,0;PD10,10;PU50,50;PD60,60;CI5;PU70,70;PD;SW2;PD80,80;");
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 2u);
    EXPECT_EQ(PathText(c.strokes[0]), "M0,0;L10,0,10,10;M50,50;L60,60;E55,55,65,65;M70,70;L70,70");
    EXPECT_EQ(c.strokes[0].pen->width, 2);
    EXPECT_EQ(PathText(c.strokes[1]), "M70,70;L80,80");
    EXPECT_EQ(c.strokes[1].pen->width, 3);
}

TEST(HpglConverter, PenWidthsOf03MmBecomeStrokeWidthsOf02Mm)
{
    // 1.5 stroke units per library unit, halves rounded up: 0.3 mm -> 0.4 mm, 0.6 -> 0.6, 0.9 -> 1.0, 1.2 -> 1.2.
    const std::pair<const char*, int> widths[] = {{"SW0", 0}, {"SW1", 2}, {"SW2", 3}, {"SW3", 5}, {"SW4", 6}};
    for (const auto& [command, width] : widths) {
        Converted c = Convert(std::string("SPA;") + command + ";PU0,0;PD10,0;");
        ASSERT_TRUE(c.ok) << command;
        ASSERT_EQ(c.strokes.size(), 1u);
        EXPECT_EQ(c.strokes[0].pen->width, width) << command;
    }
    EXPECT_EQ(Convert("SPA;SW170;PU0,0;PD10,0;").strokes[0].pen->width, 255);
    EXPECT_FALSE(Convert("SPA;SW171;").ok);  // beyond the byte a stroke holds
}

TEST(HpglConverter, ArcsTurnFromXTowardsY)
{
    // From (0, 0) around (50, 0) by +180 degrees: a half circle through (50, -50), drawn clockwise on screen.
    Converted half = Convert("SPA;PU0,0;AA50,0,180;");
    ASSERT_TRUE(half.ok);
    ASSERT_EQ(half.strokes.size(), 1u);
    EXPECT_EQ(PathText(half.strokes[0]), "M0,0;A100,0,50,0,0");
    // A quarter the other way ends at (50, 50) and sets the sweep flag; more than half a circle sets the large flag.
    Converted quarter = Convert("SPA;PU0,0;AA50,0,-90;PU0,0;AA50,0,270;");
    ASSERT_TRUE(quarter.ok);
    ASSERT_EQ(quarter.strokes.size(), 1u);
    EXPECT_EQ(PathText(quarter.strokes[0]), "M0,0;A50,50,50,0,1;M0,0;A50,50,50,1,0");
    // A whole turn is a circle.
    Converted whole = Convert("SPA;PU0,0;AA50,0,360;");
    EXPECT_EQ(PathText(whole.strokes[0]), "E0,-50,100,50");
}

TEST(HpglConverter, PolygonsWithSeveralPartsAndOutlines)
{
    Converted c = Convert("SPA;PU0,0;PM0;PD10,0,10,10;PM1;PU20,20;PD30,20,30,30;PM2;FP;EP;");
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 2u);
    EXPECT_EQ(PathText(c.strokes[0]), "M0,0;L10,0,10,10;Z;M20,20;L30,20,30,30;Z");
    EXPECT_TRUE(c.strokes[0].brush.has_value());
    EXPECT_EQ(PathText(c.strokes[1]), PathText(c.strokes[0]));
    EXPECT_TRUE(c.strokes[1].pen.has_value());
}

TEST(HpglConverter, LongRunsSplitAt255Points)
{
    std::string commands = "SPA;PU0,0;PD";
    for (int i = 1; i <= 300; ++i) {
        commands += (i > 1 ? "," : "") + std::to_string(i) + ",0";
    }
    Converted c = Convert(commands);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.strokes.size(), 1u);
    EXPECT_EQ(c.strokes[0].commands, std::string("ML\xff"
                                                 "L\x2d",
                                                 5));
    EXPECT_EQ(c.strokes[0].coordinates.size(), 2u + 600u);
}

TEST(HpglConverter, MalformedCommands)
{
    // An unknown colour letter, drawing before any colour, unreadable or out-of-range numbers fail the drawing.
    for (const char* bad : {"SPQ;PU0,0;PD1,1;", "PU0,0;PD1,1;", "SPA;PU0,x;", "SPA;PU0,40000;", "SPA;SW;", "SPA;ST7;",
                            "SPA;PM3;", "SP;", "SC;", "SPA;CI0;"}) {
        Converted c = Convert(bad);
        EXPECT_FALSE(c.ok) << bad;
        EXPECT_FALSE(c.problems.empty()) << bad;
    }
    // Unknown commands, a lone trailing number and a fill without a polygon are noted and skipped.
    Converted lenient = Convert("SPA;XX1;PU10,10,180;PD20,20;FP;;");
    ASSERT_TRUE(lenient.ok);
    EXPECT_EQ(lenient.problems.size(), 3u);
    ASSERT_EQ(lenient.strokes.size(), 1u);
    EXPECT_EQ(PathText(lenient.strokes[0]), "M10,10;L20,20");
}

}  // namespace
}  // namespace Velkor
