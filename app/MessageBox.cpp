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
    static MessageBoxFunction function;
    return function;
}

}  // namespace

void ShowMessageBox(const std::string& text)
{
    const MessageBoxFunction& function = Installed();
    if (function) {
        function(kMessageBoxCaption, text);
    } else {
        WriteToStandardError(kMessageBoxCaption, text);
    }
}

void SetMessageBoxFunction(MessageBoxFunction function)
{
    Installed() = std::move(function);
}

}  // namespace Velkor
