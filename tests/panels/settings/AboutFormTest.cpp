// The about form in both modes: the agreement at start-up unless the store holds "Agreement" exactly "1", "同意"
// storing it, "拒绝" ending the program, the version check submitting one update task whose new version opens the
// version form, the text items read from the resource (with integer font sizes left at 0 and never drawn), the text
// views measured at every layout, the form's size on small screens, and the edition line.
#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/UpdateManifest.h"
#include "platform/Resources.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/settings/DialogScreen.h"
#include "ui/TextView.h"
#include "ui/uiViewList.h"

namespace Velkor::SettingsTesting {
namespace {

using nlohmann::json;

// Registers an about text for the test's life; the built-in one comes back afterwards.
class AboutTextOverride {
public:
    // The span only refers to the bytes of text_, so the text is held as a member and stays valid
    // until the destructor has unregistered it. Moving from the parameter is fine because the
    // registration reads the member, not the parameter.
    explicit AboutTextOverride(std::string text) : text_(std::move(text))
    {
        RegisterResource("IDR_VELKOR_README", "VELKOR_RES",
                         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text_.data()), text_.size()));
    }
    ~AboutTextOverride() { UnregisterResource("IDR_VELKOR_README", "VELKOR_RES"); }

private:
    std::string text_;
};

class AboutFormTest : public ::testing::Test {
protected:
    // Null when the root pack has no about form, which the tests take as the sign that it closed.
    // Tests call this again after a click instead of relying on an earlier pointer.
    UI::AboutForm* Shown() { return screen.TopForm<UI::AboutForm>(UI::AboutForm::kFormId); }

    // The test framework builds a new fixture for each test, so the collected tasks and the count
    // of quits start from nothing.
    DialogScreen screen;
};

TEST_F(AboutFormTest, TheAgreementShowsAtStartUnlessTheStoreHoldsExactlyOne)
{
    struct Case {
        const char* stored;  // null: no "Agreement"
        bool shown;
    };
    // The missing key has to come first, because the later cases write "Agreement" and nothing
    // removes it again. "1 " with its trailing space and "true" show that the value is compared as
    // exact text, not read as a number or a truth value.
    const Case cases[] = {{nullptr, true}, {"0", true}, {"1 ", true}, {"true", true}, {"", true}, {"1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "missing");
        KeyValueTable& store = KeyValueTable::Settings();
        if (c.stored != nullptr) {
            store.Set("Agreement", c.stored);
        }
        EXPECT_EQ(UI::AgreementNeeded(store), c.shown);
        EXPECT_EQ(ShowAgreementAtStart(screen.host->root, &store), c.shown);
        UI::AboutForm* form = Shown();
        EXPECT_EQ(form != nullptr, c.shown);
        if (form != nullptr) {
            EXPECT_FALSE(form->about);
            EXPECT_EQ(form->titleRow->title, L"用户须知");
            EXPECT_FALSE(form->titleRow->showClose);
            EXPECT_NE(form->pack.FindView(UI::AboutForm::kAgreeId), nullptr);
            EXPECT_NE(form->pack.FindView(UI::AboutForm::kRefuseId), nullptr);
            EXPECT_EQ(form->pack.FindView(UI::AboutForm::kVersionButtonId), nullptr);
            // Closes the form without pressing a button, so the store keeps the value of this case
            // and the next case starts with no form open.
            EXPECT_TRUE(screen.host->root.CloseTopForm());
        }
    }
}

TEST_F(AboutFormTest, AClosedStoreShowsTheAgreementAtEveryStart)
{
    // The accepting value is written before the store closes, so the form can appear below only
    // because a closed store no longer yields it.
    KeyValueTable::Settings().Set("Agreement", "1");
    KeyValueTable::CloseGlobal();
    for (int start = 0; start < 2; ++start) {
        EXPECT_TRUE(ShowAgreementAtStart(screen.host->root, &KeyValueTable::Settings()));
        ASSERT_NE(Shown(), nullptr);
        screen.Settle();
        // "同意" closes, yet nothing is kept.
        screen.Click(Shown()->pack.FindView(UI::AboutForm::kAgreeId));
        EXPECT_EQ(Shown(), nullptr);
    }
    // A null store counts as not agreed, just like a closed one.
    EXPECT_TRUE(ShowAgreementAtStart(screen.host->root, nullptr));
}

TEST_F(AboutFormTest, TheScreenBuildIsFollowedByTheAgreement)
{
    AppCoreHooks hooks;
    int builds = 0;
    // The counting builder must be in the hooks before InstallDialogServices, which extends the
    // hook it finds there. Calling the hook afterwards must run this builder once and then open
    // the agreement.
    hooks.panels.buildMainScreen = [&builds](uiRootPack&, KeyValueTable*) { ++builds; };
    InstallDialogServices(hooks);
    hooks.panels.buildMainScreen(screen.host->root, &KeyValueTable::Settings());
    EXPECT_EQ(builds, 1);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_FALSE(Shown()->about);
}

TEST_F(AboutFormTest, AgreeStoresOneAndRefuseEndsTheProgram)
{
    ASSERT_TRUE(ShowAgreementAtStart(screen.host->root, &KeyValueTable::Settings()));
    screen.Settle();
    screen.Click(Shown()->pack.FindView(UI::AboutForm::kRefuseId));
    EXPECT_EQ(screen.dialog.quits, 1);
    EXPECT_EQ(screen.Stored("Agreement"), "<absent>");
    screen.Click(Shown()->pack.FindView(UI::AboutForm::kAgreeId));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(screen.Stored("Agreement"), "1");
    // The stored "1" now keeps the agreement from showing, which closes the circle from the button
    // to the next start.
    EXPECT_FALSE(ShowAgreementAtStart(screen.host->root, &KeyValueTable::Settings()));
}

TEST_F(AboutFormTest, TheVersionButtonSubmitsOneUpdateCheckWhoseNewVersionOpensTheVersionForm)
{
    screen.Open();
    screen.ClickRow(UI::MainMenuRow::kAbout);
    screen.Settle();
    UI::AboutForm* form = Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->about);
    EXPECT_EQ(form->titleRow->title, L"关于");
    EXPECT_TRUE(form->titleRow->showClose);
    EXPECT_EQ(form->pack.FindView(UI::AboutForm::kAgreeId), nullptr);
    // The cast also checks that the button is a text view, since its label is read next.
    auto* check = dynamic_cast<UI::TextView*>(form->pack.FindView(UI::AboutForm::kVersionButtonId));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text, L"检查版本更新");
    screen.Click(check);
    // The fixture collects the task instead of running it, so no network is used and the test can
    // supply the answer itself. The click has also closed the about form, so its pointers are not
    // used from here on.
    ASSERT_EQ(screen.tasks.size(), 1u);
    EXPECT_TRUE(IsUpdateCheck(*screen.tasks[0]));
    EXPECT_EQ(Shown(), nullptr);
    // The check's answer: a new version with a build for this platform.
    const json manifest = {{"version", "9.9.9.9"}, {"note", "修正若干问题"}};
    ASSERT_TRUE(AnswerUpdateCheck(*screen.tasks[0], manifest, true));
    auto* version = screen.TopForm<UI::VersionForm>(UI::VersionForm::kFormId);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->note, L"修正若干问题");
    EXPECT_NE(version->updateButton, nullptr);
}

TEST_F(AboutFormTest, TheAboutFormsCloseButtonClosesIt)
{
    ASSERT_NE(UI::ShowAboutForm(&screen.host->root, true), nullptr);
    screen.Settle();
    screen.Click(Shown()->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(screen.tasks.empty());
}

// These tests need no screen: the items are parsed from JSON values alone. A key whose value has
// the wrong type or an unknown word leaves its field at the default, and so does an item that is
// no object, such as [1,2].
TEST(AboutTextTest, ItemsAreReadByTheirKeysTypes)
{
    struct Case {
        const char* item;
        float fontSize;
        bool bold;
        uint32_t colour;
        int32_t hAlign;
        int32_t vAlign;
        std::string text;
    };
    // The font size is taken from a JSON floating-point number alone: 23.0 and 2.5e1 count, while
    // 23 and "23.0" leave 0. A colour is read as red, green, blue and stored with red in the
    // lowest byte under full alpha, so "00FF80" becomes 0xFF80FF00. An empty colour is opaque
    // white, four or eight digits leave 0, seven digits use the first six, and unreadable digits
    // count as zero.
    const Case cases[] = {
        {R"({"fontsize":23})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"fontsize":23.0})", 23.0f, false, 0u, 0, 0, ""},
        {R"({"fontsize":2.5e1})", 25.0f, false, 0u, 0, 0, ""},
        {R"({"fontsize":"23.0"})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"bold":"yes"})", 0.0f, true, 0u, 0, 0, ""},
        {R"({"bold":"Yes"})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"bold":true})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"color":"ff0000"})", 0.0f, false, 0xFF0000FFu, 0, 0, ""},
        {R"({"color":"00FF80"})", 0.0f, false, 0xFF80FF00u, 0, 0, ""},
        {R"({"color":""})", 0.0f, false, 0xFFFFFFFFu, 0, 0, ""},
        {R"({"color":"ff00"})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"color":"ff00ff00"})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"color":"ff00001"})", 0.0f, false, 0xFF0000FFu, 0, 0, ""},
        {R"({"color":"zz0000"})", 0.0f, false, 0xFF000000u, 0, 0, ""},
        {R"({"halign":"center","valign":"middle"})", 0.0f, false, 0u, 1, 2, ""},
        {R"({"halign":"left","valign":"top"})", 0.0f, false, 0u, 3, 3, ""},
        {R"({"halign":"right","valign":"bottom"})", 0.0f, false, 0u, 2, 1, ""},
        {R"({"halign":"middle","valign":"center"})", 0.0f, false, 0u, 0, 0, ""},
        {R"({"text":"航行安全"})", 0.0f, false, 0u, 0, 0, "航行安全"},
        {R"({"text":5})", 0.0f, false, 0u, 0, 0, ""},
        {R"([1,2])", 0.0f, false, 0u, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const UI::AboutTextItem item = UI::ParseTextItem(json::parse(c.item));
        EXPECT_EQ(item.fontSize, c.fontSize);
        EXPECT_EQ(item.bold, c.bold);
        EXPECT_EQ(item.colour.Word(), c.colour);
        EXPECT_EQ(item.hAlign, c.hAlign);
        EXPECT_EQ(item.vAlign, c.vAlign);
        EXPECT_EQ(item.text, c.text);
    }
    // Centred items are centred both ways; items without alignment keys lie left and top.
    int horizontal = -1;
    // Both start at -1, which no check below expects, so the first call must have written each of
    // them.
    int vertical = -1;
    UI::ItemTextAlign(UI::ParseTextItem(json::parse(R"({"halign":"center","valign":"middle"})")), horizontal,
                      vertical);
    EXPECT_EQ(horizontal, 1);
    EXPECT_EQ(vertical, 2);
    UI::ItemTextAlign(UI::ParseTextItem(json::object()), horizontal, vertical);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 0);
}

TEST(AboutTextTest, TheProgramsTextHasATitleAndParagraphsInTheirSizes)
{
    // Entry 0 is the title and the paragraphs follow, hence the loop from 1. The sizes in the
    // resource must be written with a decimal point: a plain 25 or 23 would be read as 0 and fail
    // here.
    const std::vector<UI::AboutTextItem> items = UI::LoadAboutText();
    ASSERT_GT(items.size(), 10u);
    EXPECT_EQ(items[0].fontSize, 30.0f);
    EXPECT_TRUE(items[0].bold);
    EXPECT_EQ(items[0].hAlign, 1);
    EXPECT_EQ(items[0].vAlign, 2);
    EXPECT_EQ(items[0].colour.Word(), 0xFFFFFFFFu);
    int headings = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_TRUE(items[i].fontSize == 25.0f || items[i].fontSize == 23.0f) << i;
        // Bold and size 25 go together: such a paragraph is a heading and one of size 23 is body
        // text. Adding or removing a heading changes the count of 6 checked after the loop.
        EXPECT_EQ(items[i].bold, items[i].fontSize == 25.0f) << i;
        EXPECT_EQ(items[i].hAlign, 3) << i;
        EXPECT_EQ(items[i].vAlign, 2) << i;
        EXPECT_FALSE(items[i].text.empty()) << i;
        EXPECT_EQ(items[i].text.find('\n'), std::string::npos) << i;
        headings += items[i].bold ? 1 : 0;
    }
    EXPECT_EQ(headings, 6);
    // A byte-order mark may lead.
    const std::string marked = "\xEF\xBB\xBF{\"title\":{\"text\":\"t\"},\"paragraph\":[{\"text\":\"p\"}]}";
    const auto parsed =
        UI::ParseAboutText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(marked.data()), marked.size()));
    // The mark is skipped and two items come out, the title first and the paragraph second. The
    // escape for the last byte ends at the brace, which is no hex digit.
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1].text, "p");
}

TEST_F(AboutFormTest, AMissingOrBrokenTextLeavesTheListEmptyAndTheFormUsable)
{
    // An empty resource, JSON cut off in the middle, and valid JSON that is no object. Each has to
    // give an empty list rather than an error that keeps the user from agreeing.
    for (const char* text : {"", "{\"title\":", "null"}) {
        SCOPED_TRACE(text);
        AboutTextOverride override(text);
        ASSERT_TRUE(ShowAgreementAtStart(screen.host->root, &KeyValueTable::Settings()));
        screen.Settle();
        UI::AboutForm* form = Shown();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->items.empty());
        EXPECT_TRUE(form->textList->entries.empty());
        screen.Click(form->pack.FindView(UI::AboutForm::kAgreeId));
        EXPECT_EQ(Shown(), nullptr);
        // Agreeing has just stored "1", which would keep the form from showing in the next round.
        KeyValueTable::Settings().Set("Agreement", "0");
    }
    // The loop's overrides have ended by now, so this one registers anew. The about mode must also
    // keep its version button without any text.
    AboutTextOverride override("");
    ASSERT_NE(UI::ShowAboutForm(&screen.host->root, true), nullptr);
    EXPECT_NE(Shown()->pack.FindView(UI::AboutForm::kVersionButtonId), nullptr);
}

TEST_F(AboutFormTest, TextViewsAreTheMeasuredTextAndAFifthOfAUnitHigh)
{
    // Three items, one for each case: a title with size 30.0, a paragraph whose integer size is
    // read as 0, and a paragraph of size 23.0 without alignment keys.
    AboutTextOverride override(
        R"({"title":{"fontsize":30.0,"text":"标题","halign":"center","valign":"middle","color":""},)"
        R"("paragraph":[{"fontsize":23,"text":"整数字号不显示"},{"fontsize":23.0,"text":"正文","color":"ffffff"}]})");
    ASSERT_NE(UI::ShowAboutForm(&screen.host->root, true), nullptr);
    screen.Settle();
    UI::AboutForm* form = Shown();
    ASSERT_EQ(form->items.size(), 3u);
    ASSERT_EQ(form->textList->entries.size(), 3u);
    const float scale = screen.host->root.displayScale;
    // Turns an entry's size into pixels and back into units, so it can be compared with the gap
    // whatever the display scale is.
    auto unitsOf = [&](size_t index) {
        return std::get<uiLength>(form->textList->entries[index].size).Pixels(scale) * scale;
    };
    // The views fill the list's width where the list places them.
    EXPECT_NEAR(form->textList->entries[0].view->frame.Width(), form->textList->frame.Width(), 0.5f);
    EXPECT_NEAR(form->textList->entries[2].view->frame.Height(),
                std::get<uiLength>(form->textList->entries[2].size).Pixels(scale), 0.5f);
    // The integer font size measures nothing: the gap alone.
    EXPECT_NEAR(unitsOf(1), 0.2f, 1e-4f);
    // Bounds rather than exact heights, as the measured height depends on the font. At 0.2 units a
    // pixel the title must exceed 0.2 + 20 * 0.2 = 4.2 units.
    EXPECT_GT(unitsOf(0), 0.2f + 20.0f * scale);
    EXPECT_GT(unitsOf(2), 0.2f + 15.0f * scale);
    // Another layout of the same size keeps the views; a new size builds them again rather than adding to them.
    uiView* first = form->textList->entries[0].view;
    screen.Settle();
    ASSERT_EQ(form->textList->entries.size(), 3u);
    EXPECT_EQ(form->textList->entries[0].view, first);
    // Both sides are below the form's full 900 by 1000 pixels, so the form has to shrink to the
    // screen and the text is measured for another width.
    screen.host->Resize(700, 800);
    screen.Settle();
    EXPECT_EQ(form->textList->entries.size(), 3u);
    EXPECT_NEAR(unitsOf(1), 0.2f, 1e-4f);

    // The item of size 0 asks for no font and draws nothing; the others draw.
    Image image;
    ASSERT_TRUE(image.Create(400, 100));
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(image));
    canvas.BeginDraw();
    uiView view;
    view.frame = RectF{0, 0, 400, 100};
    // The item of size 0 is drawn first because the image is not cleared between the two drawings;
    // ink from the other item would spoil the check for an empty image.
    UI::AboutForm::DrawTextItem(form->items[1], &view, &canvas);
    canvas.EndDraw();
    {
        // The inner scope releases the pixel lock before the canvas draws into the same image
        // again.
        ImagePixelLock pixels;
        ASSERT_TRUE(pixels.Lock(image));
        RectI bounds;
        // False means that no pixel differs from colour 0, so the image is still blank.
        EXPECT_FALSE(pixels.FindContentBounds(Color{0u}, bounds));
    }
    canvas.BeginDraw();
    UI::AboutForm::DrawTextItem(form->items[2], &view, &canvas);
    canvas.EndDraw();
    ImagePixelLock pixels;
    ASSERT_TRUE(pixels.Lock(image));
    RectI bounds;
    ASSERT_TRUE(pixels.FindContentBounds(Color{0u}, bounds));
    // Without alignment keys: left and top.
    EXPECT_LT(bounds.left, 10);
    EXPECT_LT(bounds.top, 15);
    canvas.Reset();
}

TEST_F(AboutFormTest, TheTextScrollsUnderADragAndKeepsItsPlaceAtTheNextLayout)
{
    ASSERT_NE(UI::ShowAboutForm(&screen.host->root, true), nullptr);
    screen.Settle();
    UI::AboutForm* form = Shown();
    // The text must be taller than the list, or the drag below would have nothing to scroll.
    ASSERT_GT(form->textList->MaxOffset(), 0.0f);
    auto [x, y] = DialogScreen::Centre(form->textList);
    screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
    screen.Wait(20);
    // Ten steps of 20 move the pointer 200 pixels up. The waits between them let the timer run, so
    // the list sees a drag over time and not a single jump.
    for (int step = 0; step < 10; ++step) {
        y -= 20;
        screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        screen.Wait(20);
    }
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
    // Lets any motion left after the release die out, so that the offset read next is at rest and
    // can be compared with the one after the layout.
    screen.Wait(1000);
    const float scrolled = form->textList->offset;
    // Asks for clear movement, not for the exact 200 pixels of the drag.
    EXPECT_GT(scrolled, 30.0f);
    screen.host->root.Layout();
    EXPECT_FLOAT_EQ(form->textList->offset, scrolled);
    // The buttons still answer.
    screen.Click(form->pack.FindView(UI::AboutForm::kVersionButtonId));
    // The submitted task shows that the finished drag no longer holds the mouse.
    EXPECT_EQ(screen.tasks.size(), 1u);
}

TEST_F(AboutFormTest, ASmallScreenTakesTheFormsFullWidthAndHeight)
{
    struct Case {
        int width;
        int height;
        float formWidth;
        float formHeight;
    };
    // 0.2 units a pixel: 180 units are 900 pixels, 200 units 1000.
    const Case cases[] = {{1280, 1100, 900, 1000}, {600, 1100, 600, 1000}, {1280, 700, 900, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        screen.host->Resize(c.width, c.height);
        ASSERT_NE(UI::ShowAboutForm(&screen.host->root, true), nullptr);
        screen.Settle();
        EXPECT_NEAR(Shown()->frame.Width(), c.formWidth, 0.5f);
        EXPECT_NEAR(Shown()->frame.Height(), c.formHeight, 0.5f);
        // Closed before the next size, so that Shown() finds the form made for that case.
        EXPECT_TRUE(screen.host->root.CloseTopForm());
    }
}

TEST(AboutTextTest, TheEditionLineNamesTheFourNumbersOfTheVersion)
{
    EXPECT_EQ(UI::EditionLine("3.1.4.15"), L"Corvane企业版  v3.1.4.15");
    // The program's own version is checked by its shape alone, digits and three points, so a new
    // version number does not break the test.
    const std::string version = PPU::GetProgramVersion();
    int points = 0;
    for (char c : version) {
        EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << version;
        points += c == '.' ? 1 : 0;
    }
    EXPECT_EQ(points, 3) << version;
}

}  // namespace
}  // namespace Velkor::SettingsTesting
