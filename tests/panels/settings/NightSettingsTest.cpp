// The settings block and its dialogs at night, painted on a recording canvas over the night sea: what they fill under
// their contents (the block, its rows and title, the forms and their button faces) is no more opaque than the
// palette's panel colour, and every text of the block reads by night at least as well as by day, or at 3:1.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "panels/settings/AboutForm.h"
#include "panels/settings/PanelForm.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/SourceForms.h"
#include "panels/settings/VersionForm.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "tests/support/NightPaint.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiSwitch.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;

// The chart's no-data colour of the night palette, as the open water shows.
constexpr Color kNightSea(23, 30, 33, 255);
constexpr Color kDaySea(147, 174, 187, 255);

std::vector<CanvasRecord> PaintRoot(uiRootPack& root, Color sea)
{
    RecordingCanvas recording(1280, 800);
    recording.Canvas().Clear(sea);
    root.Draw(&recording.Canvas());
    return recording.Log().Records();
}

class NightSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayModePalette(0); }
};

TEST_F(NightSettingsTest, TheBlockIsNoMoreOpaqueThanThePanelColourAndItsTextsRead)
{
    SettingsScreen s;
    s.Open();
    SetDisplayModePalette(0);
    const std::vector<CanvasRecord> day = PaintRoot(s.host->root, kDaySea);
    SetDisplayModePalette(2);
    const std::vector<CanvasRecord> night = PaintRoot(s.host->root, kNightSea);
    EXPECT_EQ(TestSupport::BackgroundsAbove(night, ModeColorPanel().a), std::vector<std::string>{});
    // The title band and the fourteen rows at least.
    EXPECT_GE(TestSupport::Backgrounds(night).size(), 15u);
    RecordingCanvas measure(10, 10);
    EXPECT_EQ(TestSupport::TextsReadingWorseByNight(day, night, measure.Canvas()), std::vector<std::string>{});
}

// A switch row made by day (the settings list lives on while the display mode changes) paints its switch in the
// colours of the mode in force: at night the switched-on and track colours of the night palette and a dimmed off
// pill, and by day again the day colours.
TEST_F(NightSettingsTest, ASwitchRowMadeByDayPaintsInTheModeInForce)
{
    SetDisplayModePalette(0);
    UI::BkStSwitchItem row;
    row.Switch->frame = RectF{0, 0, 40, 25};
    struct Case {
        int mode;
        bool on;
        bool disabled;
    };
    for (const Case& c : {Case{2, true, false}, Case{2, true, true}, Case{2, false, false}, Case{0, true, false},
                          Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.on ? " on" : " off")
                                        << (c.disabled ? " disabled" : ""));
        SetDisplayModePalette(c.mode);
        row.Switch->on = c.on;
        row.Disabled = c.disabled;
        RecordingCanvas rc(100, 100);
        UI::BkStSwitchItem::DrawSwitch(&row, row.Switch, &rc.Canvas());
        const std::vector<CanvasRecord>& records = rc.Log().Records();
        ASSERT_FALSE(records.empty());
        Color pill;
        for (const CanvasRecord& record : records) {
            if (record.op == CanvasOp::RoundedRect) {
                pill = record.color;
                break;
            }
        }
        const Color expected = !c.on        ? ModeChrome(uiSwitch::kDayOffColor)
                               : c.disabled ? ModeColorSwitchTrack()
                                            : ModeColorSwitchOn();
        EXPECT_EQ(pill, expected);
        if (c.mode == 2) {
            EXPECT_LE(pill.a, ModeColorPanel().a + 10);
        }
    }
}

TEST_F(NightSettingsTest, TheDialogsAreNoMoreOpaqueThanThePanelColour)
{
    SettingsScreen s;
    const nlohmann::json manifest = {{"version", "9.0.0.1"}, {"note", "修正若干问题"}};
    struct Case {
        const char* name;
        std::function<uiView*(uiRootPack*)> make;
    };
    const Case cases[] = {
        {"about form", [](uiRootPack*) -> uiView* { return new UI::AboutForm(true); }},
        {"version form", [&](uiRootPack*) -> uiView* { return new UI::VersionForm(manifest, true); }},
        {"panel form", [](uiRootPack* root) -> uiView* { return new UI::FunctionForm(root); }},
        {"serial form", [](uiRootPack*) -> uiView* { return new UI::COMSettingForm; }},
        {"network form", [](uiRootPack*) -> uiView* { return new UI::ServerForm(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiWindowHost host;
        host.Resize(1280, 800);
        ASSERT_NE(host.root.ShowForm(c.make(&host.root), 0x50000000, false), nullptr);
        host.root.Layout();
        host.root.Layout();
        SetDisplayModePalette(2);
        const std::vector<CanvasRecord> night = PaintRoot(host.root, kNightSea);
        EXPECT_EQ(TestSupport::BackgroundsAbove(night, ModeColorPanel().a), std::vector<std::string>{});
        // The mask, the form and its title band at least.
        EXPECT_GE(TestSupport::Backgrounds(night).size(), 3u);
        SetDisplayModePalette(0);
    }
}

}  // namespace
}  // namespace Velkor
