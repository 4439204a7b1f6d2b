/*
 * Checks the last step of the import, from content in memory to the bytes the program loads.
 * Content made by hand is built into a presentation library, written to a byte stream, read back
 * through the chart code's own loader and compared with what went in. The S-57 dictionary takes
 * the same round trip. Further tests cover the spacing worked out for patterns and the repeated
 * keys and names that the builders refuse.
 */
#include "tools/s52import/LibraryWriter.h"

#include <gtest/gtest.h>

#include "chart/ByteReader.h"
#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "tools/s52import/HpglConverter.h"

namespace Velkor {
namespace {

// Runs the real converter, so the strokes have the form an import gives them. The commands may use
// only the letters A and B. The pivot has a negative y to show that the sign survives the stream.
Drawing ConvertedDrawing(DrawingKind kind, const std::string& name, std::string_view commands)
{
    Drawing drawing;
    drawing.kind = kind;
    drawing.name = name;
    drawing.pivotX = 100;
    drawing.pivotY = -20;
    std::vector<std::string> problems;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros work only in functions that
    // return void.
    EXPECT_TRUE(ConvertHpgl(commands, {{'A', "CHGRN"}, {'B', "OUTLW"}}, drawing.strokes, problems));
    return drawing;
}

TEST(LibraryWriter, ContentSurvivesTheWrittenStream)
{
    LibraryContent content;
    content.tokens = {"CHGRN", "OUTLW"};
    // Keys 0 and 2 leave a gap on purpose: the loaded library must find a palette by its key, not
    // its position, and give null for key 1.
    content.palettes = {{0, {{1, 2, 3}, {4, 5, 6}}}, {2, {{7, 8, 9}, {10, 11, 12}}}};
    content.symbols.push_back(ConvertedDrawing(DrawingKind::Symbol, "BUOY0001",
                                               "SPA;ST2;PU0,0;PM0;PD10,0,10,10;PM2;FP;SPB;ST0;SW2;PU0,0;CI5;"));
    // A call needs no colour, so no pen is selected. It takes the pen position 7,8, and the number
    // after the comma does not become part of the name.
    content.symbols.push_back(ConvertedDrawing(DrawingKind::Symbol, "CALLS001", "PU7,8;SCBUOY0001,2;"));
    content.linestyles.push_back(ConvertedDrawing(DrawingKind::Linestyle, "LINE0001", "SPA;PU0,0;PD100,0;"));
    // PD without coordinates draws a line from the pen position to itself, which makes a dot.
    content.patterns.push_back(ConvertedDrawing(DrawingKind::Pattern, "PATT0001", "SPB;PU0,0;PD;"));
    // Only six values are given: the two fill types and the four spacing limits. Without a box
    // size the builder leaves the spacing as it is, so the same numbers are expected after
    // loading.
    content.patterns.back().fill = {1, 0, 2000, 10000, 1500, 9000};

    PresentationLibrary library;
    std::string error;
    ASSERT_TRUE(BuildPresentationLibrary(content, library, error)) << error;
    std::vector<uint8_t> bytes = WritePresentationLibrary(library);
    PresentationLibrary loaded;
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The writer and the loader must agree on every field and its order, since the stream is read
    // by the same function the chart code offers.
    ASSERT_TRUE(LoadPresentationLibraryFile(loaded, &reader));

    EXPECT_EQ(loaded.version, kBuiltInLibraryVersion);
    EXPECT_EQ(loaded.colorTokens.Names(), content.tokens);
    ASSERT_NE(loaded.colorTokens.Palette(2), nullptr);
    EXPECT_EQ(loaded.colorTokens.Palette(2)->ColorAt(1), PackColor(10, 11, 12));
    EXPECT_EQ(loaded.colorTokens.Palette(1), nullptr);

    const Symbol* buoy = loaded.symbols.Find("BUOY0001");
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(buoy->pivotX, 100);
    EXPECT_EQ(buoy->pivotY, -20);
    ASSERT_EQ(buoy->strokes.size(), 2u);
    // Strokes are held through a base type, so the cast also checks that the loader created the
    // right kind; a wrong one gives null.
    const auto* fill = dynamic_cast<const SkPath*>(buoy->strokes[0].get());
    ASSERT_NE(fill, nullptr);
    EXPECT_FALSE(fill->pen.has_value());
    ASSERT_TRUE(fill->brush.has_value());
    // ST2 in the commands means half transparent, hence the alpha of 128, while the ring drawn
    // after ST0 has 255.
    EXPECT_EQ(*fill->brush, (SkBrush{"CHGRN", 128}));
    EXPECT_EQ(fill->PathText(), "M0,0;L10,0,10,10;Z");
    const auto* ring = dynamic_cast<const SkPath*>(buoy->strokes[1].get());
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(ring->pen.has_value());
    EXPECT_EQ(*ring->pen, (SkPen{"OUTLW", 255, 3, 0, 0}));  // SW2: 0.6 mm
    EXPECT_EQ(ring->PathText(), "E-5,-5,5,5");

    const auto* call = dynamic_cast<const SkSC*>(loaded.symbols.Find("CALLS001")->strokes[0].get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->x, 7);
    EXPECT_EQ(call->y, 8);
    EXPECT_EQ(call->symbolName, "BUOY0001");
    // The stream holds the called symbol's name, and the call looks it up in the library passed
    // in. Equal pointers show that it finds the library's own symbol and not a copy.
    EXPECT_EQ(call->CalledSymbol(&loaded), loaded.symbols.Find("BUOY0001"));

    ASSERT_NE(loaded.linestyles.Find("LINE0001"), nullptr);
    const auto* pattern = dynamic_cast<const Pattern*>(loaded.patterns.Find("PATT0001"));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->fillType, 1);
    EXPECT_EQ(pattern->horzMin, 2000);
    EXPECT_EQ(pattern->horzMax, 10000);
    EXPECT_EQ(pattern->vertMin, 1500);
    EXPECT_EQ(pattern->vertMax, 9000);
}

// The expected rule is spacing plus box minus painted size, never below 0, applied to each axis
// and to both the minimum and the maximum.
TEST(LibraryWriter, PatternBoxesGoIntoTheSpacing)
{
    LibraryContent content;
    content.tokens = {"CHGRN"};
    content.palettes = {{0, {{1, 2, 3}}}};
    // A 2 mm dash drawn 0.6 mm wide (SW2) in a box of 6.02 x 3.96 mm, cells 1 mm apart (NODATA03): the painted
    // drawing spans 2.6 x 0.61 mm, so 4.42 and 4.35 mm of the box go into the spacing.
    content.patterns.push_back(ConvertedDrawing(DrawingKind::Pattern, "NODATA03", "SPA;SW2;PU2342,1041;PD2542,1040;"));
    content.patterns.back().fill = {0, 0, 100, 10000, 100, 10000, 602, 396};
    // A drawing larger than its box gets no spacing below 0; one without a box keeps its spacing.
    content.patterns.push_back(ConvertedDrawing(DrawingKind::Pattern, "OVERBOX1", "SPA;SW1;PU0,0;PD500,400;"));
    content.patterns.back().fill = {1, 0, 0, 0, 50, 50, 400, 400};
    content.patterns.push_back(ConvertedDrawing(DrawingKind::Pattern, "NOBOX001", "SPA;SW1;PU0,0;PD500,400;"));
    content.patterns.back().fill = {1, 0, 70, 80, 90, 100};

    PresentationLibrary library;
    std::string error;
    ASSERT_TRUE(BuildPresentationLibrary(content, library, error)) << error;
    // Gives null both for an unknown name and for an entry that is not a pattern, so each result
    // is checked before its fields are read.
    auto pattern = [&](const char* name) { return dynamic_cast<const Pattern*>(library.patterns.Find(name)); };
    ASSERT_NE(pattern("NODATA03"), nullptr);
    // The painted box is the path's grown by half the pen on every side (0.3 mm, rounded up to whole units).
    const SymbolBox painted = pattern("NODATA03")->BoundingBox(&library);
    const int paintedWidth = painted.x2 - painted.x1;
    const int paintedHeight = painted.y2 - painted.y1;
    // The dash is 200 long and 1 high, and a pen of 60 adds 60 to each: 260 by 61. Rounding may
    // add up to 2 units, so the spacing below is computed from the measured box. With a width of
    // 261, horzMin would be 100 + 602 - 261 = 441.
    EXPECT_GE(paintedWidth, 260);
    EXPECT_LE(paintedWidth, 262);
    EXPECT_GE(paintedHeight, 61);
    EXPECT_LE(paintedHeight, 63);
    EXPECT_EQ(pattern("NODATA03")->horzMin, 100 + 602 - paintedWidth);
    EXPECT_EQ(pattern("NODATA03")->horzMax, 10000 + 602 - paintedWidth);
    EXPECT_EQ(pattern("NODATA03")->vertMin, 100 + 396 - paintedHeight);
    EXPECT_EQ(pattern("NODATA03")->vertMax, 10000 + 396 - paintedHeight);
    ASSERT_NE(pattern("OVERBOX1"), nullptr);
    // SW1 becomes a stroke 0.4 mm wide, which adds 40 units: 540 by 440 is painted. Across, this
    // gives -140, which is raised to 0.
    EXPECT_EQ(pattern("OVERBOX1")->horzMin, 0);   // 0 + 400 - 540
    EXPECT_EQ(pattern("OVERBOX1")->vertMin, 10);  // 50 + 400 - 440
    ASSERT_NE(pattern("NOBOX001"), nullptr);
    EXPECT_EQ(pattern("NOBOX001")->horzMin, 70);
    EXPECT_EQ(pattern("NOBOX001")->vertMax, 100);
}

TEST(LibraryWriter, RepeatsAreRefused)
{
    LibraryContent content;
    content.tokens = {"CHBLK"};
    // Both palettes have key 0. Their colours differ, so it is the key alone that makes them a
    // repeat.
    content.palettes = {{0, {{0, 0, 0}}}, {0, {{1, 1, 1}}}};
    PresentationLibrary library;
    std::string error;
    EXPECT_FALSE(BuildPresentationLibrary(content, library, error));
    EXPECT_NE(error.find("palette"), std::string::npos);

    // With the second palette gone, the repeated symbol is the only fault left for the next build
    // to report.
    content.palettes.pop_back();
    content.symbols.push_back(ConvertedDrawing(DrawingKind::Symbol, "SAME0001", "SPA;PU0,0;PD1,1;"));
    content.symbols.push_back(ConvertedDrawing(DrawingKind::Symbol, "SAME0001", "SPA;PU0,0;PD1,1;"));
    PresentationLibrary second;
    EXPECT_FALSE(BuildPresentationLibrary(content, second, error));
    EXPECT_NE(error.find("SAME0001"), std::string::npos);

    S57Catalogue catalogue;
    // The codes 1 and 2 differ; the shared acronym is enough for a refusal, as classes are looked
    // up by it.
    catalogue.classes = {{1, 0, 1, "ADMARE", "Administration area"}, {2, 0, 1, "ADMARE", "Again"}};
    S57Dictionary dictionary;
    EXPECT_FALSE(BuildS57Dictionary(catalogue, dictionary, error));
    EXPECT_NE(error.find("ADMARE"), std::string::npos);
}

TEST(LibraryWriter, DictionaryRowsKeepTheirFields)
{
    S57Catalogue catalogue;
    catalogue.classes = {{42, 0, 1, "DEPARE", "Depth area"}, {302, 1, 1, "M_SREL", "Survey reliability"}};
    // After the leading number, a row gives the attribute class, the value type and the flags.
    // UPDMSG has 0, 5 and 8, three different values, so fields swapped on the way through the
    // stream would show.
    catalogue.attributes = {{1, 0, 4, 1, "AGENCY", "Agency"},
                            {301, 1, 5, 1, "NOBJNM", "National name"},
                            {30000, 0, 5, 8, "UPDMSG", "Update message"}};
    S57Dictionary dictionary;
    std::string error;
    ASSERT_TRUE(BuildS57Dictionary(catalogue, dictionary, error)) << error;
    std::vector<uint8_t> bytes = WriteS57Dictionary(dictionary);
    S57Dictionary loaded;
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(loaded.Load(&reader));
    EXPECT_EQ(loaded.Version(), kBuiltInLibraryVersion);
    EXPECT_EQ(loaded.ObjectClassCode("DEPARE"), 42);
    ASSERT_NE(loaded.FindObjectClass("M_SREL"), nullptr);
    EXPECT_EQ(loaded.FindObjectClass("M_SREL")->category, 1);
    ASSERT_NE(loaded.FindAttribute("UPDMSG"), nullptr);
    EXPECT_EQ(loaded.FindAttribute("UPDMSG")->flags, 8);
    EXPECT_EQ(loaded.FindAttribute("UPDMSG")->valueType, 5);
    EXPECT_EQ(loaded.FindAttribute("NOBJNM")->attributeClass, 1);
    EXPECT_EQ(loaded.FindAttribute("AGENCY")->name, "Agency");
}

}  // namespace
}  // namespace Velkor
