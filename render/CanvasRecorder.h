// A log of the primitives a canvas draws, with their coordinates, colours, pen, transform and texts, so that code
// that draws through a canvas can be checked exactly where antialiased pixels would be fuzzy.
//
//   RecordingCanvas rc(200, 100);
//   painter.Draw(rc.Canvas());
//   EXPECT_EQ(rc.Log().Lines()[0], "Line 0 0 10 0 stroke=ff000000 width=1");
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/CanvasPath.h"
#include "render/CanvasTypes.h"
#include "render/Image.h"

namespace Velkor {

enum class CanvasOp {
    Clear,
    Line,
    Rect,
    RoundedRect,
    Ellipse,
    Path,
    Image,
    Text,
    TextInRect,
};

struct CanvasRecord {
    CanvasOp op = CanvasOp::Clear;
    // Line: x1 y1 x2 y2. Rect, Ellipse: left top right bottom. RoundedRect: left top right bottom rx ry.
    // Image: destination left top right bottom after the source and destination rules. Text: x y.
    // TextInRect: x y width height. Clear: nothing.
    std::vector<float> coords;
    std::optional<PaintMode> mode;  // shapes and paths only
    Color color;                    // Clear: the colour; shapes: the fill colour; texts: the text colour
    Color strokeColor;
    bool imageFill = false;  // shapes and paths filled with an image brush
    float lineWidth = 0;
    LineCap lineCap = LineCap::Flat;
    LineJoin lineJoin = LineJoin::Miter;
    Matrix2x3 transform;
    int clipCount = 0;
    CanvasPath path;                      // Path
    RectI source;                         // Image: the source rectangle after clipping
    int imageWidth = 0, imageHeight = 0;  // Image
    float opacity = 1;                    // Image
    std::wstring text;                    // Text, TextInRect
    std::wstring fontFamily;              // Text, TextInRect
    float fontSize = 0;
    bool bold = false;
    bool italic = false;
    int horizontalAlign = 0;
    int verticalAlign = 0;
    bool ellipsis = false;
    bool breakHyphens = true;  // TextInRect

    // One line, for example "Rect 0 0 10 10 mode=2 fill=ff808080 stroke=ff000000 width=1"; colours as 0xAABBGGRR
    // words; a transform other than the identity and a clip count other than 0 are appended.
    std::string Describe() const;
};

class CanvasRecorder {
public:
    void Add(CanvasRecord record) { records_.push_back(std::move(record)); }
    void Clear() { records_.clear(); }
    const std::vector<CanvasRecord>& Records() const { return records_; }
    // Describe() of every record, in order.
    std::vector<std::string> Lines() const;

private:
    std::vector<CanvasRecord> records_;
};

// A canvas bound to its own transparent image of the given size, logging to its recorder, in a drawing pass.
class RecordingCanvas {
public:
    RecordingCanvas(int width, int height);
    ~RecordingCanvas();
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete;

    Velkor::Canvas& Canvas() { return canvas_; }
    Velkor::Image& Image() { return image_; }
    CanvasRecorder& Log() { return recorder_; }

private:
    Velkor::Image image_;
    Velkor::Canvas canvas_;
    CanvasRecorder recorder_;
};

}  // namespace Velkor
