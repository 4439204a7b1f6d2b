// The toolkit's label and button: one text in a box with a background, a border and two press colours. Owners set
// the fields directly, give the view its rules, add it to a group and, for a button, set OnTap (and do-nothing
// OnDoubleTap and OnLongPress handlers so those gestures stop at the button).
//
// Colours are words 0xAABBGGRR; 0 means none. The look follows the root pack's press state at every paint (press
// state 1 hover, 2 pressed); the tapped flag and the 200 ms highlight delay are not used.
//
// UI thread only.
#pragma once

#include <string>

#include "base/Color.h"
#include "ui/uiView.h"

namespace UI {

class TextView : public Velkor::uiView {
public:
    // The defaults below; OnDraw is Draw, no other handler is set.
    TextView();
    ~TextView() override = default;

    // Nothing for an empty frame. The background (rounded when set), the overlay of the press state the view is the
    // target of, the text placed by the alignments and offsets with the font fraction of the height, then the border
    // over the text.
    static void Draw(Velkor::uiView* view, Velkor::Canvas* canvas);

    std::wstring text;
    Velkor::Color background{0u};
    // The background is a fixed colour of the screens' chrome given for the day (a button face of a form or block):
    // it is drawn darkened with the display mode (ModeChrome, ui/DisplayModePalette.h). Off for a background taken
    // from the display-mode palette, which follows the mode already.
    bool chromeBackground = false;
    // Opaque blue.
    Velkor::Color textColour{0xFFFF0000u};
    Velkor::Color border{0u};
    // View pixels.
    float borderWidth = 1.0f;
    std::wstring fontFamily;
    // The font size as a fraction of the view's height.
    float fontFactor = 0.5f;
    bool bold = false;
    bool italic = false;
    // Background, press overlay and border as a rounded rectangle.
    bool rounded = false;
    // View pixels; 1 mm at the pixel size of construction.
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    // 0 left, 1 centre, 2 right.
    int32_t hAlign = 1;
    // 0 top, 1 bottom, 2 centre.
    int32_t vAlign = 2;
    // Shift of the text box, view pixels.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Overlays in press state 1 and 2.
    Velkor::Color pressColour1{0u};
    Velkor::Color pressColour2{0u};
};

}  // namespace UI
