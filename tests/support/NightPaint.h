// Readings of a paint logged by a recording canvas (render/CanvasRecorder.h) for the display-mode tests: the
// backgrounds it fills (shapes filled with a colour of their own, at least a given area on screen), the colour its
// earlier fills have laid under a point, and the contrast of each text with what lies under it, compared between
// a paint by day and the same paint by night.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/ColorContrast.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"

namespace Velkor::TestSupport {

// A fill at least this large (pixels) is a background or a button face, not a glyph or a switch.
inline constexpr float kBackgroundArea = 1500.0f;

// The local box of a shape record filled with its own colour (rectangles, rounded rectangles, ellipses and the
// points of paths); false for strokes, image brushes and other records.
inline bool FilledBox(const CanvasRecord& record, RectF& box)
{
    if (!record.mode || *record.mode == PaintMode::Stroke || record.imageFill) {
        return false;
    }
    switch (record.op) {
    case CanvasOp::Rect:
    case CanvasOp::RoundedRect:
    case CanvasOp::Ellipse:
        box = RectF{record.coords[0], record.coords[1], record.coords[2], record.coords[3]};
        return true;
    case CanvasOp::Path: {
        bool first = true;
        for (const PathElement& element : record.path.Elements()) {
            if (element.op == PathOp::Close) {
                continue;
            }
            const float x = element.v[0];
            const float y = element.v[1];
            box = first ? RectF{x, y, x, y}
                        : RectF{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                                std::max(box.bottom, y)};
            first = false;
        }
        return !first;
    }
    default: return false;
    }
}

// The box in canvas pixels under the matrix.
inline RectF MappedBox(const Matrix2x3& m, const RectF& box)
{
    const float xs[] = {m.MapX(box.left, box.top), m.MapX(box.right, box.top), m.MapX(box.left, box.bottom),
                        m.MapX(box.right, box.bottom)};
    const float ys[] = {m.MapY(box.left, box.top), m.MapY(box.right, box.top), m.MapY(box.left, box.bottom),
                        m.MapY(box.right, box.bottom)};
    return RectF{*std::min_element(std::begin(xs), std::end(xs)), *std::min_element(std::begin(ys), std::end(ys)),
                 *std::max_element(std::begin(xs), std::end(xs)), *std::max_element(std::begin(ys), std::end(ys))};
}

// The rectangles, rounded rectangles and ellipses filled with a colour of their own that cover at least
// kBackgroundArea on screen.
inline std::vector<CanvasRecord> Backgrounds(const std::vector<CanvasRecord>& records)
{
    std::vector<CanvasRecord> found;
    for (const CanvasRecord& record : records) {
        RectF box;
        if (!FilledBox(record, box) || record.op == CanvasOp::Path) {
            continue;
        }
        const RectF screen = MappedBox(record.transform, box);
        if (screen.Width() * screen.Height() >= kBackgroundArea) {
            found.push_back(record);
        }
    }
    return found;
}

// Describe() of the backgrounds more opaque than the alpha.
inline std::vector<std::string> BackgroundsAbove(const std::vector<CanvasRecord>& records, uint8_t alpha)
{
    std::vector<std::string> found;
    for (const CanvasRecord& record : Backgrounds(records)) {
        if (record.color.a > alpha) {
            found.push_back(record.Describe());
        }
    }
    return found;
}

// What the records before `end` have painted at the point (canvas pixels): the cleared ground, black before any
// clear, with every fill whose box covers the point laid over it in order.
inline Color GroundAt(const std::vector<CanvasRecord>& records, size_t end, float x, float y)
{
    Color ground(0, 0, 0, 255);
    for (size_t i = 0; i < end && i < records.size(); ++i) {
        const CanvasRecord& record = records[i];
        if (record.op == CanvasOp::Clear) {
            ground = record.color;
            ground.a = 255;
            continue;
        }
        RectF box;
        if (!FilledBox(record, box)) {
            continue;
        }
        const RectF screen = MappedBox(record.transform, box);
        if (x >= screen.left && x <= screen.right && y >= screen.top && y <= screen.bottom) {
            ground = ColourOver(record.color, ground);
        }
    }
    return ground;
}

// A text as drawn: its record's index, its text, its colour and the middle of its box in canvas pixels.
struct DrawnText {
    size_t index = 0;
    std::wstring text;
    Color colour;
    float x = 0.0f;
    float y = 0.0f;
};

// The texts of a paint, their boxes measured on the canvas given (any canvas with fonts).
inline std::vector<DrawnText> DrawnTexts(const std::vector<CanvasRecord>& records, Canvas& measure)
{
    std::vector<DrawnText> texts;
    for (size_t i = 0; i < records.size(); ++i) {
        const CanvasRecord& record = records[i];
        RectF box;
        if (record.op == CanvasOp::Text) {
            measure.SetFont(record.fontFamily, record.fontSize, record.italic, record.bold);
            box = measure.MeasureText(record.coords[0], record.coords[1], record.text);
        } else if (record.op == CanvasOp::TextInRect) {
            box = RectF{record.coords[0], record.coords[1], record.coords[0] + record.coords[2],
                        record.coords[1] + record.coords[3]};
        } else {
            continue;
        }
        const float cx = (box.left + box.right) / 2.0f;
        const float cy = (box.top + box.bottom) / 2.0f;
        texts.push_back({i, record.text, record.color, record.transform.MapX(cx, cy), record.transform.MapY(cx, cy)});
    }
    return texts;
}

// The contrast ratio (flare 0.05) of the text laid over what the paint had put under its middle, with that.
inline double TextContrast(const std::vector<CanvasRecord>& records, const DrawnText& text)
{
    const Color ground = GroundAt(records, text.index, text.x, text.y);
    return ContrastRatio(RelativeLuminance(ColourOver(text.colour, ground)), RelativeLuminance(ground));
}

// The texts of two paints of the same views, by day and by night, that read worse by night than
// min(3, their contrast by day), each described with both contrasts; one entry when the paints hold different texts.
inline std::vector<std::string> TextsReadingWorseByNight(const std::vector<CanvasRecord>& day,
                                                         const std::vector<CanvasRecord>& night, Canvas& measure)
{
    const std::vector<DrawnText> dayTexts = DrawnTexts(day, measure);
    const std::vector<DrawnText> nightTexts = DrawnTexts(night, measure);
    if (dayTexts.size() != nightTexts.size()) {
        return {"the paints hold " + std::to_string(dayTexts.size()) + " and " + std::to_string(nightTexts.size()) +
                " texts"};
    }
    std::vector<std::string> worse;
    for (size_t i = 0; i < nightTexts.size(); ++i) {
        const double byDay = TextContrast(day, dayTexts[i]);
        const double byNight = TextContrast(night, nightTexts[i]);
        if (dayTexts[i].text != nightTexts[i].text || byNight < std::min(3.0, byDay) - 0.05) {
            worse.push_back(WideToUtf8(nightTexts[i].text) + " at " + std::to_string(nightTexts[i].x) + ", " +
                            std::to_string(nightTexts[i].y) + ": day " + std::to_string(byDay) + ", night " +
                            std::to_string(byNight));
        }
    }
    return worse;
}

}  // namespace Velkor::TestSupport
