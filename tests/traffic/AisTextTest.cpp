/*
 * Checks the two in-place cleaners for AIS texts. CleanAisText cuts at the first '@', drops
 * punctuation, trims the ends and joins runs of spaces, while CutAtAtSign does the cut alone. Both
 * fill what they free with zeros, so the tests look behind the new terminator as well as at the
 * string.
 */
#include "traffic/AisText.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(CleanAisText, Table)
{
    // In "X - Y" the dash is dropped and the two spaces left side by side become one.
    const struct {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"EVER DIADEM@@@@@@@@@", "EVER DIADEM"},
        {"@@@@@@@@@@@@@@@@@@@@", ""},
        {"  SEA  STAR--ONE  ", "SEA STARONE"},
        {"CAPT.J.RIMES@@@@@@@@", "CAPTJRIMES"},
        {"NAME@ AFTER AT", "NAME"},
        {"   ", ""},
        {"a1 b2", "a1 b2"},
        {"X - Y", "X Y"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char text[32];
        std::memset(text, 'Z', sizeof(text));
        std::strcpy(text, c.text);
        size_t former = std::strlen(c.text);
        CleanAisText(text);
        EXPECT_STREQ(text, c.cleaned) << c.text;
        // The freed tail is zero up to the former length; past the terminator nothing was touched.
        for (size_t i = std::strlen(c.cleaned); i < former; ++i) {
            EXPECT_EQ(text[i], '\0') << c.text << " at " << i;
        }
        EXPECT_EQ(text[former + 1], 'Z') << c.text;
    }
}

TEST(CleanAisText, StopsAtItsCapacity)
{
    // No terminator inside the capacity: nothing past it is read or written.
    char text[8] = {'A', ' ', ' ', 'B', '#', 'C', 'D', 'E'};
    char guard = 'Q';
    CleanAisText(text, 6);
    // The explicit length makes the zeros count: six characters shrink to "A BC" and two zero
    // bytes.
    EXPECT_EQ(std::string(text, 6), std::string("A BC\0\0", 6));
    EXPECT_EQ(text[6], 'D');
    EXPECT_EQ(guard, 'Q');
}

TEST(CutAtAtSign, KeepsSpacesAndPunctuation)
{
    char text[21] = "NEW YORK  @@@@@@@@@@";
    CutAtAtSign(text);
    EXPECT_STREQ(text, "NEW YORK  ");
    for (size_t i = 10; i < sizeof(text); ++i) {
        EXPECT_EQ(text[i], '\0');
    }
    char plain[21] = "ST. JOHN'S";
    CutAtAtSign(plain);
    EXPECT_STREQ(plain, "ST. JOHN'S");
}

}  // namespace
}  // namespace Velkor
