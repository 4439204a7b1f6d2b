// The serial and network source forms: their views, the saves with what they store and report, the refused fields
// with their red frame and toast, and Cancel and the close button.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/settings/SourceForms.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "ui/uiEditView.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
using UI::COMSettingForm;
using UI::ServerForm;
using UI::SourceForm;

// Finds the form by its class's kFormId and casts it, so null means no view has that id or the
// view is of another type. The tests read null as "the form has closed" and compare a non-null
// result with the form they created.
template <typename Form>
Form* Shown(SettingsScreen& s)
{
    return dynamic_cast<Form*>(s.host->root.FindView(Form::kFormId));
}

// Draws the field into a recording canvas and judges it by the first stroked rectangle alone. A
// field with no stroked rectangle counts as not red, and a red one drawn after another outline
// would be missed, so the frame must stay the first stroke DrawField makes.
bool FramedRed(SourceForm* form, uiEditView* field)
{
    RecordingCanvas rc(1280, 800);
    SourceForm::DrawField(form, field, &rc.Canvas());
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Rect && r.mode == PaintMode::Stroke) {
            return r.strokeColor.Word() == 0xFF0000E6u;
        }
    }
    return false;
}

TEST(SourceFormsTest, SerialFormLaysOutItsFieldsFromTheRecord)
{
    // The record is filled before the form is created, because the field texts expected below, 4
    // and 9600, come from it.
    SettingsScreen s;
    CurrentSettings().ComPort = 4;
    CurrentSettings().ComBaudRate = 9600;
    auto* form = new COMSettingForm;
    ASSERT_NE(s.host->root.ShowForm(form, 0x50000000, false), nullptr);
    s.host->root.Layout();
    EXPECT_EQ(form->titleRow->title, L"串口设置");
    EXPECT_EQ(form->firstField->text, L"4");
    EXPECT_EQ(form->secondField->text, L"9600");
    EXPECT_EQ(form->firstField->maxLength, 20);
    EXPECT_EQ(form->firstHint, L"请输入端口号，例如：1");
    EXPECT_EQ(form->secondHint, L"请输入波特率，例如：8192");
    // 5 pixels to the unit: 60 × 38 units.
    EXPECT_FLOAT_EQ(form->frame.Width(), 300.0f);
    EXPECT_FLOAT_EQ(form->frame.Height(), 190.0f);
    // Against the 1280 by 800 canvas used below, the form is centred across at 640, but its middle
    // lies at 360, which is 0.45 of the height rather than half.
    EXPECT_FLOAT_EQ(form->frame.left + form->frame.Width() / 2, 640.0f);
    EXPECT_FLOAT_EQ(form->frame.top + form->frame.Height() / 2, 360.0f);
    const RectF label = form->pack.FindView(SourceForm::kFirstLabelId)->frame;
    // At 5 pixels to the unit the label is 18 units wide, the field starts where it ends, and 5
    // units stay free at the right edge.
    EXPECT_FLOAT_EQ(label.Width(), 90.0f);
    EXPECT_FLOAT_EQ(form->firstField->frame.left, label.right);
    EXPECT_FLOAT_EQ(form->firstField->frame.right, 300.0f - 25.0f);
    const RectF cancel = form->pack.FindView(SourceForm::kCancelId)->frame;
    const RectF ok = form->pack.FindView(SourceForm::kOkId)->frame;
    // The buttons are placed from the right edge: Cancel spans 217.5 to 272.5, and OK spans 150 to
    // 207.5, which leaves a gap of 2 units between them.
    EXPECT_FLOAT_EQ(cancel.left, 300.0f - 82.5f);
    EXPECT_FLOAT_EQ(cancel.right, 300.0f - 27.5f);
    EXPECT_FLOAT_EQ(ok.right, cancel.left - 10.0f);
    EXPECT_FLOAT_EQ(ok.left, cancel.left - 67.5f);
    EXPECT_FLOAT_EQ(cancel.top, form->secondField->frame.bottom + 15.0f);
    // An empty field shows its hint in grey; a field not being edited is outlined in white.
    form->firstField->SetText(L"");
    RecordingCanvas rc(1280, 800);
    SourceForm::DrawField(form, form->firstField, &rc.Canvas());
    bool hint = false;
    bool outline = false;
    for (const CanvasRecord& r : rc.Log().Records()) {
        // Both flags gather over the whole log, so the drawing order does not matter here, unlike
        // in FramedRed. The hint counts only when its text and its grey occur in the same record.
        hint = hint || (r.op == CanvasOp::Text && r.text == L"请输入端口号，例如：1" && r.color.Word() == 0xC8808080u);
        outline = outline || (r.op == CanvasOp::Rect && r.strokeColor.Word() == 0xE8FFFFFFu);
    }
    EXPECT_TRUE(hint);
    EXPECT_TRUE(outline);
}

TEST(SourceFormsTest, SerialSaveStoresInOrderAndReportsTheRowText)
{
    SettingsScreen s;
    auto* form = new COMSettingForm;
    // Collecting the reported texts in a vector lets one comparison prove both the wording and
    // that the callback ran exactly once.
    std::vector<std::string> saved;
    form->OnSaved = [&saved](const std::string& text) { saved.push_back(text); };
    ASSERT_NE(s.host->root.ShowForm(form, 0x50000000, false), nullptr);
    s.host->root.Layout();
    s.Type(form->firstField, "3");
    s.Type(form->secondField, "38400");
    s.Click(form->pack.FindView(SourceForm::kOkId));
    // From here on the test goes through the screen and the settings, not through the form
    // pointer, as the form has left the view tree.
    EXPECT_EQ(Shown<COMSettingForm>(s), nullptr);
    EXPECT_EQ(saved, std::vector<std::string>{"COM3 : 38400"});
    EXPECT_EQ(CurrentSettings().PosDev, 2);
    EXPECT_EQ(CurrentSettings().ComPort, 3);
    EXPECT_EQ(CurrentSettings().ComBaudRate, 38400);
    EXPECT_EQ(s.Stored("PosDev"), "2");
    EXPECT_EQ(s.Stored("ComPort"), "3");
    EXPECT_EQ(s.Stored("ComBaudRate"), "38400");
    // Comparing the whole list fixes the order of the keys and also fails if the save stores an
    // additional one.
    EXPECT_EQ(s.StoredKeys(), (std::vector<std::string>{"PosDev", "ComPort", "ComBaudRate"}));
}

TEST(SourceFormsTest, SerialFormRefusesWhatTheSerialSourceCannotOpen)
{
    // Each case says which of the two fields must be refused, so a valid field next to a bad one
    // is checked for staying unmarked.
    struct Case {
        const char* port;
        const char* rate;
        bool portRefused;
        bool rateRefused;
    };
    // The whole text has to be a plain number: 3.9 and 1e3 would pass a parser that stops at the
    // first odd character, as 3 and 1. The twenty-digit values exceed 64 bits. For the rate, being
    // a number is not enough, as 8192 and 14400 show. The last case proves that the second field
    // is still judged once the first is refused.
    const Case cases[] = {
        {"0", "38400", true, false},      {"3.9", "38400", true, false},  {"1e3", "38400", true, false},
        {"-", "38400", true, false},      {"abc", "38400", true, false},  {"99999999999999999999", "38400", true, false},
        {"1025", "38400", true, false},   {"+7", "38400", true, false},   {"", "38400", true, false},
        {"3", "8192", false, true},       {"3", "0", false, true},        {"3", "99999999999999999999", false, true},
        {"3", "14400", false, true},      {"0", "8192", true, true},
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps the typed text, toasts and stored keys of one case out
        // of the next.
        SettingsScreen s;
        auto* form = new COMSettingForm;
        int saves = 0;
        form->OnSaved = [&saves](const std::string&) { ++saves; };
        ASSERT_NE(s.host->root.ShowForm(form, 0x50000000, false), nullptr);
        s.host->root.Layout();
        s.Type(form->firstField, c.port);
        s.Type(form->secondField, c.rate);
        s.Click(form->pack.FindView(SourceForm::kOkId));
        // This has to be an ASSERT, because the lines below read the form's members and need it to
        // be still open.
        ASSERT_EQ(Shown<COMSettingForm>(s), form) << c.port << " " << c.rate;
        EXPECT_EQ(form->firstRefused, c.portRefused) << c.port;
        EXPECT_EQ(form->secondRefused, c.rateRefused) << c.rate;
        // The frames show once the edit window has left the fields.
        s.editWindow->ReleaseFocus();
        EXPECT_EQ(FramedRed(form, form->firstField), c.portRefused);
        EXPECT_EQ(FramedRed(form, form->secondField), c.rateRefused);
        EXPECT_EQ(s.TakeToast(), L"请输入合法数字!");
        EXPECT_EQ(saves, 0);
        // A refusal is all or nothing: with port 3 and rate 8192 the port is valid, yet ComPort
        // keeps its default of 1 and neither key is stored.
        EXPECT_EQ(CurrentSettings().PosDev, SettingsRecord{}.PosDev);
        EXPECT_EQ(CurrentSettings().ComPort, 1);
        EXPECT_EQ(s.Stored("PosDev"), "<absent>");
        EXPECT_EQ(s.Stored("ComPort"), "<absent>");
        // Typing again clears the red frame.
        s.Type(form->firstField, "2");
        EXPECT_FALSE(form->firstRefused);
    }
}

TEST(SourceFormsTest, ServerSaveStoresInOrderWritesTheRowAndCallsBack)
{
    SettingsScreen s;
    // The form keeps working with this row through the pointer, so the row has to live until the
    // save. Its old text makes the rewrite visible.
    UI::BkStNormalItem row;
    row.ValueText = L"old";
    auto* form = new ServerForm(&row);
    int saves = 0;
    // Unlike the serial form's callback this one receives no text, as the form writes host and
    // port into the row itself.
    form->OnSaved = [&saves] { ++saves; };
    ASSERT_NE(s.host->root.ShowForm(form, 0x50000000, false), nullptr);
    s.host->root.Layout();
    EXPECT_EQ(form->titleRow->title, L"服务器设置");
    EXPECT_EQ(form->firstField->text, L"192.168.1.1");
    EXPECT_EQ(form->secondField->text, L"2000");
    s.Type(form->firstField, "127.0.0.1");
    s.Type(form->secondField, "2001");
    s.Click(form->pack.FindView(SourceForm::kOkId));
    EXPECT_EQ(Shown<ServerForm>(s), nullptr);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(row.ValueText, L"127.0.0.1:2001");
    EXPECT_EQ(CurrentSettings().WifiHost, "127.0.0.1");
    EXPECT_EQ(CurrentSettings().WifiPort, 2001);
    // A network save selects source 1, where the serial save selects 2, so saving either form also
    // switches the position source.
    EXPECT_EQ(CurrentSettings().PosDev, 1);
    EXPECT_EQ(s.Stored("PosDev"), "1");
    EXPECT_EQ(s.Stored("WifiHost"), "127.0.0.1");
    EXPECT_EQ(s.Stored("WifiPort"), "2001");
    EXPECT_EQ(s.StoredKeys(), (std::vector<std::string>{"PosDev", "WifiHost", "WifiPort"}));
}

TEST(SourceFormsTest, ServerFormRefusesBadHostsAndPorts)
{
    struct Case {
        const char* host;
        const char* port;
        bool hostRefused;
        bool portRefused;
        // The expected toast differs by field. When both are refused, as in the last case, the
        // host's message is the one shown.
        std::wstring toast;
    };
    // The hosts fail for being empty, for a space, for a leading hyphen and for a part above 255.
    // The ports fail for a trailing letter, for zero, for 65536, which is one past the 16-bit
    // maximum, and for being empty.
    const std::vector<Case> cases = {
        {"", "2000", true, false, L"请输入服务器地址"},
        {"a b", "2000", true, false, L"请输入服务器地址"},
        {"-bad.example", "2000", true, false, L"请输入服务器地址"},
        {"256.1.1.1", "2000", true, false, L"请输入服务器地址"},
        {"127.0.0.1", "2000x", false, true, L"请输入合法数字!"},
        {"127.0.0.1", "0", false, true, L"请输入合法数字!"},
        {"127.0.0.1", "65536", false, true, L"请输入合法数字!"},
        {"127.0.0.1", "", false, true, L"请输入合法数字!"},
        {"", "0", true, true, L"请输入服务器地址"},
    };
    for (const Case& c : cases) {
        SettingsScreen s;
        UI::BkStNormalItem row;
        row.ValueText = L"old";
        auto* form = new ServerForm(&row);
        int saves = 0;
        form->OnSaved = [&saves] { ++saves; };
        ASSERT_NE(s.host->root.ShowForm(form, 0x50000000, false), nullptr);
        s.host->root.Layout();
        s.Type(form->firstField, c.host);
        s.Type(form->secondField, c.port);
        s.Click(form->pack.FindView(SourceForm::kOkId));
        ASSERT_EQ(Shown<ServerForm>(s), form) << c.host << " " << c.port;
        EXPECT_EQ(form->firstRefused, c.hostRefused) << c.host;
        EXPECT_EQ(form->secondRefused, c.portRefused) << c.port;
        s.editWindow->ReleaseFocus();
        EXPECT_EQ(FramedRed(form, form->firstField), c.hostRefused);
        EXPECT_EQ(FramedRed(form, form->secondField), c.portRefused);
        EXPECT_EQ(s.TakeToast(), c.toast);
        EXPECT_EQ(saves, 0);
        // The row is written only by a successful save, so a refused form leaves the old text in
        // the menu.
        EXPECT_EQ(row.ValueText, L"old");
        EXPECT_EQ(CurrentSettings().WifiHost, "192.168.1.1");
        EXPECT_EQ(s.Stored("WifiHost"), "<absent>");
        EXPECT_EQ(s.Stored("PosDev"), "<absent>");
    }
    // Single-label names and hyphens inside a label pass. Digits in three parts are not taken as a
    // name, an empty label between two dots fails, and a port may not be appended to the host,
    // since it has its own field.
    EXPECT_TRUE(UI::IsHostText(L"pilot-box.local"));
    EXPECT_TRUE(UI::IsHostText(L"localhost"));
    EXPECT_FALSE(UI::IsHostText(L"1.2.3"));
    EXPECT_FALSE(UI::IsHostText(L"a..b"));
    EXPECT_TRUE(UI::IsHostText(L"::1"));
    EXPECT_FALSE(UI::IsHostText(L":::1"));
    EXPECT_FALSE(UI::IsHostText(L"host:2000"));
}

TEST(SourceFormsTest, CancelAndCloseWriteNothingAndCallNothing)
{
    // Both ways out must behave alike, so the same steps run once with Cancel and once with the
    // title's close button.
    for (bool useClose : {false, true}) {
        SettingsScreen s;
        UI::BkStNormalItem row;
        row.ValueText = L"old";
        auto* server = new ServerForm(&row);
        // Both forms add to this one counter, so a single zero at the end covers the two
        // callbacks.
        int calls = 0;
        server->OnSaved = [&calls] { ++calls; };
        ASSERT_NE(s.host->root.ShowForm(server, 0x50000000, false), nullptr);
        s.host->root.Layout();
        // A valid, changed value is typed first; without it, a form that wrongly saved on leaving
        // could go unnoticed.
        s.Type(server->firstField, "127.0.0.1");
        s.Click(useClose ? server->pack.FindView(UI::FormTitle::kCloseButtonId)
                         : server->pack.FindView(SourceForm::kCancelId));
        EXPECT_EQ(Shown<ServerForm>(s), nullptr);

        auto* com = new COMSettingForm;
        com->OnSaved = [&calls](const std::string&) { ++calls; };
        ASSERT_NE(s.host->root.ShowForm(com, 0x50000000, false), nullptr);
        s.host->root.Layout();
        s.Type(com->firstField, "5");
        s.Click(useClose ? com->pack.FindView(UI::FormTitle::kCloseButtonId) : com->pack.FindView(SourceForm::kCancelId));
        EXPECT_EQ(Shown<COMSettingForm>(s), nullptr);

        EXPECT_EQ(calls, 0);
        EXPECT_EQ(row.ValueText, L"old");
        EXPECT_EQ(CurrentSettings().WifiHost, "192.168.1.1");
        EXPECT_EQ(CurrentSettings().ComPort, 1);
        // The list joins the keys of both forms, including the PosDev they share.
        for (const char* key : {"PosDev", "WifiHost", "WifiPort", "ComPort", "ComBaudRate"}) {
            EXPECT_EQ(s.Stored(key), "<absent>") << key;
        }
    }
}

}  // namespace
}  // namespace Velkor
