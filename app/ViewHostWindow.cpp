/*
 * Offers mouse and key events to the edit field first and to the window host when the field does
 * not take them, and turns paint requests into frames on the port. Changes only set a mark;
 * PaintIfNeeded clears it and draws the view tree with the field on top. The canvas hands its
 * frames back through the port adapter, which drops one that matches the frame last shown. Create
 * enters the window in the table that FromRootPack searches; Destroy or the destructor takes it
 * out.
 */
#include "app/ViewHostWindow.h"

#include <unordered_map>
#include <utility>

#include "base/Clock.h"
#include "render/Image.h"

namespace Velkor {

namespace {

// The table holds bare pointers and owns no window, so each window must remove its own entry
// before it dies. It is built on first use and has no lock.
std::unordered_map<const uiRootPack*, ViewHostWindow*>& WindowTable()
{
    static std::unordered_map<const uiRootPack*, ViewHostWindow*> table;
    return table;
}

}  // namespace

// The window port seen as the toolkit's clipboard and input method, and as the canvas's presenter.
class ViewHostWindow::Adapters : public uiClipboard, public uiTextInputPort, public WindowPresenter {
public:
    explicit Adapters(WindowPort* port) : port_(port) {}

    std::string GetText() override { return port_ != nullptr ? port_->GetClipboardText() : std::string(); }
    bool SetText(const std::string& text) override { return port_ != nullptr && port_->SetClipboardText(text); }
    void StartTextInput() override
    {
        if (port_ != nullptr) {
            port_->StartTextInput();
        }
    }
    void StopTextInput() override
    {
        if (port_ != nullptr) {
            port_->StopTextInput();
        }
    }
    void SetCaretRect(const RectI& rect) override
    {
        if (port_ != nullptr) {
            port_->SetTextInputRect(rect);
        }
    }
    // A frame equal to the one last shown is not sent again, unless the window lost what it showed. A frame known
    // to differ goes to the window first and is fingerprinted after, for the next comparison.
    void PresentFrame(const uint8_t* pixels, int width, int height, int stride) override
    {
        if (port_ == nullptr) {
            return;
        }
        // The mark is used up here, so it covers one frame; the frame after it is compared again.
        const bool differs = std::exchange(differs_, false);
        uint64_t fingerprint = 0;
        if (!differs) {
            fingerprint = PixelFingerprint(pixels, width, height, stride);
            // The size must match as well as the fingerprint. While lost_ is set, even an equal
            // frame goes out.
            if (!lost_ && fingerprint == shownFingerprint_ && width == shownWidth_ && height == shownHeight_) {
                return;
            }
        }
        port_->PresentFrame(pixels, width, height, stride);
        ++presented_;
        // Taken after the port's call returns, so the time spent handing the frame over lies
        // before it.
        presentedAt_ = CurrentClock().MonotonicNanoseconds();
        lost_ = false;
        // A fingerprint already taken for the comparison is reused, so a frame is fingerprinted
        // once on either path.
        shownFingerprint_ = differs ? PixelFingerprint(pixels, width, height, stride) : fingerprint;
        shownWidth_ = width;
        shownHeight_ = height;
    }
    uint8_t* FrameBuffer(int width, int height, int& stride) override
    {
        return port_ != nullptr ? port_->FrameBuffer(width, height, stride) : nullptr;
    }
    // The window no longer shows the last frame (uncovered, shown again).
    void ForgetShownFrame() { lost_ = true; }
    // The next frame differs from the one shown: it is presented without comparing it first.
    void NextFrameDiffers() { differs_ = true; }
    uint64_t Presented() const { return presented_; }
    uint64_t PresentedAt() const { return presentedAt_; }

private:
    WindowPort* port_;
    uint64_t presented_ = 0;
    uint64_t presentedAt_ = 0;
    bool differs_ = false;
    // Starts true so that the first frame is presented whatever the zero fingerprint and size
    // below would compare to.
    bool lost_ = true;
    uint64_t shownFingerprint_ = 0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
};

// Members are built in the order the header declares them, not the order written here: the
// adapters before the edit field that receives them, and the host before the field that refers to
// its root pack. Reordering the declarations would hand out objects not yet built.
ViewHostWindow::ViewHostWindow(WindowPort* port)
    : adapters_(std::make_unique<Adapters>(port)),
      host(this),
      edits(host.root, adapters_.get(), adapters_.get(), 1.0f),
      port_(port)
{
}

// Covers a window that goes without Destroy: the entry would otherwise lead to a dead object.
// ReleaseViewHost is not run from here.
ViewHostWindow::~ViewHostWindow()
{
    auto& table = WindowTable();
    auto it = table.find(&host.root);
    if (it != table.end() && it->second == this) {
        table.erase(it);
    }
}

ViewHostWindow* ViewHostWindow::FromRootPack(const uiRootPack* root)
{
    if (root == nullptr) {
        return nullptr;
    }
    auto& table = WindowTable();
    // A lookup with find leaves the table unchanged on a miss, where the index operator would add
    // a null entry.
    auto it = table.find(root);
    return it != table.end() ? it->second : nullptr;
}

void ViewHostWindow::Create()
{
    if (created_) {
        return;
    }
    // Set before InitViewHost, so a Create called from inside OnRootCreated returns at once. The
    // flag is not cleared by Destroy, so a destroyed window cannot be created again.
    created_ = true;
    InitViewHost();
}

void ViewHostWindow::Destroy()
{
    if (!created_ || destroyed_) {
        return;
    }
    destroyed_ = true;
    ReleaseViewHost();
}

void ViewHostWindow::InitViewHost()
{
    timerRunning_ = true;
    // Entered before the callback runs, so OnRootCreated can already find this window through
    // FromRootPack.
    WindowTable()[&host.root] = this;
    if (OnRootCreated) {
        OnRootCreated(host.root);
    }
}

void ViewHostWindow::ReleaseViewHost()
{
    // The field lets go of the focus while the table still leads from the root pack to this
    // window.
    edits.ReleaseFocus();
    auto& table = WindowTable();
    auto it = table.find(&host.root);
    if (it != table.end() && it->second == this) {
        table.erase(it);
    }
    timerRunning_ = false;
}

// An event goes to one receiver: if the field takes it, the host does not see it. Right-button
// events leave taken false and so go straight to the host.
void ViewHostWindow::Mouse(const uiMouseEvent& event, unsigned modifiers)
{
    bool taken = false;
    switch (event.action) {
    case uiMouseAction::LeftDown:
        taken = edits.MouseDown(event.x, event.y, (modifiers & uiKeyModifier::Shift) != 0);
        break;
    case uiMouseAction::Move: taken = edits.MouseMove(event.x, event.y); break;
    case uiMouseAction::LeftUp: taken = edits.MouseUp(event.x, event.y); break;
    case uiMouseAction::Wheel: taken = edits.Wheel(event.x, event.y, event.wheelDelta); break;
    case uiMouseAction::RightDown:
    case uiMouseAction::RightUp: break;
    }
    if (taken) {
        // What the field shows changed.
        Invalidate();
        return;
    }
    host.Mouse(event);
}

void ViewHostWindow::Touch(const uiTouchEvent& event)
{
    host.Touch(event);
}

bool ViewHostWindow::Key(unsigned virtualKey, unsigned modifiers)
{
    if (edits.KeyDown(virtualKey, modifiers)) {
        Invalidate();
        return true;
    }
    // A virtual call, so a derived window can replace what happens to keys the field declined.
    return KeyDown(virtualKey, modifiers);
}

bool ViewHostWindow::KeyDown(unsigned virtualKey, unsigned /*modifiers*/)
{
    return host.KeyDown(virtualKey);
}

void ViewHostWindow::TextInput(std::string_view utf8)
{
    // Text the field does not take is dropped; unlike keys, it is not passed to the host.
    if (edits.TextInput(utf8)) {
        Invalidate();
    }
}

void ViewHostWindow::TextEditing(std::string_view utf8, int cursor)
{
    if (edits.TextEditing(utf8, cursor)) {
        Invalidate();
    }
}

void ViewHostWindow::FocusLost()
{
    edits.ReleaseFocus();
}

void ViewHostWindow::Size(int width, int height)
{
    if (width < 1 || height < 1) {
        return;
    }
    // The size is kept even when the canvas has no target yet, because EnsureCanvas binds it at
    // this size on a later paint.
    clientWidth_ = width;
    clientHeight_ = height;
    host.Resize(width, height);
    if (canvas.TargetKind() == CanvasTarget::Window) {
        canvas.ResizeWindow(width, height);
    }
    Invalidate();
}

void ViewHostWindow::Timer()
{
    host.Timer();
}

void ViewHostWindow::PaintIfNeeded(bool force)
{
    if (!needsPaint_ && !force) {
        return;
    }
    // Cleared before painting, so an Invalidate that arrives during Paint stays set and leads to
    // another paint.
    needsPaint_ = false;
    Paint();
}

bool ViewHostWindow::EnsureCanvas()
{
    if (canvas.HasTarget()) {
        return true;
    }
    // Until Size has delivered a usable size both values are 0, and the canvas stays unbound.
    if (clientWidth_ < 1 || clientHeight_ < 1) {
        return false;
    }
    return canvas.BeginWindow(adapters_.get(), clientWidth_, clientHeight_);
}

void ViewHostWindow::Paint()
{
    if (!EnsureCanvas()) {
        return;
    }
    canvas.BeginDraw();
    if (backgroundColor != 0) {
        canvas.Clear(Color(backgroundColor));
    }
    // The order is the stacking: the field is drawn after the view tree so that it covers the edit
    // view beneath it.
    host.Paint(&canvas);
    edits.Draw(&canvas);
    canvas.EndDraw();
}

void ViewHostWindow::CaptureMouse()
{
    if (port_ != nullptr) {
        port_->CaptureMouse(true);
    }
}

void ViewHostWindow::ReleaseMouse()
{
    if (port_ != nullptr) {
        port_->CaptureMouse(false);
    }
}

void ViewHostWindow::TakeFocus()
{
    edits.ReleaseFocus();
}

uint64_t ViewHostWindow::PresentedFrames() const
{
    return adapters_->Presented();
}

uint64_t ViewHostWindow::LastPresentTime() const
{
    return adapters_->PresentedAt();
}

void ViewHostWindow::NextFrameDiffers()
{
    adapters_->NextFrameDiffers();
}

void ViewHostWindow::Invalidate()
{
    // Only a mark, so several requests before the next PaintIfNeeded cost one paint.
    needsPaint_ = true;
}

void ViewHostWindow::Expose()
{
    // Both steps are needed: without the first, an unchanged frame would be painted and then
    // dropped by the adapter; without the second, no paint would be asked for.
    adapters_->ForgetShownFrame();
    Invalidate();
}

}  // namespace Velkor
