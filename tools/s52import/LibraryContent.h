// The content of the built-in presentation library, assembled from a parsed DAI library: the 67 colour tokens in
// the program's index order with one sRGB palette per table (DAY key 0, DUSK key 1, NIGHT key 2), and the symbols,
// line styles and patterns converted into strokes, each set sorted by name. Sorting by name puts every digit family
// (SOUNDG00-SOUNDG09, SAFCON10-SAFCON19, ...) at consecutive indices in digit order, which the sounding and
// contour-label procedures rely on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/s52import/CieColor.h"
#include "tools/s52import/DaiLibrary.h"
#include "tools/s52import/VectorDrawing.h"

namespace Velkor {

struct PaletteContent {
    uint8_t key = 0;
    std::vector<SrgbColor> colours;  // one per token, in token order
};

struct LibraryContent {
    std::vector<std::string> tokens;
    std::vector<PaletteContent> palettes;
    std::vector<Drawing> symbols;
    std::vector<Drawing> linestyles;
    std::vector<Drawing> patterns;
    std::vector<std::string> problems;  // drawings dropped or converted in part, with the reason
};

// The colour tokens in index order.
const std::vector<std::string_view>& ColourTokenOrder();

struct RequiredName {
    DrawingKind kind;
    std::string name;
};

// Every symbol, line style and pattern name the portrayal and the overlays look up.
std::vector<RequiredName> RequiredDrawingNames();

// Converts the library (after the supplements were added). False with a message when a palette is missing or lacks
// a token; drawings that fail to convert are left out and noted in the content's problems.
bool BuildLibraryContent(const DaiLibrary& library, LibraryContent& content, std::string& error);

// The required names the content lacks, as "symbol NAME", "line style NAME", "pattern NAME".
std::vector<std::string> MissingRequiredNames(const LibraryContent& content);

}  // namespace Velkor
