// A small presentation library for the painter tests, with shapes whose pixel sizes are known exactly at the default
// scale (1.0) and pixel size (0.2 mm: 20 symbol units per pixel), and a painter synchronised with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chart/PresentationLibrary.h"
#include "render/RasterChartPainter.h"

namespace Velkor::TestSupport {

// Tokens NODTA, CHBLK, OUTLW, CHMGD, CHRED, CHGRN; palettes 0, 1 and 2.
std::unique_ptr<PresentationLibrary> MakePainterLibrary();

// Day colours of the fixture's tokens.
constexpr uint32_t kDayBlack = 0xFF000000;
constexpr uint32_t kDayOutline = 0xFFFFFFFF;
constexpr uint32_t kDayMagenta = 0xFFC345C5;
constexpr uint32_t kDayRed = 0xFF0000FF;
constexpr uint32_t kDayGreen = 0xFF00FF00;

// Index of a drawing by name in the fixture's sets (asserts that it exists).
uint16_t SymbolIndex(const PresentationLibrary& library, const std::string& name);
uint16_t LineStyleIndex(const PresentationLibrary& library, const std::string& name);
uint16_t PatternIndex(const PresentationLibrary& library, const std::string& name);

// A painter synchronised with the library at pixel size 0.2 mm, symbol scale 1 and the day palette.
struct FixturePainter {
    std::unique_ptr<PresentationLibrary> library = MakePainterLibrary();
    RasterChartPainter painter;

    FixturePainter();
};

}  // namespace Velkor::TestSupport
