/*
 * Holds the painter state that does not depend on a canvas: library, colour table, symbol scale,
 * pixel size and the pen lengths derived from them. SyncPresentationLibrary passes the current
 * settings through the setters, which drop the caches when a value really changes, so a repeated
 * sync with the same values keeps them. Colour and pen queries then read that state. The rest
 * places text boxes and owns the process-wide painter pair.
 */
#include "chart/ChartPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/PixelSize.h"
#include "chart/ColorTable.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {

namespace {

// Whole pixels of a length in millimetres, rounded up and kept inside the int range.
int32_t CeilPixels(double millimetres, float scale, float pixelSize)
{
    double pixels = std::ceil(static_cast<double>(scale) * millimetres / static_cast<double>(pixelSize));
    // The negated comparison also catches NaN, whose conversion to an integer would be undefined;
    // it yields INT32_MIN.
    if (!(pixels > INT32_MIN)) {
        return pixels > 0 ? INT32_MAX : INT32_MIN;
    }
    if (pixels > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(pixels);
}

struct PainterGlobals {
    std::unique_ptr<ChartPainter> painter;
    std::unique_ptr<ChartTextPainter> textPainter;
};

PainterGlobals& Globals()
{
    static PainterGlobals globals;
    return globals;
}

}  // namespace

// --- ChartPainter ------------------------------------------------------------------------------------------------

ChartPainter::ChartPainter()
{
    // The setters ignore values equal to the defaults, so without this call the lengths could stay
    // 0. Scale 1 and 0.2 mm pixels give dash 18, gap 9, dot 3 and dot gap 6.
    UpdatePenWidths();
}

bool ChartPainter::SyncPresentationLibrary()
{
    const PainterSettings settings = CurrentPainterSettings();
    return SyncPresentationLibrary(CurrentPresentationLibrary(), PixelSizeMm(), settings.symbolScale,
                                   settings.paletteKey);
}

bool ChartPainter::SyncPresentationLibrary(const PresentationLibrary* library, float pixelSize, float symbolScale,
                                           uint8_t paletteKey)
{
    // Leaves the state as it was, including a library adopted earlier.
    if (library == nullptr) {
        return false;
    }
    // The library goes first because SelectPalette looks the key up in library_.
    if (library != library_) {
        AdoptLibrary(library);
    }
    SetPixelSize(pixelSize);
    SetSymbolScale(symbolScale);
    SelectPalette(paletteKey);
    return colorTable_ != nullptr;
}

void ChartPainter::AdoptLibrary(const PresentationLibrary* library)
{
    // Reads the old table, so the previous library must still be alive here. Without a table the
    // search starts at key 0.
    const uint8_t previousKey = colorTable_ != nullptr ? colorTable_->key : 0;
    ClearCaches();
    library_ = library;
    colorTable_ = library->colorTokens.Palette(previousKey);
    if (colorTable_ == nullptr && previousKey != 0) {
        colorTable_ = library->colorTokens.Palette(0);
    }
}

void ChartPainter::SelectPalette(uint8_t key)
{
    if (key == 255) {
        colorTable_ = nullptr;
        ClearCaches();
        return;
    }
    // Without a library the key is not remembered; it has to be passed again once one is adopted.
    if (library_ == nullptr || (colorTable_ != nullptr && colorTable_->key == key)) {
        return;
    }
    const ColorTable* table = library_->colorTokens.Palette(key);
    if (table == nullptr && key != 0) {
        table = library_->colorTokens.Palette(0);
    }
    // A missing key that falls back to the table already in use changes nothing, so the caches
    // survive.
    if (table != colorTable_) {
        colorTable_ = table;
        ClearCaches();
    }
}

void ChartPainter::SetPixelSize(float pixelSize)
{
    // A size of 0 or below, or not a number, would turn every millimetre into nonsense: it is refused like 0.
    if (!(pixelSize > 1e-6f) || !std::isfinite(pixelSize) || std::fabs(pixelSize - pixelSize_) <= 1e-6f) {
        return;
    }
    pixelSize_ = pixelSize;
    UpdatePenWidths();
    ClearCaches();
}

void ChartPainter::SetSymbolScale(float symbolScale)
{
    // Zero and negative scales are accepted: the pen lengths then take their fixed values and
    // LinePenWidth its minimum.
    if (!std::isfinite(symbolScale) || std::fabs(symbolScale - symbolScale_) <= 1e-6f) {
        return;
    }
    symbolScale_ = symbolScale;
    UpdatePenWidths();
    ClearCaches();
}

void ChartPainter::UpdatePenWidths()
{
    dashLength_ = CeilPixels(3.6, symbolScale_, pixelSize_);
    dashGap_ = CeilPixels(1.8, symbolScale_, pixelSize_);
    dotLength_ = CeilPixels(0.6, symbolScale_, pixelSize_);
    dotGap_ = CeilPixels(1.2, symbolScale_, pixelSize_);
    // The dot is the shortest of the four lengths, so testing it alone covers them all.
    if (dotLength_ <= 0) {
        dashLength_ = 6;
        dashGap_ = 3;
        dotLength_ = 1;
        dotGap_ = 2;
    }
}

uint32_t ChartPainter::ColourAt(int32_t index, uint8_t alpha) const
{
    // Without a table this gives black with the requested alpha, not a transparent 0 as
    // TableColour does. A table colour 0xFF0000FF with alpha 128 becomes 0x800000FF.
    Color colour(colorTable_ != nullptr ? colorTable_->ColorAt(index) : 0u);
    colour.a = alpha;
    return colour.Word();
}

uint32_t ChartPainter::TableColour(int32_t index) const
{
    return colorTable_ != nullptr ? colorTable_->ColorAt(index) : 0u;
}

float ChartPainter::LinePenWidth(uint8_t units) const
{
    // Two units at scale 1 and 0.2 mm pixels are 0.5 mm, or 2.5 pixels; 0 units still give 0.5.
    return std::max(0.5f, static_cast<float>(units) * symbolScale_ * 0.25f / pixelSize_);
}

uint32_t ChartPainter::TokenColour(std::string_view token) const
{
    if (colorTable_ == nullptr || library_ == nullptr) {
        return 0;
    }
    return colorTable_->ColorAt(library_->colorTokens.IndexOf(token));
}

// --- Text placement ----------------------------------------------------------------------------------------------

TextBox AlignTextBox(float x, float y, float width, float height, int horizontal, int vertical, int8_t xOffset,
                     int8_t yOffset)
{
    // y grows downwards, so bottom justification moves the box up by its height. A 40 by 10 box at
    // (100, 50), right and bottom justified with offsets 1 and -1, gets left 100 - 40 + 5 = 65 and
    // top 50 - 10 - 10 = 30.
    float dx = horizontal == 1 ? -width / 2.0f : horizontal == 2 ? -width : 0.0f;
    float dy = vertical == 1 ? -height : vertical == 2 ? -height / 2.0f : 0.0f;
    TextBox box;
    box.left = x + dx + static_cast<float>(xOffset) * height / 2.0f;
    box.top = y + dy + static_cast<float>(yOffset) * height;
    box.right = box.left + width;
    box.bottom = box.top + height;
    return box;
}

// --- Settings and globals ----------------------------------------------------------------------------------------

PainterSettings CurrentPainterSettings()
{
    const PortrayalSettings& portrayal = CurrentPortrayalSettings();
    return {portrayal.SymbolScale, portrayal.PaletteKey};
}

void StorePainterSettings(const PainterSettings& settings)
{
    PortrayalSettings& portrayal = CurrentPortrayalSettings();
    // Changes the settings only; a painter takes them up at its next SyncPresentationLibrary
    // without arguments.
    portrayal.SymbolScale = settings.symbolScale;
    portrayal.PaletteKey = settings.paletteKey;
}

ChartPainter* TheChartPainter()
{
    return Globals().painter.get();
}

ChartTextPainter* TheChartTextPainter()
{
    return Globals().textPainter.get();
}

void InstallChartPainters(std::unique_ptr<ChartPainter> painter, std::unique_ptr<ChartTextPainter> textPainter)
{
    // Assigning over an installed painter would destroy it without its Reset. Pointers obtained
    // earlier from TheChartPainter or TheChartTextPainter dangle after this.
    FreeChartPainters();
    Globals().painter = std::move(painter);
    Globals().textPainter = std::move(textPainter);
}

void FreeChartPainters()
{
    PainterGlobals& globals = Globals();
    // Nothing may be installed yet, or it may have been freed before; a repeated call does
    // nothing.
    if (globals.painter) {
        globals.painter->Reset();
        globals.painter.reset();
    }
    globals.textPainter.reset();
}

TextBox ChartTextPainter::MeasureLabel(float, float, std::wstring_view, int, int, int8_t, int8_t)
{
    return {};
}

}  // namespace Velkor
