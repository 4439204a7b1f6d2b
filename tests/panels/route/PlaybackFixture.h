// The playback strip's screen for tests: a temporary history folder with two recorded days written by the day
// files' own writer (and their companions), the shared fake clock and a pinned time zone (HistoryTest), a
// 1280 × 800 window host at 0.2 mm per pixel with stand-ins for the tool bar (view 101) and the chart tools panel
// (view 1017), a settings consumer that logs what the live inputs are told, paints into an image, and the toasts as
// text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "base/Text.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/route/HisDbForm.h"
#include "panels/route/Playback.h"
#include "panels/route/PlaybackEntry.h"
#include "panels/route/PlaybackMode.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/route/StandInView.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

namespace Velkor::PlaybackTesting {

// What the live inputs are told, one entry per call.
class InputLog : public SettingsConsumers {
public:
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        host = "127.0.0.1";
        port = 17001;
        return true;
    }
    void RegisterAisClient(const std::string& host, int32_t port) override
    {
        calls.push_back("ais at " + host + ":" + std::to_string(port));
    }
    void SetAisClientStopped(bool stopped) override { calls.push_back(stopped ? "ais stop" : "ais go"); }
    void RemoveAisClient() override { calls.push_back("ais remove"); }
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        calls.push_back("nmea at " + host + ":" + std::to_string(port));
    }
    void SetNmeaClientStopped(bool stopped) override { calls.push_back(stopped ? "nmea stop" : "nmea go"); }
    void RemoveNmeaClient() override { calls.push_back("nmea remove"); }
    void OpenSerialPort(int32_t port, int32_t baudRate) override
    {
        calls.push_back("serial open " + std::to_string(port) + " " + std::to_string(baudRate));
    }
    void CloseSerialPort() override { calls.push_back("serial close"); }

    std::vector<std::string> calls;
};

// A block of a day file: the own ship by its GPS at a position.
inline std::vector<uint8_t> OwnBlock(double latitude, double longitude)
{
    ShipRecord record;
    record.latitude = TestSupport::Micro(latitude);
    record.longitude = TestSupport::Micro(longitude);
    record.sog = 3000;
    record.cog = 9000;
    record.accuracy = 1;
    record.source = kSourceGpsSentence;
    std::vector<uint8_t> bytes;
    record.WriteOwnBlock(SourceMode::OwnGps, bytes);
    return bytes;
}

inline std::vector<uint8_t> TargetBlock(double latitude, double longitude)
{
    ShipRecord record;
    record.latitude = TestSupport::Micro(latitude);
    record.longitude = TestSupport::Micro(longitude);
    record.sog = 1500;
    record.cog = 27000;
    record.source = kSourceAisServer;
    std::vector<uint8_t> bytes;
    record.WriteTargetBlock(bytes);
    return bytes;
}

// A day file: own rows every step seconds over the span from start (none when step is 0), and a target row every
// 30 s over the same span.
inline void WriteDay(const std::string& name, int64_t start, int64_t span, int64_t step)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath(name), true));
    ASSERT_TRUE(db.Source().Begin());
    for (int64_t t = 0; step > 0 && t <= span; t += step) {
        ASSERT_TRUE(db.AppendOwn(start + t, OwnBlock(31.0 + 0.0001 * static_cast<double>(t), 122.0)));
    }
    for (int64_t t = 0; t <= span; t += 30) {
        ASSERT_TRUE(db.AppendTarget(413000099u, start + t, TargetBlock(31.1, 122.1 + 0.0001 * static_cast<double>(t))));
    }
    ASSERT_TRUE(db.Source().Commit());
}

class PlaybackScreen : public TestSupport::HistoryTest {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;
    // 20 mm and 30 mm at 0.2 mm per pixel.
    static constexpr float kToolBarRight = 100.0f;
    static constexpr float kToolsPanelLeft = kWidth - 150.0f;

    PlaybackScreen()
    {
        clock_.SetCalendarSeconds(TestSupport::LocalTime(2024, 3, 12, 9, 0, 0));
        WriteDay("20240309", dayOne_, 300, 10);
        WriteDay("20240310", dayTwo_, 60, 10);
        Touch("20240309.hdb.txt", R"([413000001,"PILOT ONE"])");
        Touch("20240310.hdb.txt", R"([413000002,"",413000003,"SECOND"])");
        HistoryPlayer::Instance().ReloadNames();
        CurrentSettings() = SettingsRecord{};
        CurrentSettings().WifiHost = "127.0.0.1";
        AppCoreHooks hooks;
        hooks.settings.push_back(&inputs_);
        SetAppCoreHooks(hooks);
        UI::ToolOthers::BoardingActive() = nullptr;
        SetDisplayModePalette(0);
        host_ = std::make_unique<uiWindowHost>();
        host_->Resize(kWidth, kHeight);
        AddStandIn(MainViewId::kToolBar, 0.0f, kToolBarRight);
        AddStandIn(MainViewId::kChartToolsPanel, kToolsPanelLeft, static_cast<float>(kWidth));
        host_->root.Layout();
    }

    ~PlaybackScreen() override
    {
        host_.reset();
        UI::ToolOthers::BoardingActive() = nullptr;
        SetAppCoreHooks(AppCoreHooks{});
        CurrentSettings() = SettingsRecord{};
    }

    void AddStandIn(uiViewId viewId, float left, float right) { AddStandInView(host_->root, viewId, left, right); }

    // The strip through the main menu's entry.
    UI::Playback* Open()
    {
        UI::OpenPlaybackStripOn(host_->root);
        return Strip();
    }
    UI::Playback* Strip() { return dynamic_cast<UI::Playback*>(host_->root.FindView(MainViewId::kPlaybackForm)); }

    int StripCount()
    {
        int count = 0;
        for (uiView* child : host_->root.rootGroup.children) {
            count += child->id == MainViewId::kPlaybackForm ? 1 : 0;
        }
        return count;
    }

    // The window painted into the image (opaque black ground), the timer having run once.
    void Paint()
    {
        host_->root.Layout();
        ASSERT_TRUE(image_.Create(kWidth, kHeight));
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(image_));
        canvas.BeginDraw();
        canvas.Clear(Color(0xFF000000u));
        host_->Paint(&canvas);
        canvas.EndDraw();
    }

    // The red byte of a pixel of the last paint.
    int RedAt(float x, float y)
    {
        ImagePixelLock lock;
        if (!lock.Lock(image_)) {
            return -1;
        }
        return lock.PixelAt(static_cast<int>(x), static_cast<int>(y))[2];
    }

    // The centre of a view of any pack in window pixels.
    static std::pair<float, float> Centre(const uiView* view)
    {
        const float x = view->hostPack != nullptr ? view->hostPack->originX : 0.0f;
        const float y = view->hostPack != nullptr ? view->hostPack->originY : 0.0f;
        return {x + (view->frame.left + view->frame.right) / 2, y + (view->frame.top + view->frame.bottom) / 2};
    }

    // Timer steps of the window host, 10 ms of the fake clock each.
    void Wait(int milliseconds)
    {
        for (; milliseconds > 0; milliseconds -= 10) {
            clock_.AdvanceMilliseconds(10);
            host_->Timer();
        }
    }

    // A left click at a window point, then the double-tap window let pass.
    void ClickAt(float x, float y)
    {
        host_->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        host_->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        Wait(20);
        host_->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
        Wait(500);
    }

    // A left click at the view's centre.
    void Click(const uiView* view)
    {
        ASSERT_NE(view, nullptr);
        const auto [x, y] = Centre(view);
        ClickAt(x, y);
    }

    // A left-button drag from one window point to another in ten moves.
    void Drag(float fromX, float fromY, float toX, float toY)
    {
        host_->Mouse(uiMouseEvent{uiMouseAction::Move, fromX, fromY});
        host_->Mouse(uiMouseEvent{uiMouseAction::LeftDown, fromX, fromY});
        for (int step = 1; step <= 10; ++step) {
            Wait(20);
            const float f = static_cast<float>(step) / 10.0f;
            host_->Mouse(uiMouseEvent{uiMouseAction::Move, fromX + (toX - fromX) * f, fromY + (toY - fromY) * f});
        }
        Wait(20);
        host_->Mouse(uiMouseEvent{uiMouseAction::LeftUp, toX, toY});
        Wait(500);
    }

    // The play/pause button shows the pause glyph: the gap between its bars at the centre keeps the button's
    // colour, where the play triangle is white.
    bool ShowsPauseGlyph(UI::Playback* strip)
    {
        Paint();
        const auto [x, y] = Centre(strip->playButton);
        return RedAt(x, y) < 200;
    }

    // Applies the toast posted last (one timer step), notes its text and hides it again.
    void CollectToast()
    {
        host_->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(host_->root.FindView(0x30000));
        if (toast != nullptr && !toast->IsGone()) {
            toasts_.push_back(WideToUtf8(toast->style.text));
        }
        HideToast(&host_->root);
        host_->root.OnTimer();
    }

    // Every toast noted since the last call and the one posted last, oldest first.
    std::vector<std::string> Toasts()
    {
        CollectToast();
        std::vector<std::string> taken;
        taken.swap(toasts_);
        return taken;
    }

    // The playback thread's next wall-clock second, then a paint.
    void NextSecondAndPaint()
    {
        clock_.AdvanceSeconds(1);
        WakePlayback();
        Paint();
        CollectToast();
    }

    // Lets the thread play window after window, painting after each, until the player's state satisfies the
    // condition (at most 50 seconds).
    template <typename Condition>
    bool PlayUntil(Condition condition)
    {
        for (int second = 0; second < 50; ++second) {
            const uint64_t played = HistoryPlayer::Instance().WindowsPlayed();
            NextSecondAndPaint();
            TestSupport::WaitFor([played] {
                const HistoryPlayer& player = HistoryPlayer::Instance();
                return player.WindowsPlayed() > played || player.ended.load() != 0 || player.running.load() == 0;
            });
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    const int64_t dayOne_ = TestSupport::LocalTime(2024, 3, 9, 10, 0, 0);
    const int64_t dayTwo_ = TestSupport::LocalTime(2024, 3, 10, 8, 0, 0);
    InputLog inputs_;
    std::unique_ptr<uiWindowHost> host_;
    Image image_;
    std::vector<std::string> toasts_;
};

}  // namespace Velkor::PlaybackTesting
