// The history list over a temporary history folder: rows and their summaries from the companions, one selection at
// a time moved by taps, the preselected row reported by "确定", "取消" reporting nothing, the highlight in the
// palette of the opening, and the empty list.
#include <filesystem>
#include <optional>

#include "tests/panels/route/PlaybackFixture.h"
#include "ui/TextView.h"
#include "ui/uiViewList.h"

namespace Velkor::PlaybackTesting {
namespace {

class HisDbFormTest : public PlaybackScreen {
protected:
    // A list shown as the strip shows it, with the names, reloaded and painted.
    UI::HisDbForm* Show(const std::vector<std::string>& names)
    {
        auto* form = new UI::HisDbForm;
        EXPECT_NE(host_->root.ShowForm(form, 0x50000000u, false), nullptr);
        form->SetNames(names);
        form->OnSelect = [this](const std::string& name) { reported_ = name; };
        host_->root.OnTimer();  // the list reloads at its next tick
        Paint();
        return form;
    }

    static std::vector<bool> Selection(const UI::HisDbForm* form)
    {
        std::vector<bool> selected;
        for (const UI::HisDbItem* row : form->Rows()) {
            selected.push_back(row->Selected);
        }
        return selected;
    }

    // The colour word (alpha ignored) of a window pixel of the last paint, as 0xBBGGRR.
    uint32_t PixelAt(float x, float y)
    {
        ImagePixelLock lock;
        if (!lock.Lock(image_)) {
            return 0;
        }
        const uint8_t* p = lock.PixelAt(static_cast<int>(x), static_cast<int>(y));
        return static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]) << 16;
    }

    std::optional<std::string> reported_;
};

TEST_F(HisDbFormTest, ATappedRowTakesTheSelectionAndConfirmReportsIt)
{
    UI::HisDbForm* form = Show({"20240309", "20240310", "20240311"});
    EXPECT_FLOAT_EQ(form->frame.Width(), 400.0f);
    EXPECT_FLOAT_EQ(form->frame.Height(), 300.0f);
    EXPECT_FLOAT_EQ((form->frame.top + form->frame.bottom) / 2, 0.45f * kHeight);
    const std::vector<UI::HisDbItem*> rows = form->Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Rows 10 units high at a pitch of 10.5.
    EXPECT_FLOAT_EQ(rows[0]->frame.Height(), 50.0f);
    EXPECT_FLOAT_EQ(Centre(rows[1]).second - Centre(rows[0]).second, 52.5f);

    Click(rows[2]);
    EXPECT_EQ(Selection(form), (std::vector<bool>{false, false, true}));
    Click(rows[0]);
    EXPECT_EQ(Selection(form), (std::vector<bool>{true, false, false}));
    // The selected row shows the highlight (sky blue in the day palette); the others the panel.
    Paint();
    const float inset = 2.0f;
    EXPECT_EQ(PixelAt(Centre(rows[0]).first + 180.0f, rows[0]->hostPack->originY + rows[0]->frame.bottom - inset),
              0xFBC150u);
    EXPECT_NE(PixelAt(Centre(rows[1]).first + 180.0f, rows[1]->hostPack->originY + rows[1]->frame.bottom - inset),
              0xFBC150u);

    Click(form->okButton);
    EXPECT_EQ(reported_, std::optional<std::string>("20240309"));
    EXPECT_EQ(host_->root.FindView(UI::HisDbForm::kListId), nullptr);  // closed
}

TEST_F(HisDbFormTest, APreselectedRowIsReportedAndCancelReportsNothing)
{
    UI::HisDbForm* form = Show({"20240309", "20240310"});
    form->Rows()[1]->Selected = true;
    form->Confirm();
    EXPECT_EQ(reported_, std::optional<std::string>("20240310"));

    form = Show({"20240309", "20240310"});
    reported_.reset();
    form->Rows()[0]->Selected = true;
    Click(form->cancelButton);
    EXPECT_FALSE(reported_.has_value());
    EXPECT_EQ(host_->root.FindView(UI::HisDbForm::kListId), nullptr);

    // Nothing selected: the empty name.
    form = Show({"20240309"});
    form->Confirm();
    EXPECT_EQ(reported_, std::optional<std::string>(""));
}

TEST_F(HisDbFormTest, SummariesNameTheFirstTwoShipsOfTheCompanion)
{
    const struct {
        const char* companion;  // null: none
        const char* summary;
    } cases[] = {
        {R"([413000001,"PILOT ONE"])", "PILOT ONE"},
        {R"([413000001,"PILOT ONE",413000002,""])", "PILOT ONE,413000002"},
        {R"([413000005,"",413000002,"B",413000003,"C",413000004,"D",413000001,"E"])", "413000005,B,..."},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.companion != nullptr ? c.companion : "(none)");
        std::filesystem::remove(HistoryCompanionPath("20240309"));
        if (c.companion != nullptr) {
            Touch("20240309.hdb.txt", c.companion);
        }
        UI::HisDbItem row("20240309");
        EXPECT_EQ(row.Summary(), c.summary);
        EXPECT_EQ(row.Name(), "20240309");
    }
}

TEST_F(HisDbFormTest, ARowKeepsThePaletteOfTheOpening)
{
    SetDisplayModePalette(2);
    UI::HisDbItem night("20240309");
    SetDisplayModePalette(0);
    EXPECT_EQ(night.nameColour, Color(0xD2B4B4B4u));
    EXPECT_EQ(night.summaryColour, Color(0x96BEBEBEu));
    EXPECT_EQ(night.highlightColour, Color(0x50FBC150u));
    UI::HisDbItem day("20240309");
    EXPECT_EQ(day.nameColour, Color(0xFFFFFFFFu));
    EXPECT_EQ(day.summaryColour, Color(0xC8C8C8C8u));
    EXPECT_EQ(day.highlightColour, Color(0xFFFBC150u));
}

TEST_F(HisDbFormTest, WithoutDaysTheListShowsThatThereIsNoHistory)
{
    UI::HisDbForm* form = Show({});
    EXPECT_TRUE(form->Rows().empty());
    // The list is white, with the grey text at its centre.
    const uiView* list = form->list;
    const float x = list->hostPack->originX + list->frame.left + 5.0f;
    const float y = list->hostPack->originY + list->frame.top + 5.0f;
    EXPECT_EQ(PixelAt(x, y), 0xFFFFFFu);
    bool grey = false;
    const auto [cx, cy] = Centre(list);
    for (float dx = -60.0f; dx <= 60.0f && !grey; dx += 1.0f) {
        const uint32_t pixel = PixelAt(cx + dx, cy);
        grey = pixel != 0xFFFFFFu && (pixel & 0xFF) > 0x80 && (pixel & 0xFF) < 0xF0;
    }
    EXPECT_TRUE(grey);
    // With a row nothing is drawn under it.
    UI::HisDbForm* filled = Show({"20240309"});
    const uiView* rows = filled->list;
    EXPECT_NE(PixelAt(rows->hostPack->originX + rows->frame.left + 5.0f,
                      rows->hostPack->originY + rows->frame.bottom - 5.0f),
              0xFFFFFFu);
}

}  // namespace
}  // namespace Velkor::PlaybackTesting
