// The S-52 look-up rule against the rows of the presentation library in DAI form: which row portrays a feature of a
// class with a combination of attributes.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

using Attributes = std::map<std::string, std::string, std::less<>>;

Compiler::AttributeValue From(const Attributes& attributes)
{
    return [&attributes](std::string_view acronym) -> std::optional<std::string_view> {
        const auto it = attributes.find(acronym);
        return it != attributes.end() ? std::optional<std::string_view>(it->second) : std::nullopt;
    };
}

struct MatchCase {
    const char* what;
    const char* table;
    const char* objectClass;
    char geometry;
    Attributes attributes;
    const char* instructions;  // INST of the row the rule picks
};

class LookupMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LookupMatch, PicksTheRowOfTheS52Rule)
{
    const MatchCase& c = GetParam();
    const Compiler::LookupTable& lookups = CompilerSetup::Get().Lookups();
    const int32_t row = lookups.Match(c.table, c.objectClass, c.geometry, From(c.attributes));
    ASSERT_GE(row, 0);
    EXPECT_EQ(lookups.Rows()[static_cast<size_t>(row)].instructions, c.instructions);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LookupMatch,
    ::testing::Values(
        // A lateral buoy with colour and shape: both conditions of a row must hold; lists match value by value.
        MatchCase{"can, red",
                  "SIMPLIFIED",
                  "BOYLAT",
                  'P',
                  {{"BOYSHP", "2"}, {"COLOUR", "3"}},
                  "SY(BOYLAT24);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        MatchCase{"conical, red-green-red",
                  "SIMPLIFIED",
                  "BOYLAT",
                  'P',
                  {{"BOYSHP", "1"}, {"COLOUR", "3,4,3"}},
                  "SY(BOYLAT14);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        MatchCase{"can, green-red-green",
                  "SIMPLIFIED",
                  "BOYLAT",
                  'P',
                  {{"BOYSHP", "2"}, {"COLOUR", "4,3,4"}},
                  "SY(BOYLAT23);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        MatchCase{"category instead of shape",
                  "SIMPLIFIED",
                  "BOYLAT",
                  'P',
                  {{"CATLAM", "3"}, {"COLOUR", "3,4,3"}},
                  "SY(BOYLAT24);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        MatchCase{"paper chart: the shape alone",
                  "PAPER_CHART",
                  "BOYLAT",
                  'P',
                  {{"BOYSHP", "2"}, {"COLOUR", "3"}},
                  "SY(BOYCAN01);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        MatchCase{"a pillar buoy in white: only the default row",
                  "SIMPLIFIED",
                  "BOYLAT",
                  'P',
                  {{"BOYSHP", "4"}, {"COLOUR", "1"}},
                  "SY(BOYDEF03);TE('by %s','OBJNAM',2,1,2,'15110',-1,-1,CHBLK,21)"},
        // A light with sectors: every light goes to the lights procedure.
        MatchCase{"sector light",
                  "SIMPLIFIED",
                  "LIGHTS",
                  'P',
                  {{"COLOUR", "3"}, {"SECTR1", "45"}, {"SECTR2", "90"}},
                  "CS(LIGHTS06)"},
        // Depth areas: the procedure, unless both depths are unknown ("DRVAL1?" and "DRVAL2?").
        MatchCase{"depth area 5 to 10 m",
                  "PLAIN_BOUNDARIES",
                  "DEPARE",
                  'A',
                  {{"DRVAL1", "5"}, {"DRVAL2", "10"}},
                  "CS(DEPARE03)"},
        MatchCase{"depth area without depths",
                  "PLAIN_BOUNDARIES",
                  "DEPARE",
                  'A',
                  {},
                  "AC(NODTA);AP(PRTSUR01);LS(SOLD,2,CHGRD)"},
        MatchCase{"depth area with empty depths",
                  "SYMBOLIZED_BOUNDARIES",
                  "DEPARE",
                  'A',
                  {{"DRVAL1", ""}, {"DRVAL2", ""}},
                  "AC(NODTA);AP(PRTSUR01);LS(SOLD,2,CHGRD)"},
        // Restricted areas: one category has a row; two categories go to the procedure.
        MatchCase{"restricted area, one category",
                  "PLAIN_BOUNDARIES",
                  "RESARE",
                  'A',
                  {{"CATREA", "27"}},
                  "SY(ESSARE01);LC(ESSARE01)"},
        MatchCase{
            "restricted area, two categories", "PLAIN_BOUNDARIES", "RESARE", 'A', {{"CATREA", "4,27"}}, "CS(RESARE04)"},
        // A sounding.
        MatchCase{"sounding", "SIMPLIFIED", "SOUNDG", 'P', {{"QUASOU", "9"}}, "CS(SOUNDG03)"},
        // A row with more conditions wins over one with fewer that matches too; a value-less condition wants a
        // value.
        MatchCase{"system A with orientation",
                  "PLAIN_BOUNDARIES",
                  "M_NSYS",
                  'A',
                  {{"MARSYS", "1"}, {"ORIENT", "45"}},
                  "SY(DIRBOYA1,ORIENT);LS(DASH,1,CHGRD)"},
        MatchCase{"other system with orientation",
                  "PLAIN_BOUNDARIES",
                  "M_NSYS",
                  'A',
                  {{"MARSYS", "9"}, {"ORIENT", "45"}},
                  "SY(DIRBOY01,ORIENT);LS(DASH,1,CHGRD)"},
        // A class the tables do not know: the row of the unknown class.
        MatchCase{"unknown class", "SIMPLIFIED", "XXXXXX", 'P', {}, "SY(QUESMRK1)"}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

struct ConditionCase {
    const char* condition;
    Attributes attributes;
    bool holds;
};

class LookupCondition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(LookupCondition, HoldsByTheAttributeType)
{
    const ConditionCase& c = GetParam();
    EXPECT_EQ(CompilerSetup::Get().Lookups().ConditionHolds(c.condition, From(c.attributes)), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, LookupCondition,
    ::testing::Values(ConditionCase{"CATLAM1", {{"CATLAM", "1"}}, true},
                      ConditionCase{"CATLAM1", {{"CATLAM", "01"}}, true},  // enumerated: compared as integers
                      ConditionCase{"CATLAM1", {{"CATLAM", "2"}}, false}, ConditionCase{"CATLAM1", {}, false},
                      ConditionCase{"COLOUR3,4,3", {{"COLOUR", "3,4,3"}}, true},
                      ConditionCase{"COLOUR3,4,3", {{"COLOUR", "4,3,4"}}, false},
                      ConditionCase{"COLOUR3", {{"COLOUR", "3,4,3"}}, false},
                      ConditionCase{"VALSOU5", {{"VALSOU", "5.0"}}, true},  // float: compared as numbers
                      ConditionCase{"ORIENT", {{"ORIENT", "90"}}, true}, ConditionCase{"ORIENT", {}, false},
                      ConditionCase{"ORIENT", {{"ORIENT", ""}}, false}, ConditionCase{"DRVAL1?", {}, true},
                      ConditionCase{"DRVAL1?", {{"DRVAL1", ""}}, true},
                      ConditionCase{"DRVAL1?", {{"DRVAL1", "3"}}, false},
                      ConditionCase{"OBJNAMHarbour", {{"OBJNAM", "Harbour"}}, true},  // texts as written
                      ConditionCase{"OBJNAMHarbour", {{"OBJNAM", "harbour"}}, false}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

}  // namespace
}  // namespace Velkor::CompilerTest
