/*
 * Checks the import step that turns a parsed presentation library into colours and drawings ready
 * for writing. The suite tests share one content, built a single time from the real library: parse
 * the text, add the missing drawings and depth shades, then build. They only read it, so their
 * order does not matter. The remaining tests put together small libraries by hand, to show which
 * gaps get filled, which faults stop a build and which merely cost one drawing.
 */
#include "tools/s52import/LibraryContent.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tools/s52import/HpglConverter.h"
#include "tools/s52import/Supplements.h"

namespace Velkor {
namespace {

// Gives a pointer into the vector itself, or null when the name is absent, so it holds only as
// long as the set is not changed.
const Drawing* Find(const std::vector<Drawing>& set, const std::string& name)
{
    auto found = std::find_if(set.begin(), set.end(), [&](const Drawing& d) { return d.name == name; });
    return found == set.end() ? nullptr : &*found;
}

// An absent name gives set.size(). A digit family without its "0" therefore fails its test, as no
// index can reach size plus a digit.
size_t IndexOf(const std::vector<Drawing>& set, const std::string& name)
{
    auto found = std::find_if(set.begin(), set.end(), [&](const Drawing& d) { return d.name == name; });
    return static_cast<size_t>(found - set.begin());
}

// The content built from the real presentation library, once for all tests of this suite.
class BuiltContent : public ::testing::Test {
protected:
    // Both supplement calls must come before the build, which fails when a colour token such as
    // DEP04 is missing. An ASSERT leaves only this function, so the tests check the pointer again
    // before they use it.
    static void SetUpTestSuite()
    {
        std::string text = TestSupport::ReadWholeFile(HELMWARD_S52_DAI);
        ASSERT_FALSE(text.empty()) << "cannot read " << HELMWARD_S52_DAI;
        DaiLibrary library;
        ASSERT_TRUE(ParseDaiLibrary(text, library));
        std::vector<std::string> added;
        AddMissingDrawings(library, added);
        AddMissingDepthShades(library);
        // Allocated only after reading and parsing have succeeded, so a null pointer means one of
        // those failed. A failed build still leaves an object here.
        content_ = new LibraryContent;
        std::string error;
        ASSERT_TRUE(BuildLibraryContent(library, *content_, error)) << error;
    }

    // Also runs when the setup stopped early; deleting a null pointer does nothing.
    static void TearDownTestSuite()
    {
        delete content_;
        content_ = nullptr;
    }

    // Static because GoogleTest creates a new fixture object for each test, and the content has to
    // outlive them.
    static LibraryContent* content_;
};

LibraryContent* BuiltContent::content_ = nullptr;

TEST_F(BuiltContent, HasThreePalettesOfTheSixtySevenTokens)
{
    ASSERT_NE(content_, nullptr);
    // A colour is found by its token's position, so the order of the tokens counts as much as
    // their number: entry 28 of a palette is the colour of tokens[28], DEPDW.
    ASSERT_EQ(content_->tokens.size(), 67u);
    EXPECT_EQ(content_->tokens.front(), "NODTA");
    EXPECT_EQ(content_->tokens[28], "DEPDW");
    EXPECT_EQ(content_->tokens.back(), "DEP04");
    ASSERT_EQ(content_->palettes.size(), 3u);
    for (uint8_t key = 0; key < 3; ++key) {
        EXPECT_EQ(content_->palettes[key].key, key);
        EXPECT_EQ(content_->palettes[key].colours.size(), 67u);
    }
    EXPECT_EQ(content_->palettes[0].colours[0], (SrgbColor{147, 174, 187}));
    EXPECT_EQ(content_->palettes[0].colours[2], (SrgbColor{0, 0, 0}));  // CHBLK by day
    // The depth shades step from very shallow towards deep water: ever lighter by day.
    int previous = 0;
    // The list follows the depth, not the index: DEPDW sits at 28, while the four shades DEP01 to
    // DEP04 stand at the end of the token order, at 63 to 66.
    for (size_t index : {31u, 63u, 64u, 65u, 66u, 28u}) {  // DEPVS, DEP01..DEP04, DEPDW
        const SrgbColor& c = content_->palettes[0].colours[index];
        // The plain sum of the channels serves as the measure of lightness; each step must raise
        // it, and an equal sum fails too.
        int sum = c.red + c.green + c.blue;
        EXPECT_GT(sum, previous) << content_->tokens[index];
        previous = sum;
    }
}

TEST_F(BuiltContent, HoldsEveryNameTheProgramUses)
{
    ASSERT_NE(content_, nullptr);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // names that are missing.
    EXPECT_EQ(MissingRequiredNames(*content_), std::vector<std::string>{});
    // Symbols and linestyles have lower bounds, so additions pass; the number of patterns must
    // match exactly.
    EXPECT_GE(content_->symbols.size(), 530u);
    EXPECT_GE(content_->linestyles.size(), 55u);
    EXPECT_EQ(content_->patterns.size(), 25u);
}

// With the ten digits side by side, the symbol of a digit is found by adding it to the index of
// the "0". Sorting by name alone does not ensure this: a symbol named SOUNDS00A would slip in
// between SOUNDS00 and SOUNDS01.
TEST_F(BuiltContent, DigitFamiliesSitAtConsecutiveIndices)
{
    ASSERT_NE(content_, nullptr);
    for (const char* prefix :
         {"SOUNDS0", "SOUNDS1", "SOUNDS2", "SOUNDS3", "SOUNDS4", "SOUNDS5", "SOUNDG0", "SOUNDG1", "SOUNDG2", "SOUNDG3",
          "SOUNDG4", "SOUNDG5", "SAFCON0", "SAFCON1", "SAFCON2", "SAFCON5", "SAFCON6"}) {
        size_t zero = IndexOf(content_->symbols, std::string(prefix) + "0");
        for (size_t digit = 1; digit <= 9; ++digit) {
            EXPECT_EQ(IndexOf(content_->symbols, std::string(prefix) + std::to_string(digit)), zero + digit)
                << prefix << digit;
        }
    }
    EXPECT_TRUE(std::is_sorted(content_->symbols.begin(), content_->symbols.end(),
                               [](const Drawing& a, const Drawing& b) { return a.name < b.name; }));
}

TEST_F(BuiltContent, DrawingsKeepTheLibrarysGeometry)
{
    ASSERT_NE(content_, nullptr);
    // Conical green buoy: green triangle, its outline, and the position dot as a filled circle.
    const Drawing* buoy = Find(content_->symbols, "BOYLAT13");
    ASSERT_NE(buoy, nullptr);
    // Coordinates stay in the library's own frame and are not shifted to the pivot. The dot below
    // shows it: its box from 1018,945 to 1048,975 is centred on 1033,960, the pivot, with a radius
    // of 15.
    EXPECT_EQ(buoy->pivotX, 1033);
    EXPECT_EQ(buoy->pivotY, 960);
    ASSERT_EQ(buoy->strokes.size(), 3u);
    EXPECT_EQ(buoy->strokes[0].brush->token, "CHGRN");
    EXPECT_EQ(PathText(buoy->strokes[0]), "M1157,1102;L1157,663,724,1102,1157,1102;Z");
    EXPECT_EQ(buoy->strokes[1].pen->token, "OUTLW");
    EXPECT_EQ(buoy->strokes[2].brush->token, "OUTLW");
    EXPECT_EQ(PathText(buoy->strokes[2]), "E1018,945,1048,975");

    // The anchorage boundary calls the chevron and the anchor between its dashes.
    const Drawing* boundary = Find(content_->linestyles, "ACHARE51");
    ASSERT_NE(boundary, nullptr);
    std::vector<std::string> calls;
    for (const DrawingStroke& stroke : boundary->strokes) {
        if (stroke.isCall) {
            calls.push_back(stroke.symbolName);
        }
    }
    // Order and repeats both count: the chevron is called three times, with the anchor after the
    // first.
    EXPECT_EQ(calls, (std::vector<std::string>{"EMAREMG1", "EMACHAR1", "EMAREMG1", "EMAREMG1"}));

    const Drawing* airport = Find(content_->patterns, "AIRARE02");
    ASSERT_NE(airport, nullptr);
    EXPECT_EQ(airport->fill.fillType, 0);  // staggered
    EXPECT_EQ(airport->fill.spaceType, 0);
    EXPECT_EQ(airport->fill.horzMin, 2000);
    EXPECT_EQ(airport->fill.horzMax, 10000);
    EXPECT_EQ(airport->fill.vertMin, 2000);
    EXPECT_EQ(airport->fill.vertMax, 10000);
    const Drawing* diamond = Find(content_->patterns, "DIAMOND1");
    ASSERT_NE(diamond, nullptr);
    EXPECT_EQ(diamond->fill.fillType, 1);  // linear
    EXPECT_EQ(diamond->fill.horzMin, 0);
    EXPECT_EQ(diamond->fill.vertMax, 0);

    // Every call names a symbol of the set.
    for (const std::vector<Drawing>* set : {&content_->symbols, &content_->linestyles, &content_->patterns}) {
        for (const Drawing& drawing : *set) {
            for (const DrawingStroke& stroke : drawing.strokes) {
                if (stroke.isCall) {
                    EXPECT_NE(Find(content_->symbols, stroke.symbolName), nullptr)
                        << drawing.name << " calls " << stroke.symbolName;
                }
            }
        }
    }
}

TEST(LibraryContent, SupplementsFillOnlyWhatIsMissing)
{
    DaiLibrary library;
    DaiDrawing can;
    can.name = "BOYCAN01";
    can.colourRefs = {{'C', "CHBLK"}};
    can.vectors = "SPC;PU750,750;CI59;";
    library.drawings.push_back(can);
    DaiDrawing chevron;
    chevron.name = "EMAREMG1";
    chevron.colourRefs = {{'A', "CHRED"}};
    chevron.vectors = "SPA;PU0,0;PD1,1;";
    library.drawings.push_back(chevron);
    std::vector<std::string> added;
    AddMissingDrawings(library, added);
    // EMAREMG1 is not listed because the library already has one. BOYCAN60 is listed and takes its
    // vectors from the library's BOYCAN01, as checked below.
    EXPECT_EQ(added, (std::vector<std::string>{"ACHARE90", "BOYCAN60", "DEFSYM01", "WAYPNT01", "WAYPNT11", "EMACHAR1",
                                               "PLNRTE03"}));
    auto can60 = std::find_if(library.drawings.begin(), library.drawings.end(),
                              [](const DaiDrawing& d) { return d.name == "BOYCAN60"; });
    ASSERT_NE(can60, library.drawings.end());
    EXPECT_EQ(can60->vectors, can.vectors);
    EXPECT_EQ(library.drawings[1].vectors, "SPA;PU0,0;PD1,1;");  // the library's own chevron stays

    // Every supplement converts without problems.
    for (const DaiDrawing& drawing : library.drawings) {
        std::vector<DrawingStroke> strokes;
        std::vector<std::string> problems;
        EXPECT_TRUE(ConvertHpgl(drawing.vectors, drawing.colourRefs, strokes, problems)) << drawing.name;
        // Stricter than the result above: the converter also returns true when it has skipped an
        // unknown command, and then leaves a note here.
        EXPECT_TRUE(problems.empty()) << drawing.name;
        EXPECT_FALSE(strokes.empty()) << drawing.name;
    }
}

TEST(LibraryContent, MissingTablesAndTokensFail)
{
    DaiLibrary library;
    LibraryContent content;
    std::string error;
    EXPECT_FALSE(BuildLibraryContent(library, content, error));
    EXPECT_NE(error.find("DAY"), std::string::npos);

    // All three tables lack the same single token, so the error must name DEP04. The numbers are
    // alike for every token because only the names are checked.
    for (const char* name : {"DAY", "DUSK", "NIGHT"}) {
        DaiColourTable table;
        table.name = name;
        for (std::string_view token : ColourTokenOrder()) {
            if (token != "DEP04") {
                table.colours.push_back({std::string(token), 0.28, 0.31, 50.0});
            }
        }
        library.colourTables.push_back(table);
    }
    LibraryContent partial;
    EXPECT_FALSE(BuildLibraryContent(library, partial, error));
    EXPECT_NE(error.find("DEP04"), std::string::npos);

    // Supplies DEP04 to the tables, so the next build gets past the colours and reaches the
    // drawings.
    AddMissingDepthShades(library);
    DaiDrawing twice;
    twice.name = "TWICE001";
    twice.colourRefs = {{'A', "CHBLK"}};
    twice.vectors = "SPA;PU0,0;PD1,1;";
    library.drawings.push_back(twice);
    library.drawings.push_back(twice);
    // The copy keeps the colour letters of the first drawing, which know only A; selecting Z
    // therefore makes the conversion fail.
    DaiDrawing broken = twice;
    broken.name = "BROKEN01";
    broken.vectors = "SPZ;PD1,1;";
    library.drawings.push_back(broken);
    LibraryContent complete;
    // Faulty drawings do not fail the build, unlike missing tables or tokens: they are left out
    // and noted. Of the three drawings one TWICE001 remains.
    ASSERT_TRUE(BuildLibraryContent(library, complete, error)) << error;
    EXPECT_EQ(complete.palettes.size(), 3u);
    ASSERT_EQ(complete.symbols.size(), 1u);
    EXPECT_EQ(complete.problems.size(), 3u);  // the repeat, the unknown letter, the dropped drawing
}

}  // namespace
}  // namespace Velkor
