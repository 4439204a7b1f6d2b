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

// Readability on the chart. Two colours of a palette are compared at the palette's own flare, 5 % of the luminance
// of its white ("CHWHT"), as a screen dimmed for the night is seen; a label keeps a contrast of kLabelContrast with
// what it stands on. A palette is dark (dusk, night) where its user-interface background "UIBCK" is darker than its
// "CHBLK", which there is a light grey: the labels' light text then stands on dark ground, and nothing drawn over the
// chart should be brighter than the palette's white (glare on a dark bridge).

// The open water a label may stand on: no data and the depth shades from deep to very shallow water.
inline constexpr std::string_view kOpenWaterTokens[] = {"NODTA", "DEPDW", "DEPMD", "DEPMS", "DEPVS"};
inline constexpr double kLabelContrast = 3.0;

double PaletteFlare(const ChartPainter& painter);
// The contrast of two colours (their alpha not looked at) at the palette's flare.
double PaletteContrast(const ChartPainter& painter, uint32_t a, uint32_t b);
// The least contrast of the colour with the open water of the palette.
double LeastOpenWaterContrast(const ChartPainter& painter, uint32_t colour);
bool DarkPalette(const ChartPainter& painter);

// LabelColoursOf for a label that must read wherever it lies on the water: where no halo is drawn and the text
// token reads below kLabelContrast on some open water of the palette, the text takes the fallback token's colour (at
// night the library's red is as dark as its no-data area, on which it cannot be read).
ChartLabelColours WaterLabelColoursOf(const ChartPainter& painter, std::string_view textToken,
                                      std::string_view haloToken, std::string_view fallbackToken);

// The box a label stands on, in the painter's palette: the day box in a light palette; in a dark palette the
// palette's "UIBCK" (black) at the day box's alpha, so that the box does not light up the dark chart and the label's
// text, the lighter colour there, reads on it.
uint32_t LabelBoxOf(const ChartPainter& painter, uint32_t dayBox);

// The label of a measuring tool (a bearing line's reading, a range marker's, that of a circle being drawn): text on
// an orange box.
struct ToolLabelColours {
    uint32_t text = 0;
    uint32_t box = 0;
};
// The tool labels' orange box by day.
inline constexpr uint32_t kToolLabelDayBox = 0xFF0080FFu;  // (255, 128, 0)
// By day kToolLabelDayBox with the day text; in a dark palette the library's orange of navigator's information
// ("NINFO") in that palette, as dim as its other oranges, with the text in the palette's "UIBCK" (black).
ToolLabelColours ToolLabelColoursOf(const ChartPainter& painter, uint32_t dayText);

// A fixed colour drawn over the chart in the painter's palette: the same hue with less light where it is brighter
// than the palette's white (by night), as it is elsewhere; alpha kept.
uint32_t NoBrighterThanWhite(const ChartPainter& painter, uint32_t colour);

}  // namespace Velkor
