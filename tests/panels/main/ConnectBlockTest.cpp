// The connection block: source name and connection from the settings, the playback and the network client; the
// accuracy text and satellites; the fix age; the blinking not-connected icon; and the chrome every block shares.
#include <optional>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "base/ValueText.h"
#include "panels/main/BkConnect.h"
#include "panels/main/BkCursor.h"
#include "panels/main/BkOwnShipInfo.h"
#include "panels/main/BkRunInfo.h"
#include "panels/main/BkSail.h"
#include "panels/main/MainPanelServices.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/traffic/TrafficState.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"

namespace Velkor {
namespace {

using TestSupport::BlockBench;
using TestSupport::FindText;
using TestSupport::OwnShipScript;
using TestSupport::RecordsOf;
using TestSupport::U;

TEST(ConnectBlockTest, SourceNameAndConnectionFollowPlaybackPositionInputAndClient)
{
    struct Case {
        bool playback;
        int32_t posDev;
        int32_t clientState;
        bool serialDelivering;
        std::wstring name;
        bool connected;
    } cases[] = {
        {false, 0, -1, false, L"无", false},
        {false, 1, 2, false, L"WIFI", true},
        {false, 1, 1, false, L"WIFI", false},
        // A client the network manager does not hold.
        {false, 1, -1, false, L"WIFI", false},
        // The serial device is connected while its port is open and delivers sentences, not otherwise.
        {false, 2, -1, true, L"串口设备", true},
        {false, 2, -1, false, L"串口设备", false},
        // A delivering serial port counts only for the serial source.
        {false, 1, 1, true, L"WIFI", false},
        {true, 2, -1, true, L"历史回放", true},
        {true, 2, -1, false, L"历史回放", false},
        {true, 1, 2, false, L"历史回放", true},
        {false, 7, 0, false, L"---", false},
    };
    for (const Case& c : cases) {
        BlockBench bench;
        TestSupport::FakePlayback playback;
        playback.active = c.playback;
        CurrentSettings().PosDev = c.posDev;
        SetInfoBlockSources({[state = c.clientState] { return state; }, nullptr,
                             [delivering = c.serialDelivering] { return delivering; }});
        auto* block = bench.Add(new UI::BkConnect);
        const auto records = bench.Paint();
        UI::BKShipStatus* row = block->StatusRow();
        EXPECT_EQ(FromAnsiText(row->sourceName), c.name) << c.posDev;
        EXPECT_EQ(row->connected, c.connected) << c.posDev << " " << c.clientState << " " << c.serialDelivering;
        EXPECT_EQ(row->iconShown, c.connected ? UI::kIconDeviceConnected : UI::kIconNotConnectedBright);
        EXPECT_NE(FindText(records, c.name), nullptr) << c.posDev;
        EXPECT_NE(FindText(records, L"连接："), nullptr);
    }
}

TEST(ConnectBlockTest, AccuracyTextAndSatellites)
{
    struct Case {
        uint8_t nibble;
        uint8_t accuracy;
        uint8_t satellites;
        int64_t satellitesAge;
        std::wstring text;
        bool satelliteShown;
    } cases[] = {
        {1, 1, 8, 5, L"High(<10m)", true},
        {1, 0, 8, 10, L"Low(>10m)", true},
        // GPS from NMEA: "---" whatever the flag.
        {2, 1, 8, 5, L"---", true},
        {2, 0, 8, 5, L"---", true},
        {0, 1, 8, 5, L"---", true},
        // A GGA older than 10 s, or no satellites: no icon and no number.
        {1, 1, 8, 11, L"High(<10m)", false},
        {1, 1, 0, 5, L"High(<10m)", false},
        {1, 1, 8, -1, L"High(<10m)", false},
    };
    for (const Case& c : cases) {
        BlockBench bench;
        OwnShipScript script;
        script.fixAge = 3;
        script.sourceNibble = c.nibble;
        script.accuracy = c.accuracy;
        script.satellites = c.satellites;
        script.satellitesAge = c.satellitesAge;
        TestSupport::ScriptOwnShip(script);
        auto* block = bench.Add(new UI::BkConnect);
        const auto records = bench.Paint();
        EXPECT_EQ(block->AccuracyView()->text, c.text) << int(c.nibble) << " " << int(c.accuracy);
        EXPECT_NE(FindText(records, c.text), nullptr);
        const CanvasRecord* number = FindText(records, L"8");
        EXPECT_EQ(number != nullptr, c.satelliteShown) << int(c.satellites) << " " << c.satellitesAge;
        // The status icon, and the satellite icon when shown.
        EXPECT_EQ(RecordsOf(records, CanvasOp::Image).size(), c.satelliteShown ? 2u : 1u);
        if (number != nullptr) {
            const RectF view = block->AccuracyView()->frame;
            const auto images = RecordsOf(records, CanvasOp::Image);
            const CanvasRecord& icon = images.back();
            // Icon h - 3 units high, centred on the view; its right edge 4 units plus the number's width from the
            // view's right edge, where the number begins.
            EXPECT_NEAR(icon.coords[3] - icon.coords[1], view.Height() - U(3), 0.01);
            EXPECT_NEAR((icon.coords[1] + icon.coords[3]) / 2, (view.top + view.bottom) / 2, 0.01);
            EXPECT_NEAR(icon.coords[2], number->coords[0], 1.0);
            EXPECT_LT(number->coords[0], view.right - U(4));
        }
    }
}

TEST(ConnectBlockTest, FixAgeIsShownRightAlignedAsADuration)
{
    // Without a valid fix there is no age to show: not "0s", which reads as a fresh fix.
    struct Case {
        int64_t age;
        std::wstring text;
    } cases[] = {{-1, L"---"}, {0, L"0s"}, {59, L"59s"}, {3725, L"1h2min5s"}};
    for (const Case& c : cases) {
        EXPECT_EQ(UI::FixAgeText(static_cast<int32_t>(c.age)), c.text);
        if (c.age >= 0) {
            EXPECT_EQ(FormatDuration(static_cast<int32_t>(c.age)), c.text);
        }
        BlockBench bench;
        OwnShipScript script;
        script.fixAge = c.age;
        script.sourceNibble = 2;
        TestSupport::ScriptOwnShip(script);
        auto* block = bench.Add(new UI::BkConnect);
        const auto records = bench.Paint();
        // The age is the status row's text right of its middle.
        const RectF row = block->StatusRow()->pack.rootGroup.frame;
        std::vector<CanvasRecord> ages;
        for (const CanvasRecord& text : RecordsOf(records, CanvasOp::Text)) {
            if (text.coords[0] > (row.left + row.right) / 2 && text.coords[1] >= row.top &&
                text.coords[1] < row.bottom) {
                ages.push_back(text);
            }
        }
        ASSERT_EQ(ages.size(), 1u) << c.age;
        EXPECT_EQ(ages[0].text, c.text);
        EXPECT_EQ(ages[0].color, ModeColorText());
        EXPECT_LT(ages[0].coords[0], row.right - U(3));
    }
}

// The width of a text record's text in its font, as the canvas lays it out.
float ConnectTextWidth(const CanvasRecord& record)
{
    RecordingCanvas measuring(10, 10);
    measuring.Canvas().SetFont(record.fontFamily, record.fontSize, record.italic, record.bold);
    return measuring.Canvas().MeasureText(0, 0, record.text).Width();
}

// The source name and the fix age share the status row without touching, at every width of the age and on a shelf
// of the bench's 60 mm and one of 40 mm, measured in the fonts they are drawn in: the age is whole, right-aligned and
// clear of "连接：", and the name is whole and keeps its gap to the age. Where the two do not fit at the row's size
// (the size "连接：" keeps), both are drawn at one smaller size; where they fit, at the row's size.
TEST(ConnectBlockTest, TheSourceNameAndTheFixAgeNeverMeetAndStayWhole)
{
    struct Source {
        bool playback;
        int32_t posDev;
        std::wstring name;
    };
    const Source sources[] = {{false, 2, L"串口设备"}, {true, 2, L"历史回放"}, {false, 1, L"WIFI"}};
    // The oldest a fix can be: one of the first second of the calendar.
    const int64_t ages[] = {0, 59, 61, 70, 89, 181, 3599, 3725, 86399, 863999, TestSupport::kBenchNow - 1};
    for (const float shelfWidth : {TestSupport::kBenchShelfWidth, U(40)}) {
        for (const Source& source : sources) {
            for (const int64_t age : ages) {
                SCOPED_TRACE(std::to_string(age) + " s, posDev " + std::to_string(source.posDev) + ", shelf " +
                             std::to_string(shelfWidth) + " px");
                BlockBench bench;
                bench.shelf->SetWidth(uiDimension::Fixed(uiLength::Px(shelfWidth)));
                CurrentSettings().PosDev = source.posDev;
                OwnShipScript script;
                script.fixAge = age;
                script.sourceNibble = 2;
                TestSupport::ScriptOwnShip(script);
                // After the script, which resets the traffic state; its clock at the bench's now, so that the ages
                // hold.
                TestSupport::FakePlayback playback;
                playback.active = source.playback;
                playback.now = TestSupport::kBenchNow;
                auto* block = bench.Add(new UI::BkConnect);
                const auto records = bench.Paint();
                const RectF row = block->StatusRow()->pack.rootGroup.frame;
                ASSERT_FLOAT_EQ(row.Width(), shelfWidth);
                const std::wstring ageText = FormatDuration(static_cast<int32_t>(age));
                const CanvasRecord* shownAge = FindText(records, ageText);
                ASSERT_NE(shownAge, nullptr);
                const float ageLeft = shownAge->coords[0];
                EXPECT_LE(ageLeft + ConnectTextWidth(*shownAge), row.right - U(3) + 0.01f);
                const CanvasRecord* label = FindText(records, L"连接：");
                ASSERT_NE(label, nullptr);
                EXPECT_GE(ageLeft, label->coords[0] + ConnectTextWidth(*label));
                // The name: the row's text besides the label and the age.
                std::optional<CanvasRecord> name;
                for (const CanvasRecord& text : RecordsOf(records, CanvasOp::Text)) {
                    if (text.coords[1] >= row.top - U(1) && text.coords[1] < row.bottom && text.text != L"连接：" &&
                        text.text != ageText) {
                        name = text;
                    }
                }
                ASSERT_TRUE(name.has_value());
                EXPECT_EQ(name->text, source.name);
                EXPECT_GE(name->coords[0], label->coords[0] + ConnectTextWidth(*label));
                EXPECT_LE(name->coords[0] + ConnectTextWidth(*name) + U(UI::kNameAgeGap), ageLeft + 0.01f)
                    << "the name reaches the age";
                // One size for both; the row's own where the two fit at it, measured at that size.
                EXPECT_FLOAT_EQ(name->fontSize, shownAge->fontSize);
                CanvasRecord nameAtRowSize = *name;
                CanvasRecord ageAtRowSize = *shownAge;
                nameAtRowSize.fontSize = label->fontSize;
                ageAtRowSize.fontSize = label->fontSize;
                const float room = row.right - U(3) - name->coords[0] - U(UI::kNameAgeGap);
                if (ConnectTextWidth(nameAtRowSize) + ConnectTextWidth(ageAtRowSize) <= room) {
                    EXPECT_FLOAT_EQ(name->fontSize, label->fontSize);
                } else {
                    EXPECT_LT(name->fontSize, label->fontSize);
                    // Not smaller than needed: at a twentieth more it would not fit.
                    nameAtRowSize.fontSize = name->fontSize * 1.05f;
                    ageAtRowSize.fontSize = name->fontSize * 1.05f;
                    EXPECT_GT(ConnectTextWidth(nameAtRowSize) + ConnectTextWidth(ageAtRowSize), room);
                }
            }
        }
    }
}

TEST(ConnectBlockTest, NotConnectedIconBlinksAtTheFirstPaintAfterASecond)
{
    BlockBench bench;
    CurrentSettings().PosDev = 1;
    SetInfoBlockSources({[] { return 1; }, nullptr, nullptr});
    auto* block = bench.Add(new UI::BkConnect);
    UI::BKShipStatus* row = block->StatusRow();
    struct Step {
        uint64_t advanceMs;
        int32_t icon;
    } steps[] = {
        {0, UI::kIconNotConnectedBright},  // the first paint
        {1, UI::kIconNotConnectedDim},    {999, UI::kIconNotConnectedDim},    {1, UI::kIconNotConnectedDim},
        {1, UI::kIconNotConnectedBright}, {999, UI::kIconNotConnectedBright}, {1, UI::kIconNotConnectedBright},
        {1, UI::kIconNotConnectedDim},
    };
    int index = 0;
    for (const Step& step : steps) {
        bench.clock.AdvanceMilliseconds(step.advanceMs);
        const auto records = bench.Paint();
        EXPECT_EQ(row->iconShown, step.icon) << "step " << index;
        ++index;
    }
    // Connected: the connected icon, at 1.5 units from the row's corner, 5 units high.
    SetInfoBlockSources({[] { return 2; }, nullptr, nullptr});
    const auto records = bench.Paint();
    EXPECT_EQ(row->iconShown, UI::kIconDeviceConnected);
    const auto images = RecordsOf(records, CanvasOp::Image);
    ASSERT_EQ(images.size(), 1u);
    const RectF frame = row->pack.rootGroup.frame;
    EXPECT_FLOAT_EQ(images[0].coords[0], frame.left + U(1.5f));
    EXPECT_FLOAT_EQ(images[0].coords[1], frame.top + U(1.5f));
    EXPECT_FLOAT_EQ(images[0].coords[3] - images[0].coords[1], U(5));
}

TEST(ConnectBlockTest, IconOpacityFollowsTheDisplayMode)
{
    const float opacity[] = {1.0f, 0.5f, 0.3f};
    for (int mode = 0; mode < 3; ++mode) {
        BlockBench bench;
        SetDisplayModePalette(mode);
        bench.Add(new UI::BkConnect);
        const auto images = RecordsOf(bench.Paint(), CanvasOp::Image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_FLOAT_EQ(images[0].opacity, opacity[mode]) << mode;
    }
}

// The chrome every block shares: the background starts 0.2 units lower for a block below another and stops 2.5
// pixels above the bottom edge.
TEST(BlockChromeTest, SeparatorInsetAndBottomGap)
{
    BlockBench bench;
    auto* first = bench.Add(new UI::BkConnect);
    auto* second = bench.Add(new UI::BkConnect);
    const auto rects = RecordsOf(bench.Paint(), CanvasOp::Rect);
    const UI::InfoBlock* blocks[] = {first, second};
    const float insets[] = {0.0f, U(0.2f)};
    for (int i = 0; i < 2; ++i) {
        const RectF frame = blocks[i]->pack.rootGroup.frame;
        bool found = false;
        for (const CanvasRecord& rect : rects) {
            if (rect.color == kBlockBackground && rect.coords[1] == frame.top + insets[i]) {
                found = true;
                EXPECT_FLOAT_EQ(rect.coords[3], frame.bottom - 2.5f);
                EXPECT_FLOAT_EQ(rect.coords[0], frame.left);
                EXPECT_FLOAT_EQ(rect.coords[2], frame.right);
            }
        }
        EXPECT_TRUE(found) << i;
    }
}

TEST(BlockChromeTest, ABlockHasABlockAboveItByIndexOrByWhereItWasLiftedFrom)
{
    BlockBench bench;
    auto* first = bench.Add(new UI::BkConnect);
    auto* second = bench.Add(new UI::BkConnect);
    UI::BkConnect loose;
    EXPECT_FALSE(HasBlockAbove(*first));
    EXPECT_TRUE(HasBlockAbove(*second));
    EXPECT_FALSE(HasBlockAbove(loose));
    EXPECT_FLOAT_EQ(BlockTopInset(*second), U(0.2f));
    EXPECT_FLOAT_EQ(BlockTopInset(*first), 0.0f);

    // Carried in arrange mode: the index it was lifted from counts, not where the placeholder stands.
    struct Case {
        int32_t liftedFrom;
        bool above;
    } cases[] = {{0, false}, {1, true}, {3, true}};
    for (const Case& c : cases) {
        bench.shelf->liftedBlock = &loose;
        loose.shelf = bench.shelf;
        bench.shelf->liftedFromIndex = c.liftedFrom;
        EXPECT_EQ(HasBlockAbove(loose), c.above) << c.liftedFrom;
    }
    bench.shelf->liftedBlock = nullptr;
    bench.shelf->liftedFromIndex = -1;
    loose.shelf = nullptr;
}

TEST(BlockChromeTest, MakersGiveTheBlocksWithTheirKindsHeightsAndTheHostWidth)
{
    PanelHooks panels;
    AddInformationBlockMakers(panels);
    struct Case {
        int panel;
        int kind;
        float heightUnits;
    } cases[] = {{0, 0, 16.5f}, {1, 1, 36.5f}, {3, 3, 45.8f}, {4, 4, 41.0f}, {7, 7, 36.0f}};
    BlockBench bench;
    for (const Case& c : cases) {
        ASSERT_TRUE(panels.infoBlockMakers[c.panel]) << c.panel;
        uiBlock* block = panels.infoBlockMakers[c.panel]();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->BlockId(), c.kind);
        EXPECT_NEAR(block->Height(), U(c.heightUnits), 0.001);
        EXPECT_FLOAT_EQ(block->Width(), 0.0f) << "no host yet";
        bench.AddBlock(block);
        EXPECT_FLOAT_EQ(block->Width(), TestSupport::kBenchShelfWidth);
    }
    for (int panel : {2, 5, 6}) {
        EXPECT_FALSE(panels.infoBlockMakers[panel]) << panel;
    }
    // The status row inside the connection block is 8 units high.
    UI::BkConnect connect;
    EXPECT_FLOAT_EQ(connect.StatusRow()->Height(), U(8));
    EXPECT_EQ(connect.StatusRow()->BlockId(), 0);
}

}  // namespace
}  // namespace Velkor
