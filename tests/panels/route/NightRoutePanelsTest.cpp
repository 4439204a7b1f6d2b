// The route panels at night, each alone in a tool shelf (or, for the forms and the playback strip, shown over the
// root) and painted on a recording canvas over the night sea: what they fill under their contents (the blocks, their
// title bands, button faces and list rows) is no more opaque than the palette's panel colour, so that they are as
// dark over the night chart as the panels' own night colours.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/route/AddObjectForm.h"
#include "panels/route/BkCoor.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/BkRouteCoor.h"
#include "panels/route/BkTide.h"
#include "panels/route/Playback.h"
#include "panels/route/RouteList.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/route/RouteListFixture.h"
#include "tests/support/NightPaint.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

constexpr Color kNightSea(23, 30, 33, 255);

// The palette's panel colour at night: nothing under the panels may be more opaque.
const uint8_t kNightPanelAlpha = ModeChromeIn(Color(0xE83B494Bu), 2).a;

std::vector<CanvasRecord> PaintAtNight(uiRootPack& root)
{
    SetDisplayModePalette(2);
    RecordingCanvas recording(1280, 800);
    recording.Canvas().Clear(kNightSea);
    root.Draw(&recording.Canvas());
    SetDisplayModePalette(0);
    return recording.Log().Records();
}

class NightRoutePanelsTest : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayModePalette(0); }
};

TEST_F(NightRoutePanelsTest, BlocksInTheToolShelfAreNoMoreOpaqueThanThePanelColour)
{
    struct Case {
        const char* name;
        std::function<uiBlock*()> make;
        size_t backgrounds;
    };
    const Case cases[] = {
        {"route list",
         [] {
             auto* block = new UI::BkNewRoute;
             block->list->BuildSections();
             return static_cast<uiBlock*>(block);
         },
         3},
        {"plot list", [] { return static_cast<uiBlock*>(new UI::BkObjectList); }, 3},
        {"waypoint editor", [] { return static_cast<uiBlock*>(new UI::BkRouteCoor); }, 3},
        {"mark editor", [] { return static_cast<uiBlock*>(new UI::BkCoor); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiWindowHost host;
        host.Resize(1280, 800);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        shelf->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        ASSERT_TRUE(host.root.AddToRoot(shelf));
        shelf->Model().AddBlock(c.make());
        shelf->ReloadData();
        host.root.Layout();
        host.root.Layout();
        const std::vector<CanvasRecord> night = PaintAtNight(host.root);
        EXPECT_EQ(TestSupport::BackgroundsAbove(night, kNightPanelAlpha), std::vector<std::string>{});
        EXPECT_GE(TestSupport::Backgrounds(night).size(), c.backgrounds);
    }
}

TEST_F(NightRoutePanelsTest, TheAddPlotFormAndThePlaybackStripAreNoMoreOpaqueThanThePanelColour)
{
    struct Case {
        const char* name;
        std::function<uiView*()> make;
        size_t backgrounds;
        // Light grounds kept at night: the point style picker shows the marks' symbols on the light sheet they are
        // drawn for.
        size_t lightSheets;
    };
    const Case cases[] = {
        {"add-plot form", [] { return static_cast<uiView*>(new UI::AddObjectForm); }, 4, 1},
        {"playback strip", [] { return static_cast<uiView*>(new UI::Playback); }, 2, 0},
    };
    SetDisplayModePalette(2);
    const Color nightText = ModeColorText();
    SetDisplayModePalette(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiWindowHost host;
        host.Resize(1280, 800);
        ASSERT_NE(host.root.ShowForm(c.make(), 0x50000000, false), nullptr);
        host.root.Layout();
        host.root.Layout();
        const std::vector<CanvasRecord> night = PaintAtNight(host.root);
        size_t sheets = 0;
        for (const CanvasRecord& record : TestSupport::Backgrounds(night)) {
            if (record.color.a <= kNightPanelAlpha) {
                continue;
            }
            EXPECT_EQ(record.color, nightText) << record.Describe();
            ++sheets;
        }
        EXPECT_EQ(sheets, c.lightSheets);
        EXPECT_GE(TestSupport::Backgrounds(night).size(), c.backgrounds);
    }
}

TEST_F(NightRoutePanelsTest, TheCurrentRouteRowDarkensWithTheMode)
{
    using namespace RouteListTesting;
    RouteListScreen s({RouteRow(1, "同名", LongLegs(0))}, {RouteRow(1, "别的", LongLegs(40))});
    s.block->SelectRoute("同名", false);
    ASSERT_EQ(s.Rows(), (std::vector<std::string>{"#我的航线", "own:同名", "#共享航线", "shared:别的"}));
    UI::RouteList* list = s.block->list;
    uiView* item = &list->VisiblePack(1)->rootGroup;
    struct Case {
        int mode;
        uint32_t fill;
    };
    // The current route's orange, at the panel colour's opacity in each mode.
    for (const Case& c : {Case{0, 0xE80F539Au}, Case{1, 0x960F539Au}, Case{2, 0x500F539Au}}) {
        SetDisplayModePalette(c.mode);
        EXPECT_EQ(list->Model().RowFill(item, 1).Word(), c.fill) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace Velkor
