// The shared forms at night: the confirm form and the selection form (with entries and empty) over their masks,
// painted on a recording canvas in the night palette. What they fill under their contents (their content, title
// band and button faces) is no more opaque than the palette's panel colour, so that a form over the night chart is
// as dark as the panels' own night colours; by day the same fills keep their day colours.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "tests/support/NightPaint.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/SelectionForm.h"
#include "ui/UiColors.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

std::vector<CanvasRecord> PaintRoot(uiRootPack& root)
{
    RecordingCanvas recording(800, 600);
    recording.Canvas().Clear(Color(23, 30, 33, 255));
    root.Draw(&recording.Canvas());
    return recording.Log().Records();
}

class NightFormsTest : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayModePalette(0); }
};

TEST_F(NightFormsTest, FormsAreNoMoreOpaqueThanThePanelColourAtNight)
{
    struct Case {
        const char* name;
        uiView* (*make)();
    };
    const Case cases[] = {
        {"confirm form", []() -> uiView* { return new UI::ConfirmForm; }},
        {"selection form",
         []() -> uiView* {
             auto* form = new UI::SelectionForm;
             form->SetItems({{L"一", 1.0f}, {L"二", 2.0f}, {L"三", 3.0f}});
             return form;
         }},
        {"empty selection form", []() -> uiView* { return new UI::SelectionForm; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiRootPack root;
        root.rootGroup.frame = RectF{0, 0, 800, 600};
        ASSERT_NE(root.ShowForm(c.make(), 0x50000000, false), nullptr);
        root.Layout();
        root.Layout();
        SetDisplayModePalette(2);
        const std::vector<CanvasRecord> night = PaintRoot(root);
        EXPECT_EQ(TestSupport::BackgroundsAbove(night, ModeColorPanel().a), std::vector<std::string>{});
        // The mask, the content and the title band at least.
        EXPECT_GE(TestSupport::Backgrounds(night).size(), 3u);
        // By day the content is the day panel colour or the content grey.
        SetDisplayModePalette(0);
        const std::vector<CanvasRecord> day = PaintRoot(root);
        bool dayContent = false;
        for (const CanvasRecord& record : TestSupport::Backgrounds(day)) {
            dayContent = dayContent || record.color == kColorPanel || record.color == kColorContentBackground;
        }
        EXPECT_TRUE(dayContent);
    }
}

}  // namespace
}  // namespace Velkor
