// What the sheet tools share: writing an image as a PNG file, the opaque colour of a presentation-library token, the
// row heading of a sheet, and ChartSheet, an image drawn through the process-wide chart painters.
#pragma once

#include <cstdint>
#include <string>

#include "render/Canvas.h"
#include "render/Image.h"

namespace Velkor {

class ChartTextPainter;
class ColorTable;
class PresentationLibrary;

namespace ToolSupport {

// Encodes the image as a PNG and writes it to the path (replacing the file); false when either step fails.
bool WritePngFile(const Image& image, const std::string& path);

// The presentation library a sheet tool draws: the file at path (loaded into fromFile), or with a null path the
// library built into the program. Null, after a message on stderr, when it cannot be had.
const PresentationLibrary* SheetLibrary(const char* path, PresentationLibrary& fromFile);

// The colour of a token in the palette, fully opaque.
uint32_t OpaqueToken(const PresentationLibrary& library, const ColorTable& palette, const char* name);

// A row heading across a sheet: the title in 11 pt bold at (margin, top), a one-pixel rule 22.5 pixels below it from
// margin to width - margin. Returns the top of the row under it.
int DrawSheetHeading(Canvas& canvas, ChartTextPainter& text, int top, int margin, int width, const std::string& title,
                     uint32_t ink, uint32_t rule);

// An image drawn through the process-wide chart painters: a raster chart painter and text painter on the library's
// day palette at the pixel size are installed and attached to the canvas, which is cleared to the background
// (a token name of the day palette, or null for white).
class ChartSheet {
public:
    ChartSheet(const PresentationLibrary& library, int width, int height, float pixelSize, int margin,
               const char* background);
    ChartSheet(const ChartSheet&) = delete;
    ChartSheet& operator=(const ChartSheet&) = delete;

    bool Ok() const { return ok_; }
    // Detaches the painters, ends the drawing and writes the PNG; false when it cannot be written.
    bool Write(const std::string& path);

protected:
    // The day palette's colour of a token, fully opaque.
    uint32_t Token(const char* name) const;
    uint16_t Symbol(const char* name) const;
    // DrawSheetHeading in CHBLK with a CHGRD rule across the sheet's width.
    int Heading(int top, const std::string& title);
    // A label in CHBLK through the chart text painter, its top at y: starting at x when bold, else centred on x.
    void Label(float x, float y, const std::string& text, float points = 7.0f, bool bold = false);
    // A blue + of 9 pixels centred on the pixel (x, y).
    void AnchorMark(int x, int y);

    const PresentationLibrary& library_;

private:
    Image image_;  // before the canvas, which draws into it

protected:
    Canvas canvas_;

private:
    int width_ = 0;
    int margin_ = 0;
    bool ok_ = false;
};

}  // namespace ToolSupport
}  // namespace Velkor
