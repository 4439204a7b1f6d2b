// The scripted sessions of the helmward program on the compiled ECDIS Chart 1 folder: each run's working folder
// holds a copy of the charts, a stored screen size of 15 inches (0.25 mm per pixel on the 1280 × 800 screen) and
// the middle of the Chart 1 panels at 1:60,000 as the stored view; the program runs with its test keys.
#pragma once

#include <map>

#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace XvfbSession {

// The compiled Chart 1 cells copied into the data folder of a run's working folder.
inline void CopyChart1Cells(const fs::path& work)
{
    const fs::path data = work / "Velkor.Pilot" / "data";
    fs::create_directories(data);
    std::error_code error;
    fs::copy(HELMWARD_CHART1_DIR, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(fs::exists(data / "cells.cat")) << "build the target chart1_charts first";
}

class Chart1Session : public XvfbRunTest {
protected:
    void SetUp() override
    {
        XvfbRunTest::SetUp();
        if (display_ == nullptr) {
            return;
        }
        CopyChart1Cells(work_);
        if (HasFatalFailure()) {
            return;
        }
        // 15 inches: 0.25 mm per pixel on the 1280 × 800 screen; the middle of the Chart 1 panels at 1:60,000.
        StoreScreenSize("15");
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        ASSERT_TRUE(store.Set("ChartCenterX", "-5.067"));
        ASSERT_TRUE(store.Set("ChartCenterY", "15.075"));
        ASSERT_TRUE(store.Set("ChartScale", "60000"));
    }

    std::vector<std::string> SessionEnvironment() const
    {
        std::vector<std::string> environment = Environment();
        environment.push_back("HELMWARD_TEST_KEYS=1");
        return environment;
    }

    // Distinct colours among every fourth pixel of every fourth row.
    size_t SampledColours(const std::vector<uint32_t>& screen)
    {
        std::map<uint32_t, size_t> counts;
        for (size_t row = 0; row < static_cast<size_t>(screenHeight_); row += 4) {
            for (size_t column = 0; column < static_cast<size_t>(screenWidth_); column += 4) {
                ++counts[screen[row * static_cast<size_t>(screenWidth_) + column]];
            }
        }
        return counts.size();
    }

    // Waits for the started program's main window and the first chart it reports drawn; the window, or 0 when the
    // program ended first or either did not come within its limit.
    Window StartAndWaitForChart(Program& program)
    {
        const Window window = WaitForWindow(program, kMainTitle);
        return window != 0 && WaitForChartsAfter(program, 0, 1).has_value() ? window : 0;
    }
};

}  // namespace XvfbSession
}  // namespace Velkor
