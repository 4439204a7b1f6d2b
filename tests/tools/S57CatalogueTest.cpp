/*
 * Checks how two CSV tables, one of object classes and one of attributes, become the rows of an
 * S57Catalogue. The tests climb from splitting a single line, through small inline tables that
 * must be read or refused, to the installed tables. ReadS57Catalogue takes both texts at once and
 * reports failure by its return value and an error text. AddExtensionRows comes after a successful
 * read, because it adds to the rows already there.
 */
#include "tools/s52import/S57Catalogue.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

TEST(S57Catalogue, CsvLinesWithQuotes)
{
    EXPECT_EQ(SplitCsvLine("1,Agency,AGENCY,A,F"), (std::vector<std::string>{"1", "Agency", "AGENCY", "A", "F"}));
    // A comma inside quotes belongs to the field, and the quotes themselves are dropped.
    EXPECT_EQ(SplitCsvLine("61,\"Category of signal station, traffic\",CATSIT,L,F"),
              (std::vector<std::string>{"61", "Category of signal station, traffic", "CATSIT", "L", "F"}));
    // A doubled quote inside a quoted field stands for one quote. The two commas at the end make
    // two more empty fields, so empty columns keep their position.
    EXPECT_EQ(SplitCsvLine("\"say \"\"hi\"\"\",,"), (std::vector<std::string>{"say \"hi\"", "", ""}));
}

TEST(S57Catalogue, StandardRowsAreMappedAndOthersSkipped)
{
    // Six rows under the header, of which four are kept: the comment row with code 0 and the row
    // with the lower-case acronym are left out without an error. The lines end in CR LF here and
    // in LF in the attribute table, so both endings are covered.
    std::string classes = "\"Code\",\"ObjectClass\",\"Acronym\",\"Attribute_A\",\"Attribute_B\",\"Attribute_C\","
                          "\"Class\",\"Primitives\"\r\n"
                          "42,Depth area,DEPARE,DRVAL1;DRVAL2;,INFORM;,RECDAT;,G,Line;Area;\r\n"
                          "0,\"###comment\",,,,,,\r\n"
                          "17003,Depth area,depare,DRVAL1;,INFORM;,SORDAT;,G,Line;Area;\r\n"
                          "302,Survey reliability,M_SREL,,,,M,Area;\r\n"
                          "401,Association,C_ASSO,,,,C,\r\n"
                          "503,Cartographic symbol,$CSYMB,,,,$,Point;\r\n";
    std::string attributes = "\"Code\",\"Attribute\",\"Acronym\",\"Attributetype\",\"Class\"\n"
                             "87,Depth range value 1,DRVAL1,F,F\n"
                             "61,\"Category of signal station, traffic\",CATSIT,L,F\n"
                             "301,Object name in national language,NOBJNM,S,N\n"
                             "402,Quality of position,QUAPOS,E,S\n"
                             "17001,Category of bank,catbnk,E,F\n";
    S57Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(ReadS57Catalogue(classes, attributes, catalogue, error)) << error;
    ASSERT_EQ(catalogue.classes.size(), 4u);
    EXPECT_EQ(catalogue.classes[0].code, 42);
    EXPECT_EQ(catalogue.classes[0].acronym, "DEPARE");
    EXPECT_EQ(catalogue.classes[0].name, "Depth area");
    // The class letter becomes a number: G is 0, M is 1, C is 2 and $ is 3, in the order of the
    // kept rows.
    EXPECT_EQ(catalogue.classes[0].category, 0);
    EXPECT_EQ(catalogue.classes[0].flags, 1);
    EXPECT_EQ(catalogue.classes[1].category, 1);
    EXPECT_EQ(catalogue.classes[2].category, 2);
    EXPECT_EQ(catalogue.classes[3].category, 3);
    // Five rows go in and four come out; the lower-case catbnk is skipped.
    ASSERT_EQ(catalogue.attributes.size(), 4u);
    // The type letters map as F to 2, L to 1, S to 5 and E to 0; the class letters map as F to 0,
    // N to 1 and S to 2.
    EXPECT_EQ(catalogue.attributes[0].valueType, 2);
    EXPECT_EQ(catalogue.attributes[0].attributeClass, 0);
    EXPECT_EQ(catalogue.attributes[1].name, "Category of signal station, traffic");
    EXPECT_EQ(catalogue.attributes[1].valueType, 1);
    EXPECT_EQ(catalogue.attributes[2].valueType, 5);
    EXPECT_EQ(catalogue.attributes[2].attributeClass, 1);
    EXPECT_EQ(catalogue.attributes[3].valueType, 0);
    EXPECT_EQ(catalogue.attributes[3].attributeClass, 2);
}

TEST(S57Catalogue, MalformedTablesFail)
{
    const std::string header = "header\n";
    // Each pair holds classes first and attributes second, and the table not under test has only
    // its header. In order: a code that is no number, an unknown class letter, an empty acronym,
    // missing columns, one acronym under two codes, one code with two acronyms, an unknown
    // attribute type, and an attribute row without its class.
    const std::pair<std::string, std::string> cases[] = {
        {header + "x,Name,ACRONY,,,,G,\n", header},
        {header + "1,Name,ACRONY,,,,X,\n", header},
        {header + "1,Name,,,,,G,\n", header},
        {header + "1,Name,ACRONY\n", header},
        {header + "1,A,ADMARE,,,,G,\n2,B,ADMARE,,,,G,\n", header},
        {header + "1,A,ADMARE,,,,G,\n1,B,AIRARE,,,,G,\n", header},
        {header, header + "1,Agency,AGENCY,Q,F\n"},
        {header, header + "1,Agency,AGENCY,A\n"},
    };
    for (const auto& [classes, attributes] : cases) {
        S57Catalogue catalogue;
        std::string error;
        EXPECT_FALSE(ReadS57Catalogue(classes, attributes, catalogue, error)) << classes << attributes;
        // A refusal must also say why.
        EXPECT_FALSE(error.empty());
    }
}

// The installed catalogue tables with the program's extension rows give the dictionary's row counts.
TEST(S57Catalogue, InstalledTablesGiveTheDictionaryCounts)
{
    std::string folder = HELMWARD_S57_CATALOGUE_DIR;
    std::string classes = TestSupport::ReadWholeFile(folder + "/s57objectclasses.csv");
    std::string attributes = TestSupport::ReadWholeFile(folder + "/s57attributes.csv");
    // Tells a missing file apart from a table that cannot be read.
    ASSERT_FALSE(classes.empty());
    ASSERT_FALSE(attributes.empty());
    S57Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(ReadS57Catalogue(classes, attributes, catalogue, error)) << error;
    // Counted before the extension rows are added, so a change in the installed tables shows up
    // separately from one in the extensions: 184 + 28 = 212 classes and 200 + 31 = 231 attributes.
    EXPECT_EQ(catalogue.classes.size(), 184u);
    EXPECT_EQ(catalogue.attributes.size(), 200u);
    AddExtensionRows(catalogue);
    EXPECT_EQ(catalogue.classes.size(), 212u);
    EXPECT_EQ(catalogue.attributes.size(), 231u);

    // Searched by acronym, so the test does not depend on row order.
    auto depare = std::find_if(catalogue.classes.begin(), catalogue.classes.end(),
                               [](const S57ClassRow& row) { return row.acronym == "DEPARE"; });
    // Must stop the test on failure, as the end iterator may not be dereferenced.
    ASSERT_NE(depare, catalogue.classes.end());
    EXPECT_EQ(depare->code, 42);
    auto updmsg = std::find_if(catalogue.attributes.begin(), catalogue.attributes.end(),
                               [](const S57AttributeRow& row) { return row.acronym == "UPDMSG"; });
    ASSERT_NE(updmsg, catalogue.attributes.end());
    EXPECT_EQ(updmsg->code, 30000);
    EXPECT_EQ(updmsg->valueType, 5);
    EXPECT_EQ(updmsg->flags, 8);
}

}  // namespace
}  // namespace Velkor
