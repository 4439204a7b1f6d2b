// The program's message box: a modal box with a text and an OK button, captioned with the program's title. The
// function that shows it is replaceable, so tests see the messages instead of a window.
#pragma once

#include <functional>
#include <string>

namespace Velkor {

// The caption of every message box.
constexpr const char* kMessageBoxCaption = "Helmward";

using MessageBoxFunction = std::function<void(const std::string& caption, const std::string& text)>;

// Shows the UTF-8 text with the function in use; returns when the box was closed.
void ShowMessageBox(const std::string& text);
// The same under a caption of its own (UTF-8).
void ShowMessageBox(const std::string& text, const std::string& caption);
// Installs the function that shows message boxes; an empty one restores the built-in one, which writes the
// message to the standard error stream.
void SetMessageBoxFunction(MessageBoxFunction function);

// Installs a function for the lifetime of the guard.
class ScopedMessageBoxFunction {
public:
    explicit ScopedMessageBoxFunction(MessageBoxFunction function) { SetMessageBoxFunction(std::move(function)); }
    ~ScopedMessageBoxFunction() { SetMessageBoxFunction({}); }
    ScopedMessageBoxFunction(const ScopedMessageBoxFunction&) = delete;
    ScopedMessageBoxFunction& operator=(const ScopedMessageBoxFunction&) = delete;
};

}  // namespace Velkor
