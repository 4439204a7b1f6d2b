/*
 * Puts together small library texts from fields and records, parses them with ParseDaiLibrary and
 * compares the resulting colour tables, drawings and look-up rows with the columns of the input.
 * The parser fills a DaiLibrary passed to it and lists what it had to drop in its problems, so a
 * text with damaged parts can still succeed. The tests cover sound input, damaged records, the
 * declared field length, texts with nothing to read and look-up rows.
 */
#include "tools/s52import/DaiLibrary.h"

#include <gtest/gtest.h>

namespace Velkor {
namespace {

// One field line: tag, the data's length in five columns, the data, CRLF.
std::string Field(const std::string& tag, const std::string& data)
{
    // The number is padded with spaces and counts the data without the CRLF: SYMB with SY01463NIL
    // becomes "SYMB   10SY01463NIL". Separators inside the data are counted.
    char length[8];
    std::snprintf(length, sizeof length, "%5zu", data.size());
    return tag + length + data + "\r\n";
}

std::string Record(const std::vector<std::string>& fields)
{
    // The head and the end mark are field lines too: tag 0001 with 5 bytes of data, 00001, and tag
    // **** with length 0. The fields go in unchanged, so a test can also pass a malformed line.
    std::string text = "0001    500001\r\n";
    for (const std::string& field : fields) {
        text += field;
    }
    return text + "****    0\r\n";
}

// The unit separator that ends subfields of variable length. It is joined on as a string of its
// own because a hex escape takes in all hex digits that follow: "\x1f0.31" in one literal would
// not mean the separator and then 0.31.
const std::string kUs = "\x1f";

TEST(DaiLibrary, ReadsColourTablesAndDrawings)
{
    std::string text =
        Record({Field("LBID", "LI00001REV")}) +
        Record({Field("COLS", "CS00002NILDAY" + kUs),
                Field("CCIE", "NODTA0.2800" + kUs + "0.3100" + kUs + "40.00" + kUs + "grey" + kUs),
                Field("CCIE", "CHBLK0.28" + kUs + "0.31" + kUs + "0" + kUs + "black" + kUs)}) +
        Record({Field("SYMB", "SY01463NIL"), Field("SYMD", "BOYCAN01V007500075000616003940046200415"),
                Field("SXPO", "can buoy, paper-chart" + kUs), Field("SCRF", "CCHBLKAOUTLW"),
                Field("SVCT", "SPC;PU750,750;SW2;CI59;" + kUs), Field("SVCT", "PU462,750;PD690,750;" + kUs)}) +
        Record({Field("LNST", "LS01345NIL"), Field("LIND", "ACHARE51001080081203030000010030600814"),
                Field("LCRF", "ACHMGD"), Field("LVCT", "SPA;SW1;PU306,812;PD906,812;" + kUs)}) +
        Record({Field("PATT", "PT01398NIL"), Field("PATD", "AIRARE02VSTGCON0200010000022590225600618005280043500452"),
                Field("PCRF", "ALANDF"), Field("PVCT", "SPA;SW1;PU623,980;PD859,980;" + kUs)}) +
        Record({Field("LUPT", "LU00001NILACHARE"), Field("INST", "SY(ACHARE51)")});
    DaiLibrary library;
    ASSERT_TRUE(ParseDaiLibrary(text, library));
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(library.problems.empty()) << library.problems.front();

    ASSERT_EQ(library.colourTables.size(), 1u);
    const DaiColourTable* day = library.FindTable("DAY");
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(day->colours.size(), 2u);
    // The token is the first five characters and x follows without a separator: NODTA0.2800 splits
    // into NODTA and 0.28.
    EXPECT_EQ(day->colours[0].token, "NODTA");
    EXPECT_DOUBLE_EQ(day->colours[0].x, 0.28);
    EXPECT_DOUBLE_EQ(day->colours[0].y, 0.31);
    EXPECT_DOUBLE_EQ(day->colours[0].luminance, 40.0);
    EXPECT_EQ(library.FindTable("NIGHT"), nullptr);

    ASSERT_EQ(library.drawings.size(), 3u);
    const DaiDrawing& symbol = library.drawings[0];
    EXPECT_EQ(symbol.kind, DrawingKind::Symbol);
    EXPECT_EQ(symbol.name, "BOYCAN01");
    // The definition is read by column: eight for the name, the V, then six numbers of five
    // digits, here 00750, 00750, 00616, 00394, 00462 and 00415.
    EXPECT_EQ(symbol.pivotX, 750);
    EXPECT_EQ(symbol.pivotY, 750);
    EXPECT_EQ(symbol.width, 616);
    EXPECT_EQ(symbol.height, 394);
    EXPECT_EQ(symbol.boxX, 462);
    EXPECT_EQ(symbol.boxY, 415);
    EXPECT_EQ(symbol.description, "can buoy, paper-chart");
    // CCHBLKAOUTLW is read in steps of six: a pen letter and a five-character token, giving C with
    // CHBLK and A with OUTLW.
    EXPECT_EQ(symbol.colourRefs, (std::map<char, std::string>{{'C', "CHBLK"}, {'A', "OUTLW"}}));
    // The two SVCT fields are joined in file order and their separators dropped, so the vector
    // text runs on without a gap.
    EXPECT_EQ(symbol.vectors, "SPC;PU750,750;SW2;CI59;PU462,750;PD690,750;");

    const DaiDrawing& line = library.drawings[1];
    EXPECT_EQ(line.kind, DrawingKind::Linestyle);
    EXPECT_EQ(line.name, "ACHARE51");
    // A linestyle definition has no V after the name; its numbers start right away with 00108 and
    // 00812.
    EXPECT_EQ(line.pivotX, 108);
    EXPECT_EQ(line.pivotY, 812);
    EXPECT_EQ(line.width, 3030);

    const DaiDrawing& pattern = library.drawings[2];
    EXPECT_EQ(pattern.kind, DrawingKind::Pattern);
    EXPECT_EQ(pattern.fillKind, "STG");
    EXPECT_EQ(pattern.spacingKind, "CON");
    // In a pattern the V is followed by two three-letter codes, STG and CON, and the distances
    // 02000 and 10000 come before the pivot.
    EXPECT_EQ(pattern.minDistance, 2000);
    EXPECT_EQ(pattern.maxDistance, 10000);
    EXPECT_EQ(pattern.pivotX, 2259);
    EXPECT_EQ(pattern.pivotY, 2256);
}

TEST(DaiLibrary, DamagedRecordsAreDroppedAndTheRestKept)
{
    // Placed after the damaged records and stray lines, this symbol shows that the parser finds
    // its way back to a sound record.
    std::string good = Record({Field("SYMB", "SY1"), Field("SYMD", "GOODSYM1V000100000200003000040000500006"),
                               Field("SCRF", "ACHBLK"), Field("SVCT", "SPA;PU1,1;PD2,2;")});
    std::string text =
        // A definition with letters where numbers belong, a raster symbol, a record without a definition, colour
        // references that are not pairs, a short line, a line outside any record, a line without a length.
        Record({Field("SYMB", "SY2"), Field("SYMD", "BADNUMS1V0001x000020000300004000050000")}) +
        Record({Field("SYMB", "SY3"), Field("SYMD", "RASTER01R000100000200003000040000500006")}) +
        Record({Field("SYMB", "SY4"), Field("SVCT", "SPA;")}) +
        Record(
            {Field("SYMB", "SY5"), Field("SYMD", "BADREFS1V000100000200003000040000500006"), Field("SCRF", "ACHBL")}) +
        "SHORT\r\n" + Field("CCIE", "stray") + good +
        // A colour with unreadable numbers keeps the table and the other colours.
        Record({Field("COLS", "CS00002NILDUSK" + kUs), Field("CCIE", "NODTAx" + kUs + "0.31" + kUs + "7" + kUs),
                "CCIE  abcCURSR0.5" + kUs + "0.4" + kUs + "7" + kUs + "\r\n",
                Field("CCIE", "CHBLK0.28" + kUs + "0.31" + kUs + "20" + kUs)}) +
        // A record cut off by the end of the file is still read.
        "0001    500009\r\n" + Field("SYMB", "SY9") + Field("SYMD", "LASTSYM1V000100000200003000040000500006");
    DaiLibrary library;
    // Damage alone does not make the parse fail; it is reported through the problems.
    ASSERT_TRUE(ParseDaiLibrary(text, library));
    ASSERT_EQ(library.drawings.size(), 2u);
    EXPECT_EQ(library.drawings[0].name, "GOODSYM1");
    EXPECT_EQ(library.drawings[0].vectors, "SPA;PU1,1;PD2,2;");
    // This last symbol has neither colour references nor vectors: a definition is enough to be
    // kept, whereas the record with vectors but no definition is dropped.
    EXPECT_EQ(library.drawings[1].name, "LASTSYM1");
    ASSERT_EQ(library.colourTables.size(), 1u);
    ASSERT_EQ(library.colourTables[0].colours.size(), 1u);
    // NODTA is lost to its unreadable x, and CURSR, whose numbers are fine, to the letters in its
    // length columns.
    EXPECT_EQ(library.colourTables[0].colours[0].token, "CHBLK");
    // The count is exact, so damage that is passed over in silence or reported twice fails the
    // test.
    EXPECT_EQ(library.problems.size(), 9u);
}

TEST(DaiLibrary, DeclaredLengthBoundsTheData)
{
    // The length says 10 bytes: anything after them on the line is not part of the field.
    std::string text = "0001    500001\r\nSYMB   10SY01463NIL\r\nSYMD   39CUTSYMB1V007500075000616003940046200415"
                       "GARBAGE\r\n****    0\r\n";
    DaiLibrary library;
    ASSERT_TRUE(ParseDaiLibrary(text, library));
    ASSERT_EQ(library.drawings.size(), 1u);
    // The 39 bytes are 8 for the name, 1 for the V and 30 for six numbers. The last number, 00415,
    // ends exactly there, so GARBAGE stays out of it.
    EXPECT_EQ(library.drawings[0].boxY, 415);
}

TEST(DaiLibrary, TextWithoutContentFails)
{
    // The last text is a well-formed record without fields, which counts as no content either.
    for (const char* text : {"", "\r\n\r\n", "garbage line\n", "0001    500001\r\n****    0\r\n"}) {
        // A new object for each text, so that problems left from the one before cannot satisfy the
        // check below.
        DaiLibrary library;
        EXPECT_FALSE(ParseDaiLibrary(text, library)) << text;
        EXPECT_FALSE(library.problems.empty());
    }
}

TEST(DaiLibrary, ReadsLookUpRows)
{
    // A colour table opens the text, so look-up rows are read alongside other content.
    const std::string colours =
        Record({Field("COLS", "CS00002NILDAY" + kUs), Field("CCIE", "CHBLK0.28" + kUs + "0.31" + kUs + "0" + kUs)});
    const std::string text =
        colours +
        Record({Field("LUPT", "LU00007NILACHAREA00003SPLAIN_BOUNDARIES" + kUs), Field("ATTC", "CATACH8" + kUs),
                Field("INST", "SY(ACHARE02);LS(DASH,2,CHMGF)" + kUs), Field("DISC", "STANDARD" + kUs),
                Field("LUCM", "26220" + kUs)}) +
        Record({Field("LUPT", "LU00134NILLIGHTSP00008OPAPER_CHART" + kUs),
                Field("ATTC", "CATLMK17" + kUs + "FUNCTN33" + kUs + "CONVIS1" + kUs), Field("INST", kUs),
                Field("DISC", "DISPLAYBASE" + kUs), Field("LUCM", "27070" + kUs)}) +
        // A head cut short keeps what it has; unreadable numbers drop the row.
        Record({Field("LUPT", "LU00001NILBOYCAR"), Field("INST", "SY(BOYCAR01)")}) +
        Record({Field("LUPT", "LU00002NILBOYCARP0x005OSIMPLIFIED" + kUs), Field("INST", "SY(BOYCAR01)")}) +
        Record({Field("LUPT", "LU00003NILBOYCARP00005OSIMPLIFIED" + kUs), Field("LUCM", "2x220" + kUs)});
    DaiLibrary library;
    ASSERT_TRUE(ParseDaiLibrary(text, library));
    // The two dropped rows, with 0x005 as priority and 2x220 as viewing group, give one problem
    // each; the head cut short gives none.
    EXPECT_EQ(library.problems.size(), 2u);
    ASSERT_EQ(library.lookups.size(), 3u);

    const DaiLookup& area = library.lookups[0];
    // After LU00007NIL the head holds six characters of class, one of geometry, five digits of
    // priority and one radar letter; the table name takes the rest up to the separator.
    EXPECT_EQ(area.table, "PLAIN_BOUNDARIES");
    EXPECT_EQ(area.objectClass, "ACHARE");
    EXPECT_EQ(area.geometry, 'A');
    EXPECT_EQ(area.displayPriority, 3);
    EXPECT_EQ(area.radar, 'S');
    EXPECT_EQ(area.attributes, (std::vector<std::string>{"CATACH8"}));
    EXPECT_EQ(area.instructions, "SY(ACHARE02);LS(DASH,2,CHMGF)");
    EXPECT_EQ(area.category, "STANDARD");
    EXPECT_EQ(area.viewingGroup, 26220);

    const DaiLookup& light = library.lookups[1];
    EXPECT_EQ(light.table, "PAPER_CHART");
    EXPECT_EQ(light.geometry, 'P');
    EXPECT_EQ(light.displayPriority, 8);
    EXPECT_EQ(light.radar, 'O');
    // Each attribute ends with a separator and stays one string of name and value, in file order.
    EXPECT_EQ(light.attributes, (std::vector<std::string>{"CATLMK17", "FUNCTN33", "CONVIS1"}));
    // An INST field holding nothing but the separator gives empty instructions and is not a
    // problem.
    EXPECT_EQ(light.instructions, "");
    EXPECT_EQ(light.category, "DISPLAYBASE");
    EXPECT_EQ(light.viewingGroup, 27070);

    const DaiLookup& cut = library.lookups[2];
    EXPECT_EQ(cut.objectClass, "BOYCAR");
    // The head ends after the class, so geometry and table keep their empty values while the INST
    // field is still read.
    EXPECT_EQ(cut.geometry, 0);
    EXPECT_EQ(cut.table, "");
    EXPECT_EQ(cut.instructions, "SY(BOYCAR01)");
}

}  // namespace
}  // namespace Velkor
