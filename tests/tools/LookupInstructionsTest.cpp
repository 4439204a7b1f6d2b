// Every instruction text of the S-52 look-up tables parses, one instruction per command, against the built-in
// presentation library, and its binary form decodes to an equal list. A table checks the parsed values of a few
// dozen of the real texts.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "tests/support/TempDir.h"
#include "tools/s52import/DaiLibrary.h"

namespace Velkor {
namespace {

// Fixture with two lifetimes: the parsed source tables in dai_ are built once and shared by the
// tests of the suite, while the presentation library is loaded and released around each single
// test. The tests only read dai_, so their order does not matter. Describe and Unresolved turn
// parsed instructions back into names through library_, which keeps the expected values
// independent of index numbers.
class LookupInstructions : public ::testing::Test {
protected:
    // Runs once before the first test. A failed ASSERT only returns from this function, so SetUp
    // has to check the result again.
    static void SetUpTestSuite()
    {
        const std::string text = TestSupport::ReadWholeFile(HELMWARD_S52_DAI);
        ASSERT_FALSE(text.empty()) << "cannot read " << HELMWARD_S52_DAI;
        // Allocated only after the text is known to be non-empty: an unreadable file leaves dai_
        // null, and SetUp then stops each test. If the parse fails, the object stays allocated and
        // TearDownTestSuite deletes it.
        dai_ = new DaiLibrary;
        ASSERT_TRUE(ParseDaiLibrary(text, *dai_));
    }

    static void TearDownTestSuite()
    {
        // Deleting null does nothing, so this also fits a setup that stopped before the
        // allocation.
        delete dai_;
        dai_ = nullptr;
    }

    void SetUp() override
    {
        // ASSERT and not EXPECT, because the test bodies dereference dai_ and library_ without
        // checking them.
        ASSERT_NE(dai_, nullptr);
        LoadPresentationLibrary();
        // Fetched anew for each test, since TearDown frees the library globals and a pointer kept
        // from an earlier test would no longer be valid.
        library_ = CurrentPresentationLibrary();
        ASSERT_NE(library_, nullptr);
    }

    void TearDown() override { FreePresentationLibraryGlobals(); }

    // Gives the token name of a colour index, or "?" when the index is out of range. The cast to
    // unsigned lets one comparison cover both ends: -1 becomes 65535, which is past the end of the
    // names and so yields "?" instead of a read before the first element.
    std::string Colour(int16_t index) const
    {
        const auto& names = library_->colorTokens.Names();
        const auto at = static_cast<uint16_t>(index);
        return at < names.size() ? names[at] : "?";
    }

    // Works for symbols, line styles and patterns alike, as the library keeps all three in a
    // Symbols set. The index is cast as in Colour, and a null answer from At becomes the same "?"
    // that Unresolved looks for.
    std::string Drawing(const Symbols& set, int16_t index) const
    {
        const Symbol* drawing = set.At(static_cast<uint16_t>(index));
        return drawing == nullptr ? "?" : drawing->name;
    }

    // The instruction with names in place of indices.
    std::string Describe(const InstBS& instruction) const
    {
        std::ostringstream out;
        // Shared by TX and TE, whose common fields are reached through InstTX. The int() casts
        // matter for one-byte fields, which a stream would otherwise write as characters. The
        // layout is part of the expected strings below: changing a label or the order here means
        // changing every TX and TE line of the case table.
        auto text = [&](const InstTX& t) {
            out << t.text << " h" << int(t.hjust) << " v" << int(t.vjust) << " wrap" << int(t.wrap) << " size"
                << t.bodySize << " weight" << int(t.weight) << " x" << int(t.xOffset) << " y" << int(t.yOffset) << ' '
                << Colour(t.colour) << ' ' << t.displayGroup;
        };
        // The static_casts are unchecked, so the type in each case must be the one that belongs to
        // its kind. Each case writes the opening bracket and its fields; the closing bracket is
        // written once after the switch.
        switch (instruction.Kind()) {
        case InstKind::TX:
            out << "TX(";
            text(static_cast<const InstTX&>(instruction));
            break;
        case InstKind::TE: {
            const auto& te = static_cast<const InstTE&>(instruction);
            out << "TE(";
            text(te);
            // Attributes follow the display group, so TE('by %s','OBJNAM',...,21) ends in "CHBLK
            // 21 OBJNAM)". An instruction with several attributes lists them in stored order.
            for (const std::string& attribute : te.attributes) {
                out << ' ' << attribute;
            }
            break;
        }
        case InstKind::SY:
            out << "SY(" << Drawing(library_->symbols, static_cast<const InstSY&>(instruction).symbol);
            break;
        case InstKind::SYA: {
            const auto& sy = static_cast<const InstSYA&>(instruction);
            out << "SYA(" << Drawing(library_->symbols, sy.symbol) << ',' << sy.attribute;
            break;
        }
        case InstKind::SYD: {
            const auto& sy = static_cast<const InstSYD&>(instruction);
            out << "SYD(" << Drawing(library_->symbols, sy.symbol) << ',' << sy.rotation;
            break;
        }
        case InstKind::LS: {
            const auto& ls = static_cast<const InstLS&>(instruction);
            // The pattern is shown as its number: SOLD reads as 0 and DASH as 1, so
            // LS(DASH,2,CHMGF) becomes "LS(1,2,CHMGF)".
            out << "LS(" << int(ls.pattern) << ',' << int(ls.width) << ',' << Colour(ls.colour);
            break;
        }
        case InstKind::LC:
            out << "LC(" << Drawing(library_->linestyles, static_cast<const InstLC&>(instruction).linestyle);
            break;
        case InstKind::AC: {
            const auto& ac = static_cast<const InstAC&>(instruction);
            // Alpha is always written, even when the text gives no transparency: AC(DEPVS) reads
            // "AC(DEPVS,255)" and AC(TRFCF,3) reads "AC(TRFCF,64)".
            out << "AC(" << Colour(ac.colour) << ',' << int(ac.alpha);
            break;
        }
        case InstKind::AP:
            out << "AP(" << Drawing(library_->patterns, static_cast<const InstAP&>(instruction).pattern);
            break;
        case InstKind::CS: out << "CS(" << int(static_cast<const InstCS&>(instruction).procedure); break;
        // A kind without a case still gives a readable failure message, and its text can match
        // none of the expected strings.
        default: out << "kind " << int(instruction.Code()) << '('; break;
        }
        out << ')';
        return out.str();
    }

    // An index that names nothing in the library.
    bool Unresolved(const InstBS& instruction) const
    {
        // Relies on Colour and Drawing returning "?" for a failed lookup, so that text must not
        // become the name of a real entry.
        auto colour = [&](int16_t index) { return Colour(index) == "?"; };
        switch (instruction.Kind()) {
        case InstKind::TX:
        case InstKind::TE: return colour(static_cast<const InstTX&>(instruction).colour);
        case InstKind::SY:
        case InstKind::SYA:
        // One cast serves all three kinds, which holds only as long as InstSYA and InstSYD derive
        // from InstSY.
        case InstKind::SYD: return Drawing(library_->symbols, static_cast<const InstSY&>(instruction).symbol) == "?";
        case InstKind::LS: return colour(static_cast<const InstLS&>(instruction).colour);
        case InstKind::LC:
            return Drawing(library_->linestyles, static_cast<const InstLC&>(instruction).linestyle) == "?";
        case InstKind::AC: return colour(static_cast<const InstAC&>(instruction).colour);
        case InstKind::AP: return Drawing(library_->patterns, static_cast<const InstAP&>(instruction).pattern) == "?";
        // A CS instruction holds a procedure number and not a library index, so None takes the
        // place of the failed lookup.
        case InstKind::CS: return static_cast<const InstCS&>(instruction).procedure == CsProcedure::None;
        // Unknown kinds count as unresolved: a new instruction kind makes the first test fail
        // until it gets a case here.
        default: return true;
        }
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static DaiLibrary* dai_;
    // Not owned; valid from SetUp until TearDown of the same test.
    const PresentationLibrary* library_ = nullptr;
};

// Starts as null, which is what SetUp tests for when the suite setup gave up early.
DaiLibrary* LookupInstructions::dai_ = nullptr;

// The commands of a text, counted without the parser: the pieces between ";" that can hold a command.
size_t CommandCount(const std::string& text)
{
    size_t count = 0;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ';')) {
        // Pieces shorter than two characters are not commands, so the empty piece in ";;" adds
        // nothing. A separator at the end yields no further piece from getline:
        // "AC(NODTA);LS(SOLD,1,CHBLK);" counts 2. An empty text counts 0. Every ";" splits, even
        // one inside quotes.
        count += piece.size() >= 2 ? 1u : 0u;
    }
    return count;
}

// Takes each row through parse, name lookup, encode, decode and a second encode. The totals at the
// end make sure that the loop has really seen the whole set of tables.
TEST_F(LookupInstructions, EveryTextParsesOneInstructionPerCommandAndSurvivesItsBinaryForm)
{
    // Pinned because the checks inside the loop would all pass on an empty or shortened list.
    ASSERT_EQ(dai_->lookups.size(), 1276u);
    // One command of the tables names a symbol that the presentation library does not define; it becomes the
    // question mark QUESMRK1, and the parser names it.
    const std::string missing = "SY(WIMCOM01)";
    // The symbol must be absent from both the loaded library and the source drawings; otherwise
    // the fallback expected below would not be the right answer.
    EXPECT_EQ(library_->symbols.IndexOf("WIMCOM01"), -1);
    for (const DaiDrawing& drawing : dai_->drawings) {
        EXPECT_NE(drawing.name, "WIMCOM01");
    }
    size_t skipped = 0;
    size_t commands = 0;
    size_t instructions = 0;
    // Compared as an exact set after the loop, so a kind that newly appears fails as well as one
    // that vanishes. SYD has a case in Describe, but no row may produce it.
    std::set<InstKind> kinds;
    for (const DaiLookup& lookup : dai_->lookups) {
        // Adds the row to every failure message of this pass; the assertions alone would not tell
        // which of the many rows failed.
        SCOPED_TRACE(lookup.objectClass + " " + lookup.table + " " + lookup.instructions);
        InstList list;
        std::vector<std::string> missingNames;
        ParseS52Instructions(lookup.instructions, *library_, list, &missingNames);
        const size_t named = lookup.instructions.find(missing) != std::string::npos ? 1 : 0;
        skipped += named;
        // Exact in both directions: the one row with the unknown symbol must report just that
        // name, and every other row must report nothing.
        EXPECT_EQ(missingNames, named != 0 ? std::vector<std::string>{"symbol WIMCOM01"} : std::vector<std::string>{});
        if (named != 0) {
            // Must stop here on failure, because At(0) below needs an element. The row consists of
            // this single command, hence the count of 1.
            ASSERT_EQ(list.Count(), 1u);
            EXPECT_EQ(Describe(list.At(0)), "SY(QUESMRK1)");
        }
        const size_t expected = CommandCount(lookup.instructions);
        EXPECT_EQ(list.Count(), expected);
        // The sum of the independent counts; the next line sums what the parser made. Both are
        // compared again after the loop.
        commands += expected;
        instructions += list.Count();
        for (const auto& instruction : list) {
            EXPECT_FALSE(Unresolved(*instruction)) << Describe(*instruction);
            kinds.insert(instruction->Kind());
        }
        std::vector<uint8_t> bytes;
        // Encoding and decoding get the same library. Both are ASSERTs, since the comparisons
        // after them mean nothing without a complete result.
        ASSERT_TRUE(list.Encode(bytes, *library_));
        InstList decoded;
        ASSERT_TRUE(decoded.Decode(bytes.data(), bytes.size(), *library_));
        EXPECT_TRUE(InstList::Equals(decoded, list));
        // A second encoding must give identical bytes, which also catches a difference that Equals
        // does not look at. A fresh vector keeps the first bytes available for the comparison.
        std::vector<uint8_t> again;
        decoded.Encode(again, *library_);
        EXPECT_EQ(again, bytes);
    }
    // Every S-52 command kind of the tables occurs.
    EXPECT_EQ(kinds, (std::set<InstKind>{InstKind::TX, InstKind::TE, InstKind::SY, InstKind::SYA, InstKind::LS,
                                         InstKind::LC, InstKind::AC, InstKind::AP, InstKind::CS}));
    EXPECT_EQ(commands, 2159u);
    // Proves that the branch for the unknown symbol ran, and for one row only.
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(instructions, commands);
}

// Compares whole instruction lists as text, so order, number and every printed field are checked
// together.
TEST_F(LookupInstructions, ParsedValuesOfRealTexts)
{
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // In TX the first two numbers are hjust and vjust, and the third decides wrap: 2 gives wrap0
    // and 3 gives wrap1. So TX(OBJNAM,3,2,3,'15110',2,0,CHBLK,26) reads "h3 v2 wrap1 size10
    // weight0 x2 y0 CHBLK 26". In TE the format and the attribute come first, and the same fields
    // follow. CS names map to procedure numbers, such as RESTRN01 to 16.
    const std::vector<Case> cases = {
        {"SY(ACHARE51);TX(OBJNAM,2,1,2,'15110',-1,2,CHBLK,26);LS(DASH,2,CHMGF);CS(RESTRN01)",
         {"SY(ACHARE51)", "TX(OBJNAM h2 v1 wrap0 size10 weight0 x-1 y2 CHBLK 26)", "LS(1,2,CHMGF)", "CS(16)"}},
        {"TX(OBJNAM,3,1,2,'15110',-1,2,CHBLK,26);SY(ACHARE02)",
         {"TX(OBJNAM h3 v1 wrap0 size10 weight0 x-1 y2 CHBLK 26)", "SY(ACHARE02)"}},
        {"TX(OBJNAM,3,2,3,'15110',2,0,CHBLK,26);SY(FAIRWY52,ORIENT);LC(NAVARE51);CS(RESTRN01)",
         {"TX(OBJNAM h3 v2 wrap1 size10 weight0 x2 y0 CHBLK 26)", "SYA(FAIRWY52,ORIENT)", "LC(NAVARE51)", "CS(16)"}},
        {"CS(QUAPOS01);TX(OBJNAM,1,1,2,'15110',0,1,CHBLK,26)",
         {"CS(12)", "TX(OBJNAM h1 v1 wrap0 size10 weight0 x0 y1 CHBLK 26)"}},
        {"LS(SOLD,2,NINFO);TX(OBJNAM,3,3,2,'15110',0,1,CHBLK,50)",
         {"LS(0,2,NINFO)", "TX(OBJNAM h3 v3 wrap0 size10 weight0 x0 y1 CHBLK 50)"}},
        {"AC(DEPVS);TX(OBJNAM,1,2,3,'15110',0,0,CHBLK,26);LS(SOLD,1,CHBLK)",
         {"AC(DEPVS,255)", "TX(OBJNAM h1 v2 wrap1 size10 weight0 x0 y0 CHBLK 26)", "LS(0,1,CHBLK)"}},
        {"SY(CHINFO09);TX(OBJNAM,3,1,3,'15110',1,-1,CHBLK,50)",
         {"SY(CHINFO09)", "TX(OBJNAM h3 v1 wrap1 size10 weight0 x1 y-1 CHBLK 50)"}},
        {"SY(CHINFO08);TX(usrmrk,3,1,2,'15110',0,0,CHBLK,50)",
         {"SY(CHINFO08)", "TX(usrmrk h3 v1 wrap0 size10 weight0 x0 y0 CHBLK 50)"}},
        {"SY(DISMAR03);TX(INFORM,2,1,2,'15110',2,0,CHBLK,21)",
         {"SY(DISMAR03)", "TX(INFORM h2 v1 wrap0 size10 weight0 x2 y0 CHBLK 21)"}},
        {"AP(TSSJCT02);SY(CTNARE51);TX(INFORM,1,1,2,'15110',0,-2,CHBLK,24);CS(RESTRN01)",
         {"AP(TSSJCT02)", "SY(CTNARE51)", "TX(INFORM h1 v1 wrap0 size10 weight0 x0 y-2 CHBLK 24)", "CS(16)"}},
        {"TX(NATSUR,1,2,2,'15110',0,0,CHBLK,25)", {"TX(NATSUR h1 v2 wrap0 size10 weight0 x0 y0 CHBLK 25)"}},
        {"SY(BOYSPP25);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)",
         {"SY(BOYSPP25)", "TE('by %s' h2 v1 wrap0 size10 weight0 x-1 y-1 CHBLK 21 OBJNAM)"}},
        {"LC(RCRTCL11);TE('%03.0lf deg','ORIENT',1,1,2,'15110',0,-1,CHBLK,11)",
         {"LC(RCRTCL11)", "TE('%03.0lf deg' h1 v1 wrap0 size10 weight0 x0 y-1 CHBLK 11 ORIENT)"}},
        {"LS(DASH,1,TRFCD);SY(RCLDEF01);TE('Nr %s','OBJNAM',3,2,2,'15110',1,-1,CHBLK,21)",
         {"LS(1,1,TRFCD)", "SY(RCLDEF01)", "TE('Nr %s' h3 v2 wrap0 size10 weight0 x1 y-1 CHBLK 21 OBJNAM)"}},
        {"LS(SOLD,3,CHGRD);SY(BRTHNO01);TE('Nr %s','OBJNAM',1,2,2,'15110',0,0,CHBLK,29)",
         {"LS(0,3,CHGRD)", "SY(BRTHNO01)", "TE('Nr %s' h1 v2 wrap0 size10 weight0 x0 y0 CHBLK 29 OBJNAM)"}},
        {"SY(POSGEN04);TE('%3.0lf m','ELEVAT',3,2,2,'15110',1,0,CHBLK,28)",
         {"SY(POSGEN04)", "TE('%3.0lf m' h3 v2 wrap0 size10 weight0 x1 y0 CHBLK 28 ELEVAT)"}},
        {"SY(SWPARE51);TE('swept to %5.1lf','DRVAL1',1,2,2,'15110',0,1,CHBLK,27);LC(NAVARE51)",
         {"SY(SWPARE51)", "TE('swept to %5.1lf' h1 v2 wrap0 size10 weight0 x0 y1 CHBLK 27 DRVAL1)", "LC(NAVARE51)"}},
        {"SY(CURENT01,ORIENT);TE('%4.1lf kn','CURVEL',3,1,2,'15110',1,-1,CHBLK,31)",
         {"SYA(CURENT01,ORIENT)", "TE('%4.1lf kn' h3 v1 wrap0 size10 weight0 x1 y-1 CHBLK 31 CURVEL)"}},
        {"LS(SOLD,2,CHMGF);SY(MAGVAR51);TE('varn %3.2f','VALMAG',3,1,2,'15110',1,-1,CHBLK,27)",
         {"LS(0,2,CHMGF)", "SY(MAGVAR51)", "TE('varn %3.2f' h3 v1 wrap0 size10 weight0 x1 y-1 CHBLK 27 VALMAG)"}},
        {"SY(BRIDGE01);TE('clr cl %4.1lf','VERCCL',3,1,2,'15110',1,0,CHBLK,11);"
         "TE('clr op %4.1lf','VERCOP',3,1,2,'15110',1,1,CHBLK,11);LS(SOLD,4,CHGRD)",
         {"SY(BRIDGE01)", "TE('clr cl %4.1lf' h3 v1 wrap0 size10 weight0 x1 y0 CHBLK 11 VERCCL)",
          "TE('clr op %4.1lf' h3 v1 wrap0 size10 weight0 x1 y1 CHBLK 11 VERCOP)", "LS(0,4,CHGRD)"}},
        {"SY(RDOCAL02,ORIENT);TE('Nr %s','OBJNAM',3,1,2,'15110',1,-1,CHBLK,21);"
         "TE('ch %s','COMCHA',3,1,2,'15110',1,1,CHBLK,11)",
         {"SYA(RDOCAL02,ORIENT)", "TE('Nr %s' h3 v1 wrap0 size10 weight0 x1 y-1 CHBLK 21 OBJNAM)",
          "TE('ch %s' h3 v1 wrap0 size10 weight0 x1 y1 CHBLK 11 COMCHA)"}},
        {"SY(DIRBOY01,ORIENT);LS(DASH,1,CHGRD)", {"SYA(DIRBOY01,ORIENT)", "LS(1,1,CHGRD)"}},
        {"AC(TRFCF,3)", {"AC(TRFCF,64)"}},
        {"AC(DNGHL,3);LS(SOLD,3,DNGHL)", {"AC(DNGHL,64)", "LS(0,3,DNGHL)"}},
        // A text that ends with its separator.
        {"AC(ADINF,3);TX(OBJNAM,1,2,3,'15110',0,0,CHBLK,50);LS(SOLD,2,NINFO);LS(SOLD,1,CHBLK);",
         {"AC(ADINF,64)", "TX(OBJNAM h1 v2 wrap1 size10 weight0 x0 y0 CHBLK 50)", "LS(0,2,NINFO)", "LS(0,1,CHBLK)"}},
        {"AC(NODTA);AP(PRTSUR01);LS(SOLD,2,CHGRD)", {"AC(NODTA,255)", "AP(PRTSUR01)", "LS(0,2,CHGRD)"}},
        {"AP(MARCUL02);LC(NAVARE51);CS(RESTRN01)", {"AP(MARCUL02)", "LC(NAVARE51)", "CS(16)"}},
        {"SY(TSLDEF51);SY(DWRTPT51);LC(DWRUTE51);CS(RESTRN01)",
         {"SY(TSLDEF51)", "SY(DWRTPT51)", "LC(DWRUTE51)", "CS(16)"}},
        {"LC(PIPSOL06)", {"LC(PIPSOL06)"}},
        {"CS(DEPARE03)", {"CS(3)"}},
        {"CS(DEPCNT03)", {"CS(4)"}},
        {"CS(LIGHTS06)", {"CS(7)"}},
        {"CS(OBSTRN07)", {"CS(9)"}},
        {"CS(RESARE04)", {"CS(15)"}},
        {"CS(SLCONS04)", {"CS(19)"}},
        {"CS(SOUNDG03)", {"CS(22)"}},
        {"CS(SYMINS02)", {"CS(23)"}},
        {"CS(TOPMAR01)", {"CS(24)"}},
        {"CS(WRECKS05)", {"CS(28)"}},
    };
    // A set, because several rows may share one text.
    std::set<std::string> texts;
    for (const DaiLookup& lookup : dai_->lookups) {
        texts.insert(lookup.instructions);
    }
    for (const Case& c : cases) {
        // Ties each case to the real tables: a mistyped text, or one that the tables no longer
        // hold, gives 0 here even if it parses well.
        EXPECT_EQ(texts.count(c.text), 1u) << "not a text of the tables: " << c.text;
        InstList list;
        ParseS52Instructions(c.text, *library_, list);
        std::vector<std::string> described;
        for (const auto& instruction : list) {
            described.push_back(Describe(*instruction));
        }
        EXPECT_EQ(described, c.expected) << c.text;
    }
}

TEST_F(LookupInstructions, RowsCarryTheirTableFields)
{
    // The first anchorage-area row of the plain-boundaries table.
    const DaiLookup* anchorage = nullptr;
    // Stops at the first match, as the expected values below belong to the first row in table
    // order and later rows can have the same class and table.
    for (const DaiLookup& lookup : dai_->lookups) {
        if (lookup.objectClass == "ACHARE" && lookup.table == "PLAIN_BOUNDARIES") {
            anchorage = &lookup;
            break;
        }
    }
    ASSERT_NE(anchorage, nullptr);
    EXPECT_EQ(anchorage->geometry, 'A');
    EXPECT_EQ(anchorage->displayPriority, 3);
    EXPECT_EQ(anchorage->radar, 'S');
    EXPECT_TRUE(anchorage->attributes.empty());
    EXPECT_EQ(anchorage->instructions,
              "SY(ACHARE51);TX(OBJNAM,2,1,2,'15110',-1,2,CHBLK,26);LS(DASH,2,CHMGF);CS(RESTRN01)");
    EXPECT_EQ(anchorage->category, "STANDARD");
    EXPECT_EQ(anchorage->viewingGroup, 26220);
    // Every row of the tables reads.
    for (const std::string& problem : dai_->problems) {
        // Only problems whose message contains "look-up" fail the test; problems with other parts
        // of the source are accepted here.
        EXPECT_EQ(problem.find("look-up"), std::string::npos) << problem;
    }
    // A row has a viewing group exactly when it has a display category; 37 rows draw nothing.
    size_t empty = 0;
    for (const DaiLookup& lookup : dai_->lookups) {
        EXPECT_FALSE(lookup.table.empty());
        EXPECT_TRUE(lookup.geometry == 'P' || lookup.geometry == 'L' || lookup.geometry == 'A');
        // Comparing the two conditions states "both or neither": the anchorage row has STANDARD
        // and 26220, so both sides are false and equal.
        EXPECT_EQ(lookup.category.empty(), lookup.viewingGroup == 0) << lookup.objectClass;
        // Rows without a text also pass through the first test, where they must give an empty list
        // that encodes and decodes.
        empty += lookup.instructions.empty() ? 1u : 0u;
    }
    EXPECT_EQ(empty, 37u);
}

}  // namespace
}  // namespace Velkor
