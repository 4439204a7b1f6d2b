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

// The box a label of the chart stands on (a route's leg labels), in the painter's palette: the day box in a light
// palette; in a dark palette the palette's "UIBCK" (black) at the day box's alpha, so that the box does not light up
// the dark chart and the label's text, the lighter colour there, reads on it. The measuring tools' labels take
// ToolLabelColoursOf.
uint32_t LabelBoxOf(const ChartPainter& painter, uint32_t dayBox);

// The label of a measuring tool (the ruler's texts, a bearing line's reading, a range marker's ring label, that of a
// circle being drawn): text on a box of its own. Such a label must be read at a glance, and it is judged by the usual
// measure of text on a screen (ScreenContrast, base/ColorContrast.h): a contrast of kToolLabelContrast where the
// palette allows it. The dusk palette does: its white against its black reads at 8:1. The night palette does not:
// its white is so dim that nothing in it reads at more than about 2:1, and there the label takes the best the
// palette gives, its brightest text on its darkest box.
struct ToolLabelColours {
    uint32_t text = 0;
    uint32_t box = 0;
};
inline constexpr double kToolLabelContrast = 3.0;
// The tool labels' orange box by day.
inline constexpr uint32_t kToolLabelDayBox = 0xFF0080FFu;  // (255, 128, 0)

// The colours of the presentation library meant for text: the chart's text colour "CHBLK" and the user interface's
// information colours (default, faint, and the five hues); and those meant for what text stands on: the user
// interface's background and its two area fills.
inline constexpr std::string_view kTextColourTokens[] = {"CHBLK", "UINFD", "UINFF", "UINFR",
                                                         "UINFG", "UINFO", "UINFB", "UINFM"};
inline constexpr std::string_view kBoxColourTokens[] = {"UIBCK", "UIAFD", "UIAFF"};
// The lightest of the text colours in the painter's palette, and the darkest of the box colours (by relative
// luminance; the first of equals); 0 when the palette holds none of them.
uint32_t BrightestTextColour(const ChartPainter& painter);
uint32_t DarkestBoxColour(const ChartPainter& painter);

// By day (a light palette) the day text on the day box. In a dark palette the palette's brightest text colour on its
// darkest box (of the two lists, the pair that reads best by ScreenContrast), opaque, so that no chart shows through
// the box to lower the contrast: at dusk far above kToolLabelContrast, at night the most the palette allows. A dark
// palette without those colours keeps the day colours.
ToolLabelColours ToolLabelColoursOf(const ChartPainter& painter, uint32_t dayText, uint32_t dayBox = kToolLabelDayBox);

// A fixed colour drawn over the chart in the painter's palette: the same hue with less light where it is brighter
// than the palette's white (by night), as it is elsewhere; alpha kept.
uint32_t NoBrighterThanWhite(const ChartPainter& painter, uint32_t colour);

}  // namespace Velkor
