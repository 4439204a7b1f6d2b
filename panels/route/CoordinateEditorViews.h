// What the coordinate editors of routes and marks (BkRouteCoor.h, BkCoor.h) build and draw alike: their block's size
// and the refusal of a typed field (CoordinateEditorBlock), the layout rules of their views (in layout units) and the
// drawing of a typed field.
//
// UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "base/Color.h"
#include "ui/uiBlock.h"
#include "ui/uiDimension.h"
#include "ui/uiTypes.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiRootPack;
}  // namespace Velkor

namespace UI {

class TextView;

// The block both coordinate editors are: as wide as the host shelf, as high as the smaller of half the shelf's frame
// and kMaxUnits (kMaxUnits without a shelf); a typed text they refuse frames its field until it is edited again and
// names the field in a toast.
class CoordinateEditorBlock : public Velkor::uiBlock {
public:
    // The height without a shelf, and the most with one (layout units).
    static constexpr float kMaxUnits = 120.0f;

    float Width() const override;
    float Height() const override;

    // The refused field, or null.
    Velkor::uiEditView* RefusedField() const { return refused_; }

protected:
    Velkor::uiRootPack* Root() const;
    void Toast(std::string_view utf8) const;
    // The field framed as refused, the message toasted, a repaint asked for.
    void Refuse(Velkor::uiEditView* field, std::wstring_view message);

    Velkor::uiEditView* refused_ = nullptr;
};

// An edge of a view at a fraction of the anchor view, moved by the offset (layout units).
Velkor::uiDimension EditorEdge(float self, float fraction, Velkor::uiViewId anchorId, float offsetUnits = 0.0f);
// An edge at a fraction of the block's root group.
Velkor::uiDimension EditorBetween(float self, float t);
// A fixed length in layout units.
Velkor::uiDimension EditorUnits(float units);

// A button of the editors: the text on the face (a fixed day colour, darkened with the display mode) with the two
// press colours, row high.
TextView* MakeEditorButton(std::wstring_view text, Velkor::uiViewId viewId, Velkor::Color textColour,
                           Velkor::Color face, Velkor::Color pressed1, Velkor::Color pressed2, float rowUnits);

// A field's frame and text: the frame red while refused, in frameColour while the edit window stands elsewhere,
// none while it stands over the field; the text (nothing for an empty one) at the font size (pixels) in textColour,
// 1 unit in from the left and centred by its measured box. Nothing for a field without a frame.
void DrawEditorField(Velkor::uiEditView* field, Velkor::Canvas* canvas, bool refused, Velkor::Color refusedColour,
                     Velkor::Color frameColour, Velkor::Color textColour, float fontPixels);
// The display scale of the field's root pack (0.2 when not attached).
float EditorFieldScale(const Velkor::uiEditView* field);

}  // namespace UI
