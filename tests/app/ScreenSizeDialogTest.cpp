// The screen-size question: which texts are a screen size, what OK and Cancel store and show, and the dialog's own
// views driven through a window with the events the platform gives.
#include "app/ScreenSizeDialog.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/PlatformInput.h"
#include "app/SettingsRecord.h"
#include "app/ViewHostWindow.h"
#include "base/KeyValueTable.h"
#include "tests/support/TempDir.h"
#include "ui/uiEditView.h"

namespace Velkor {
namespace {

using TestSupport::FakeWindowPort;
using TestSupport::MessageRecorder;
using TestSupport::TempDir;
using Strings = std::vector<std::string>;

TEST(ScreenSizeDialogTest, ScreenSizeTexts)
{
    struct Case {
        const char* text;
        bool accepted;
        float inches;
    };
    // The inches of a refused row are not compared. 2500 is accepted but cut to the upper limit of
    // 2000, and the row before the two spaced ones shows that an exponent is refused. The last row
    // has full-width digits, which do not count as digits here.
    const Case cases[] = {
        {"12.1", true, 12.1f},
        {"15", true, 15.0f},
        {"2500", true, 2000.0f},
        {"2000", true, 2000.0f},
        {".5", true, 0.5f},
        {"7.", true, 7.0f},
        {"0001.25", true, 1.25f},
        {"", false, 0},
        {"12a", false, 0},
        // Numbers of more than one point and texts of points only are no sizes.
        {"1.2.3", false, 0},
        {"...", false, 0},
        {".", false, 0},
        // A size must be above 0.
        {"0", false, 0},
        {"0.000", false, 0},
        {"-3", false, 0},
        {"+3", false, 0},
        {"1e3", false, 0},
        {" 12", false, 0},
        {"12 ", false, 0},
        {"１２", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted text gives -1, so finding it afterwards shows that a refused text left the
        // output alone.
        float inches = -1.0f;
        EXPECT_EQ(ParseScreenSizeText(c.text, inches), c.accepted);
        if (c.accepted) {
            EXPECT_FLOAT_EQ(inches, c.inches);
        } else {
            EXPECT_FLOAT_EQ(inches, -1.0f);
        }
    }
}

struct StoreFixture {
    // The table name must match the one BreakStore drops.
    StoreFixture() { store.OpenFile(temp.Join(".velkor.cfg"), "config"); }
    // Gives an empty text when nothing has been stored, so it cannot tell a missing value from an
    // empty one.
    std::string Stored() { return store.Get(SettingsKey::ScreenSize); }
    // Every later write fails: the table is gone from under the open store.
    void BreakStore() { store.GetStore()->Exec("DROP TABLE `config`"); }

    // Declared first and so destroyed last: the directory outlives the store whose file lies in
    // it.
    TempDir temp;
    KeyValueTable store;
    MessageRecorder messages;
};

TEST(ScreenSizeDialogTest, OkStoresTheSizeAndClosesOrShowsWhyNot)
{
    StoreFixture f;
    ScreenSizeDialog dialog(&f.store);
    dialog.text = L"12a";
    // A refused text leaves the result at None, so the same dialog can be corrected and answered
    // again, as the next step does.
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(dialog.result, DialogResult::None);
    EXPECT_EQ(f.messages.texts, (Strings{"请输入合法数字!"}));
    EXPECT_EQ(f.Stored(), "");

    dialog.text = L"12.1";
    EXPECT_TRUE(dialog.OnOK());
    EXPECT_EQ(dialog.result, DialogResult::Ok);
    // The size is stored with six decimals. The message count below is still 1, so a successful OK
    // shows nothing.
    EXPECT_EQ(f.Stored(), "12.100000");
    EXPECT_EQ(f.messages.texts.size(), 1u);

    ScreenSizeDialog large(&f.store);
    large.text = L"2500";
    EXPECT_TRUE(large.OnOK());
    EXPECT_EQ(f.Stored(), "2000.000000");
}

TEST(ScreenSizeDialogTest, CancelStoresFifteen)
{
    StoreFixture f;
    ScreenSizeDialog dialog(&f.store);
    dialog.text = L"whatever";
    // Cancel does not look at the text: "whatever" brings no message, and the default of 15 is
    // stored in its place.
    dialog.OnCancel();
    EXPECT_EQ(dialog.result, DialogResult::Cancel);
    EXPECT_EQ(f.Stored(), "15.000000");
    EXPECT_TRUE(f.messages.texts.empty());
}

// The program asked to end while the question is open (a termination signal): nobody answered, so nothing is stored,
// the start ends, and the next start asks again.
TEST(ScreenSizeDialogTest, AQuitWhileTheQuestionIsOpenStoresNothingAndTheNextStartAsksAgain)
{
    StoreFixture f;
    TestSupport::FakeShellCore core;
    int asked = 0;
    ApplicationParts parts;
    parts.core = &core;
    parts.store = &f.store;
    // Stands in for showing the dialog: it builds one on the same store, ends it by OnQuit and
    // hands its result to the start.
    parts.askScreenSize = [&](const std::wstring& initialText) {
        ++asked;
        ScreenSizeDialog dialog(&f.store);
        dialog.text = initialText;
        dialog.OnQuit();
        return dialog.result;
    };
    Application first(parts);
    EXPECT_EQ(first.InitInstance(), StartOutcome::ScreenSizeCancelled);
    EXPECT_EQ(asked, 1);
    // The found flag is needed because Stored() would give an empty text for a stored empty value
    // too.
    bool found = true;
    f.store.Get(SettingsKey::ScreenSize, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(f.messages.texts.empty());

    // Uses the same parts and store as the first start. Since the quit wrote nothing, the question
    // comes up again and the count reaches 2.
    Application second(parts);
    EXPECT_EQ(second.InitInstance(), StartOutcome::ScreenSizeCancelled);
    EXPECT_EQ(asked, 2);
}

TEST(ScreenSizeDialogTest, AFailingStoreIsReportedAndTheDialogClosesAllTheSame)
{
    {
        StoreFixture f;
        f.BreakStore();
        ScreenSizeDialog dialog(&f.store);
        dialog.text = L"17";
        // OnOK returns true although the write failed, so the dialog closes. The only message is
        // the one about storing, not the one about an invalid number.
        EXPECT_TRUE(dialog.OnOK());
        EXPECT_EQ(dialog.result, DialogResult::Ok);
        EXPECT_EQ(f.messages.texts, (Strings{"设置屏幕尺寸失败!"}));
    }
    {
        StoreFixture f;
        f.BreakStore();
        ScreenSizeDialog dialog(&f.store);
        dialog.OnCancel();
        EXPECT_EQ(dialog.result, DialogResult::Cancel);
        EXPECT_EQ(f.messages.texts, (Strings{"设置屏幕尺寸失败!"}));
    }
    {
        // A store that is not open stores nothing and reports nothing.
        StoreFixture f;
        // With the store closed, both answers skip the write silently, unlike the dropped table
        // above. A null store is accepted in the same way.
        f.store.Close();
        ScreenSizeDialog dialog(&f.store);
        dialog.text = L"17";
        EXPECT_TRUE(dialog.OnOK());
        dialog.OnCancel();
        EXPECT_TRUE(f.messages.texts.empty());
        ScreenSizeDialog without(nullptr);
        without.OnCancel();
        EXPECT_EQ(without.result, DialogResult::Cancel);
    }
}

// The dialog in a window of its own, driven by platform events.
struct DialogWindowFixture : StoreFixture {
    // The base class is built first, so the store is open before the dialog gets its address. The
    // text is set before Build, and the field that Build makes shows it.
    DialogWindowFixture() : window(&port)
    {
        window.Create();
        window.Size(ScreenSizeDialog::kWidth, ScreenSizeDialog::kHeight);
        dialog.text = L"15";
        dialog.Build(window.Root());
    }

    // Sends a press and a release at the same point. The event is reused, so the button and
    // position stay the same and only the kind changes.
    void Click(float x, float y)
    {
        PlatformEvent event;
        event.kind = PlatformEventKind::MouseDown;
        event.button = PlatformMouseButton::Left;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
        event.kind = PlatformEventKind::MouseUp;
        DeliverToWindow(window, event);
    }
    void ClickView(uiView* view)
    {
        // Takes the middle of the frame as window coordinates, with no parent's offset added. A
        // frame from 20 to 100 across is clicked at 60.
        Click((view->frame.left + view->frame.right) / 2, (view->frame.top + view->frame.bottom) / 2);
    }

    // The order matters: the window is given the port's address, so the port is declared first and
    // destroyed after it.
    FakeWindowPort port;
    ViewHostWindow window;
    ScreenSizeDialog dialog{&store};
};

TEST(ScreenSizeDialogTest, TheDialogShowsFifteenAndItsButtonsAnswer)
{
    {
        DialogWindowFixture f;
        ASSERT_NE(f.dialog.edit, nullptr);
        EXPECT_EQ(f.dialog.edit->editView->text, L"15");
        f.ClickView(f.dialog.okButton);
        EXPECT_EQ(f.dialog.result, DialogResult::Ok);
        EXPECT_EQ(f.Stored(), "15.000000");
    }
    {
        DialogWindowFixture f;
        f.ClickView(f.dialog.cancelButton);
        EXPECT_EQ(f.dialog.result, DialogResult::Cancel);
        // Cancel stores the same 15 that OK stored from the field above, so only the result tells
        // the two buttons apart.
        EXPECT_EQ(f.Stored(), "15.000000");
    }
}

TEST(ScreenSizeDialogTest, TypedTextReachesTheFieldAndEnterAnswersOk)
{
    DialogWindowFixture f;
    // The click starts editing, which asks the port for text input. Without it the typed text
    // would have no field to go to.
    f.ClickView(f.dialog.edit);
    ASSERT_TRUE(f.dialog.edit->editView->IsEditing());
    EXPECT_EQ(f.port.calls.back(), "start-text");
    // The whole text is selected when editing begins: typing replaces it.
    PlatformEvent typed;
    typed.kind = PlatformEventKind::TextInput;
    typed.text = "23.8";
    DeliverToWindow(f.window, typed);
    EXPECT_EQ(f.dialog.edit->editView->text, L"23.8");
    EXPECT_TRUE(f.window.Key(0x0D, 0));
    EXPECT_EQ(f.dialog.result, DialogResult::Ok);
    // The size is held as a float, and the float nearest to 23.8 lies just below it, at about
    // 23.7999992, which gives 23.799999 with six decimals.
    EXPECT_EQ(f.Stored(), "23.799999");
}

TEST(ScreenSizeDialogTest, AnInvalidTextKeepsTheDialogOpen)
{
    DialogWindowFixture f;
    f.ClickView(f.dialog.edit);
    PlatformEvent typed;
    typed.kind = PlatformEventKind::TextInput;
    typed.text = "1.2.3";
    DeliverToWindow(f.window, typed);
    f.ClickView(f.dialog.okButton);
    EXPECT_EQ(f.dialog.result, DialogResult::None);
    EXPECT_EQ(f.messages.texts, (Strings{"请输入合法数字!"}));
    // Nothing is written for a refused text, not even the default that Cancel stores.
    EXPECT_EQ(f.Stored(), "");
}

}  // namespace
}  // namespace Velkor
