// The application core's history entry points: the description of a recorded day from its companion, and the list
// of recorded day names.
#include "traffic/HistoryEntryPoints.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/HistoryFixture.h"

namespace Velkor {
namespace {

using TestSupport::HistoryTest;

class HistoryEntryPointsTest : public HistoryTest {};

TEST_F(HistoryEntryPointsTest, DescriptionOfADay)
{
    const struct {
        const char* companion;  // null: no companion file
        const char* description;
    } cases[] = {
        {R"([413000001,"PILOT ONE",413000002,"",413000003,"THIRD"])", "PILOT ONE,413000002,..."},
        {R"([413000001,""])", "413000001"},
        {R"([413000002,"B",413000001,"A"])", "B,A"},  // file order, not number order
        {R"([413000001,"A",413000002,"B",413000003,"C",413000004,"D"])", "A,B,..."},
        {R"([413000001,"\u6E2F\u52A1"])", "\xE6\xB8\xAF\xE5\x8A\xA1"},
        {"[]", ""},
        {R"([413000001,"A",413000002])", ""},  // malformed
        {"not json", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.companion != nullptr ? c.companion : "(none)");
        std::filesystem::remove(HistoryCompanionPath("20240309"));
        if (c.companion != nullptr) {
            Touch("20240309.hdb.txt", c.companion);
        }
        EXPECT_EQ(AppCore::DescribeHistory("20240309"), c.description);
    }
}

TEST_F(HistoryEntryPointsTest, NamesOfTheRecordedDays)
{
    Touch("20240310.hdb");
    Touch("20240309.hdb");
    Touch("ship_20240301.hdb");
    Touch("20240309.hdb.txt");
    HistoryPlayer::Instance().ReloadNames();
    std::vector<std::string> names{"left over"};
    AppCore::ListHistoryNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"20240309", "20240310", "ship_20240301"}));
}

}  // namespace
}  // namespace Velkor
