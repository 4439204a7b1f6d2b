// A text view of the toolkit's own widgets: a text (literal or provided, resolved at every paint) in a shape (a
// rectangle, a rounded rectangle, an ellipse or a circle) with a background, a border, and a hover and a pressed
// colour. Unlike the forms' UI::TextView it sizes its font against the text rectangle or in millimetres, flashes
// its pressed colour once after every tap, and shows the pressed colour only 200 ms into a press.
//
// Millimetre sizes are divided by the display scale of the view's root pack (0.2 without one). Colours are
// (R, G, B, A); a colour of four zero bytes is none.
//
// UI thread only.
#pragma once

#include <string>

#include "base/Color.h"
#include "ui/uiValues.h"
#include "ui/uiView.h"

namespace Velkor {

// The shape a uiTextView fills and outlines.
enum class uiTextShape : int32_t {
    Rectangle = 0,
    RoundedRectangle = 1,
    // The ellipse inscribed in the frame.
    Ellipse = 2,
    // The circle inscribed in the largest square centred in the frame.
    Circle = 3,
};

class uiTextView : public uiView {
public:
    // The defaults below with Draw as OnDraw.
    uiTextView();
    ~uiTextView() override = default;

    // The shape rectangle of a frame: the frame itself, or for a circle the square of the smaller side centred in it.
    static RectF ShapeRect(const RectF& frame, uiTextShape shape);
    static void Draw(uiView* view, Canvas* canvas);

    // UTF-8, or a callback that gives it; a text starting with one '@' is looked up in the text table.
    uiTextValue text = std::string();
    Color backgroundColor{0, 0, 0, 0};
    Color textColor{0, 0, 255, 255};
    Color borderColor{0, 0, 0, 0};
    // Millimetres.
    float borderWidth = 0.3f;
    // Empty: the canvas's default family.
    std::wstring fontFamily;
    // A fraction of the text rectangle's height, or millimetres when absoluteFontSize is set.
    float fontSize = 0.5f;
    bool absoluteFontSize = false;
    bool bold = false;
    bool italic = false;
    uiTextShape shape = uiTextShape::Rectangle;
    // Millimetres (rounded rectangle).
    float cornerRadiusX = 1.0f;
    float cornerRadiusY = 1.0f;
    // 0 left, 1 centre, 2 right.
    int32_t horizontalAlign = 1;
    // 0 top, 1 bottom, 2 middle.
    int32_t verticalAlign = 2;
    // Millimetres.
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    Color hoverColor{0, 0, 0, 0};
    Color pressedColor{0, 0, 0, 0};
    // Lays the text out in the text rectangle; otherwise one line placed by the alignments.
    bool wrap = false;
};

}  // namespace Velkor
