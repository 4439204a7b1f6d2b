/*
 * Copies a path stroke's command bytes and coordinates into a temporary SkPath, whose PathText
 * formats them.
 */
#include "tools/s52import/VectorDrawing.h"

#include "chart/SymbolStroke.h"

namespace Velkor {

std::string PathText(const DrawingStroke& stroke)
{
    if (stroke.isCall) {
        return {};
    }
    SkPath path;
    path.commands.assign(stroke.commands.begin(), stroke.commands.end());
    path.coordinates = stroke.coordinates;
    return path.PathText();
}

}  // namespace Velkor
