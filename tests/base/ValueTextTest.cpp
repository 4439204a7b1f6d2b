/*
 * Checks the texts shown for positions, distances, speeds, directions, durations and ship types,
 * and the reading of typed coordinates and dates. Most tests run a table whose cases sit at the
 * edges: where rounding carries into the next unit, where a unit changes, where a range ends.
 * Values that cannot be shown are expected as "-.-" in most formatters. GBK results are widened
 * before they are compared, with a few raw byte checks beside them. The time tests fix the time
 * zone first, since the expected seconds depend on it.
 */
#include "base/ValueText.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "tests/support/ScopedTimeZone.h"

namespace Velkor {
namespace {

using TestSupport::ScopedTimeZone;

// Narrow display texts are GBK; compare them in wide form.
std::wstring FromGbk(const std::string& text)
{
    // This relies on kCodePageAnsi meaning GBK, and on the conversion tested with the text
    // helpers: a failure there shows up here too.
    return Utf8ToWide(text, kCodePageAnsi);
}

TEST(PositionText, LatitudeMicro)
{
    struct Case {
        int32_t micro;
        const wchar_t* text;
    };
    // Input is in millionths of a degree: 31500000 is 31.5 degrees, and the half degree gives
    // 30.000 minutes. Degrees are padded to three digits, minutes are not. The limit applies to
    // the whole degrees after rounding, so 90000001 passes (0.00006 minutes show as 0.000) while
    // 90999999 carries to 91 and is refused. INT32_MIN has no positive counterpart in 32 bits, so
    // its sign cannot simply be dropped in that type.
    const Case cases[] = {
        {31500000, L"031\u00B030.000N"},
        {0, L"000\u00B00.000N"},
        {-500000, L"000\u00B030.000S"},
        {5250000, L"005\u00B015.000N"},
        {90000000, L"090\u00B00.000N"},
        {-90000000, L"090\u00B00.000S"},
        {90000001, L"090\u00B00.000N"},  // within the ninetieth degree
        {91000000, L"-.-"},
        {2147483647, L"-.-"},  // the missing value
        {INT32_MIN, L"-.-"},
        {31999999, L"032\u00B00.000N"},  // 59.99994 minutes carry into the degrees instead of showing 60.000
        {90999999, L"-.-"},              // ... and a carry past the limit is out of range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromGbk(FormatLatitudeMicro(c.micro)), c.text) << c.micro;
    }
    // The degree sign is the GBK byte pair A1 E3.
    EXPECT_EQ(FormatLatitudeMicro(31500000), "031\xA1\xE3"
                                             "30.000N");
}

TEST(PositionText, LongitudeMicro)
{
    struct Case {
        int32_t micro;
        const wchar_t* text;
    };
    // Unlike latitudes, the degrees have no leading zeros. The range is again tested on whole
    // degrees, which is why 180.5 still shows and 181 does not.
    const Case cases[] = {
        {121500000, L"121\u00B030.000E"},
        {5000000, L"5\u00B00.000E"},
        {-121083333, L"121\u00B05.000W"},  // 4.99998 minutes round to 5.000
        {180500000, L"180\u00B030.000E"},  // 180 degrees pass the range test
        {181000000, L"-.-"},
        {-181000000, L"-.-"},
        {2147483647, L"-.-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromGbk(FormatLongitudeMicro(c.micro)), c.text) << c.micro;
    }
}

TEST(PositionText, DegreesAndPaddedMinutes)
{
    // Here the padding is the other way round: plain degrees and minutes with two digits before
    // the point. 121.0875 leaves 0.0875 degrees, which is 5.25 minutes and reads "05.250".
    EXPECT_EQ(FromGbk(FormatLatitudeDM(31.5)), L"31\u00B030.000N");
    EXPECT_EQ(FromGbk(FormatLatitudeDM(-31.5)), L"31\u00B030.000S");
    EXPECT_EQ(FromGbk(FormatLongitudeDM(121.0875)), L"121\u00B005.250E");
    EXPECT_EQ(FromGbk(FormatLongitudeDM(0.0)), L"0\u00B000.000E");
    EXPECT_EQ(FromGbk(FormatLongitudeDM(-0.5)), L"0\u00B030.000W");
    EXPECT_EQ(FromGbk(FormatLatitudeDM(31.9999999)), L"32\u00B000.000N");  // no "60.000" minutes
    EXPECT_EQ(FromGbk(FormatLongitudeDM(200.25)), L"200\u00B015.000E");    // no range check
    EXPECT_EQ(FormatLatitudeDM(std::numeric_limits<double>::quiet_NaN()), "-.-");
    EXPECT_EQ(FormatLongitudeDM(std::numeric_limits<double>::infinity()), "-.-");
    // The literal is split because the 0 that follows is a hex digit and would be taken into the
    // escape of E3.
    EXPECT_EQ(FormatLongitudeDM(121.0875), "121\xA1\xE3"
                                           "05.250E");
}

TEST(PositionText, DegreesMinutesSeconds)
{
    // 0.5083 degrees are 30.498 minutes, and 0.498 minutes are 29.88 seconds, shown as 29.9.
    EXPECT_EQ(FormatDegreesMinutes(31.5083), L"31\u00B030'29.9\"");
    // The minutes count upwards from the floor: -32 degrees plus 30 minutes is -31.5. The text
    // must not be read as minus 32 and a half.
    EXPECT_EQ(FormatDegreesMinutes(-31.5), L"-32\u00B030'0.0\"");  // floor semantics
    EXPECT_EQ(FormatDegreesMinutes(0.0), L"0\u00B00'0.0\"");
    EXPECT_EQ(FormatDegreesMinutes(-0.0), L"0\u00B00'0.0\"");          // whole degrees carry no sign of zero
    EXPECT_EQ(FormatDegreesMinutes(10.99999999), L"11\u00B00'0.0\"");  // 59.99996 seconds carry up
    EXPECT_EQ(FormatDegreesMinutes(std::numeric_limits<double>::quiet_NaN()), L"-.-");
}

TEST(NumberText, OneDecimal)
{
    // Values this close to zero give a bare "0" without a decimal, on either side of zero.
    EXPECT_EQ(FormatNumber(0.0000005, false), "0");
    EXPECT_EQ(FormatNumber(-0.000001, false), "0");
    // The flag drops the sign. Without it, a small negative value keeps its minus even when the
    // digits round to zero.
    EXPECT_EQ(FormatNumber(-0.04, false), "-0.0");
    EXPECT_EQ(FormatNumber(-0.04, true), "0.0");
    EXPECT_EQ(FormatNumber(12.34, false), "12.3");
    EXPECT_EQ(FormatNumber(-12.36, true), "12.4");
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN(), false), "-.-");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), true), "-.-");
    std::string huge = FormatNumber(1e300, false);  // longer than any fixed buffer
    // 1e300 has 301 digits before the point, and ".0" makes 303.
    EXPECT_EQ(huge.size(), 303u);
    EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
}

TEST(NumberText, Duration)
{
    struct Case {
        int32_t seconds;
        const wchar_t* text;
    };
    // Once a larger unit appears, the smaller ones stay even at zero, as in "1h0min0s". Hours do
    // not roll over into days: 90061 is 25 * 3600 + 60 + 1. A negative duration reads as zero, but
    // the missing value has its own text.
    const Case cases[] = {
        {kMissingValue, L"-.-"}, {0, L"0s"},          {-5, L"0s"},         {59, L"59s"},          {60, L"1min0s"},
        {3599, L"59min59s"},     {3600, L"1h0min0s"}, {3661, L"1h1min1s"}, {90061, L"25h1min1s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
    }
}

TEST(NumberText, DistanceWithUnit)
{
    struct Case {
        double metres;
        const wchar_t* text;
    };
    // The unit changes at half a nautical mile, 926 of 1852 metres, and the number stops at 100
    // miles: 185200 still shows, 185201 becomes ">100nm". Both limits go by the magnitude, so
    // negative distances mirror them. NaN is tried with either sign because its sign bit must not
    // lead to the "<-100nm" text.
    const Case cases[] = {
        {925.94, L"925.9m"},
        {926.0, L"0.50nm"},
        {0.0, L"0.0m"},
        {-925.94, L"-925.9m"},
        {1852.0, L"1.00nm"},
        {185200.0, L"100.00nm"},
        {185201.0, L">100nm"},
        {-1000.0, L"-0.54nm"},
        {-185201.0, L"<-100nm"},
        {std::numeric_limits<double>::infinity(), L">100nm"},
        {std::numeric_limits<double>::quiet_NaN(), L"-.-"},
        {-std::numeric_limits<double>::quiet_NaN(), L"-.-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDistanceNm(c.metres), c.text) << c.metres;
    }
}

TEST(NumberText, DistanceWithoutUnit)
{
    struct Case {
        double metres;
        const wchar_t* text;
        const wchar_t* unit;
    };
    // Metres are cut to whole numbers here, not rounded: 925.9 gives "925", and -0.5 gives "0"
    // without a minus.
    const Case cases[] = {
        {925.9, L"925", L"m"},
        {-925.9, L"-925", L"m"},
        {0.4, L"0", L"m"},
        {-0.5, L"0", L"m"},
        {926.0, L"0.50", L"nm"},
        {-1000.0, L"-0.54", L"nm"},
        {185201.0, L">100", L"nm"},
        {-185201.0, L"<-100", L"nm"},
        {std::numeric_limits<double>::quiet_NaN(), L"-.-", L"m"},
    };
    for (const Case& c : cases) {
        // The start value shows that the unit is written in every case of the table, also for NaN,
        // where it is "m".
        std::wstring unit = L"unset";
        EXPECT_EQ(FormatDistanceNmBare(c.metres, unit), c.text) << c.metres;
        EXPECT_EQ(unit, c.unit) << c.metres;
    }
}

TEST(NumberText, SpeedKnots)
{
    // The input is in metres per second: 5.0 * 3600 / 1852 is about 9.72 knots. A value that
    // rounds to zero shows no minus, unlike FormatNumber without its flag.
    EXPECT_EQ(FormatSpeedKnots(0.005), L"0.0");
    EXPECT_EQ(FormatSpeedKnots(-0.005), L"0.0");
    EXPECT_EQ(FormatSpeedKnots(5.0), L"9.7");
    EXPECT_EQ(FormatSpeedKnots(-5.0), L"-9.7");
    EXPECT_EQ(FormatSpeedKnots(1852.0 / 3600.0), L"1.0");  // exactly one knot
    EXPECT_EQ(FormatSpeedKnots(std::numeric_limits<double>::quiet_NaN()), L"-.-");
    EXPECT_EQ(FormatSpeedKnots(std::numeric_limits<double>::infinity()), L"-.-");
}

// Directions read 0 to under 360 at the precision asked for: what would round up to 360 reads 0.
TEST(NumberText, BearingDegrees)
{
    struct Case {
        double degrees;
        int decimals;
        const char* text;
    };
    // The angle is first brought into one turn, then rounded, then checked again: 359.951 would
    // read 360.0 at one decimal and so becomes 0.0. Adding 360 to -1e-20 gives exactly 360 in
    // double, which must also read 0. 725.25 is 5.25 past two turns, an exact tie that goes to the
    // even digit, "5.2". The decimals are held between 0 and 6, so -3 acts as 0 and 40 as 6.
    const Case cases[] = {
        {0.0, 1, "0.0"},
        {-0.0, 1, "0.0"},
        {136.64, 1, "136.6"},
        {359.94, 1, "359.9"},
        {359.951, 1, "0.0"},
        {359.999, 1, "0.0"},
        {360.0, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {-1e-20, 1, "0.0"},
        {-90.0, 1, "270.0"},
        {725.25, 1, "5.2"},
        {359.4, 0, "359"},
        {359.5, 0, "0"},
        {359.994, 2, "359.99"},
        {359.996, 2, "0.00"},
        {45.0, 2, "45.00"},
        {45.0, -3, "45"},
        {45.0, 40, "45.000000"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "-.-"},
        {std::numeric_limits<double>::infinity(), 1, "-.-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBearingDegrees(c.degrees, c.decimals), c.text) << c.degrees << " " << c.decimals;
    }
}

TEST(ShipTypeName, TableInGbk)
{
    struct Case {
        int code;
        const wchar_t* name;
    };
    // The codes 20 to 29, 40 to 49 and 60 to 99 are tried at both ends of each ten, the thirties
    // and fifties one by one. Codes without a name give an empty text. Only the low byte counts:
    // 338 is 256 + 82, and -1 has the low byte 255, which has no name.
    const Case cases[] = {
        {20, L"地效应船"},
        {29, L"地效应船"},
        {30, L"渔船"},
        {31, L"拖船"},
        {32, L"拖船与拖带长度超过200m或宽度超过25m的船"},
        {33, L"疏浚或水下作业"},
        {34, L"潜水作业"},
        {35, L"参与军事行动"},
        {36, L"帆船"},
        {37, L"游艇"},
        {40, L"高速船"},
        {49, L"高速船"},
        {50, L"引航船"},
        {51, L"搜救船"},
        {52, L"拖船"},
        {53, L"港口供应船"},
        {54, L"防污染作业船"},
        {55, L"执法船"},
        {56, L"备用-留待指配给本地船舶"},
        {57, L"备用-留待指配给本地船舶"},
        {58, L"医疗运输"},
        {59, L"符合18号决议(Mob-83)的船舶"},
        {60, L"客船"},
        {69, L"客船"},
        {70, L"货船"},
        {79, L"货船"},
        {80, L"油船"},
        {89, L"油船"},
        {90, L"其他类型船舶"},
        {99, L"其他类型船舶"},
        {338, L"油船"},  // the low byte is 82
        {0, L""},
        {19, L""},
        {38, L""},
        {39, L""},
        {100, L""},
        {255, L""},
        {-1, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromGbk(AisShipTypeName(c.code)), c.name) << c.code;
    }
    // This compares the bytes themselves, so it does not depend on the widening that the table
    // uses.
    EXPECT_EQ(AisShipTypeName(70), "\xBB\xF5\xB4\xAC");  // 货船 as GBK bytes
}

TEST(CoordinateText, AcceptedForms)
{
    struct Case {
        const wchar_t* text;
        double degrees;
    };
    // Up to three numbers are read as degrees, minutes and seconds, and the sign or hemisphere
    // letter applies to their sum: -31 30 15 is -(31 + 0.5 + 0.004167). Separators are not checked
    // for meaning, so a comma or an "e" divides numbers instead of belonging to one.
    const Case cases[] = {
        {L"31.5", 31.5},
        {L"  31.5\t", 31.5},
        {L"-31.5", -31.5},
        {L"- 31.5", -31.5},
        {L"31.5N", 31.5},
        {L"31.5 S", -31.5},
        {L"31.5s", -31.5},
        {L"121.25E", 121.25},
        {L"121.25w", -121.25},
        {L"31 30.5", 31 + 30.5 / 60},
        {L"31\u00B030.5", 31 + 30.5 / 60},
        {L"31\u00B030.5N", 31 + 30.5 / 60},
        {L"31 30 15", 31 + 30.0 / 60 + 15.0 / 3600},
        {L"31\u00B030'15\"", 31 + 30.0 / 60 + 15.0 / 3600},
        {L"31\u00B030'15.5\"N", 31 + 30.0 / 60 + 15.5 / 3600},
        {L"31\u00B030'15\"S", -(31 + 30.0 / 60 + 15.0 / 3600)},
        {L"-31\u00B030'15\"", -31.504166666666666},
        {L"31,5", 31 + 5.0 / 60},                                   // a comma separates
        {L"31  30", 31 + 0.0 / 60 + 30.0 / 3600},                   // the doubled separator gives an empty middle token
        {L"1e5", 1 + 5.0 / 60},                                     // so does an exponent mark
        {L"121\u5EA630\u520615\"", 121 + 30.0 / 60 + 15.0 / 3600},  // any non-digit separates, Chinese marks too
    };
    for (const Case& c : cases) {
        // The start value 99 is none of the expected results, so a call that returned true without
        // writing the output would fail.
        double degrees = 99.0;
        EXPECT_TRUE(ParseCoordinateText(c.text, degrees)) << testing::PrintToString(std::wstring(c.text));
        EXPECT_DOUBLE_EQ(degrees, c.degrees) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(CoordinateText, RefusedFormsGiveZero)
{
    // Refused are, among others, a degree or minute mark with nothing after it, a hemisphere
    // letter in front, a minus together with a letter, a second decimal point in a number, a
    // fourth number, and a closing seconds mark after only two numbers.
    const wchar_t* cases[] = {
        L"",         L"   ",         L"-",       L"- ",
        L"31\u00B0", L"31\u00B030'", L"N31.5",   L"-31.5S",
        L"31d30m",   L"31 30 15 10", L"\"",      L"31\u00B030'N",
        L"abc",      L"31.5.5",      L"31 30\"", L"31\u00B030'15'20\"",
    };
    for (const wchar_t* text : cases) {
        double degrees = 99.0;
        EXPECT_FALSE(ParseCoordinateText(text, degrees)) << testing::PrintToString(std::wstring(text));
        // The output is reset to 0 on refusal, and 0 is also a real coordinate, so callers have to
        // look at the return value.
        EXPECT_EQ(degrees, 0.0) << testing::PrintToString(std::wstring(text));
    }
}

TEST(CoordinateText, ThePiecesAfterTheDegreesAreToldAsRead)
{
    // The pieces are reported as typed, without a range check: 75 minutes and 70 seconds are
    // accepted here, and a caller who minds has to test them. The minus flag covers only a minus
    // behind the degrees, not a leading sign. In "30 -5" the blank and the minus both separate, so
    // the minutes are empty and 5 lands in the seconds; "30-5" has one separator and gives 5
    // minutes.
    const struct {
        const wchar_t* text;
        int count;
        double minutes;
        double seconds;
        bool minus;
    } cases[] = {
        {L"31.5S", 1, 0.0, 0.0, false},
        {L"-31.5", 1, 0.0, 0.0, false},
        {L"30\u00B075.000N", 2, 75.0, 0.0, false},
        {L"-31 30.5", 2, 30.5, 0.0, false},
        {L"30 12 70\"", 3, 12.0, 70.0, false},
        {L"30 -5", 3, 0.0, 5.0, true},
        {L"30-5", 2, 5.0, 0.0, true},
        {L"-31\u00B030'15.5\"", 3, 30.0, 15.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        double degrees = 0.0;
        CoordinatePieces pieces;
        ASSERT_TRUE(ParseCoordinateText(c.text, degrees, pieces));
        EXPECT_EQ(pieces.count, c.count);
        EXPECT_DOUBLE_EQ(pieces.minutes, c.minutes);
        EXPECT_DOUBLE_EQ(pieces.seconds, c.seconds);
        EXPECT_EQ(pieces.minusAfterDegrees, c.minus);
    }
    // The pieces start out filled to show that a refusal clears them, so values of an earlier call
    // cannot be taken for new ones.
    CoordinatePieces refused{3, 1.0, 2.0, true};
    double degrees = 1.0;
    EXPECT_FALSE(ParseCoordinateText(L"31 30 15 10", degrees, refused));
    EXPECT_EQ(refused.count, 0);
    EXPECT_FALSE(refused.minusAfterDegrees);
}

TEST(NumbersInText, FirstAndLastDigitRuns)
{
    EXPECT_EQ(FirstNumberInText("a12b34"), 12);
    EXPECT_EQ(LastNumberInText("a12b34"), 34);
    EXPECT_EQ(FirstNumberInText("2019-05-01 08"), 2019);
    // The leading zero does not make the number octal: "08" is 8.
    EXPECT_EQ(LastNumberInText("2019-05-01 08"), 8);
    EXPECT_EQ(FirstNumberInText("007x"), 7);
    EXPECT_EQ(LastNumberInText("x-007"), 7);  // digits only: no sign
    // Signs are not read, so no number in a text can come out as -1 and the value is free to mean
    // that there is none.
    EXPECT_EQ(FirstNumberInText("no digits"), -1);
    EXPECT_EQ(LastNumberInText(""), -1);
    EXPECT_EQ(FirstNumberInText("99999999999999999999"), INT_MAX);
}

TEST(NumbersInText, DateAndTimeLists)
{
    // The old entries show that both lists are replaced, not extended.
    std::vector<int> date{42};
    std::vector<int> time{42};
    ParseDateTimeNumbers("2019-05-01 08:30:00", date, time, "-", ":");
    EXPECT_EQ(date, (std::vector<int>{2019, 5, 1}));
    EXPECT_EQ(time, (std::vector<int>{8, 30, 0}));

    ParseDateTimeNumbers("2019/05/01 08.30.15", date, time, "/", ".");
    EXPECT_EQ(date, (std::vector<int>{2019, 5, 1}));
    EXPECT_EQ(time, (std::vector<int>{8, 30, 15}));

    // Pieces without digits are skipped.
    ParseDateTimeNumbers("x-05--01 :30", date, time, "-", ":");
    EXPECT_EQ(date, (std::vector<int>{5, 1}));
    // The 01 appears in both lists: it is the first number in the last piece between dashes and
    // the last number in the first piece between colons. The blank between date and time is
    // therefore not what divides them.
    EXPECT_EQ(time, (std::vector<int>{1, 30}));

    // A text without a separator has no such part.
    ParseDateTimeNumbers("2019-05-01", date, time, "-", ":");
    EXPECT_EQ(date, (std::vector<int>{2019, 5, 1}));
    EXPECT_TRUE(time.empty());
    ParseDateTimeNumbers("08:30:00", date, time, "-", ":");
    EXPECT_TRUE(date.empty());
    EXPECT_EQ(time, (std::vector<int>{8, 30, 0}));
}

TEST(DateTimeText, LocalTimeEightHoursEast)
{
    // In this notation the sign is reversed: "CST-8" is eight hours ahead of UTC. Local times
    // therefore come out 28800 seconds lower than the same digits read as UTC, and 08:30 on the
    // first day of 1970 is 30600 - 28800 = 1800.
    ScopedTimeZone zone("CST-8");
    struct Case {
        const char* text;
        int64_t seconds;
    };
    const Case cases[] = {
        {"2019-05-01 08:30:00", 1556670600},
        {"2019-05-01", 1556640000},  // no time part: midnight of the day
        {"2019-05-01 00:00:00", 1556640000},
        {"", -28800},                         // 1970-01-01 00:00:00 local
        {"08:30:00", 1800},                   // no date part: 1970-01-01
        {"2019-05-01 08:30", 1556670600},     // missing seconds are 0
        {"2020-02-30 00:00:00", 1582992000},  // normalised to 2020-03-01
        {"2020-03-01 00:00:00", 1582992000},
        // Fields beyond what the calendar can hold (each saturates at INT_MAX).
        {"99999999999-99999999999-99999999999 99999999999:99999999999:99999999999", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDateTime(c.text), c.seconds) << c.text;
    }
}

TEST(DateTimeText, DaylightSavingIsWorkedOutByTheCalendar)
{
    // The rule is spelled out in the string, summer time from the second Sunday in March to the
    // first Sunday in November, so no zone database is needed. The text carries no hint of summer
    // time, so the offset has to follow from the date: noon is 16:00 UTC in July and 17:00 UTC in
    // January.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(ParseDateTime("2019-07-01 12:00:00"), 1561996800);  // EDT, UTC-4
    EXPECT_EQ(ParseDateTime("2019-01-01 12:00:00"), 1546362000);  // EST, UTC-5
}

}  // namespace
}  // namespace Velkor
