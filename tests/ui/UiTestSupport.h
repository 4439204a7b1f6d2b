// Helpers of the toolkit tests: a root pack of a known size, views with rules in one call, and views that log what
// happens to them.
#pragma once

#include <string>
#include <vector>

#include "ui/uiRootPack.h"

namespace Velkor::TestSupport {

constexpr float kRootWidth = 400;
constexpr float kRootHeight = 300;

// A root pack of 400 × 300 pixels at the default display scale (0.2 mm per pixel).
struct RootFixture {
    RootFixture() { root.rootGroup.frame = RectF{0, 0, kRootWidth, kRootHeight}; }
    uiRootPack root;
};

// A rule placing the left (top) edge at pixel p from the pack's left (top).
inline uiDimension At(float p)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(p));
}

inline uiDimension Fixed(float pixels)
{
    return uiDimension::Fixed(uiLength::Px(pixels));
}

// A view with a fixed rectangle in the pack's pixels.
template <typename View = uiView>
View* MakeViewAt(float left, float top, float width, float height)
{
    auto* view = new View;
    view->SetX(At(left))->SetWidth(Fixed(width))->SetY(At(top))->SetHeight(Fixed(height));
    return view;
}

// A log shared by the views of a test: each entry is "<event> <tag>".
struct EventLog {
    std::vector<std::string> entries;
    void Add(const std::string& event, const uiView* view)
    {
        entries.push_back(event + " " + std::to_string(view->tag));
    }
};

// A view that notes its attach, detach, layout and destruction in a log, named by its tag.
template <typename Base = uiView>
class LoggingView : public Base {
public:
    LoggingView(EventLog& log, uint64_t name) : log_(log)
    {
        this->tag = name;
        this->OnAttach = [this](uiView*) { log_.Add("attach", this); };
        this->OnDetach = [this](uiView*) { log_.Add("detach", this); };
    }
    ~LoggingView() override { log_.Add("delete", this); }

private:
    EventLog& log_;
};

}  // namespace Velkor::TestSupport
