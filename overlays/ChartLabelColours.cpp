/*
 * Turns palette tokens into label colours by comparing relative luminances, so a palette is judged
 * by its colours and not by its name. Everything is read from the painter on each call and nothing
 * is kept, so the results must be asked for again after a palette change. The branches for dusk
 * and night all depend on DarkPalette, and the readability checks go through PaletteContrast.
 */
#include "overlays/ChartLabelColours.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>

#include "base/ColorContrast.h"
#include "chart/ChartPainter.h"

namespace Velkor {

ChartLabelColours LabelColoursOf(const ChartPainter& painter, std::string_view textToken, std::string_view haloToken)
{
    ChartLabelColours colours;
    colours.text = painter.TokenColour(textToken);
    colours.halo = painter.TokenColour(haloToken);
    colours.haloDrawn = RelativeLuminance(Color(colours.halo)) > RelativeLuminance(Color(colours.text));
    return colours;
}

void UseLabelColours(ChartTextPainter& textPainter, const ChartLabelColours& colours)
{
    textPainter.textColour = colours.text;
    textPainter.halo = colours.haloDrawn;
    textPainter.haloColour = colours.halo;
}

double PaletteFlare(const ChartPainter& painter)
{
    // A white of luminance 1 gives a flare of 0.05 and one of 0.1 gives 0.005, so the flare dims
    // together with the palette.
    return 0.05 * RelativeLuminance(Color(painter.TokenColour("CHWHT")));
}

double PaletteContrast(const ChartPainter& painter, uint32_t a, uint32_t b)
{
    return ContrastRatio(RelativeLuminance(Color(a)), RelativeLuminance(Color(b)), PaletteFlare(painter));
}

double LeastOpenWaterContrast(const ChartPainter& painter, uint32_t colour)
{
    double least = std::numeric_limits<double>::infinity();
    for (const std::string_view token : kOpenWaterTokens) {
        least = std::min(least, PaletteContrast(painter, colour, painter.TokenColour(token)));
    }
    return least;
}

bool DarkPalette(const ChartPainter& painter)
{
    // The comparison is strict, so equal luminances count as a light palette and the day colours
    // are kept.
    return RelativeLuminance(Color(painter.TokenColour("UIBCK"))) <
           RelativeLuminance(Color(painter.TokenColour("CHBLK")));
}

ChartLabelColours WaterLabelColoursOf(const ChartPainter& painter, std::string_view textToken,
                                      std::string_view haloToken, std::string_view fallbackToken)
{
    ChartLabelColours colours = LabelColoursOf(painter, textToken, haloToken);
    // A drawn halo already parts the text from the water, so only bare text is tested. One poor
    // shade is enough: contrasts of 6, 4 and 2.5 give a least of 2.5, below 3, and the fallback is
    // taken. The fallback's own contrast is not tested.
    if (!colours.haloDrawn && LeastOpenWaterContrast(painter, colours.text) < kLabelContrast) {
        colours.text = painter.TokenColour(fallbackToken);
    }
    return colours;
}

uint32_t LabelBoxOf(const ChartPainter& painter, uint32_t dayBox)
{
    if (!DarkPalette(painter)) {
        return dayBox;
    }
    Color box(painter.TokenColour("UIBCK"));
    // Only the alpha of the day box survives: a day box at alpha 128 becomes the background colour
    // at alpha 128.
    box.a = Color(dayBox).a;
    return box.Word();
}

namespace {

// The colour of the listed tokens the palette holds whose luminance `better` prefers; 0 when it holds none.
template <class Better>
uint32_t PickedColour(const ChartPainter& painter, std::span<const std::string_view> tokens, Better better)
{
    uint32_t picked = 0;
    double pickedLuminance = 0.0;
    for (const std::string_view token : tokens) {
        // Loaded colours are opaque: 0 is a token the palette lacks.
        const uint32_t colour = painter.TokenColour(token);
        if (colour == 0) {
            continue;
        }
        const double luminance = RelativeLuminance(Color(colour));
        // The first colour found is taken whatever its luminance, since there is nothing to
        // compare it with. With the strict comparisons passed in, luminances 0.2, 0.5, 0.5 under
        // std::greater pick the second token, not the third.
        if (picked == 0 || better(luminance, pickedLuminance)) {
            picked = colour;
            pickedLuminance = luminance;
        }
    }
    return picked;
}

}  // namespace

uint32_t BrightestTextColour(const ChartPainter& painter)
{
    return PickedColour(painter, kTextColourTokens, std::greater<double>());
}

uint32_t DarkestBoxColour(const ChartPainter& painter)
{
    return PickedColour(painter, kBoxColourTokens, std::less<double>());
}

ToolLabelColours ToolLabelColoursOf(const ChartPainter& painter, uint32_t dayText, uint32_t dayBox)
{
    if (!DarkPalette(painter)) {
        return {dayText, dayBox};
    }
    const uint32_t text = BrightestTextColour(painter);
    const uint32_t box = DarkestBoxColour(painter);
    // Text and box are replaced together or not at all, so a day colour is never paired with a
    // night one.
    if (text == 0 || box == 0) {
        return {dayText, dayBox};
    }
    return {text, box};
}

uint32_t NoBrighterThanWhite(const ChartPainter& painter, uint32_t colour)
{
    return DimmedToLuminance(Color(colour), RelativeLuminance(Color(painter.TokenColour("CHWHT")))).Word();
}

}  // namespace Velkor
