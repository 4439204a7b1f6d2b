// The number of bands the environment variable HELMWARD_DRAWING_BANDS sets: 1 to 8, and any other value (out of
// range or not a number) ignored and said once on standard error when the variable is first read.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/BandWorkers.h"

namespace Velkor {
namespace {

TEST(DrawingBandsEnvironment, ValuesOutsideOneToEightOrNotNumbersSetNoneAndAreSaid)
{
    struct Case {
        const char* value;
        int bands;
        bool said;
    };
    const Case cases[] = {
        {nullptr, 0, false},
        {"", 0, false},
        {"1", 1, false},
        {"8", 8, false},
        {"3", 3, false},
        {"0", 0, true},
        {"9", 0, true},
        {"-2", 0, true},
        {"abc", 0, true},
        {"4x", 0, true},
        {"2.5", 0, true},
        {" ", 0, true},
        {"99999999999999999999", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? std::string("no value") : "\"" + std::string(c.value) + "\"");
        std::string complaint = "left from before";
        EXPECT_EQ(DrawingBandsOfValue(c.value, complaint), c.bands);
        if (c.said) {
            EXPECT_NE(complaint.find("HELMWARD_DRAWING_BANDS"), std::string::npos) << complaint;
            EXPECT_NE(complaint.find("\"" + std::string(c.value) + "\""), std::string::npos) << complaint;
            EXPECT_NE(complaint.find("ignored"), std::string::npos) << complaint;
        } else {
            EXPECT_EQ(complaint, "");
        }
    }
}

// GoogleTest's style of death tests, put back as it was when the test ends.
class DeathTestStyle {
public:
    explicit DeathTestStyle(const char* style) : before_(GTEST_FLAG_GET(death_test_style))
    {
        GTEST_FLAG_SET(death_test_style, style);
    }
    ~DeathTestStyle() { GTEST_FLAG_SET(death_test_style, before_); }
    DeathTestStyle(const DeathTestStyle&) = delete;
    DeathTestStyle& operator=(const DeathTestStyle&) = delete;

private:
    std::string before_;
};

// How many times the text occurs in the output.
int Occurrences(const std::string& output, const std::string& text)
{
    int count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// Sets the variable, reads the number of bands set three times and ends the process with their sum.
[[noreturn]] void ReadBandsThriceAndExit(const char* value)
{
    setenv("HELMWARD_DRAWING_BANDS", value, 1);
    int bands = 0;
    for (int read = 0; read < 3; ++read) {
        bands += DrawingBandsSet();
    }
    _exit(bands);
}

TEST(DrawingBandsEnvironment, AValueIgnoredIsSaidOnceOnStandardError)
{
    // The variable is read once in a process, so each case runs in a process started afresh (a child that executes
    // this test again).
    const DeathTestStyle fresh("threadsafe");
    EXPECT_EXIT(
        ReadBandsThriceAndExit("12"), ::testing::ExitedWithCode(0), ::testing::Truly([](const std::string& error) {
            // One line, which begins with the program's name as every line of the program's does.
            return Occurrences(error, "HELMWARD_DRAWING_BANDS is not a number of bands from 1 to 8 (\"12\")") == 1 &&
                   Occurrences(error, "Helmward - Corvane: HELMWARD_DRAWING_BANDS is not") == 1;
        }));
    EXPECT_EXIT(ReadBandsThriceAndExit("4"), ::testing::ExitedWithCode(12),
                ::testing::Not(::testing::HasSubstr("HELMWARD_DRAWING_BANDS")));
}

}  // namespace
}  // namespace Velkor
