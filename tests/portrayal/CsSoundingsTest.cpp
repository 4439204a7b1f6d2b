// Sounding digit rows, the swept and low-accuracy flags of soundings, and instructions from a feature's SYMINS text.
#include "portrayal/CsSoundings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "chart/PortrayalSettings.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "tests/portrayal/DepthFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

class SoundingsTest : public DepthProcedureTest {
protected:
    std::string Row(double depth, bool swept = false, bool low = false) const
    {
        // The list starts with a stray entry, so a row matches only if SoundingSymbols replaces
        // what the list held. If it appended instead, 9999 would show in the text.
        std::vector<uint16_t> out{9999};
        SoundingSymbols(depth, swept, low, out);
        return Names(out);
    }
};

TEST_F(SoundingsTest, DigitRowsFollowTheDepthRanges)
{
    struct Case {
        double depth;
        const char* row;
    };
    // The last digit of each digit symbol's name is the digit drawn, the one before it depends on
    // its place in the row: 12.5 gives SOUNDG21, SOUNDG12 and SOUNDG55, while 12.0, without
    // tenths, gives SOUNDG11 and SOUNDG02. Tenths are cut, not rounded, so 30.96 ends in 9, and
    // 123456.7 keeps its first five digits, the row of 12345.
    const Case cases[] = {
        {5.3, "SOUNDS15 SOUNDS53"},
        {5.0, "SOUNDS15"},
        {4.96, "SOUNDS14 SOUNDS59"},  // the tenths are never carried into the units
        {0.04, "SOUNDS10"},
        {10.0, "SOUNDS11 SOUNDS00"},
        {12.5, "SOUNDG21 SOUNDG12 SOUNDG55"},
        {12.0, "SOUNDG11 SOUNDG02"},
        {30.96, "SOUNDG23 SOUNDG10 SOUNDG59"},
        {31.4, "SOUNDG13 SOUNDG01"},  // no tenths from 31 on
        {35.4, "SOUNDG13 SOUNDG05"},
        {99.9, "SOUNDG19 SOUNDG09"},
        {123.0, "SOUNDG21 SOUNDG12 SOUNDG03"},
        {1234.0, "SOUNDG21 SOUNDG12 SOUNDG03 SOUNDG44"},
        {12345.0, "SOUNDG31 SOUNDG22 SOUNDG13 SOUNDG04 SOUNDG45"},
        {123456.7, "SOUNDG31 SOUNDG22 SOUNDG13 SOUNDG04 SOUNDG45"},
        {-2.3, "SOUNDSA1 SOUNDS12 SOUNDS53"},
        {-12.0, "SOUNDSA1 SOUNDS11 SOUNDS02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Row(c.depth), c.row) << c.depth;
    }
}

TEST_F(SoundingsTest, AtOrShallowerThanTheSafetyDepthIsShallow)
{
    // A depth 0.0000005 above 10 still gets the shallow row of 10.0, while 11.0 is deep under the
    // settings SetUp put in place.
    EXPECT_EQ(Row(10.0000005), "SOUNDS11 SOUNDS00");
    EXPECT_EQ(Row(11.0), "SOUNDG11 SOUNDG01");
    // The setting is read at each call, so the same 11.0 turns from SOUNDG to SOUNDS. SetUp
    // initialises the settings again before the next test.
    CurrentPortrayalSettings().SafetyDepth = 15.0;
    EXPECT_EQ(Row(11.0), "SOUNDS11 SOUNDS01");
}

TEST_F(SoundingsTest, SweptAndLowAccuracySymbolsComeFirst)
{
    EXPECT_EQ(Row(5.3, true, true), "SOUNDSB1 SOUNDSC2 SOUNDS15 SOUNDS53");
    EXPECT_EQ(Row(45.0, true, true), "SOUNDGB1 SOUNDGC2 SOUNDG14 SOUNDG05");
    // The low-accuracy symbol goes even before SOUNDSA1, which leads the digits of a negative
    // depth.
    EXPECT_EQ(Row(-1.0, false, true), "SOUNDSC2 SOUNDSA1 SOUNDS11");
}

TEST_F(SoundingsTest, DepthsWithoutAFittingTextGetNoDigits)
{
    EXPECT_EQ(Row(1e30), "");
    EXPECT_EQ(Row(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(Row(std::numeric_limits<double>::quiet_NaN()), "");
    // Only the digits drop out; the symbols for low accuracy and for a negative depth stay.
    EXPECT_EQ(Row(-1e30, false, true), "SOUNDSC2 SOUNDSA1");
}

// A library without SOUNDG30: the family's digits would start at index -1, so five-digit deep soundings get no
// digits, never a wrong symbol; other rows are unaffected.
class SoundingsWithoutAFamilyTest : public SoundingsTest {
protected:
    std::unique_ptr<PresentationLibrary> MakeLibrary() const override { return MakeDepthLibrary("SOUNDG30"); }
};

TEST_F(SoundingsWithoutAFamilyTest, AMissingFamilyDrawsNoDigits)
{
    EXPECT_EQ(TheCsContext().SOUNDG30, -1);
    EXPECT_EQ(Row(12345.0), "");
    EXPECT_EQ(Row(12345.0, true), "SOUNDGB1");
    // 123 uses families 2, 1 and 0, so the gap at 3 does not touch it, whereas 12345 begins with
    // SOUNDG31.
    EXPECT_EQ(Row(123.0), "SOUNDG21 SOUNDG12 SOUNDG03");
}

TEST_F(SoundingsTest, QualityOfSoundingFlags)
{
    using namespace DepthFixture;
    struct Case {
        std::vector<ZncAttribute> attributes;
        bool positionLow;
        bool swept;
        bool low;
    };
    // Either a low position or an attribute is enough for low. In a QUASOU list one value can
    // decide: "1,8" is low, "1,2" is not. TECSOU 6 sets swept alone, also inside "1/6", and STATUS
    // 18 adds low.
    const Case cases[] = {
        {{}, false, false, false},
        {{}, true, false, true},
        {{{kQUASOU, "1,8"}}, false, false, true},
        {{{kQUASOU, "1,2"}}, false, false, false},
        {{{kQUASOU, "3"}}, false, false, true},
        {{{kTECSOU, "6"}}, false, true, false},
        {{{kTECSOU, "1/6"}, {kSTATUS, "18"}}, false, true, true},
        {{{kSTATUS, "1"}}, false, false, false},
    };
    for (const Case& c : cases) {
        ZncFeature feature;
        feature.attributes = c.attributes;
        Load(SecondPassDrawList(), OneFeature(Fixture::kSOUNDG, 1, feature));
        // Both flags start true, so a case expecting false passes only if CsQuasou writes the
        // flag.
        bool swept = true;
        bool low = true;
        CsQuasou(cell_->State().currentFeature, c.positionLow, swept, low);
        EXPECT_EQ(swept, c.swept) << (c.attributes.empty() ? "" : c.attributes[0].value);
        EXPECT_EQ(low, c.low) << (c.attributes.empty() ? "" : c.attributes[0].value);
    }
}

TEST_F(SoundingsTest, SyminsAddsTheTextsInstructionsSortedByRankWithoutProcedureCalls)
{
    using namespace DepthFixture;
    ZncFeature feature;
    feature.attributes = {{Fixture::kSYMINS, "SY(DANGER01);CS(LIGHTS05);LS(DASH,2,CHBLK);AC(DEPVS)"}};
    Load(SecondPassDrawList(), OneFeature(Fixture::kLNDARE, 1, feature));
    // TX stands before SY here, out of rank order, so the result shows that the whole list is
    // sorted and not just the added part.
    InstList out = List("TX('x',1,2,2,'15110',0,0,CHBLK,26);SY(BOYCAN60)");
    CsSymins(cell_->State().currentFeature, out);
    EXPECT_EQ(Describe(out),
              "[AC(DEPVS,255);LS(DASH,2,CHBLK);SY(BOYCAN60);SY(DANGER01);TX('x',1,2,10,CHBLK,group 26)]");

    // Without a SYMINS text the list stays as it is.
    feature.attributes = {{Fixture::kSYMINS, ""}};
    Load(SecondPassDrawList(), OneFeature(Fixture::kLNDARE, 1, feature));
    InstList unchanged = List("TX('x',1,2,2,'15110',0,0,CHBLK,26);SY(BOYCAN60)");
    CsSymins(cell_->State().currentFeature, unchanged);
    // TX is still ahead of SY, so without a text the list is not even sorted.
    EXPECT_EQ(Describe(unchanged), "[TX('x',1,2,10,CHBLK,group 26);SY(BOYCAN60)]");
}

}  // namespace
}  // namespace Velkor
