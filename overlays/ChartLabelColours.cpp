#include "overlays/ChartLabelColours.h"

#include <algorithm>
#include <limits>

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
    return RelativeLuminance(Color(painter.TokenColour("UIBCK"))) <
           RelativeLuminance(Color(painter.TokenColour("CHBLK")));
}

ChartLabelColours WaterLabelColoursOf(const ChartPainter& painter, std::string_view textToken,
                                      std::string_view haloToken, std::string_view fallbackToken)
{
    ChartLabelColours colours = LabelColoursOf(painter, textToken, haloToken);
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
    box.a = Color(dayBox).a;
    return box.Word();
}

ToolLabelColours ToolLabelColoursOf(const ChartPainter& painter, uint32_t dayText)
{
    if (!DarkPalette(painter)) {
        return {dayText, kToolLabelDayBox};
    }
    return {painter.TokenColour("UIBCK"), painter.TokenColour("NINFO")};
}

uint32_t NoBrighterThanWhite(const ChartPainter& painter, uint32_t colour)
{
    return DimmedToLuminance(Color(colour), RelativeLuminance(Color(painter.TokenColour("CHWHT")))).Word();
}

}  // namespace Velkor
