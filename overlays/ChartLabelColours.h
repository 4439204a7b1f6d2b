// The colours of a label the overlay layers write over the chart: its text in one colour token of the palette in
// use and, where it helps, a halo around it in another.
//
// A halo keeps a label clear of the chart's lines and shades when it is lighter than the text: by day, dark text
// with a light halo. In the dusk and night palettes the text token is the light one and the halo token darker than
// it; drawn, that halo spreads over the thin strokes of small text and the whole label reads as a dark blot on the
// dark chart, so there the text stands alone on the chart, which is darker than it.
//
// Pure functions of the painter's colour table: any thread may call them with its own painter.
#pragma once

#include <cstdint>
#include <string_view>

namespace Velkor {

class ChartPainter;
class ChartTextPainter;

struct ChartLabelColours {
    uint32_t text = 0;
    uint32_t halo = 0;
    bool haloDrawn = false;
};

// The text and halo tokens' colours in the painter's palette; the halo is drawn only while it is lighter than the
// text. A token the palette lacks gives colour 0.
ChartLabelColours LabelColoursOf(const ChartPainter& painter, std::string_view textToken, std::string_view haloToken);

// Gives the text painter those colours and the halo switch.
void UseLabelColours(ChartTextPainter& textPainter, const ChartLabelColours& colours);

}  // namespace Velkor
