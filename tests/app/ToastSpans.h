// What a window's toast showed over the timer steps of a run on the fake clock: each text with the milliseconds of
// the first step that showed it and of the first that no longer did. The tests of the start's toasts compare them
// with the spans they worked out by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

namespace Velkor::TestSupport {

struct ToastSpan {
    std::wstring text;
    uint64_t from = 0;
    uint64_t to = 0;
    friend bool operator==(const ToastSpan&, const ToastSpan&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ToastSpan& span)
    {
        return out << WideToUtf8(span.text) << " " << span.from << "-" << span.to;
    }
};

// Looks at the root pack's toast after each step and notes where what it shows changes.
class ToastSpanRecorder {
public:
    // After the step at `now`: a text shown ends the span of the one shown before (if another) and starts its own.
    void Look(uiRootPack& root, uint64_t now)
    {
        const auto* toast = dynamic_cast<const uiToast*>(root.FindView(kToastId));
        const std::wstring onScreen = toast != nullptr && toast->hiddenState == uiViewState::Shown ? toast->style.text
                                                                                                   : L"";
        const std::wstring before = spans_.empty() || spans_.back().to != 0 ? L"" : spans_.back().text;
        if (onScreen == before) {
            return;
        }
        if (!before.empty()) {
            spans_.back().to = now;
        }
        if (!onScreen.empty()) {
            spans_.push_back(ToastSpan{onScreen, now, 0});
        }
    }
    const std::vector<ToastSpan>& Spans() const { return spans_; }

private:
    std::vector<ToastSpan> spans_;
};

}  // namespace Velkor::TestSupport
