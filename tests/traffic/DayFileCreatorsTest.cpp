// Two makers of one day file at once (two copies of the program recording on one working folder), made
// deterministic: the first is stopped where its day file is built and about to be put in place, and the second makes
// the day file then and writes into it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/Text.h"
#include "tests/chart/CreatorRace.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryDb.h"

namespace Velkor {
namespace {

using TestSupport::HistoryTest;

class DayFileCreatorsTest : public HistoryTest {};

// The first maker ends open on the second's day file, with what the second wrote into it (so it was never
// replaced), and nothing but the day file is left in the folder.
TEST_F(DayFileCreatorsTest, AMakerThatLosesToAnotherOpensTheWinnersWholeDayFile)
{
    const std::string path = HistoryFilePath("20240309");
    HistoryDb first;
    HistoryDb second;
    bool firstMade = false;
    bool secondMade = false;
    EXPECT_TRUE(TestSupport::RunSecondCreatorAtFirstPublish(
        path, [&] { firstMade = first.Create(path, true); },
        [&] {
            secondMade = second.Create(path, true);
            second.WriteStatic(413000001, std::vector<uint8_t>(12, 7));
        }));
    ASSERT_TRUE(secondMade);
    EXPECT_TRUE(firstMade) << "the maker that lost the race did not end on the winner's day file, fault "
                           << static_cast<int>(first.LastFault());
    std::vector<std::wstring> left;
    ListDirectoryRecursive(Utf8ToWide(folder_), L"*", left, ListKind::Everything, false, 0);
    EXPECT_EQ(left, std::vector<std::wstring>{Utf8ToWide(path)});
    if (!firstMade) {
        return;
    }
    EXPECT_EQ(first.Source().Path(), path);
    ASSERT_NE(first.Static(), nullptr);
    ASSERT_NE(first.Own(), nullptr);
    ASSERT_NE(first.Others(), nullptr);
    SqlStatement rows(first.Source(), "SELECT i FROM sta");
    ASSERT_EQ(rows.Step(), kSqlRow);
    EXPECT_EQ(rows.ColumnInt64(0), 413000001);
    EXPECT_TRUE(first.AppendOwn(1709960400, std::vector<uint8_t>(15, 1)));
    EXPECT_TRUE(first.Source().IsIntact(true));
}

}  // namespace
}  // namespace Velkor
