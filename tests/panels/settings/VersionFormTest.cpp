// The version form: the note broken greedily by character (measured with a fixed-width fake), drawn once per width
// and clipped at the bottom with the buttons below it, "更新" submitting one download with its toast, "关闭"
// submitting nothing, a manifest without this platform's build showing no "更新", and a note that is not a text.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/settings/DialogScreen.h"
#include "ui/TextView.h"

namespace Velkor::SettingsTesting {
namespace {

using nlohmann::json;

// Every character 10 wide, every line 12 high; the box starts 1 to the right of its origin.
RectF FixedWidth(std::wstring_view text)
{
    return RectF{1.0f, 0.0f, 1.0f + 10.0f * static_cast<float>(text.size()), 12.0f};
}

std::vector<std::wstring> Texts(const std::vector<UI::NoteLine>& lines)
{
    std::vector<std::wstring> texts;
    for (const UI::NoteLine& line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(NoteLinesTest, TheNoteBreaksGreedilyByCharacter)
{
    struct Case {
        const wchar_t* note;
        float width;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {L"", 100, {}},
        {L"abc", 0, {}},
        {L"abc", 100, {L"abc"}},
        // Words are split where the next character no longer fits.
        {L"new build ready", 65, {L"new bu", L"ild re", L"ady"}},
        // The break is found at the last character: the rest stands on a last line.
        {L"abcdefgh", 35, {L"abc", L"def", L"gh"}},
        // The last character does not fit its line: it goes below rather than past the edge.
        {L"abcdefg", 35, {L"abc", L"def", L"g"}},
        {L"abc", 30, {L"abc"}},
        // A character wider than the area stands alone.
        {L"xyz", 5, {L"x", L"y", L"z"}},
        {L"修正了航线显示的问题", 45, {L"修正了航", L"线显示的", L"问题"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width);
        const std::vector<UI::NoteLine> lines = UI::BreakNoteLines(c.note, c.width, &FixedWidth);
        EXPECT_EQ(Texts(lines), c.lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_FLOAT_EQ(lines[i].top, 12.0f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(lines[i].height, 12.0f);
            EXPECT_TRUE(FixedWidth(lines[i].text).Width() <= c.width || lines[i].text.size() == 1);
        }
    }
}

class VersionFormTest : public ::testing::Test {
protected:
    UI::VersionForm* Show(const std::string& note, bool installable)
    {
        UI::VersionForm* form = UI::ShowVersionForm(&screen.host->root, {{"version", "9.0.0.1"}, {"note", note}},
                                                    installable);
        screen.Settle();
        return form;
    }
    UI::VersionForm* Shown() { return screen.TopForm<UI::VersionForm>(UI::VersionForm::kFormId); }

    // The note view drawn into an image of the window's size; the bounds of what was drawn within it.
    bool DrawNote(UI::VersionForm* form, RectI& bounds)
    {
        Image image;
        EXPECT_TRUE(image.Create(1280, 800));
        Canvas canvas;
        EXPECT_TRUE(canvas.BeginImage(image));
        canvas.BeginDraw();
        form->DrawNote(form->noteView, &canvas);
        canvas.EndDraw();
        canvas.Reset();
        ImagePixelLock pixels;
        EXPECT_TRUE(pixels.Lock(image));
        return pixels.FindContentBounds(Color{0u}, bounds);
    }

    DialogScreen screen;
};

TEST_F(VersionFormTest, TheFormsViews)
{
    UI::VersionForm* form = Show("修正若干问题", true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleRow->title, L"发现新版本");
    EXPECT_TRUE(form->titleRow->showClose);
    const float scale = screen.host->root.displayScale;
    EXPECT_NEAR(form->frame.Width() * scale, 67.0f, 0.01f);
    EXPECT_NEAR(form->frame.Height() * scale, 45.0f, 0.01f);
    EXPECT_NEAR((form->frame.top + form->frame.bottom) / 2, 0.45f * 800, 0.5f);
    ASSERT_NE(form->updateButton, nullptr);
    EXPECT_EQ(form->updateButton->text, L"更新");
    EXPECT_EQ(form->closeButton->text, L"关闭");
    for (UI::TextView* button : {form->updateButton, form->closeButton}) {
        EXPECT_EQ(button->textColour.Word(), 0xE8FFFFFFu);
        EXPECT_EQ(button->background.Word(), 0xE8774950u);
        EXPECT_NEAR(button->frame.Height() * scale, 7.0f, 0.01f);
        EXPECT_NEAR(button->frame.bottom, form->pack.rootGroup.frame.bottom, 0.5f);
        EXPECT_NEAR(button->frame.Width(), form->pack.rootGroup.frame.Width() / 2, 0.5f);
    }
    EXPECT_NEAR(form->noteView->frame.bottom, form->closeButton->frame.top, 0.5f);
}

TEST_F(VersionFormTest, AnEmptyNoteDrawsNothing)
{
    UI::VersionForm* form = Show("", true);
    ASSERT_NE(form, nullptr);
    RectI bounds;
    EXPECT_FALSE(DrawNote(form, bounds));
    EXPECT_TRUE(form->lines.empty());
}

TEST_F(VersionFormTest, AShortNoteIsOneLineAtTheTop)
{
    UI::VersionForm* form = Show("修正", true);
    ASSERT_NE(form, nullptr);
    RectI bounds;
    ASSERT_TRUE(DrawNote(form, bounds));
    ASSERT_EQ(form->lines.size(), 1u);
    const RectF& note = form->noteView->frame;
    EXPECT_GE(static_cast<float>(bounds.left), note.left - 1);
    EXPECT_GE(static_cast<float>(bounds.top), note.top - 1);
    EXPECT_LT(static_cast<float>(bounds.bottom), note.top + 0.2f * note.Height());
}

TEST_F(VersionFormTest, AnOverlongNoteWrapsIsClippedAndIsBrokenOncePerWidth)
{
    std::string note;
    for (int i = 0; i < 40; ++i) {
        note += "本次更新修正了航线和潮汐显示的问题。";
    }
    UI::VersionForm* form = Show(note, true);
    ASSERT_NE(form, nullptr);
    RectI bounds;
    ASSERT_TRUE(DrawNote(form, bounds));
    const RectF& area = form->noteView->frame;
    ASSERT_GT(form->lines.size(), 10u);
    EXPECT_GT(form->lines.back().top, area.Height());
    EXPECT_LE(static_cast<float>(bounds.bottom), area.bottom + 1);
    EXPECT_LE(static_cast<float>(bounds.right), area.right + 1);
    EXPECT_GE(static_cast<float>(bounds.left), area.left - 1);
    // The buttons stay below the note.
    EXPECT_GE(form->updateButton->frame.top, area.bottom - 0.5f);
    // Painting again breaks nothing anew.
    ASSERT_TRUE(DrawNote(form, bounds));
    EXPECT_EQ(form->lineBreakRuns, 1);
}

TEST_F(VersionFormTest, UpdateSubmitsOneDownloadWithItsToastAndClose)
{
    UI::VersionForm* form = Show("修正若干问题", true);
    ASSERT_NE(form, nullptr);
    screen.Press(form->updateButton);
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, DialogScreen::Centre(form->updateButton).first,
                                    DialogScreen::Centre(form->updateButton).second});
    EXPECT_EQ(Shown(), nullptr);
    ASSERT_EQ(screen.tasks.size(), 1u);
    EXPECT_TRUE(IsProgramDownload(*screen.tasks[0]));
    EXPECT_EQ(screen.TakeToast(), L"开始下载,请稍候");

    form = Show("修正若干问题", true);
    ASSERT_NE(form, nullptr);
    screen.Click(form->closeButton);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(screen.tasks.size(), 1u);
}

TEST_F(VersionFormTest, WithoutABuildForThisPlatformCloseTakesTheWholeRow)
{
    UI::VersionForm* form = Show("修正若干问题", false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->updateButton, nullptr);
    EXPECT_EQ(form->pack.FindView(UI::VersionForm::kUpdateId), nullptr);
    EXPECT_NEAR(form->closeButton->frame.Width(), form->pack.rootGroup.frame.Width(), 0.5f);
    screen.Click(form->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(screen.tasks.empty());
}

TEST_F(VersionFormTest, ANoteThatIsNotATextOpensNoForm)
{
    EXPECT_EQ(UI::ShowVersionForm(&screen.host->root, {{"note", 5}}, true), nullptr);
    EXPECT_EQ(UI::ShowVersionForm(&screen.host->root, {{"version", "1"}}, true), nullptr);
    try {
        UI::VersionForm form(json{{"note", 5}}, true);
        ADD_FAILURE() << "constructed";
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, 302);
    }
    EXPECT_EQ(Shown(), nullptr);
}

}  // namespace
}  // namespace Velkor::SettingsTesting
