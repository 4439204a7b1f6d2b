// The pack of the main window: the root of everything drawn over the chart. It keeps the window's display scale
// and repaint flag, the press state that gestures and pressed looks share, the language of the text table and the
// popup stack: forms shown over a full-window mask (ShowForm, CloseTopForm) and modeless popups closed by a press
// outside them.
//
// Only the main window constructs and destroys a root pack; headless callers (tests, tools) may make one and draw it
// into any canvas. UI thread only.
#pragma once

#include "ui/uiPack.h"
#include "ui/uiTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Velkor {

// What a press is doing.
enum class uiPressState : int32_t {
    // Nothing pressed or hovered.
    None = 0,
    // The pointer is over a view that wants taps without pressing it.
    Hover = 1,
    // Pressed on the view that will receive the tap.
    Pressed = 2,
    // A drag runs on the press target.
    Dragging = 3,
    // A pinch runs on the press target.
    Pinching = 4,
};

class uiRootPack : public uiPack {
public:
    uiRootPack();
    ~uiRootPack() override;

    // Shows the form over a new mask that covers the window and swallows all input over it; the topmost mask paints
    // the colour (0xAABBGGRR; 0 paints nothing). With closeOnMaskTap a tap on the mask closes the form. Returns the
    // mask, or null when the mask or the form cannot be added (the form then stays the caller's).
    uiGroup* ShowForm(uiView* form, uint32_t maskColour, bool closeOnMaskTap);
    // Removes the topmost mask with its form and every root child added after it (not the toast), those in
    // ascending id order first. False when no popup is shown, the topmost mask is gone or a removal fails.
    bool CloseTopForm();
    // Closes a modeless popup (a root child whose style sets VELKOR_MODALESS) and every root child above it except
    // the toast. False for an unknown id, a view that is not modeless or not a child of the root group, or a failed
    // removal.
    bool CloseFormAndAbove(uiViewId id);
    // Closes, from the top down, the modeless popups that close on an outside click and do not contain the point;
    // the first root child that is not such a popup (masks and the toast are passed over) ends the walk.
    void CloseOnOutsideClick(float x, float y);
    // Lets only the topmost mask paint its colour.
    void UpdateMaskDrawing();

    // Ends the running drag or pinch (only when its target is the view, or any for null) with its end event, and
    // clears the press state.
    void CancelGesture(uiView* view);

    // Set by any code that changed what is drawn; the main window's timer clears it and repaints.
    bool repaint = false;
    // Millimetres per pixel.
    float displayScale = 0.2f;
    bool touchMode = false;
    uiPoint mouse;
    uiTouchMap touches;
    uiPressState pressState = uiPressState::None;
    uiView* pressTarget = nullptr;
    int64_t pressTime = 0;
    bool highlight = false;
    uiDragData drag;
    uiPinchData pinch;
    // The language code of the text table.
    std::string language;
    // Offered every key-down (virtual-key code); true consumes the key.
    std::function<bool(unsigned)> OnKey;
    // The id of the next popup mask.
    uiViewId popupCounter = kFirstMaskId;
};

}  // namespace Velkor
