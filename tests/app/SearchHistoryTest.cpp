// The ship search history: the rules of Add (refusals, an equal entry moved to the front, the oldest dropped at 20
// entries), the stored JSON form, and a load that keeps the stored order and the newest 20 entries.
#include "app/SearchHistory.h"

#include <string>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

std::string Names(const SearchHistory& history)
{
    std::string names;
    for (const SearchHistoryEntry& entry : history.Entries()) {
        names += entry.name + std::to_string(entry.mmsi) + " ";
    }
    return names;
}

TEST(SearchHistoryTest, AddRefusesNoShipAndAnEmptyName)
{
    SearchHistory history;
    EXPECT_FALSE(history.Add({2147483647, "A"}));
    EXPECT_FALSE(history.Add({412000001, ""}));
    EXPECT_EQ(history.Size(), 0u);
    EXPECT_TRUE(history.Add({412000001, "A"}));
    EXPECT_FALSE(history.Add({412000002, ""}));
    EXPECT_EQ(Names(history), "A412000001 ");
}

TEST(SearchHistoryTest, AnEqualEntryMovesToTheFrontAndAnotherNameIsKept)
{
    SearchHistory history;
    for (int32_t i = 1; i <= 6; ++i) {
        ASSERT_TRUE(history.Add({i, "S" + std::to_string(i)}));
    }
    // (1, S1) is at position 5.
    EXPECT_EQ(history.Entries()[5], (SearchHistoryEntry{1, "S1"}));
    EXPECT_TRUE(history.Add({1, "S1"}));
    EXPECT_EQ(history.Size(), 6u);
    EXPECT_EQ(Names(history), "S11 S66 S55 S44 S33 S22 ");
    // The same MMSI under another name is another entry.
    EXPECT_TRUE(history.Add({1, "B"}));
    EXPECT_EQ(history.Size(), 7u);
    EXPECT_EQ(Names(history), "B1 S11 S66 S55 S44 S33 S22 ");
}

TEST(SearchHistoryTest, TheTwentyFirstEntryDropsTheOldest)
{
    SearchHistory history;
    for (int32_t i = 1; i <= 21; ++i) {
        ASSERT_TRUE(history.Add({i, "S"}));
    }
    ASSERT_EQ(history.Size(), 20u);
    EXPECT_EQ(history.Entries().front().mmsi, 21);
    EXPECT_EQ(history.Entries().back().mmsi, 2);
}

TEST(SearchHistoryTest, TheStoredFormIsCompactWithMmsiBeforeName)
{
    SearchHistory history;
    history.Add({1, "x"});
    history.Add({-94967296, "船"});  // stored as the unsigned value of its 32 bits
    EXPECT_EQ(history.ToJson(), R"([{"mmsi":4200000000,"name":"船"},{"mmsi":1,"name":"x"}])");
    EXPECT_EQ(SearchHistory().ToJson(), "[]");
}

TEST(SearchHistoryTest, ALoadKeepsTheStoredOrder)
{
    SearchHistory history;
    ASSERT_TRUE(history.FromJson(R"([{"mmsi":1,"name":"x"},{"mmsi":2,"name":"y"}])"));
    EXPECT_EQ(Names(history), "x1 y2 ");
    // Saved and loaded again, the list is unchanged.
    const std::string saved = history.ToJson();
    EXPECT_EQ(saved, R"([{"mmsi":1,"name":"x"},{"mmsi":2,"name":"y"}])");
    SearchHistory again;
    ASSERT_TRUE(again.FromJson(saved));
    EXPECT_EQ(again, history);
    // A search added after the load is the newest.
    again.Add({3, "z"});
    EXPECT_EQ(Names(again), "z3 x1 y2 ");
}

TEST(SearchHistoryTest, ALoadOfMoreThanTwentyKeepsTheNewestTwenty)
{
    SearchHistory written;
    for (int32_t i = 1; i <= 20; ++i) {
        written.Add({i, "S"});
    }
    std::string json = written.ToJson();
    // Older entries stored after the newest twenty.
    json.insert(json.size() - 1, R"(,{"mmsi":900,"name":"old"},{"mmsi":901,"name":"older"})");
    SearchHistory history;
    ASSERT_TRUE(history.FromJson(json));
    EXPECT_EQ(history, written);
}

TEST(SearchHistoryTest, UnusableElementsAreSkipped)
{
    SearchHistory history;
    ASSERT_TRUE(history.FromJson(R"([{"mmsi":"1","name":"a"},{"mmsi":-2,"name":"b"},{"mmsi":3.5,"name":"c"},
        {"mmsi":4},{"name":"e"},{"mmsi":6,"name":7},[7,"g"],"h",{"mmsi":2147483647,"name":"i"},
        {"mmsi":10,"name":""},{"mmsi":11,"name":"k"},{"mmsi":11,"name":"k"},{"name":"l","mmsi":12}])"));
    EXPECT_EQ(Names(history), "k11 l12 ");
}

TEST(SearchHistoryTest, TextThatIsNoArrayGivesAnEmptyList)
{
    for (const char* text : {"", "{", "{\"mmsi\":1,\"name\":\"x\"}", "12", "[{\"mmsi\":1,\"name\":\"x\"}"}) {
        SCOPED_TRACE(text);
        SearchHistory history;
        history.Add({5, "kept?"});
        EXPECT_FALSE(history.FromJson(text));
        EXPECT_EQ(history.Size(), 0u);
    }
    SearchHistory history;
    history.Add({5, "x"});
    history.Clear();
    EXPECT_EQ(history.Size(), 0u);
}

}  // namespace
}  // namespace Velkor
