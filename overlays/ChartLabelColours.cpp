#include "overlays/ChartLabelColours.h"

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

}  // namespace Velkor
