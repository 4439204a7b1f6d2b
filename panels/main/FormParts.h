// What the popup forms of the main view and of the route panels are built from: the anchored edge rule,
// the centred form frame, the title row whose close button cancels, the OK/Cancel pairs, a switch that flips on a
// tap with its caption beside it, and the text of an edit field.
//
// UI thread only.
#pragma once

#include <functional>
#include <string_view>

#include "ui/uiDimension.h"
#include "ui/uiView.h"

namespace Velkor {
class Canvas;
class uiPack;
class uiRootPack;
class uiSwitch;
}  // namespace Velkor

namespace UI {

class FormTitle;

// Where a centred form has its centre, as a fraction of the screen's height.
constexpr float kFormCentreY = 0.45f;
// The height of an edit field's text, layout units.
constexpr float kFormFieldFontMm = 3.5f;

// The point `self` of a view's extent (0 its start, 0.5 its middle, 1 its end) at `fraction` of the view
// `anchorId`, moved by offsetMm layout units.
Velkor::uiDimension FormEdge(float self, float fraction, Velkor::uiViewId anchorId, float offsetMm = 0.0f);

// The form widthMm × heightMm layout units, centred across the screen with its centre at kFormCentreY of its height.
void CentreForm(Velkor::uiView& form, float widthMm, float heightMm);

// The title row with the title and a close button that calls onClose, added to the pack and set up.
FormTitle* AddClosingTitle(Velkor::uiPack& pack, std::wstring_view title, std::function<void()> onClose);

// The bottom row of buttons heightMm high: OK over the left half, Cancel from just past the middle to the right edge.
void PlaceBottomButtons(Velkor::uiView& ok, Velkor::uiView& cancel, float heightMm);

// The pair at the right under the view `below`: Cancel gapMm below it, from 16.5 to 5.5 layout units in from the
// right edge; OK from 13.5 to 2 units left of Cancel on Cancel's middle line. The callers give the buttons their
// height. Cancel is added to the pack first, then OK.
void AddOkCancelAtRight(Velkor::uiPack& pack, Velkor::uiView* ok, Velkor::uiView* cancel, Velkor::uiViewId below,
                        float gapMm);

// A switch with the id that flips and asks for a repaint at a tap and swallows double taps, painted in the palette's
// colours of the display mode in force; the caller places it.
Velkor::uiSwitch* MakeFlipSwitch(Velkor::uiViewId switchId);

// The caption of a switch, added to the pack: from gapMm right of the switch to gapMm short of the form's right
// edge, as high as the switch, the text in the main font as high as the caption in the palette's text colour.
void AddSwitchCaption(Velkor::uiPack& pack, Velkor::uiViewId captionId, Velkor::uiViewId switchId, float gapMm,
                      std::wstring_view text);

// An edit field's text in the main font kFormFieldFontMm high, 1 in from the field's left edge and centred
// vertically; the placeholder in the hint colour while the text is empty. The root pack gives the display scale
// (0.2 without one).
void DrawFieldText(Velkor::Canvas* canvas, const Velkor::RectF& field, const Velkor::uiRootPack* root,
                   std::wstring_view text, std::wstring_view placeholder);

}  // namespace UI
