// The plot list's published selection read by another thread (as the render thread's selection frame reads it) while
// the UI thread changes the selection: every copy is one whole published selection, and the last one is the list's.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/panels/route/PlotListFixture.h"

namespace Velkor {
namespace {

using PlotListTesting::PlotListScreen;
using PlotListTesting::PointMark;

class PlotListThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PlotListTesting::LoadPresetStyles(); }
    static void TearDownTestSuite() { PlotListTesting::FreePresetStyles(); }
};

TEST_F(PlotListThreadsTest, ACopyingThreadSeesOnlyWholeSelections)
{
    PlotListScreen s({PointMark("一", 0, 0), PointMark("二", 100, 0), PointMark("三", 200, 0), PointMark("四", 300, 0)});
    const std::set<int32_t> known(s.ids.begin(), s.ids.end());
    UI::GroupListModel& model = s.block->list->Model();
    std::vector<unsigned> rows;
    for (int32_t id : s.ids) {
        rows.push_back(static_cast<unsigned>(s.RowOf(id)));
    }

    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done.load()) {
            const SelectedMarks copy = CopySelectedMarks();
            // Ascending, without repeats, and only listed marks.
            for (size_t i = 0; i < copy.ids.size(); ++i) {
                if (known.count(copy.ids[i]) == 0 || (i > 0 && copy.ids[i - 1] >= copy.ids[i])) {
                    broken.fetch_add(1);
                }
            }
            copies.fetch_add(1);
        }
    });

    FixedKeyboardState control(true, false);
    for (int round = 0; round < 203; ++round) {
        const unsigned row = rows[static_cast<size_t>(round) % rows.size()];
        if (round % 7 == 0) {
            SetKeyboardState(nullptr);
        } else {
            SetKeyboardState(&control);
        }
        model.TapRow(row);
        if (round % 50 == 49) {
            s.block->Reload();
        }
    }
    SetKeyboardState(nullptr);
    // The reader makes at least one copy after the last change.
    const int before = copies.load();
    while (copies.load() < before + 2) {
        std::this_thread::yield();
    }
    done.store(true);
    reader.join();

    EXPECT_EQ(broken.load(), 0);
    const std::set<int32_t>& selection = s.block->Selection();
    EXPECT_FALSE(selection.empty());
    EXPECT_EQ(CopySelectedMarks().ids, std::vector<int32_t>(selection.begin(), selection.end()));
}

}  // namespace
}  // namespace Velkor
