// The shared forms at night: the confirm form and the selection form (with entries and empty) over their masks,
// painted on a recording canvas in the night palette. What they fill under their contents (their content, title
// band and button faces) is no more opaque than the palette's panel colour, so that a form over the night chart is
// as dark as the panels' own night colours; by day the same fills keep their day colours. The coordinate list is a
// light sheet by day only: at night it lies on the panel colour and its rows read on it.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "render/CanvasRecorder.h"
#include "tests/support/NightPaint.h"
#include "ui/ConfirmForm.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/EditPoints.h"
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
        // The selected entry darkens with the mode as the panel does.
        {"selection form with a selected entry",
         []() -> uiView* {
             auto* form = new UI::SelectionForm;
             form->SetItems({{L"一", 1.0f}, {L"二", 2.0f}, {L"三", 3.0f}});
             form->SelectByValue(2.0f);
             return form;
         }},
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

TEST_F(NightFormsTest, TheCoordinateListIsALightSheetOnlyByDay)
{
    std::vector<DoublePoint> points(3);
    for (size_t i = 0; i < points.size(); ++i) {
        DefaultProjection().Forward(121.0 + 0.01 * static_cast<double>(i), 31.0, points[i].x, points[i].y);
    }
    std::set<int> selection;
    InstallEditPoints(&points, &selection);
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, 800, 600};
    auto* list = new UI::CCoordList;
    list->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)));
    list->SetWidth(uiDimension::Fixed(uiLength::Px(300)));
    list->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)));
    list->SetHeight(uiDimension::Fixed(uiLength::Px(300)));
    ASSERT_TRUE(root.AddToRoot(list));
    root.Layout();
    root.Layout();
    struct Case {
        int mode;
        Color sheet;
        Color rows;
    };
    SetDisplayModePalette(2);
    const Color nightPanel = ModeColorPanel();
    const Color nightText = ModeColorText();
    SetDisplayModePalette(0);
    const Color dayText = ModeColorText();
    for (const Case& c : {Case{0, dayText, kColorPanel}, Case{2, nightPanel, nightText}}) {
        SCOPED_TRACE(c.mode);
        SetDisplayModePalette(c.mode);
        const std::vector<CanvasRecord> records = PaintRoot(root);
        const std::vector<CanvasRecord> grounds = TestSupport::Backgrounds(records);
        ASSERT_FALSE(grounds.empty());
        EXPECT_EQ(grounds.front().color, c.sheet);
        RecordingCanvas measure(10, 10);
        const std::vector<TestSupport::DrawnText> texts = TestSupport::DrawnTexts(records, measure.Canvas());
        // Number, latitude and longitude of each point.
        ASSERT_EQ(texts.size(), 9u);
        for (const TestSupport::DrawnText& text : texts) {
            EXPECT_EQ(text.colour, c.rows);
            EXPECT_GE(TestSupport::TextContrast(records, text), 3.0) << WideToUtf8(text.text);
        }
    }
    root.RemoveView(list->id, true);
    InstallEditPoints(nullptr, nullptr);
}

}  // namespace
}  // namespace Velkor
