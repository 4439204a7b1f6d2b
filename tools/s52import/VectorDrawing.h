// The drawing model the importer converts the presentation-library vectors into, before they are handed to the
// library's own symbol classes. It mirrors the stroke forms the program stores: a path stroke is a list of path
// commands (M, L, E, A, Z as command bytes with their coordinates) with an optional pen and brush naming colour
// tokens; a call places another symbol with its pivot at a point. Coordinates are 0.01 mm, y growing downwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velkor {

struct DrawingPen {
    std::string token;
    uint8_t alpha = 255;
    uint8_t width = 1;  // in 0.2 mm at symbol scale 1
    uint8_t cap = 0;    // 1 flat, 2 square, other values round
    uint8_t join = 0;   // 1 miter, 2 bevel, other values round
};

struct DrawingBrush {
    std::string token;
    uint8_t alpha = 255;
};

struct DrawingStroke {
    bool isCall = false;
    // A path stroke.
    std::optional<DrawingPen> pen;
    std::optional<DrawingBrush> brush;
    std::string commands;              // command bytes: "M", "L" + count, "E", "A" + large + sweep, "Z"
    std::vector<int16_t> coordinates;  // the commands' numbers in order
    // A call of another symbol, its pivot placed at (x, y).
    int16_t x = 0;
    int16_t y = 0;
    std::string symbolName;
};

enum class DrawingKind : uint8_t { Symbol, Linestyle, Pattern };

// A pattern's cell arrangement: fill type 1 linear, 0 staggered; space type 0 constant, 1 scale-dependent; the
// spacing between cells in 0.01 mm; and the pattern's box (0.01 mm), which with the spacing makes the S-52 cell.
// The library has no box field and its painter sizes a cell from the painted drawing plus the spacing, so the
// library writer folds the box into the spacing (a box of 0 is left out).
struct PatternFill {
    uint8_t fillType = 0;
    uint8_t spaceType = 0;
    int16_t horzMin = 0;
    int16_t horzMax = 0;
    int16_t vertMin = 0;
    int16_t vertMax = 0;
    int16_t boxWidth = 0;
    int16_t boxHeight = 0;
};

struct Drawing {
    DrawingKind kind = DrawingKind::Symbol;
    std::string name;
    int16_t pivotX = 0;
    int16_t pivotY = 0;
    std::vector<DrawingStroke> strokes;
    PatternFill fill;  // patterns only
};

// The path of a path stroke as the library's path text (SkPath::PathText), commands separated by ";":
// "M10,20;L30,40,50,60;Z", "E0,0,10,10", "A100,0,50,0,1" (end point, radius, large and sweep flags). Empty for a
// call.
std::string PathText(const DrawingStroke& stroke);

}  // namespace Velkor
