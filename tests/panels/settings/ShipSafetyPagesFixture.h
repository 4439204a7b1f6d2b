// The own ship, other ships and safety pages on the settings block's test screen: the page pushed on the block, a
// spy of the settings consumers that notes every value handed on as a short text, the main chart view's redraw
// requests, and the editor and choice forms driven by scripted mouse input and typed text.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "panels/settings/ShipSafetyPages.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "traffic/EngineRenderParameters.h"
#include "ui/FormTitle.h"
#include "ui/SelectionForm.h"
#include "ui/TextView.h"
#include "ui/uiList.h"
#include "ui/uiSwitch.h"

namespace Velkor::SettingsTesting {

// Drives the pages made by MakeShipSafetyPages through simulated clicks and typing, and records
// what they pass to the settings consumers as lines of text. SetUp builds a screen and puts a spy
// in the hooks; a test then opens a page, acts on its rows or forms, and compares the texts from
// Take or the stored keys. Number, Flag and Display fix the wording, so changing one alters the
// expected texts of the spy methods using it. Page, row and form helpers need SetUp to have run,
// and row and form helpers also need an open page.
inline std::string Number(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

inline std::string Flag(bool on)
{
    return on ? "1" : "0";
}

// Joins the fields in a fixed order: head line, vector line, vector seconds, past track, past
// track seconds. With the head line on, the vector off at 360 and the track on at 600, the result
// is "1 0 360 1 600".
inline std::string Display(const ShipDisplayValues& v)
{
    return Flag(v.headLine) + " " + Flag(v.vectorLine) + " " + std::to_string(v.vectorSeconds) + " " +
           Flag(v.pastTrack) + " " + std::to_string(v.pastTrackSeconds);
}

// Each override appends one text: a prefix, then the arguments in signature order, separated by
// spaces. Consumer calls not overridden here leave no entry in the log.
class PageSpy : public SettingsConsumers {
public:
    // Floats get two decimals and the time stays whole, so (true, false, 0.5, 1, 600) is noted as
    // "alarms 1 0 0.50 1.00 600".
    void SetAlarmSettings(bool deviation, bool collision, float maxXtd, float dcpa, int32_t tcpa) override
    {
        calls.push_back("alarms " + Flag(deviation) + " " + Flag(collision) + " " + Number(maxXtd) + " " +
                        Number(dcpa) + " " + std::to_string(tcpa));
    }
    void SetOwnShipDimensions(int32_t length, int32_t width, int32_t left, int32_t trail) override
    {
        calls.push_back("dimensions " + std::to_string(length) + " " + std::to_string(width) + " " +
                        std::to_string(left) + " " + std::to_string(trail));
    }
    void SetOwnDraught(uint16_t tenths) override { calls.push_back("draught " + std::to_string(tenths)); }
    void SetManualDimensions(bool manual) override { calls.push_back("manual " + Flag(manual)); }
    void SetOwnShipDisplay(const ShipDisplayValues& values) override { calls.push_back("own " + Display(values)); }
    void SetBeamLine(bool shown) override { calls.push_back("beam " + Flag(shown)); }
    void SetPredictedOutlines(bool shown, int32_t step, int32_t count) override
    {
        calls.push_back("prediction " + Flag(shown) + " " + std::to_string(step) + " " + std::to_string(count));
    }
    void SetOwnDockMode(bool on) override { calls.push_back("own dock " + Flag(on)); }
    void SetOwnSoundingAlert(bool on, float depth, float range) override
    {
        calls.push_back("own sounding " + Flag(on) + " " + Number(depth) + " " + Number(range));
    }
    void SetCurvedVector(bool on) override { calls.push_back("curved " + Flag(on)); }
    void SetOtherShipDisplay(const ShipDisplayValues& values) override { calls.push_back("other " + Display(values)); }
    void SetTargetDropTime(int32_t seconds) override { calls.push_back("drop " + std::to_string(seconds)); }
    // The uint8_t is promoted to int by to_string, so choice 2 gives "label 2" and not a
    // character.
    void SetLabelChoice(uint8_t choice) override { calls.push_back("label " + std::to_string(choice)); }
    void SetAisDockMode(bool on) override { calls.push_back("ais dock " + Flag(on)); }
    void SetAisSoundingAlert(bool on, float depth, float range) override
    {
        calls.push_back("ais sounding " + Flag(on) + " " + Number(depth) + " " + Number(range));
    }

    // Swapping leaves the log empty, so the next Take returns only the calls made after this one,
    // oldest first.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
};

class ShipSafetyPagesTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = std::make_unique<SettingsScreen>();
        AppCoreHooks hooks;
        hooks.settings.push_back(&spy);
        // Must follow the creation of the screen, whose constructor installs its own consumers and
        // would otherwise displace the spy.
        SetAppCoreHooks(std::move(hooks));
        UI::SettingsPageMaker() = &UI::MakeShipSafetyPages;
        EngineRenderParameters::Instance().curveVector.store(0);
    }

    void TearDown() override
    {
        MainChartView().EnableViewRendering(false);
        EngineRenderParameters::Instance().curveVector.store(0);
        // The screen's destructor installs empty hooks. Resetting it here does so while the spy
        // still exists; left to member destruction, the spy, declared last, would go first and the
        // hooks would still point to it.
        s.reset();
    }

    // The block opened on the page (settings record as the test left it).
    void OpenPage(int page, const wchar_t* title)
    {
        s->Open();
        s->block->pageRoot->PushPage(page, title);
        s->Relayout();
        ASSERT_NE(s->Page(), nullptr);
        ASSERT_EQ(static_cast<int>(s->Page()->id), page);
    }

    // The page built again from the record, as Back to it does.
    void Rebuild(int page)
    {
        s->block->pageRoot->PushPage(page, L"again");
        s->block->pageRoot->Back();
        s->Relayout();
        ASSERT_EQ(static_cast<int>(s->Page()->id), page);
    }

    // Null when no such form is open, which is how Enter and CancelEditor detect that it closed.
    UI::InputForm* Editor() { return dynamic_cast<UI::InputForm*>(s->host->root.FindView(UI::InputForm::kFormId)); }
    UI::SelectionForm* Choice()
    {
        return dynamic_cast<UI::SelectionForm*>(s->host->root.FindView(UI::SelectionForm::kFormId));
    }

    // Types the text into the open editor and presses OK: true when the form closed (the entry was taken).
    bool Enter(const std::string& text)
    {
        UI::InputForm* form = Editor();
        // ASSERT_NE cannot be used in a function that returns a value, hence EXPECT_NE with an
        // explicit return. False therefore means either no editor was open or the entry left it
        // open.
        EXPECT_NE(form, nullptr) << text;
        if (form == nullptr) {
            return false;
        }
        s->Type(form->editView, text);
        s->Click(form->pack.FindView(UI::InputForm::kOkId));
        return Editor() == nullptr;
    }

    void CancelEditor()
    {
        if (UI::InputForm* form = Editor()) {
            s->Click(form->pack.FindView(UI::InputForm::kCancelId));
        }
        ASSERT_EQ(Editor(), nullptr);
    }

    // Taps the row, then the entry of the choice form (by its index) and OK.
    void Pick(int row, unsigned entry)
    {
        s->ClickRow(row);
        UI::SelectionForm* form = Choice();
        ASSERT_NE(form, nullptr) << row;
        uiPack* item = form->list->VisiblePack(entry);
        ASSERT_NE(item, nullptr) << entry;
        s->Click(&item->rootGroup);
        // Checked before OK, so a click that failed to select the entry is reported here and not
        // as a wrong setting later.
        ASSERT_EQ(form->list->Model().selected, static_cast<int>(entry));
        s->Click(form->pack.FindView(UI::SelectionForm::kOkId));
        ASSERT_EQ(Choice(), nullptr);
    }

    // Null if the index is outside the page's blocks or the row is of another type; Toggle behaves
    // likewise.
    UI::BkStNormalItem* Value(int row) { return s->RowAt(row); }
    UI::BkStSwitchItem* Toggle(int row) { return s->RowAt<UI::BkStSwitchItem>(row); }
    std::string Stored(const char* key) { return s->Stored(key); }

    void TapSwitch(int row)
    {
        UI::BkStSwitchItem* item = Toggle(row);
        ASSERT_NE(item, nullptr) << row;
        // Clicks the centre of the switch itself, whereas ClickRow aims at the centre of the whole
        // row.
        s->Click(item->Switch);
    }

    // Draws the whole window once, as a paint does.
    void Paint()
    {
        Image image;
        Canvas canvas;
        // Same size as the window host set up by SettingsScreen, so the full layout fits the
        // image.
        ASSERT_TRUE(image.Create(1280, 800));
        ASSERT_TRUE(canvas.BeginImage(image));
        canvas.BeginDraw();
        s->host->root.Draw(&canvas);
        canvas.EndDraw();
    }

    std::unique_ptr<SettingsScreen> s;
    PageSpy spy;
};

}  // namespace Velkor::SettingsTesting
