/*
 * Turns recorded drawing calls into lines of text and sets up a canvas that logs into a recorder.
 * Describe builds one line from a record: the op name and coordinates, then the fields that matter
 * for that op, then transform and clips; the small helpers append to the same string. Lines runs
 * it over the whole log. RecordingCanvas ties image, canvas and recorder together for its own
 * lifetime.
 */
#include "render/CanvasRecorder.h"

#include <cstdio>

#include "base/Text.h"

namespace Velkor {

namespace {

void AppendNumber(std::string& out, float value)
{
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 10 gives "10", 0.5 gives "0.5",
    // 1234567 gives "1.23457e+06". Values that differ only past the sixth digit read the same.
    if (FormatToBuffer32(buffer, "%g", static_cast<double>(value)) > 0) {
        out += buffer;
    }
}

// The space comes before each number, so a count of 0 adds nothing and the caller needs no
// separator of its own.
void AppendNumbers(std::string& out, const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        out += ' ';
        AppendNumber(out, values[i]);
    }
}

void AppendColor(std::string& out, const char* name, const Color& colour)
{
    char buffer[32];
    // Zero padding keeps eight digits even when the top byte is 0. The longest name passed here
    // gives " stroke=ff000000", 16 characters of the 32.
    FormatToBuffer32(buffer, " %s=%08x", name, colour.Word());
    out += buffer;
}

const char* OpName(CanvasOp op)
{
    switch (op) {
    case CanvasOp::Clear: return "Clear";
    case CanvasOp::Line: return "Line";
    case CanvasOp::Rect: return "Rect";
    case CanvasOp::RoundedRect: return "RoundedRect";
    case CanvasOp::Ellipse: return "Ellipse";
    case CanvasOp::Path: return "Path";
    case CanvasOp::Image: return "Image";
    case CanvasOp::Text: return "Text";
    case CanvasOp::TextInRect: return "TextInRect";
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new op has no name here.
    return "?";
}

// Writes a letter and its operands per element, so a closed two-point figure reads " M 0 0 L 10 0
// Z". The counts 2, 4 and 6 must match the slots CanvasPath fills for each op.
void AppendPath(std::string& out, const CanvasPath& path)
{
    for (const PathElement& e : path.Elements()) {
        switch (e.op) {
        case PathOp::Move:
            out += " M";
            AppendNumbers(out, e.v, 2);
            break;
        case PathOp::Line:
            out += " L";
            AppendNumbers(out, e.v, 2);
            break;
        case PathOp::Arc:
            out += " A";
            AppendNumbers(out, e.v, 4);
            out += e.largeArc ? " large" : " small";
            out += e.counterClockwise ? " ccw" : " cw";
            break;
        case PathOp::Cubic:
            out += " C";
            AppendNumbers(out, e.v, 6);
            break;
        case PathOp::Quadratic:
            out += " Q";
            AppendNumbers(out, e.v, 4);
            break;
        case PathOp::Close: out += " Z"; break;
        }
    }
}

}  // namespace

std::string CanvasRecord::Describe() const
{
    std::string out = OpName(op);
    AppendNumbers(out, coords.data(), coords.size());
    const bool fills = mode == PaintMode::Fill || mode == PaintMode::FillStroke;
    // An empty mode compares unequal to every PaintMode, so a record without one neither fills nor
    // strokes; Line is named separately because it is stroked whatever its mode.
    const bool strokes = op == CanvasOp::Line || mode == PaintMode::Stroke || mode == PaintMode::FillStroke;
    switch (op) {
    case CanvasOp::Clear: AppendColor(out, "color", color); break;
    // Falls through so that a path's elements are followed by the same mode, fill and stroke
    // fields as a shape.
    case CanvasOp::Path: AppendPath(out, path); [[fallthrough]];
    case CanvasOp::Line:
    case CanvasOp::Rect:
    case CanvasOp::RoundedRect:
    case CanvasOp::Ellipse:
        if (op != CanvasOp::Line && mode) {
            out += " mode=" + std::to_string(static_cast<int>(*mode));
        }
        if (fills) {
            if (imageFill) {
                out += " fill=image";
            } else {
                AppendColor(out, "fill", color);
            }
        }
        // The pen shows as colour and width only; records that differ just in lineCap or lineJoin
        // give equal lines.
        if (strokes) {
            AppendColor(out, "stroke", strokeColor);
            out += " width=";
            AppendNumber(out, lineWidth);
        }
        break;
    case CanvasOp::Image:
        out += " source=" + std::to_string(source.left) + "," + std::to_string(source.top) + "," +
               std::to_string(source.right) + "," + std::to_string(source.bottom);
        out += " size=" + std::to_string(imageWidth) + "x" + std::to_string(imageHeight);
        out += " opacity=";
        AppendNumber(out, opacity);
        break;
    case CanvasOp::Text:
    case CanvasOp::TextInRect:
        out += " \"" + WideToUtf8(text) + "\"";
        AppendColor(out, "color", color);
        // An empty family is written as Consolas, the same fallback the text formats use, so the
        // line names the font asked for in the layout.
        out += " font=" + (fontFamily.empty() ? std::string("Consolas") : WideToUtf8(fontFamily)) + "/";
        AppendNumber(out, fontSize);
        if (bold) {
            out += "/bold";
        }
        if (italic) {
            out += "/italic";
        }
        if (op == CanvasOp::TextInRect) {
            out += " align=" + std::to_string(horizontalAlign) + "," + std::to_string(verticalAlign);
            out += ellipsis ? " ellipsis" : " wrap";
            // Only the non-default setting is written, which keeps the usual line short.
            if (!breakHyphens) {
                out += " no-hyphens";
            }
        }
        break;
    }
    if (!(transform == Matrix2x3::Identity())) {
        out += " transform=";
        const float m[6] = {transform.a, transform.b, transform.c, transform.d, transform.e, transform.f};
        for (int i = 0; i < 6; ++i) {
            if (i > 0) {
                out += ',';
            }
            AppendNumber(out, m[i]);
        }
    }
    if (clipCount != 0) {
        out += " clips=" + std::to_string(clipCount);
    }
    return out;
}

// Builds the strings anew at each call, so a returned list does not change when records are added
// or cleared later.
std::vector<std::string> CanvasRecorder::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(records_.size());
    for (const CanvasRecord& record : records_) {
        lines.push_back(record.Describe());
    }
    return lines;
}

RecordingCanvas::RecordingCanvas(int width, int height)
{
    // The image must exist before the canvas can be bound to it, and the recorder is attached
    // before the drawing pass begins. If either step fails, no recorder is set and the log stays
    // empty.
    if (image_.Create(width, height) && canvas_.BeginImage(image_)) {
        canvas_.SetRecorder(&recorder_);
        canvas_.BeginDraw();
    }
}

RecordingCanvas::~RecordingCanvas()
{
    // Runs while all members still exist. They are destroyed in reverse order of declaration,
    // recorder_ first, so canvas_ would otherwise outlive the recorder it was given.
    canvas_.Reset();
}

}  // namespace Velkor
