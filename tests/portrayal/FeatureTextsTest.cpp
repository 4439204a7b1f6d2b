// Texts of TX and TE instructions from a feature's attributes.
#include "portrayal/FeatureTexts.h"

#include <gtest/gtest.h>

#include "chart/Instructions.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PortrayalGlobals.h"
#include "tests/portrayal/SymbologyFixture.h"

namespace Velkor::TestSupport {
namespace {

using namespace SymbologyFixture;

class FeatureTexts : public SymbologyTest {
protected:
    std::string Attribute(const AttributeValues& attributes, std::string_view acronym)
    {
        std::string text;
        TextAttributeValue(Point(attributes), acronym, text);
        return text;
    }
};

TEST_F(FeatureTexts, NationalNamesAndInformationComeFirstWhenAsked)
{
    const struct {
        bool nationalFirst;
        AttributeValues attributes;
        const char* acronym;
        const char* expected;
    } cases[] = {
        {true, {{Fixture::kOBJNAM, "Harbour"}, {kNOBJNM, "Hafen"}}, "OBJNAM", "Hafen"},
        {true, {{Fixture::kOBJNAM, "Harbour"}, {kNOBJNM, ""}}, "OBJNAM", "Harbour"},
        {true, {{Fixture::kOBJNAM, "Harbour"}}, "OBJNAM", "Harbour"},
        {false, {{Fixture::kOBJNAM, "Harbour"}, {kNOBJNM, "Hafen"}}, "OBJNAM", "Harbour"},
        {true, {{kNOBJNM, "Hafen"}}, "OBJNAM", "Hafen"},
        {false, {{kNOBJNM, "Hafen"}}, "OBJNAM", ""},
        // The national value itself, whatever the setting.
        {false, {{Fixture::kOBJNAM, "Harbour"}, {kNOBJNM, "Hafen"}}, "NOBJNM", "Hafen"},
        {true, {{kINFORM, "Keep clear"}, {kNINFOM, "Freihalten"}}, "INFORM", "Freihalten"},
        {true, {{kINFORM, "Keep clear"}, {kNINFOM, ""}}, "INFORM", "Keep clear"},
        {false, {{kINFORM, "Keep clear"}, {kNINFOM, "Freihalten"}}, "INFORM", "Keep clear"},
        // An empty value of its own shows as empty.
        {true, {{Fixture::kOBJNAM, ""}}, "OBJNAM", ""},
        // Other attributes as they are; unknown acronyms and absent attributes show nothing.
        {true, {{kVERCLR, "12.5"}}, "VERCLR", "12.5"},
        {true, {{kVERCLR, "12.5"}}, "HEIGHT", ""},
        {true, {{kVERCLR, "12.5"}}, "XXXXXX", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.acronym) + " expecting " + c.expected);
        CurrentPortrayalSettings().NationalTextsFirst = c.nationalFirst;
        EXPECT_EQ(Attribute(c.attributes, c.acronym), c.expected);
    }
}

TEST_F(FeatureTexts, NatureOfSurfaceBecomesWords)
{
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"4,1", "sand,mud"},       {"4", "sand"},        {"4,19", "sand,"}, {"17/4", "shells"}, {"", ""},
        {" 9 , 14", "rock,coral"}, {"0,18", ",boulder"}, {"x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Attribute({{kNATSUR, c.value}}, "NATSUR"), c.expected);
    }
    EXPECT_EQ(NatsurName(1), "mud");
    EXPECT_EQ(NatsurName(16), "bog/moor");
    EXPECT_EQ(NatsurName(18), "boulder");
    EXPECT_EQ(NatsurName(0), "");
    EXPECT_EQ(NatsurName(19), "");
    EXPECT_EQ(NatsurName(-4), "");
}

TEST_F(FeatureTexts, FormattedTextsFillTheirConversionsFromTheAttributes)
{
    const struct {
        const char* format;
        std::vector<std::string> acronyms;
        AttributeValues attributes;
        const char* expected;
    } cases[] = {
        {"'by %s'", {"OBJNAM"}, {{Fixture::kOBJNAM, "Pier 3"}}, "by Pier 3"},
        {"'%4.1lf m'", {"VERCLR"}, {{kVERCLR, "12"}}, "12.0 m"},
        {"'%4.1lf m'", {"VERCLR"}, {}, ""},
        {"'%03.0lf deg'", {"ORIENT"}, {{Fixture::kORIENT, "45"}}, "045 deg"},
        {"'%s (%s)'", {"OBJNAM", "INFORM"}, {{Fixture::kOBJNAM, "A"}, {kINFORM, ""}}, "A ()"},
        {"'%s %s'", {"OBJNAM"}, {{Fixture::kOBJNAM, "A"}}, "A %s"},
        {"'%03d'", {"VERCLR"}, {{kVERCLR, "7"}}, "007"},
        {"'%03d'", {"VERCLR"}, {{kVERCLR, "7.9"}}, "007"},
        {"'Harbour'", {"OBJNAM"}, {{Fixture::kOBJNAM, "x"}}, "Harbour"},
        {"''", {"OBJNAM"}, {{Fixture::kOBJNAM, "x"}}, ""},
        {"'clr %4.1f m'", {}, {{kVERCLR, "3"}}, ""},
        // Conversions that must neither write through a value nor read one that was not given show nothing; the
        // value is used up all the same.
        {"'a%nb%s'", {"OBJNAM", "VERCLR"}, {{Fixture::kOBJNAM, "x"}, {kVERCLR, "5"}}, "ab5"},
        {"'[%*d]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        {"'[%.*f]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        {"'[%p]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        {"'[%c]'", {"VERCLR"}, {{kVERCLR, "65"}}, "[]"},
        // Length modifiers are dropped and the conversion kept.
        {"'%hd|%lld|%Lf'", {"VERCLR", "VERCLR", "VERCLR"}, {{kVERCLR, "-7"}}, "-7|-7|-7.000000"},
        {"'%x %X %u %+d %-4d|'",
         {"VERCLR", "VERCLR", "VERCLR", "VERCLR", "VERCLR"},
         {{kVERCLR, "255"}},
         "ff FF 255 +255 255 |"},
        {"'%.2e %g'", {"VERCLR", "VERCLR"}, {{kVERCLR, "1500"}}, "1.50e+03 1500"},
        // Numbers are read decimally up to the first other character; 0 without one; integers saturate.
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, " -2.5e1x"}}, "-25.0"},
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, "+.5"}}, "0.5"},
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, "0x10"}}, "0.0"},
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, "1e"}}, "1.0"},
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, "abc"}}, "0.0"},
        {"'%.1f'", {"VERCLR"}, {{kVERCLR, "1e999"}}, "0.0"},
        {"'%d'", {"VERCLR"}, {{kVERCLR, "99999999999"}}, "2147483647"},
        {"'%d'", {"VERCLR"}, {{kVERCLR, "-99999999999"}}, "-2147483648"},
        // Width and precision are clamped; a result that does not fit 31 characters shows nothing.
        {"'[%70d]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        {"'[%.99f]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        {"'[%5.40s]'", {"OBJNAM"}, {{Fixture::kOBJNAM, "A"}}, "[A]"},
        // Something other than flags, width, precision and length before the letter: nothing.
        {"'[%%d]'", {"VERCLR"}, {{kVERCLR, "5"}}, "[]"},
        // A mark without a conversion letter ends the text.
        {"'%s and %'", {"OBJNAM", "OBJNAM"}, {{Fixture::kOBJNAM, "A"}}, "A and "},
        // Marks beyond the values stay as written.
        {"'n %s %d'", {"OBJNAM"}, {{Fixture::kOBJNAM, "A"}}, "n A %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        InstTE expression;
        expression.text = c.format;
        expression.attributes = c.acronyms;
        std::string text;
        FormatTextExpression(Point(c.attributes), expression, text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(FeatureTexts, LiteralTextsShowWithoutQuotes)
{
    const CurrentFeature& feature =
        Point({{Fixture::kOBJNAM, "Harbour"}, {kLITCHR, "2"}, {kCOLOUR, "3"}, {kSIGPER, "5"}});
    const struct {
        const char* instruction;
        const char* expected;
    } cases[] = {{"'Bay,North'", "Bay,North"},
                 {"''", ""},
                 {"OBJNAM", "Harbour"},
                 {"'OBJNAM'", "OBJNAM"},
                 {"'LITDSN'", "FlR 5s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instruction);
        InstTX instruction;
        instruction.text = c.instruction;
        std::string text;
        TextInstructionValue(feature, instruction, text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(FeatureTexts, NothingWithoutADictionary)
{
    const CurrentFeature& feature = Point({{Fixture::kOBJNAM, "Harbour"}});
    FreeChartEngineGlobals();
    ASSERT_EQ(CurrentS57Dictionary(), nullptr);
    std::string text;
    TextAttributeValue(feature, "OBJNAM", text);
    InstTE expression;
    expression.text = "'%s'";
    expression.attributes = {"OBJNAM"};
    FormatTextExpression(feature, expression, text);
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace Velkor::TestSupport
