/*
 * Checks the parsers that turn instruction texts into an InstList, one for the S-52 grammar and
 * one for the style grammar. The table tests run each text through a parser with the small fixture
 * library, flatten the list with Describe and compare the strings, so a failure shows which field
 * differs. Further tests cover missing drawings, appending to a list, procedure names, quoted
 * literals and damaged texts. Drawings and colours appear as library indices, which ties the
 * expected strings to the order in which the fixture adds its names.
 */
#include "chart/InstructionText.h"

#include <sstream>

#include <gtest/gtest.h>

#include "chart/InstList.h"
#include "tests/chart/InstructionFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// One line per instruction: its kind and its fields in order, indices as numbers.
std::string Describe(const InstBS& instruction)
{
    // Each case below writes the kind, an opening bracket and its fields, and the shared end of
    // the function closes the bracket. The int() casts make enum and byte-sized fields print as
    // numbers; a stream would show an 8-bit value as a character.
    std::ostringstream out;
    // Shared by TX and TE, which have these thirteen fields in common. The order here is the order
    // in the expected strings: in TX(OBJNAM|14|1|2|1|0|0|0|0|0|0|2|26) the 14 is the body size,
    // the last 2 the colour index of CHBLK and 26 the display group.
    auto text = [&](const InstTX& t) {
        out << t.text << '|' << t.bodySize << '|' << int(t.hjust) << '|' << int(t.vjust) << '|' << int(t.style) << '|'
            << int(t.weight) << '|' << int(t.wrap) << '|' << int(t.xOffset) << '|' << int(t.yOffset) << '|'
            << int(t.halo) << '|' << t.haloColour << '|' << t.colour << '|' << t.displayGroup;
    };
    // The static_casts check nothing at run time, so each case must name the class that belongs to
    // its kind.
    switch (instruction.Kind()) {
    case InstKind::TX:
        out << "TX(";
        text(static_cast<const InstTX&>(instruction));
        break;
    case InstKind::TE: {
        const auto& te = static_cast<const InstTE&>(instruction);
        out << "TE(";
        text(te);
        // Attributes follow the thirteen common fields, so the number of entries after the display
        // group is the number of attributes parsed.
        for (const std::string& attribute : te.attributes) {
            out << '|' << attribute;
        }
        break;
    }
    case InstKind::SY: out << "SY(" << static_cast<const InstSY&>(instruction).symbol; break;
    case InstKind::SYA: {
        const auto& sy = static_cast<const InstSYA&>(instruction);
        out << "SYA(" << sy.symbol << ',' << sy.attribute;
        break;
    }
    case InstKind::SYD: {
        const auto& sy = static_cast<const InstSYD&>(instruction);
        out << "SYD(" << sy.symbol << ',' << sy.rotation;
        break;
    }
    case InstKind::LS: {
        const auto& ls = static_cast<const InstLS&>(instruction);
        out << "LS(" << int(ls.pattern) << ',' << int(ls.width) << ',' << ls.colour;
        break;
    }
    case InstKind::LC: out << "LC(" << static_cast<const InstLC&>(instruction).linestyle; break;
    case InstKind::AC: {
        const auto& ac = static_cast<const InstAC&>(instruction);
        out << "AC(" << ac.colour << ',' << int(ac.alpha);
        break;
    }
    case InstKind::AP: out << "AP(" << static_cast<const InstAP&>(instruction).pattern; break;
    case InstKind::CS: out << "CS(" << int(static_cast<const InstCS&>(instruction).procedure); break;
    case InstKind::DP: out << "DP(" << static_cast<const InstDP&>(instruction).text; break;
    case InstKind::SL: {
        const auto& sl = static_cast<const InstSL&>(instruction);
        out << "SL(" << sl.colour << ',' << int(sl.width) << ',' << int(sl.cap) << ',' << int(sl.join);
        break;
    }
    // A kind without a case above still yields a string with its code, so an unexpected
    // instruction shows up as a mismatch instead of going unnoticed.
    default: out << "run-time kind " << int(instruction.Code()) << '('; break;
    }
    out << ')';
    return out.str();
}

std::vector<std::string> Describe(const InstList& list)
{
    std::vector<std::string> lines;
    // One string per instruction in list order, so a comparison checks count and order as well as
    // fields. An empty list gives an empty vector, which is how the tables express a rejected
    // text.
    for (const auto& instruction : list) {
        lines.push_back(Describe(*instruction));
    }
    return lines;
}

// One row of a grammar table. The text may hold several commands; those that fail add nothing to
// the expected strings, while the good ones around them are still listed.
struct TextCase {
    std::string text;
    std::vector<std::string> expected;
};

// Library indices (MakeInstructionLibrary): DEPDW 1, CHBLK 2, CHMGD 3, DNGHL 4; BOYCAN60 1; CTYARE51 1;
// AIRARE02 0, DIAMOND1 1.
const std::vector<TextCase> kS52Cases = {
    // Commands and separators.
    {"SY(BOYCAN60);LS(DASH,1,CHBLK)", {"SY(1)", "LS(1,1,2)"}},
    {";;SY(BOYCAN60);", {"SY(1)"}},
    {"SY(BOYCAN60);;;", {"SY(1)"}},
    {"", {}},
    // Conditional procedures by their first six characters.
    {"CS(DEPARE02)", {"CS(3)"}},
    {"CS(DEPARE01)", {"CS(3)"}},
    {"CS(CLRLIN01)", {"CS(1)"}},
    {"CS(LIGHTS05)", {"CS(7)"}},
    {"CS(RESTRN01)", {"CS(16)"}},
    {"CS(SOUNDG02)", {"CS(22)"}},
    {"CS(WRECKS02)", {"CS(28)"}},
    {"CS(SLCONS)", {"CS(19)"}},
    {"CS(DEPAR)", {}},
    {"CS(DEPARE02,X)", {}},
    {"CS(XXXXXX01)", {}},
    // Symbols, rotated by attribute or by a fixed angle.
    {"SY(BOYCAN60)", {"SY(1)"}},
    {"SY(BOYCAN60,ORIENT)", {"SYA(1,ORIENT)"}},
    {"SY(BOYCAN60,90)", {"SYD(1,90)"}},
    {"SY(BOYCAN60,-45.5)", {"SYD(1,-45.5)"}},
    {"SY(BOYCAN60,ABC)", {}},
    {"SY(BOYCAN60,+)", {}},
    {"SY(BOYCAN60,ORIENT,X)", {}},
    {"SY(NOSUCH01)", {}},
    {"SY(NOSUCH01,ORIENT)", {}},
    // Area colours with the four transparency levels.
    {"AC(DEPDW)", {"AC(1,255)"}},
    {"AC(DEPDW,0)", {"AC(1,255)"}},
    {"AC(DEPDW,1)", {"AC(1,192)"}},
    {"AC(DEPDW,2)", {"AC(1,128)"}},
    {"AC(DEPDW,3)", {"AC(1,64)"}},
    {"AC(DEPDW,7)", {"AC(1,255)"}},
    {"AC(DEPDW,-1)", {"AC(1,255)"}},
    {"AC(NOSUCH)", {"AC(-1,255)"}},
    {"AC(DEPDW,1,2)", {}},
    // Lines.
    {"LS(SOLD,2,CHMGD)", {"LS(0,2,3)"}},
    {"LS(DASH,1,CHBLK)", {"LS(1,1,2)"}},
    {"LS(DOTT,1,NOSUCH)", {"LS(2,1,-1)"}},
    {"LS(DASH,1)", {}},
    {"LS(DASH,1,CHBLK,X)", {}},
    {"LC(CTYARE51)", {"LC(1)"}},
    {"LC(NOSUCH01)", {}},
    {"LC(CTYARE51,X)", {}},
    // Patterns: further arguments are ignored.
    {"AP(DIAMOND1)", {"AP(1)"}},
    {"AP(AIRARE02,X,Y)", {"AP(0)"}},
    {"AP(NOSUCH01)", {}},
    // Texts.
    {"TX('LITDSN',3,2,2,'15110',2,0,CHBLK,23)", {"TX('LITDSN'|10|3|2|1|0|0|2|0|0|0|2|23)"}},
    {"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", {"TX(OBJNAM|10|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX(OBJNAM,2,1,2,'15110',-1,2,CHBLK,26)", {"TX(OBJNAM|10|2|1|1|0|0|-1|2|0|0|2|26)"}},
    {"TX(OBJNAM,3,3,3,'15110',0,1,CHBLK,50)", {"TX(OBJNAM|10|3|3|1|0|1|0|1|0|0|2|50)"}},
    {"TX(OBJNAM,0,4,1,'15110',0,0,CHBLK,26)", {"TX(OBJNAM|10|3|3|1|0|0|0|0|0|0|2|26)"}},
    {"TX(OBJNAM,1,2,2,'16120',0,0,CHBLK,26)", {"TX(OBJNAM|20|1|2|1|1|0|0|0|0|0|2|26)"}},
    {"TX(OBJNAM,1,2,2,15114,0,0,CHBLK,26)", {"TX(OBJNAM|14|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX(OBJNAM,1,2,2,'161',0,0,CHBLK,26)", {"TX(OBJNAM|10|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX(OBJNAM,1,2,2,'15110',0,0,NOSUCH,26)", {"TX(OBJNAM|10|1|2|1|0|0|0|0|0|0|-1|26)"}},
    {"TX(usrmrk,3,1,2,'15110',0,0,CHBLK,50)", {"TX(usrmrk|10|3|1|1|0|0|0|0|0|0|2|50)"}},
    // A quoted text keeps its commas, semicolons and blanks as written.
    {"TX('Bay, North',1,2,2,'15110',0,0,CHBLK,26)", {"TX('Bay, North'|10|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX('a , b ,c',1,2,2,'15110',0,0,CHBLK,26)", {"TX('a , b ,c'|10|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX('Seabed, obstructions, pipelines, etc. (J, K, L)',1,2,2,'15110',0,0,CHBLK,26);SY(BOYCAN60)",
     {"TX('Seabed, obstructions, pipelines, etc. (J, K, L)'|10|1|2|1|0|0|0|0|0|0|2|26)", "SY(1)"}},
    {"TX('Pier; north',1,2,2,'15110',0,0,CHBLK,26);AC(DEPDW)",
     {"TX('Pier; north'|10|1|2|1|0|0|0|0|0|0|2|26)", "AC(1,255)"}},
    // Where the quotes do not pair up, every comma splits and the quoted pieces are joined again.
    {"TX('St. John's, Bay',1,2,2,'15110',0,0,CHBLK,26)", {"TX('St. John's,Bay'|10|1|2|1|0|0|0|0|0|0|2|26)"}},
    {"TX(Bay,North,1,2,2,'15110',0,0,CHBLK,26)", {}},
    {"TX('Bay,North,1,2,2,'15110',0,0,CHBLK,26)", {}},
    {"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK)", {}},
    // Formatted texts: the format kept as written, the attributes stripped of their quotes.
    {"TE('Nr %s','OBJNAM',3,1,2,'15110',1,0,CHBLK,29)", {"TE('Nr %s'|10|3|1|1|0|0|1|0|0|0|2|29|OBJNAM)"}},
    {"TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)", {"TE('by %s'|10|2|1|1|0|0|-1|-1|0|0|2|21|OBJNAM)"}},
    {"TE('%03.0lf deg','ORIENT',3,2,2,'15110',4,0,CHBLK,11)", {"TE('%03.0lf deg'|10|3|2|1|0|0|4|0|0|0|2|11|ORIENT)"}},
    {"TE('%s, %s','OBJNAM','NOBJNM',1,2,3,'16112',0,0,CHMGD,26)",
     {"TE('%s, %s'|12|1|2|1|1|1|0|0|0|0|3|26|OBJNAM|NOBJNM)"}},
    {"TE('%s',OBJNAM,'x, y',3,1,2,'15110',1,0,CHBLK,29)", {"TE('%s'|10|3|1|1|0|0|1|0|0|0|2|29|OBJNAM|x, y)"}},
    // A quote that never closes takes everything up to the last eight.
    {"TE('%s,x,OBJNAM,3,1,2,'15110',1,0,CHBLK,29)", {}},
    {"TE('%s',A,'B,C,3,1,2,'15110',1,0,CHBLK,29)", {"TE('%s'|10|3|1|1|0|0|1|0|0|0|2|29|A|B,C)"}},
    {"TE('%s',3,1,2,'15110',1,0,CHBLK,29)", {}},
    // Commands in neither table, and tokens too short for a command.
    {"XX(DEPDW)", {}},
    {"DP(text)", {}},
    {"SL(1,CHBLK,BUTT,MITER)", {}},
    {"S;A;", {}},
    {"SY()", {}},
    {"SYBOYCAN60", {}},
    {"AC(DEPDW);XX(1);SY(NOSUCH);CS(DEPARE02)", {"AC(1,255)", "CS(3)"}},
};

// The table shows how an S-52 font argument is read: the last two digits of '16120' give body size
// 20 and its second digit weight 1, where '15110' gives 10 and 0. The shorter '161' gives size 10
// and weight 0. Justifications out of range become 3, as 0 and 4 do, and a spacing argument of 3
// sets wrap to 1 while 1 and 2 leave it at 0.
TEST(InstructionText, S52Texts)
{
    auto library = MakeInstructionLibrary();
    // An unknown colour keeps its instruction with index -1, as in AC(-1,255), whereas an unknown
    // symbol, line style or pattern drops the instruction, because this library has no QUESMRK1 to
    // put in its place.
    for (const TextCase& c : kS52Cases) {
        // The parsers append, so each case needs a list of its own or it would also see the
        // instructions of the cases before it.
        InstList list;
        ParseS52Instructions(c.text, *library, list);
        EXPECT_EQ(Describe(list), c.expected) << c.text;
    }
}

const std::vector<TextCase> kStyleCases = {
    {"TX(OBJNAM,12,1,2,1,3,1,-2,4,1,DNGHL,CHBLK,21)", {"TX(OBJNAM|12|1|2|1|3|1|-2|4|1|4|2|21)"}},
    // Without a halo the halo colour is not resolved; values are taken without range checks.
    {"TX(OBJNAM,12,7,0,9,5,2,0,0,0,DNGHL,CHBLK,21)", {"TX(OBJNAM|12|7|0|9|5|2|0|0|0|0|2|21)"}},
    {"TX('Mark',300,1,2,1,0,0,0,0,0,X,NOSUCH,99)", {"TX('Mark'|300|1|2|1|0|0|0|0|0|0|-1|99)"}},
    {"TX(OBJNAM,12,1,2,1,3,1,-2,4,1,DNGHL,CHBLK)", {}},
    {"TX(OBJNAM,12,1,2,1,3,1,-2,4,1,DNGHL,CHBLK,21,5)", {}},
    {"TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", {}},
    {"TE('%s m',VALSOU,10,3,3,1,0,0,0,0,0,CHBLK,CHBLK,11)", {"TE('%s m'|10|3|3|1|0|0|0|0|0|0|2|11|VALSOU)"}},
    {"TE('%s %s','A','B',10,3,3,1,2,0,1,-1,1,CHMGD,CHBLK,11)", {"TE('%s %s'|10|3|3|1|2|0|1|-1|1|3|2|11|'A'|'B')"}},
    {"TE('%s',10,3,3,1,0,0,0,0,0,CHBLK,CHBLK,11)", {}},
    {"AC(DEPDW)", {"AC(1,255)"}},
    {"AC(DEPDW,100)", {"AC(1,100)"}},
    {"AC(DEPDW,2)", {"AC(1,2)"}},
    {"AC(DEPDW,300)", {"AC(1,44)"}},
    {"AC(DEPDW,1,2)", {}},
    {"DP(star)", {"DP(star)"}},
    {"DP(a,b)", {}},
    {"SL(3,CHBLK,BUTT,MITER)", {"SL(2,3,1,1)"}},
    {"SL(2,DEPDW,SQUARE,BEVEL)", {"SL(1,2,2,2)"}},
    {"SL(1,CHBLK,ROUND,ROUND)", {"SL(2,1,0,0)"}},
    {"SL(1,CHBLK,BUTT)", {}},
    {"SY(BOYCAN60,ORIENT);LS(DASH,1,CHBLK);LC(CTYARE51);AP(DIAMOND1);CS(DEPARE02)",
     {"SYA(1,ORIENT)", "LS(1,1,2)", "LC(1)", "AP(1)", "CS(3)"}},
    {"SY(NOSUCH01);CS(DEPAR);XX(1)", {}},
};

// With QUESMRK1 in the library an S-52 SY, LC or AP naming a drawing the library lacks becomes SY(QUESMRK1) and the
// name is reported; other failed commands, and the style grammar, still make nothing.
TEST(InstructionText, MissingDrawingsBecomeTheQuestionMark)
{
    auto library = MakeInstructionLibrary();
    std::unique_ptr<Symbol> question = library->symbols.CreateDrawing();
    question->name = "QUESMRK1";
    // The fixture's four symbols take indices 0 to 3, so this one gets 4, the number in every
    // SY(4) below. The name has to be set before this line, since the move leaves the pointer
    // empty.
    ASSERT_TRUE(library->symbols.Add(std::move(question)));
    struct Case {
        std::string text;
        std::vector<std::string> expected;
        // Each report is the sort of drawing followed by its name, in the order of the commands in
        // the text.
        std::vector<std::string> missing;
    };
    // The replacement is a plain SY even when the command asked for a rotation, a line style or a
    // pattern: SY(WIMCOM01,ORIENT) becomes SY(4), not SYA. The last row holds commands that fail
    // for other reasons, a missing name, an extra argument and an unknown command, and these are
    // neither replaced nor reported.
    const std::vector<Case> cases = {
        {"SY(WIMCOM01)", {"SY(4)"}, {"symbol WIMCOM01"}},
        {"SY(WIMCOM01,ORIENT);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)",
         {"SY(4)", "TX(OBJNAM|10|1|2|1|0|0|0|0|0|0|2|26)"},
         {"symbol WIMCOM01"}},
        {"LS(DASH,1,CHBLK);LC(NOSUCH01)", {"LS(1,1,2)", "SY(4)"}, {"line style NOSUCH01"}},
        {"AC(DEPDW);AP(NOSUCH02);SY(NOSUCH03)",
         {"AC(1,255)", "SY(4)", "SY(4)"},
         {"pattern NOSUCH02", "symbol NOSUCH03"}},
        {"SY(BOYCAN60);LC(CTYARE51);AP(DIAMOND1)", {"SY(1)", "LC(1)", "AP(1)"}, {}},
        {"SY();LC(CTYARE51,X);XX(NOSUCH01)", {}, {}},
    };
    for (const Case& c : cases) {
        InstList list;
        std::vector<std::string> missing;
        // The fourth argument collects the missing names and is optional; the other tests leave it
        // out.
        ParseS52Instructions(c.text, *library, list, &missing);
        EXPECT_EQ(Describe(list), c.expected) << c.text;
        EXPECT_EQ(missing, c.missing) << c.text;
    }
    InstList style;
    // The same library with QUESMRK1 is used here, so the empty result comes from the style
    // grammar itself and not from a lack of the symbol.
    ParseStyleInstructions("SY(WIMCOM01);LC(NOSUCH01)", *library, style);
    EXPECT_EQ(style.Count(), 0u);
}

// The style grammar differs from S-52 in ways the table fixes. TX takes thirteen arguments instead
// of nine, and TE needs a format, at least one attribute and twelve more. TE attributes keep their
// quotes, so 'A' stays 'A'. The second argument of AC is the alpha itself, cut to 8 bits: 300
// gives 300 - 256 = 44. SL names its width before its colour, so SL(3,CHBLK,BUTT,MITER) is
// described as SL(2,3,1,1).
TEST(InstructionText, StyleTexts)
{
    auto library = MakeInstructionLibrary();
    for (const TextCase& c : kStyleCases) {
        InstList list;
        ParseStyleInstructions(c.text, *library, list);
        EXPECT_EQ(Describe(list), c.expected) << c.text;
    }
}

// Neither parser clears the list it is given, and both can fill the same one. Three calls must
// leave three instructions in the order of the calls.
TEST(InstructionText, ParsingAppendsToTheList)
{
    auto library = MakeInstructionLibrary();
    InstList list;
    ParseS52Instructions("SY(BOYCAN60)", *library, list);
    ParseS52Instructions("AC(DEPDW)", *library, list);
    ParseStyleInstructions("DP(x)", *library, list);
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"SY(1)", "AC(1,255)", "DP(x)"}));
}

TEST(InstructionText, ProcedureNamesAndNumbers)
{
    // The order matters: a name's position plus one is its procedure number, so CLRLIN is 1,
    // DEPARE is 3 and WRECKS, the last, is 28. These are the numbers the CS(...) rows of the
    // tables expect.
    const std::vector<std::string> names = {
        "CLRLIN", "DATCVR", "DEPARE", "DEPCNT", "DEPVAL", "LEGLIN", "LIGHTS", "LITDSN", "OBSTRN", "OWNSHP",
        "PASTRK", "QUAPOS", "QUALIN", "QUAPNT", "RESARE", "RESTRN", "RESCSP", "SAFCON", "SLCONS", "SEABED",
        "SNDFRM", "SOUNDG", "SYMINS", "TOPMAR", "UDWHAZ", "VESSEL", "VRMEBL", "WRECKS",
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const auto number = static_cast<CsProcedure>(i + 1);
        // The two-digit suffix plays no part in the lookup, and the reverse lookup below returns
        // the six letters without it.
        EXPECT_EQ(CsProcedureFromName(names[i] + "01"), number) << names[i];
        EXPECT_EQ(CsProcedureName(number), names[i]);
    }
    // Names are case-sensitive, and a name that is not found gives None instead of an error.
    EXPECT_EQ(CsProcedureFromName("depare01"), CsProcedure::None);
    EXPECT_EQ(CsProcedureFromName(""), CsProcedure::None);
    EXPECT_EQ(CsProcedureName(CsProcedure::None), "");
    // 29 is one past the last procedure, so this checks the upper end of the range as the line
    // above checks the lower.
    EXPECT_EQ(CsProcedureName(static_cast<CsProcedure>(29)), "");
}

TEST(InstructionText, QuotedLiteralsShowWithoutTheirQuotes)
{
    // Each row is the text, whether it counts as a literal, and what is shown. A literal needs an
    // opening and a closing quote as two separate characters: '' is an empty literal, but a lone
    // quote is not one and is shown unchanged, like any text that is not a literal.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {"'LITDSN'", true, "LITDSN"},
        {"'Bay,North'", true, "Bay,North"},
        {"''", true, ""},
        {"OBJNAM", false, "OBJNAM"},
        {"'", false, "'"},
        {"'open", false, "'open"},
    };
    for (const auto& [text, literal, shown] : cases) {
        InstTX tx;
        tx.text = text;
        EXPECT_EQ(tx.IsLiteral(), literal) << text;
        EXPECT_EQ(tx.Literal(), shown) << text;
    }
}

// Damaged texts give what the rules say and never crash: every prefix and every single-byte change of a text with
// every command.
TEST(InstructionText, DamagedTextsNeverCrash)
{
    auto library = MakeInstructionLibrary();
    // Holds eight commands, one of each that the S-52 grammar knows, with a comma inside quotes in
    // both TX and TE so that cuts and changes also fall within quoted text.
    const std::string s52 =
        "SY(BOYCAN60,ORIENT);TX('Bay, North',1,2,2,'15110',0,0,CHBLK,26);TE('%s, %s','OBJNAM','NOBJNM',1,2,3,"
        "'16112',0,0,CHMGD,26);LS(DASH,1,CHBLK);LC(CTYARE51);AC(DEPDW,2);AP(DIAMOND1);CS(DEPARE02)";
    const std::string style = "TX(OBJNAM,12,1,2,1,3,1,-2,4,1,DNGHL,CHBLK,21);TE('%s',A,10,3,3,1,0,0,0,0,0,CHBLK,"
                              "CHBLK,11);DP(star);SL(3,CHBLK,BUTT,MITER);AC(DEPDW,100)";
    for (const bool isStyle : {false, true}) {
        const std::string& text = isStyle ? style : s52;
        // These are the numbers of commands in the two texts above and must change with them.
        const size_t commands = isStyle ? 5 : 8;
        // The loop includes the full length, so it runs from the empty text to the undamaged one.
        for (size_t length = 0; length <= text.size(); ++length) {
            InstList list;
            const std::string cut = text.substr(0, length);
            isStyle ? ParseStyleInstructions(cut, *library, list) : ParseS52Instructions(cut, *library, list);
            // Cutting off the end can lose commands but must not create any, so the full count is
            // the upper limit.
            EXPECT_LE(list.Count(), commands) << cut;
            // The undamaged text must give every command. Without this check a parser that
            // returned nothing would pass the whole test.
            if (length == text.size()) {
                EXPECT_EQ(list.Count(), commands);
            }
        }
        for (size_t at = 0; at < text.size(); ++at) {
            // The replacements are the characters with a meaning in the grammar, together with a
            // blank and a zero byte. std::string keeps its length with a zero byte inside, so the
            // parser receives the text behind it as well.
            for (char replacement : {';', ',', '(', ')', '\'', ' ', '\0'}) {
                std::string damaged = text;
                damaged[at] = replacement;
                InstList list;
                isStyle ? ParseStyleInstructions(damaged, *library, list)
                        : ParseS52Instructions(damaged, *library, list);
                // A semicolon written into a command splits it into two pieces, so the limit is
                // looser than for the prefixes: 10 for the S-52 text and 7 for the style text.
                // Only the count is checked, as the fields depend on where the damage falls.
                EXPECT_LE(list.Count(), commands + 2) << damaged;
            }
        }
    }
}

}  // namespace
}  // namespace Velkor
