// The title row at the top of a form or block: a filled row with the title, an optional back button on the left and
// an optional close button on the right. Owners set the fields, add the row to their content group and call Setup;
// they set OnBack and OnClose before or after Setup (the buttons look them up when tapped). Setup may run again after
// the flags or the title changed: it replaces the buttons.
//
// The row's id is 116 unless Reinit gives another; its buttons are plain views with the ids 118 (close) and 117
// (back). One pack holds one title row: Setup removes the views with those ids wherever they are in the pack.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/uiGroup.h"

namespace UI {

class FormTitle : public Velkor::uiGroup {
public:
    static constexpr Velkor::uiViewId kDefaultId = 116;
    static constexpr Velkor::uiViewId kBackButtonId = 117;
    static constexpr Velkor::uiViewId kCloseButtonId = 118;
    // Millimetres; the back button is this wide whatever the row's height.
    static constexpr float kBackButtonWidthMm = 8.0f;

    // The defaults below, then Reinit(116).
    FormTitle();
    ~FormTitle() override = default;

    // Clears the callbacks and both flags, takes the id (call it before the row joins a pack), places the row across
    // the top of its pack, `height` millimetres high, and installs Draw.
    void Reinit(Velkor::uiViewId rowId);
    // Replaces the buttons by those the flags ask for. Nothing without a host pack. Does not lay the pack out.
    void Setup();

    // The row filled with the title background and the title in the first display-mode colour.
    static void Draw(Velkor::uiView* row, Velkor::Canvas* canvas);
    // Red while pressed, then the cross.
    static void DrawCloseButton(Velkor::uiView* button, Velkor::Canvas* canvas);
    // Faint green while pressed, then a chevron pointing left.
    static void DrawBackButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    std::function<void()> OnBack;
    std::function<void()> OnClose;
    bool showBack = false;
    bool showClose = false;
    std::wstring title;
    // 1 centred; 0 left-aligned 1 mm from the left edge; any other value shows no title.
    int32_t alignment = 1;
    // The row's height in millimetres, also the width of the close button.
    float height = 8.0f;
    // The title's font size as a fraction of the row's height.
    float fontFactor = 0.4f;
};

}  // namespace UI
