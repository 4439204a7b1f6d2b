// The settings block's screen for tests: an open settings store in a temporary folder, a fresh settings record, a
// 1280 × 800 window host at 0.2 mm per pixel on a fake clock with its edit window, a tool shelf (view 119) with the
// settings block in it, a fake of the settings consumers installed as the later subsystems' consumer (it notes the
// calls the pages make), fakes of the main menu's other services, and scripted mouse input with the toasts as text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "base/Text.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/MainMenuPage.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/SpaceActions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/EditTestSupport.h"
#include "ui/FormTitle.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

namespace Velkor::SettingsTesting {

// Notes the position input, service and rate-of-turn calls as short texts.
class RecordingConsumers : public SettingsConsumers {
public:
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        calls.push_back("nmea " + host + ":" + std::to_string(port));
    }
    void SetNmeaClientStopped(bool stopped) override { calls.push_back(stopped ? "nmea stop" : "nmea go"); }
    void RemoveNmeaClient() override { calls.push_back("nmea remove"); }
    void OpenSerialPort(int32_t port, int32_t baudRate) override
    {
        calls.push_back("serial open " + std::to_string(port) + " " + std::to_string(baudRate));
    }
    void CloseSerialPort() override { calls.push_back("serial close"); }
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        host = "127.0.0.1";
        port = 9100;
        return true;
    }
    void RegisterAisClient(const std::string&, int32_t) override { calls.push_back("ais register"); }
    void SetAisClientStopped(bool stopped) override { calls.push_back(stopped ? "ais stop" : "ais go"); }
    void RemoveAisClient() override { calls.push_back("ais remove"); }
    void SetRotSource(uint8_t source) override { calls.push_back("rot " + std::to_string(source)); }

    std::vector<std::string> calls;
};

class SettingsScreen {
public:
    SettingsScreen()
    {
        clock.SetCalendarSeconds(1765500000);
        EXPECT_TRUE(KeyValueTable::Open(temp.Join("settings.db"), "settings"));
        CurrentSettings() = SettingsRecord{};
        AppCoreHooks hooks;
        hooks.settings.push_back(&consumers);
        SetAppCoreHooks(std::move(hooks));
        UI::MainMenuServices& services = UI::MainMenuServicesInUse();
        services = {};
        // No cloud space unless a test brings one.
        SettingsSpaceManager() = [] { return static_cast<SpaceManager*>(nullptr); };
        services.playbackActive = [this] { return playback; };
        services.setDownMode = [this](uint8_t mode) { downModes.push_back(mode); };
        services.clearTargets = [this] { ++targetClears; };
        services.resetMeetingTable = [this] { ++meetingResets; };
        UI::ToolOthers::BoardingActive() = [this] { return boarding; };
        host->Resize(1280, 800);
        shelf = new UI::TransShelf;
        shelf->id = MainViewId::kToolShelf;
        shelf->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        host->root.AddToRoot(shelf);
    }

    ~SettingsScreen()
    {
        editWindow.reset();
        host.reset();
        UI::MainMenuServicesInUse() = {};
        SettingsSpaceManager() = nullptr;
        UI::ToolOthers::BoardingActive() = nullptr;
        UI::SettingsPageMaker() = nullptr;
        SetAppCoreHooks(AppCoreHooks{});
        KeyValueTable::CloseGlobal();
        CurrentSettings() = SettingsRecord{};
    }

    // A new settings block at the end of the tool shelf, laid out.
    void Open()
    {
        block = new UI::BkSettings;
        block->OnClose = [this] { ++closes; };
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host->root.Layout();
    }

    uiShelf* Page() { return block->pageRoot->CurrentPage(); }

    template <typename Row = UI::BkStNormalItem>
    Row* RowAt(int index)
    {
        uiShelf* page = Page();
        if (page == nullptr || index < 0 || static_cast<size_t>(index) >= page->Model().blocks.size()) {
            return nullptr;
        }
        return dynamic_cast<Row*>(page->Model().blocks[static_cast<size_t>(index)]);
    }

    void Relayout()
    {
        host->root.Layout();
        if (uiShelf* page = Page()) {
            page->ReloadData();
        }
        host->root.Layout();
    }

    std::string Stored(const char* key)
    {
        bool found = false;
        std::string value = KeyValueTable::Settings().Get(key, &found);
        return found ? value : std::string("<absent>");
    }

    // The stored keys in the order of their first writes.
    std::vector<std::string> StoredKeys()
    {
        std::vector<std::string> keys;
        SqlStatement query(*KeyValueTable::Settings().GetStore(), "SELECT key FROM settings ORDER BY rowid");
        while (query.Step() == kSqlRow) {
            keys.emplace_back(query.ColumnText(0));
        }
        return keys;
    }

    // The text of the toast after the next timer step (empty without one); the toast is hidden again.
    std::wstring TakeToast()
    {
        host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(host->root.FindView(0x30000));
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        HideToast(&host->root);
        host->root.OnTimer();
        return text;
    }

    static std::pair<float, float> Centre(const uiView* view)
    {
        const float x = view->hostPack != nullptr ? view->hostPack->originX : 0.0f;
        const float y = view->hostPack != nullptr ? view->hostPack->originY : 0.0f;
        return {x + (view->frame.left + view->frame.right) / 2, y + (view->frame.top + view->frame.bottom) / 2};
    }

    void Wait(int milliseconds)
    {
        while (milliseconds > 0) {
            clock.AdvanceMilliseconds(10);
            host->Timer();
            milliseconds -= 10;
        }
    }

    void Press(const uiView* view)
    {
        const auto [x, y] = Centre(view);
        host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        Wait(20);
    }

    void Release(const uiView* view)
    {
        const auto [x, y] = Centre(view);
        host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
        Wait(500);
    }

    // A left click at the view's centre, then the double-tap window let pass.
    void Click(const uiView* view)
    {
        ASSERT_NE(view, nullptr);
        Press(view);
        Release(view);
    }

    void DoubleClick(const uiView* view)
    {
        ASSERT_NE(view, nullptr);
        const auto [x, y] = Centre(view);
        host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        for (int i = 0; i < 2; ++i) {
            host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
            Wait(20);
            host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
            Wait(40);
        }
        Wait(500);
    }

    void ClickRow(int index)
    {
        UI::BkStItem* row = RowAt<UI::BkStItem>(index);
        ASSERT_NE(row, nullptr) << "row " << index;
        Click(&row->pack.rootGroup);
    }

    // Clicks the field, types the text over what it held.
    void Type(uiEditView* field, const std::string& utf8)
    {
        ASSERT_NE(field, nullptr);
        Click(field);
        ASSERT_TRUE(field->IsEditing());
        editWindow->TextInput(utf8.empty() ? std::string() : utf8);
        if (utf8.empty()) {
            field->SetText(L"");
        }
    }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    TestSupport::TempDir temp;
    RecordingConsumers consumers;
    std::unique_ptr<uiWindowHost> host = std::make_unique<uiWindowHost>();
    TestSupport::FakeClipboard clipboard;
    TestSupport::FakeTextInput textInput;
    std::unique_ptr<uiEditWindow> editWindow = std::make_unique<uiEditWindow>(host->root, &clipboard, &textInput);
    uiShelf* shelf = nullptr;
    UI::BkSettings* block = nullptr;
    int closes = 0;
    bool playback = false;
    bool boarding = false;
    int targetClears = 0;
    int meetingResets = 0;
    std::vector<uint8_t> downModes;
};

}  // namespace Velkor::SettingsTesting
