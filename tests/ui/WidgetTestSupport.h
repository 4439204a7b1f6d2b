// Helpers of the widget and form tests: the primitives one view draws, picked from a recording canvas by kind, and
// the centre and size of a recorded shape.
#pragma once

#include <string>
#include <vector>

#include "render/CanvasRecorder.h"
#include "ui/uiView.h"

namespace Velkor::TestSupport {

// The records of one kind, in drawing order.
inline std::vector<CanvasRecord> RecordsOf(const CanvasRecorder& log, CanvasOp op)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& record : log.Records()) {
        if (record.op == op) {
            out.push_back(record);
        }
    }
    return out;
}

// The texts drawn (one-line and in a rectangle), in drawing order, as UTF-8.
std::vector<std::string> DrawnTexts(const CanvasRecorder& log);

// What the view's own OnDraw records on a fresh canvas of the size.
struct ViewDrawing {
    ViewDrawing(uiView* view, int width = 400, int height = 300) : canvas(width, height)
    {
        if (view->OnDraw) {
            view->OnDraw(view, &canvas.Canvas());
        }
    }
    std::vector<CanvasRecord> Of(CanvasOp op) { return RecordsOf(canvas.Log(), op); }
    std::vector<CanvasRecord> All() { return canvas.Log().Records(); }
    RecordingCanvas canvas;
};

// Width, height and centre of a shape record's left, top, right, bottom.
inline float RecordWidth(const CanvasRecord& r)
{
    return r.coords[2] - r.coords[0];
}
inline float RecordHeight(const CanvasRecord& r)
{
    return r.coords[3] - r.coords[1];
}
inline float RecordCentreX(const CanvasRecord& r)
{
    return (r.coords[0] + r.coords[2]) / 2;
}
inline float RecordCentreY(const CanvasRecord& r)
{
    return (r.coords[1] + r.coords[3]) / 2;
}

}  // namespace Velkor::TestSupport
