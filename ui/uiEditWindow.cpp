/*
 * Routes a window's key, mouse and drawing calls to its one current edit field, and replaces that
 * field when the other kind is asked for. Windows enter a process-wide list on construction and
 * leave it on destruction, and Find searches that list by root pack. Field callbacks can ask for
 * fields again while a field call is still on the stack, so a replaced field that is busy moves to
 * retired_, and FreeRetired destroys it once its calls have returned.
 */
#include "ui/uiEditWindow.h"

#include <algorithm>

#include "ui/uiEditField.h"

namespace Velkor {

namespace {

std::vector<uiEditWindow*>& Windows()
{
    static std::vector<uiEditWindow*> windows;
    return windows;
}

// Replacing a field can call out (the edit it carried ends); a callback that asks for fields again is not followed
// further than this.
constexpr int kMaxReplaceAttempts = 4;

}  // namespace

uiEditWindow::uiEditWindow(uiRootPack& root, uiClipboard* clipboard, uiTextInputPort* textInput, float coordinateRatio)
    : root_(root), clipboard_(clipboard), textInput_(textInput), coordinateRatio_(coordinateRatio)
{
    Windows().push_back(this);
}

uiEditWindow::~uiEditWindow()
{
    auto& windows = Windows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

uiEditWindow* uiEditWindow::Find(const uiRootPack* root)
{
    if (root == nullptr) {
        return nullptr;
    }
    const auto& windows = Windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Root packs are matched by address, and the reverse walk meets the newest window first.
        if (&(*it)->root_ == root) {
            return *it;
        }
    }
    return nullptr;
}

const std::vector<uiEditWindow*>& uiEditWindow::All()
{
    return Windows();
}

void uiEditWindow::FreeRetired()
{
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const std::unique_ptr<uiEditField>& field) { return !field->Busy(); }),
                   retired_.end());
}

uiEditField* uiEditWindow::GetNativeEdit(bool create, bool multiLine)
{
    FreeRetired();
    for (int attempt = 0; attempt < kMaxReplaceAttempts; ++attempt) {
        if (!create || (field_ != nullptr && field_->MultiLine() == multiLine)) {
            return field_.get();
        }
        if (field_ != nullptr && field_->owner != nullptr) {
            // The edit the old field carries would otherwise never hear that it ended.
            uiEditField* old = field_.get();
            old->EndEditAsFocusLost();
            // The callback may have replaced the field or given the old one a new owner, so the
            // kind is tested again from the top. The pointer comparison comes first because old
            // may already be freed when the two differ.
            if (field_.get() != old || old->owner != nullptr) {
                continue;
            }
        }
        if (field_ != nullptr) {
            field_->owner = nullptr;
            field_->Hide();
            // Destroying a field while one of its calls runs would leave that call on a dead
            // object, so ownership moves to retired_; the reset below then frees only an idle
            // field.
            if (field_->Busy()) {
                retired_.push_back(std::move(field_));
            }
            field_.reset();
        }
        field_ = std::make_unique<uiEditField>(multiLine, &root_, clipboard_, textInput_);
        return field_.get();
    }
    // Reached when callbacks kept changing the field on all four attempts, so a caller must expect
    // null even with create set.
    return nullptr;
}

void uiEditWindow::ReleaseFocus()
{
    if (field_ != nullptr && field_->Focused()) {
        field_->KillFocus();
    }
    FreeRetired();
}

bool uiEditWindow::KeyDown(unsigned virtualKey, unsigned modifiers)
{
    if (field_ == nullptr || !field_->Focused()) {
        return false;
    }
    const bool taken = field_->KeyDown(virtualKey, modifiers);
    // The key may have led a callback to swap the field, so idle leftovers are freed after the
    // call returns.
    FreeRetired();
    return taken;
}

bool uiEditWindow::TextInput(std::string_view utf8)
{
    if (field_ == nullptr || !field_->Focused()) {
        return false;
    }
    field_->TextInput(utf8);
    FreeRetired();
    return true;
}

bool uiEditWindow::TextEditing(std::string_view utf8, int cursor)
{
    if (field_ == nullptr || !field_->Focused()) {
        return false;
    }
    field_->TextEditing(utf8, cursor);
    FreeRetired();
    return true;
}

bool uiEditWindow::MouseDown(float x, float y, bool extend)
{
    // Unlike the key calls, this does not ask for focus; the field's own answer decides.
    return field_ != nullptr && field_->MouseDown(x, y, extend);
}

bool uiEditWindow::MouseMove(float x, float y)
{
    return field_ != nullptr && field_->MouseMove(x, y);
}

bool uiEditWindow::MouseUp(float x, float y)
{
    return field_ != nullptr && field_->MouseUp(x, y);
}

bool uiEditWindow::Wheel(float x, float y, int delta)
{
    return field_ != nullptr && field_->Wheel(x, y, delta);
}

void uiEditWindow::Draw(Canvas* canvas)
{
    FreeRetired();
    if (field_ != nullptr) {
        field_->Draw(canvas);
    }
}

}  // namespace Velkor
