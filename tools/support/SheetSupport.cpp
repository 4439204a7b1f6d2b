/*
 * Draws test sheets into an image and writes them as PNG files. SheetLibrary supplies the
 * presentation library, and ChartSheet's constructor creates the image, installs the process-wide
 * painters and opens the drawing. Headings, labels and marks then go through those painters or
 * straight to the canvas, until Write closes the drawing and encodes the image. Because the
 * painters are shared, each text helper sets the font, colour and halo it needs.
 */
#include "tools/support/SheetSupport.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "chart/ByteReader.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor::ToolSupport {

bool WritePngFile(const Image& image, const std::string& path)
{
    std::vector<uint8_t> png;
    if (!image.EncodePng(png)) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

// With a path, the result points at fromFile, so the caller must keep that object alive as long as
// the result is used.
const PresentationLibrary* SheetLibrary(const char* path, PresentationLibrary& fromFile)
{
    if (path != nullptr) {
        FileReader reader;
        if (!reader.Open(path) || !LoadPresentationLibraryFile(fromFile, &reader)) {
            std::fprintf(stderr, "cannot load the presentation library %s\n", path);
            return nullptr;
        }
        return &fromFile;
    }
    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
    }
    return library;
}

uint32_t OpaqueToken(const PresentationLibrary& library, const ColorTable& palette, const char* name)
{
    // Replaces whatever alpha the palette entry has: 0x00123456 becomes 0xFF123456.
    return (palette.ColorAt(library.colorTokens.IndexOf(name)) & 0x00FFFFFFu) | 0xFF000000u;
}

// With top 40 the rule lies at y 62.5, the middle of pixel row 62, so a line one pixel wide fills
// that row; the next row starts at 72.
int DrawSheetHeading(Canvas& canvas, ChartTextPainter& text, int top, int margin, int width, const std::string& title,
                     uint32_t ink, uint32_t rule)
{
    text.SetFont(L"", 11.0f, true, false);
    text.textColour = ink;
    text.halo = false;
    text.DrawLabel(static_cast<float>(margin), static_cast<float>(top), Utf8ToWide(title), 3, 3, 0, 0);
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(Color(rule));
    canvas.DrawLine(static_cast<float>(margin), static_cast<float>(top) + 22.5f, static_cast<float>(width - margin),
                    static_cast<float>(top) + 22.5f);
    return top + 32;
}

// Keeps a reference to the library, which must outlive the sheet. After a failure Ok() is false
// and the canvas is not attached to any painter, so check it before drawing or calling Write.
ChartSheet::ChartSheet(const PresentationLibrary& library, int width, int height, float pixelSize, int margin,
                       const char* background)
    : library_(library), width_(width), margin_(margin)
{
    ok_ = image_.Create(width, height) && canvas_.BeginImage(image_);
    if (!ok_) {
        return;
    }
    auto painter = std::make_unique<RasterChartPainter>();
    auto text = std::make_unique<RasterChartTextPainter>();
    // Done before the installation, so a failure here leaves the painters installed earlier in
    // place.
    ok_ = painter->SyncPresentationLibrary(&library, pixelSize, 1.0f, 0);
    if (!ok_) {
        return;
    }
    text->SetPixelSize(pixelSize);
    InstallChartPainters(std::move(painter), std::move(text));
    canvas_.BeginDraw();
    canvas_.Clear(Color(background != nullptr ? Token(background) : 0xFFFFFFFFu));
    TheChartPainter()->AttachCanvas(&canvas_);
    TheChartTextPainter()->AttachCanvas(&canvas_);
}

// Ends the sheet: the painters let go of the canvas before it is closed, and the canvas lets go of
// the image before the pixels are encoded. Nothing can be drawn on the sheet afterwards.
bool ChartSheet::Write(const std::string& path)
{
    TheChartPainter()->DetachCanvas();
    TheChartTextPainter()->DetachCanvas();
    canvas_.EndDraw();
    canvas_.Reset();
    return WritePngFile(image_, path);
}

uint32_t ChartSheet::Token(const char* name) const
{
    return OpaqueToken(library_, *library_.colorTokens.Palette(0), name);
}

uint16_t ChartSheet::Symbol(const char* name) const
{
    return static_cast<uint16_t>(library_.symbols.IndexOf(name));
}

int ChartSheet::Heading(int top, const std::string& title)
{
    return DrawSheetHeading(canvas_, *TheChartTextPainter(), top, margin_, width_, title, Token("CHBLK"),
                            Token("CHGRD"));
}

// Bold also changes the horizontal alignment argument, 3 instead of 1, so x means the left edge
// for bold text and the centre otherwise.
void ChartSheet::Label(float x, float y, const std::string& text, float points, bool bold)
{
    ChartTextPainter& painter = *TheChartTextPainter();
    painter.SetFont(L"", points, bold, false);
    painter.textColour = Token("CHBLK");
    painter.halo = false;
    painter.DrawLabel(x, y, Utf8ToWide(text), bold ? 3 : 1, 3, 0, 0);
}

// The ends at -4 and +5 cover nine pixels: for x = 10 the line runs from 6 to 15, pixels 6 to 14,
// with 10 in the middle. The added 0.5 puts each line on the centre of its pixel row or column.
void ChartSheet::AnchorMark(int x, int y)
{
    canvas_.SetLineWidth(1.0f);
    canvas_.SetStrokeColor(Color(0xFF0000FFu));
    canvas_.DrawLine(static_cast<float>(x) - 4, static_cast<float>(y) + 0.5f, static_cast<float>(x) + 5,
                     static_cast<float>(y) + 0.5f);
    canvas_.DrawLine(static_cast<float>(x) + 0.5f, static_cast<float>(y) - 4, static_cast<float>(x) + 0.5f,
                     static_cast<float>(y) + 5);
}

}  // namespace Velkor::ToolSupport
