// Helpers of the main screen's tests: stand-in blocks of any kind, a fake main dialog, and a 1280 × 800 pixel window
// host at 0.2 mm per pixel (5 pixels to the millimetre) on a fake clock, with the panels' hooks installed (the stand-in
// blocks as every maker), an open settings store, the screen built, and scripted mouse input.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppCoreHooks.h"
#include "app/MainDialogControl.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "tests/support/TempDir.h"
#include "ui/uiBlock.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

namespace Velkor::TestSupport {

constexpr float kPixelsPerMm = 5.0f;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// A block of a kind, lengthMm long along its shelf, drawn as a labelled plate; it may carry a search field (an edit
// view with id 120) and counts its destructions.
class StandInBlock : public uiBlock {
public:
    StandInBlock(int kind, float lengthMm, bool searchField = false);
    ~StandInBlock() override;
    int BlockId() const override { return kind_; }
    float Width() const override;
    float Height() const override;

    // What the opener gave the block to run when it is closed.
    std::function<void()> closed;
    // Destructions of stand-in blocks so far.
    static int destroyed;

private:
    int kind_;
    float lengthMm_;
};

// A main dialog that notes what it was asked.
class FakeMainDialog : public MainDialogControl {
public:
    void SetWindowed(bool windowed) override { calls.push_back(windowed ? "windowed" : "full-screen"); }
    void Minimize() override { calls.push_back("minimise"); }
    void Quit() override { calls.push_back("quit"); }
    std::vector<std::string> calls;
};

class MainScreen {
public:
    // The hooks, dialog and store in place; the screen not built yet.
    MainScreen();
    ~MainScreen();
    MainScreen(const MainScreen&) = delete;
    MainScreen& operator=(const MainScreen&) = delete;

    // Builds the screen into the window host's root pack (the panels' screen build through the hooks) and lays it
    // out at the window size and display scale below.
    void Build();
    // Drops the screen and builds it again from the same store (a restart).
    void Restart();

    uiShelf* InformationShelf();
    uiShelf* ToolShelf();
    uiView* View(uiViewId id);
    // The kinds of the shelf's blocks, in order.
    static std::vector<int> Kinds(uiShelf* shelf);

    // Scripted input at window pixels; waiting steps the 10 ms timer.
    void Mouse(uiMouseAction action, float x, float y);
    void Press(float x, float y) { Mouse(uiMouseAction::LeftDown, x, y); }
    void Release(float x, float y) { Mouse(uiMouseAction::LeftUp, x, y); }
    void MoveTo(float x, float y) { Mouse(uiMouseAction::Move, x, y); }
    void Wait(int milliseconds);
    // Presses and releases at the view's centre, then lets the double-tap window pass.
    void Tap(uiViewId id);

    FakeClock clock;
    ScopedClock scopedClock{clock};
    TempDir temp;
    KeyValueTable store;
    FakeMainDialog dialog;
    AppCoreHooks hooks;
    // The last block each tool maker made (null before).
    StandInBlock* lastToolBlock = nullptr;
    // The window's size in pixels and the root pack's display scale (millimetres per pixel) that Build gives the
    // screen. The blocks take their pixel sizes from the process's pixel size (base/PixelSize.h), which a test that
    // changes the scale stores as well.
    int screenWidth = kScreenWidth;
    int screenHeight = kScreenHeight;
    float displayScale = 1.0f / kPixelsPerMm;
    std::unique_ptr<uiWindowHost> host;
};

}  // namespace Velkor::TestSupport
