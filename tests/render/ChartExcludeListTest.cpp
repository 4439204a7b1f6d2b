// The chart exclusion list: the texts that load, those that leave the list empty, the file read, and the lookup.
#include "render/ChartExcludeList.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// These tests check a list of longitude and latitude rectangles that is shared by the whole
// process, not held in an object. LoadChartExcludeList replaces it from JSON text,
// ReadChartExcludeListFile does so from a file, and the tests look at it through ChartExcludeList
// and IsInChartExcludeList. Because the list outlives each call, a test has to load what it needs
// before it checks anything.
struct ExcludeCase {
    const char* text;
    ExcludeListResult result;
    size_t rectangles;
};

TEST(ChartExcludeListTest, TextsAndTheListTheyLeave)
{
    const ExcludeCase cases[] = {
        {R"({"exclude": [[113.8, 22.1, 114.5, 22.6]]})", ExcludeListResult::Loaded, 1},
        {R"({"exclude": [[113.8, 22.1, 114.5, 22.6], [120, 21, 122, 25]], "other": 1})", ExcludeListResult::Loaded, 2},
        {R"({"exclude": []})", ExcludeListResult::Loaded, 0},
        // One entry of three numbers empties the list, the good entry before it included.
        {R"({"exclude": [[113.8, 22.1, 114.5, 22.6], [1, 2, 3]]})", ExcludeListResult::BadEntry, 0},
        {R"({"exclude": [[1, 2, 3, 4, 5]]})", ExcludeListResult::BadEntry, 0},
        {R"({"exclude": [[1, 2, "3", 4]]})", ExcludeListResult::BadEntry, 0},
        {R"({"exclude": [[1, 2, null, 4]]})", ExcludeListResult::BadEntry, 0},
        {R"({"exclude": [5]})", ExcludeListResult::BadEntry, 0},
        {R"({"exclude": {"a": [1, 2, 3, 4]}})", ExcludeListResult::NoArray, 0},
        {R"({"include": [[1, 2, 3, 4]]})", ExcludeListResult::NoArray, 0},
        {R"([[1, 2, 3, 4]])", ExcludeListResult::NotAnObject, 0},
        {R"({"exclude": [[1, 2, 3, 4]])", ExcludeListResult::NotJson, 0},
        {"", ExcludeListResult::NotJson, 0},
    };
    for (const ExcludeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Start from a full list: every load empties it first.
        ASSERT_EQ(LoadChartExcludeList(R"({"exclude": [[0, 0, 1, 1]]})"), ExcludeListResult::Loaded);
        EXPECT_EQ(LoadChartExcludeList(c.text), c.result);
        // The seed holds one rectangle, so a failed load must give 0, and the first case must give
        // 1, not 2.
        EXPECT_EQ(ChartExcludeList().size(), c.rectangles);
    }
}

TEST(ChartExcludeListTest, IntegersBecomeDoublesInFileOrderAndBoundsCountAsInside)
{
    // The four numbers are west, south, east and north, so 120, 21, 122, 25 gives west 120 and
    // north 25.
    ASSERT_EQ(LoadChartExcludeList(R"({"exclude": [[120, 21, 122, 25], [113.8, 22.1, 114.5, 22.6]]})"),
              ExcludeListResult::Loaded);
    ASSERT_EQ(ChartExcludeList().size(), 2u);
    EXPECT_EQ(ChartExcludeList()[0].west, 120.0);
    EXPECT_EQ(ChartExcludeList()[0].north, 25.0);
    EXPECT_EQ(ChartExcludeList()[1].south, 22.1);

    // Longitude comes first. This point is the north-east corner of the first rectangle.
    EXPECT_TRUE(IsInChartExcludeList(122.0, 25.0));
    EXPECT_TRUE(IsInChartExcludeList(114.0, 22.3));
    EXPECT_FALSE(IsInChartExcludeList(122.000001, 23.0));
    // Longitude 114 fits the second rectangle, but latitude 22.0 lies below its south bound of
    // 22.1.
    EXPECT_FALSE(IsInChartExcludeList(114.0, 22.0));
    // Empty text fails to parse and leaves the list empty, so no rectangle stays behind for later
    // code in the process.
    LoadChartExcludeList("");
}

TEST(ChartExcludeListTest, TheFileIsReadWholeAndAnEmptyOrStrangeFileIsNotParsed)
{
    TempDir temp;
    std::string big = R"({"exclude": [)";
    for (int i = 0; i < 300; ++i) {
        big += std::string(i == 0 ? "" : ",") + "[1.25, 2.5, 3.75, 4.125]";
    }
    // The text is now 7514 bytes: 13 to open, 300 entries of 24, 299 commas and 2 to close.
    big += "]}";
    ASSERT_GT(big.size(), 2048u);  // several pieces of 1024 bytes
    EXPECT_TRUE(ReadChartExcludeListFile(temp.WriteFile("outofchina.json", big)));
    EXPECT_EQ(ChartExcludeList().size(), 300u);

    // Missing, empty, a folder, a named pipe, or too large: the list stays as it was.
    EXPECT_FALSE(ReadChartExcludeListFile(temp.Path() + "missing.json"));
    // An empty file differs from empty text: the text would clear the list, the file leaves it
    // alone.
    EXPECT_FALSE(ReadChartExcludeListFile(temp.WriteFile("empty.json", "")));
    EXPECT_FALSE(ReadChartExcludeListFile(temp.MakeDir("folder.json")));
    const std::string pipe = temp.Path() + "pipe.json";
    // A plain blocking open of a pipe with no writer waits forever, so a reader that did not
    // refuse it would hang here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ReadChartExcludeListFile(pipe));
    // One byte over the limit. Blanks are not JSON, so parsing them would empty the list and break
    // the count of 300 below.
    std::string huge(kMaxExcludeListBytes + 1, ' ');
    EXPECT_FALSE(ReadChartExcludeListFile(temp.WriteFile("huge.json", huge)));
    EXPECT_EQ(ChartExcludeList().size(), 300u);

    // True means the file was read and handed to the parser, not that its text was good.
    EXPECT_TRUE(ReadChartExcludeListFile(temp.WriteFile("bad.json", "not json")));
    EXPECT_TRUE(ChartExcludeList().empty());
}

}  // namespace
}  // namespace Velkor
