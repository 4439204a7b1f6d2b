// The tide block through a panel form toggle: every toggle rebuilds the information shelf, so the tide block is a
// new one each time. With the real tide block as the shelf's tide maker (on the program's task manager) and the day's
// tide cached in the settings store, a toggle of another panel (not the tide row) leaves the new tide block showing
// the day's stations again once the tide task ran on its worker and the block's timer step took the text.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "panels/route/BkTide.h"
#include "panels/route/BkTideChart.h"
#include "panels/route/TideFeed.h"
#include "tests/panels/settings/DialogScreen.h"
#include "tests/panels/settings/ManifestHost.h"
#include "ui/uiTextList.h"

namespace Velkor::SettingsTesting {
namespace {

// The local calendar day of the seconds as the tide cache names it ("%Y%m%d").
std::string CacheDay(int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// Two stations as the tide service writes them, each with two points an hour apart.
std::string CachedTideText(int64_t morning)
{
    std::string text = "[";
    const char* const names[] = {"北湾", "南闸"};
    for (int i = 0; i < 2; ++i) {
        const std::string time = std::to_string(morning);
        const std::string later = std::to_string(morning + 3600);
        text += std::string(i > 0 ? "," : "") + R"({"station":")" + names[i] + R"(","max_tide_time":)" + later +
                R"(,"max_tide":180.5,"data":[{"time":)" + time + R"(,"tide":50.5},{"time":)" + later +
                R"(,"tide":180.5}]})";
    }
    return text + "]";
}

class PanelFormTideThreadsTest : public ::testing::Test {
protected:
    PanelFormTideThreadsTest()
    {
        AppCoreHooks hooks = CurrentAppCoreHooks();
        hooks.panels.infoBlockMakers[6] = []() -> uiBlock* { return new UI::BkTide(&ProgramTaskManager()); };
        SetAppCoreHooks(std::move(hooks));
        const int64_t now = CurrentClock().CalendarSeconds();
        EXPECT_TRUE(KeyValueTable::Settings().Set("TodayTide", CacheDay(now)));
        EXPECT_TRUE(KeyValueTable::Settings().Set("TodayTideData", CachedTideText(now)));
    }

    ~PanelFormTideThreadsTest() override { EXPECT_TRUE(PollProgramTasksUntilIdle()); }

    UI::BkTide* TideBlock()
    {
        for (uiBlock* block : screen.info->Model().blocks) {
            if (auto* tide = dynamic_cast<UI::BkTide*>(block)) {
                return tide;
            }
        }
        return nullptr;
    }

    // Polls the program's task manager until it is idle (bounded), then runs the timer steps that apply a
    // handed-over text.
    void RunTideTask()
    {
        EXPECT_TRUE(PollProgramTasksUntilIdle());
        screen.Wait(40);
    }

    static std::vector<std::string> Names(UI::BkTide* block)
    {
        auto* names = dynamic_cast<uiTextListModel*>(block->StationList()->model);
        return names != nullptr ? names->items : std::vector<std::string>{};
    }

    static UI::BkFunctionItem* RowOf(UI::FunctionForm* form, long long panel)
    {
        for (UI::BkFunctionItem* row : form->Rows()) {
            if (row->panel == panel) {
                return row;
            }
        }
        return nullptr;
    }

    DialogScreen screen;
};

TEST_F(PanelFormTideThreadsTest, ToggleOfAnotherPanelRebuildsTheTideBlockWithTheDaysStations)
{
    const std::vector<std::string> stations = {"北湾", "南闸"};
    UI::FunctionForm* form = UI::ShowFunctionForm(&screen.host->root);
    ASSERT_NE(form, nullptr);
    screen.Settle();
    UI::BkFunctionItem* connection = RowOf(form, 0);
    UI::BkFunctionItem* voyage = RowOf(form, 1);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(voyage, nullptr);

    // The first toggle builds the shelf with a tide block, which asks for the day's tide itself.
    screen.Click(&connection->pack.rootGroup);
    UI::BkTide* first = TideBlock();
    ASSERT_NE(first, nullptr);
    RunTideTask();
    EXPECT_EQ(Names(first), stations);

    // A toggle of the voyage row destroys that block and builds a new one: it shows the stations again, with no
    // tide download asked of the form.
    screen.Click(&voyage->pack.rootGroup);
    UI::BkTide* second = TideBlock();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{2, 3, 4, 6, 7}));
    RunTideTask();
    EXPECT_EQ(Names(second), stations);
    ASSERT_EQ(second->Stations().size(), 2u);
    EXPECT_EQ(second->Chart()->station.station, "北湾");
    EXPECT_EQ(screen.tideFetches, 0);

    // Without the cached day the new block asks once and stays empty: the stations shown came from the cache.
    ASSERT_TRUE(KeyValueTable::Settings().Set("TodayTide", "19700101"));
    screen.Click(&voyage->pack.rootGroup);
    UI::BkTide* third = TideBlock();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{1, 2, 3, 4, 6, 7}));
    RunTideTask();
    EXPECT_EQ(Names(third), std::vector<std::string>{UI::kNoTideStation});
}

}  // namespace
}  // namespace Velkor::SettingsTesting
