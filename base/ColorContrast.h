// How far apart two colours read: the relative luminance of a colour word (sRGB, IEC 61966-2-1, weighted as
// ITU-R BT.709: 0 for black, 1 for white), a colour laid over another at its alpha, and the contrast ratio of two
// luminances with a flare term added to both (0.05 is the usual allowance for a screen seen in daylight; a screen
// dimmed for the night is judged against a flare scaled to its own white).
#pragma once

#include "base/Color.h"

namespace Velkor {

// The relative luminance of the colour's red, green and blue; its alpha is not looked at.
double RelativeLuminance(Color colour);

// The colour top laid over bottom at top's alpha; the result has bottom's alpha.
Color ColourOver(Color top, Color bottom);

// The flare of the usual measure of text on a screen (WCAG 2): 5 % of full white, however bright the screen is set.
inline constexpr double kScreenFlare = 0.05;

// (lighter + flare) / (darker + flare): 1 for equal luminances, above 1 otherwise.
double ContrastRatio(double luminanceA, double luminanceB, double flare = kScreenFlare);

// The contrast of two colours (their alpha not looked at) by that measure: from 1 (the same luminance) to 21 (black
// and white). A palette dimmed for the night gains nothing from it: its white against its black reads as the white's
// luminance allows.
double ScreenContrast(Color a, Color b);

// The colour with its linear red, green and blue scaled by one factor so that its relative luminance is at most the
// given one (the same hue, less light); a colour no brighter than that is returned as it is. Alpha is kept.
Color DimmedToLuminance(Color colour, double luminance);

}  // namespace Velkor
