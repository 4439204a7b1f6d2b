// Doubles for the shell's tests: a window port that records what the windows ask of the platform, an application
// core that records its calls (and paints a chart colour or the main chart view), traffic with a settable own ship
// and picked target, a scripted single-instance lock, and a recorder of message boxes; the start's outcomes printed
// by name.
#pragma once

#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/InstanceStart.h"
#include "app/MessageBox.h"
#include "app/ShellCore.h"
#include "app/ShellTraffic.h"
#include "app/WindowPort.h"
#include "base/Clock.h"
#include "platform/instance/InstanceLock.h"
#include "render/Canvas.h"
#include "render/MainChartViewPaint.h"

namespace Velkor::TestSupport {

class FakeWindowPort : public WindowPort {
public:
    void CaptureMouse(bool capture) override { calls.push_back(capture ? "capture" : "release"); }
    void StartTextInput() override { calls.push_back("start-text"); }
    void StopTextInput() override { calls.push_back("stop-text"); }
    void SetTextInputRect(const RectI&) override {}
    std::string GetClipboardText() override { return clipboard; }
    bool SetClipboardText(const std::string& utf8) override
    {
        clipboard = utf8;
        ++clipboardWrites;
        return true;
    }
    void PresentFrame(const uint8_t* pixels, int width, int height, int stride) override
    {
        ++frames;
        frameWidth = width;
        frameHeight = height;
        firstPixel.assign(pixels, pixels + 4);
        (void)stride;
    }
    void SetTitle(const std::string& utf8) override { title = utf8; }
    void SetFramed(bool isFramed) override
    {
        framed = isFramed;
        calls.push_back(isFramed ? "framed" : "bare");
    }
    void SetGeometry(int x, int y, int width, int height) override
    {
        geometry = ScreenRect{x, y, width, height};
        calls.push_back("geometry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                        std::to_string(height));
    }
    void SetPosition(int x, int y) override
    {
        calls.push_back("position " + std::to_string(x) + " " + std::to_string(y));
    }
    void GetClientSize(int& width, int& height) override
    {
        width = geometry.width;
        height = geometry.height;
    }
    void Activate() override { ++activations; }
    void Minimize() override { calls.push_back("minimize"); }
    void PostQuit() override { calls.push_back("quit"); }
    ScreenRect VirtualScreen() override { return virtualScreen; }
    ScreenRect PrimaryScreen() override { return primaryScreen; }

    std::vector<std::string> calls;
    std::string clipboard;
    int clipboardWrites = 0;
    int frames = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<uint8_t> firstPixel;
    std::string title;
    bool framed = true;
    ScreenRect geometry{0, 0, 400, 300};
    ScreenRect virtualScreen{0, 0, 1920, 1080};
    ScreenRect primaryScreen{0, 0, 1920, 1080};
    int activations = 0;
};

class FakeShellCore : public ShellCore {
public:
    bool Startup() override
    {
        calls.push_back("startup");
        return startupResult;
    }
    std::string StartFailureText() override { return failureText; }
    std::string StartFailureLine() override { return failureLine; }
    void Shutdown() override { calls.push_back("shutdown"); }
    void LoadSettings() override { calls.push_back("load-settings"); }
    void Tick() override { ++ticks; }
    void PaintChart(Canvas* canvas, int width, int height, uiRootPack*) override
    {
        calls.push_back("paint-chart " + std::to_string(width) + "x" + std::to_string(height));
        if (paintsMainView) {
            PaintMainChartView(canvas);
        } else if (canvas != nullptr) {
            canvas->Clear(chartColour);
        }
    }
    void PaintPinMarkers(Canvas*) override { calls.push_back("paint-pins"); }
    void ZoomIn() override { calls.push_back("zoom-in"); }
    void ZoomOut() override { calls.push_back("zoom-out"); }
    void GetViewCenter(double& longitude, double& latitude) override
    {
        longitude = centreX;
        latitude = centreY;
    }
    double GetViewScale() override { return scale; }
    float PixelPitch() override { return pixelPitch; }

    std::vector<std::string> calls;
    bool startupResult = true;
    // Why Startup failed, as the core says it.
    std::string failureText;
    std::string failureLine;
    int ticks = 0;
    Color chartColour{0, 128, 255, 255};
    // Paints the main chart view (its background and rendered image) instead of the chart colour.
    bool paintsMainView = false;
    double centreX = 122.0;
    double centreY = 31.0;
    double scale = 30000000.0;
    float pixelPitch = 0.2f;
};

// Installs itself as the shell's traffic for its lifetime.
class FakeTraffic : public ShellTraffic {
public:
    FakeTraffic() { SetShellTraffic(this); }
    ~FakeTraffic() override { SetShellTraffic(nullptr); }
    bool OwnShipWorldPosition(double& x, double& y) override
    {
        if (!hasOwnShip) {
            return false;
        }
        x = ownX;
        y = ownY;
        return true;
    }
    uint32_t PickedMmsi() override { return picked; }

    bool hasOwnShip = false;
    double ownX = 0.0;
    double ownY = 0.0;
    uint32_t picked = kNoPickedMmsi;
};

// A lock that answers from scripts: each Create takes the next result (the last one repeats), likewise each Wait,
// each Holder and each ActivateOther (true: Shown; false: `unanswered`). Records every call with its argument. With
// a clock, each Wait moves it on by its time and each ActivateOther that is not answered by kActivationAnswerMs.
class ScriptedInstanceLock : public InstanceLock {
public:
    InstanceLockResult Create() override
    {
        calls.push_back("create");
        const InstanceLockResult result = Next(creates, InstanceLockResult::Owned);
        held = result == InstanceLockResult::Owned && !workingAlone;
        return result;
    }
    InstanceWaitResult Wait(int milliseconds) override
    {
        calls.push_back("wait " + std::to_string(milliseconds));
        const InstanceWaitResult result = Next(waits, InstanceWaitResult::TimedOut);
        held = result == InstanceWaitResult::Acquired;
        if (clock != nullptr) {
            clock->AdvanceMilliseconds(static_cast<uint64_t>(milliseconds));
        }
        return result;
    }
    InstanceHolder Holder() override
    {
        calls.push_back("holder");
        return Next(holders, InstanceHolder{});
    }
    ActivationAnswer ActivateOther() override
    {
        calls.push_back("activate-other");
        const bool answered = Next(activations, false);
        if (!answered && clock != nullptr) {
            clock->AdvanceMilliseconds(static_cast<uint64_t>(kActivationAnswerMs));
        }
        return answered ? ActivationAnswer::Shown : unanswered;
    }
    void Close() override
    {
        calls.push_back("close");
        held = false;
    }
    bool Held() const override { return held; }
    bool HoldsWorkingFolder() const override { return workingHeld; }
    bool Listen() override
    {
        calls.push_back("listen");
        return listens;
    }
    int TakeActivationRequests(const std::function<void()>& activate) override { return AnswerRequests(activate); }
    bool Announce(InstanceState state, const std::string& reason) override
    {
        static const char* const kWords[] = {"unknown", "starting", "running", "asking", "failed"};
        calls.push_back(std::string("announce ") + kWords[static_cast<size_t>(state)] +
                        (reason.empty() ? "" : ": " + reason));
        return (held || workingHeld) && (listens || state == InstanceState::Starting);
    }
    int AnswerRequests(const std::function<void()>& activate) override
    {
        const int count = pendingRequests;
        for (int i = 0; i < count; ++i) {
            activate();
        }
        pendingRequests = 0;
        return count;
    }
    std::string LockFile() const override { return lockFile; }
    std::string SocketFile() const override { return socketFile; }
    std::vector<InstanceLockProblem> Problems() const override { return problems; }
    std::vector<std::string> Checked() const override { return checked; }
    std::string ListenFailure() const override { return listens ? std::string() : "Operation not permitted"; }
    std::string WorkingLockFile() const override { return workingLockFile; }
    std::optional<InstanceLockProblem> WorkingFolderProblem() const override { return workingProblem; }
    // Not among the calls: taken after the core's start, where nothing else of the lock's is called.
    InstanceLockResult TakeWorkingFolder() override
    {
        ++workingTakes;
        if (lateProblem) {
            workingProblem = lateProblem;
        }
        return lateWorking;
    }
    // Not among the calls: counted (the running copy's look, made from its timer).
    WorkingLockLook KeepWorkingLock() override
    {
        ++workingLooks;
        if (looks.empty()) {
            return {};
        }
        WorkingLockLook look = looks.front();
        looks.pop_front();
        return look;
    }

    std::deque<InstanceLockResult> creates;
    std::deque<InstanceWaitResult> waits;
    std::deque<InstanceHolder> holders;
    std::deque<bool> activations;
    std::vector<std::string> calls;
    bool held = false;
    int pendingRequests = 0;
    FakeClock* clock = nullptr;
    ActivationAnswer unanswered = ActivationAnswer::Silent;
    std::string lockFile = "/run/user/1000/Helmward - Corvane.lock";
    std::string socketFile = "/run/user/1000/Helmward - Corvane.sock";
    // false: the socket cannot take requests (Listen, and Announce of a state that listens, fail).
    bool listens = true;
    std::vector<InstanceLockProblem> problems;
    std::vector<std::string> checked;
    // The working folder's lock: held (alone where `held` is false; Create's Owned holds it alone where
    // `workingAlone`), its file, why it could not be made, and what TakeWorkingFolder answers, with the problem it
    // finds (and how often it was asked).
    bool workingHeld = false;
    bool workingAlone = false;
    std::string workingLockFile = "/p/Velkor.Pilot/Helmward - Corvane.lock";
    std::optional<InstanceLockProblem> workingProblem;
    InstanceLockResult lateWorking = InstanceLockResult::Owned;
    std::optional<InstanceLockProblem> lateProblem;
    int workingTakes = 0;
    // What each look at the working folder's lock finds, in turn (then Kept), and how many looks were made.
    std::deque<WorkingLockLook> looks;
    int workingLooks = 0;

private:
    template <typename T>
    static T Next(std::deque<T>& script, T fallback)
    {
        if (script.empty()) {
            return fallback;
        }
        T value = script.front();
        if (script.size() > 1) {
            script.pop_front();
        }
        return value;
    }
};

// Installs itself as the message box for its lifetime and keeps the texts shown.
class MessageRecorder {
public:
    MessageRecorder()
        : guard_([this](const std::string& caption, const std::string& text) {
              captions.push_back(caption);
              texts.push_back(text);
              if (onShown) {
                  onShown();
              }
          })
    {
    }
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    // Called as each box is shown, after it was kept.
    std::function<void()> onShown;

private:
    ScopedMessageBoxFunction guard_;
};

}  // namespace Velkor::TestSupport

namespace Velkor {

// The start's outcomes by name in the tests' failure messages.
inline void PrintTo(StartOutcome outcome, std::ostream* out)
{
    static const char* const kNames[] = {"OtherInstanceShown", "StartFailed",        "ScreenSizeCancelled",
                                         "MainDialogClosed",   "OtherInstanceEnded", "OtherInstanceFailed",
                                         "EndRequested"};
    const auto index = static_cast<size_t>(outcome);
    *out << (index < std::size(kNames) ? kNames[index] : "StartOutcome?");
}
inline void PrintTo(InstanceCheck check, std::ostream* out)
{
    static const char* const kNames[] = {
        "Run", "OtherShown", "OtherEnded", "OtherStarting", "OtherNotAnswering", "OtherFailed", "EndRequested"};
    const auto index = static_cast<size_t>(check);
    *out << (index < std::size(kNames) ? kNames[index] : "InstanceCheck?");
}

}  // namespace Velkor
