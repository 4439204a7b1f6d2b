/*
 * Messages go through one process-wide function slot, looked up at each call, with standard error
 * as the fallback while it is empty.
 */
#include "app/MessageBox.h"

#include <cstdio>

namespace Velkor {

namespace {

void WriteToStandardError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

MessageBoxFunction& Installed()
{
    // Constructed on first use, so even a call during static initialization finds it ready.
    static MessageBoxFunction function;
    return function;
}

}  // namespace

void ShowMessageBox(const std::string& text)
{
    ShowMessageBox(text, kMessageBoxCaption);
}

void ShowMessageBox(const std::string& text, const std::string& caption)
{
    const MessageBoxFunction& function = Installed();
    if (function) {
        function(caption, text);
    } else {
        WriteToStandardError(caption, text);
    }
}

void SetMessageBoxFunction(MessageBoxFunction function)
{
    // The replaced function is not handed back; a caller needing it again keeps a copy.
    Installed() = std::move(function);
}

}  // namespace Velkor
