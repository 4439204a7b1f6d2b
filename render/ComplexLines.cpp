// Complex line styles of the raster chart painter: compiling a line style into pen lines and symbol groups at the
// painter's scale, and the walk that repeats it along a polyline one period (chunk) at a time.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/OffsetPolyline.h"
#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/SymbolStroke.h"
#include "chart/Symbols.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"
#include "render/internal/PainterInternal.h"

namespace Velkor {

namespace {

// Slack, in pixels, for comparing lengths that were summed or divided in floating point and may
// miss equality by a rounding error.
constexpr double kTolerance = 1e-6;

double Distance(const IntPoint& a, const IntPoint& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// Orders by start, then by end, and leaves ties in the style's own stroke order. A group's place
// after sorting goes into its bitmap's cache key, so the order has to come out the same whenever a
// style is compiled.
template <typename Element>
void SortElements(std::vector<std::unique_ptr<Element>>& elements)
{
    std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
        return a->start != b->start ? a->start < b->start : a->end < b->end;
    });
}

}  // namespace

// --- ComplexLineState --------------------------------------------------------------------------------------------

ComplexLineState::ComplexLineState()
{
    // There is one piece fewer than there are points. The vectors keep their storage between
    // chunks, so count, not their size, tells how many points are valid.
    points.resize(10);
    pieceLengths.resize(9);
}

// Writes the point into slot count but leaves count as it is: the caller raises it afterwards.
// pieceLength belongs to the piece that ends at this point and is ignored for the first one; with
// count at 1 the call fills points[1] and pieceLengths[0].
void ComplexLineState::AddPoint(const IntPoint& point, double pieceLength)
{
    const auto at = static_cast<size_t>(count);
    if (at < points.size()) {
        points[at] = point;
    } else {
        points.push_back(point);
    }
    if (at >= 1) {
        if (at - 1 < pieceLengths.size()) {
            pieceLengths[at - 1] = pieceLength;
        } else {
            pieceLengths.push_back(pieceLength);
        }
    }
}

// Gives the unit direction of piece k. The chunk's ends may lie inside a segment and are rounded
// to whole pixels, so the end pieces take their direction from the full segment's own ends. On a
// segment from (0, 0) to (100, 7), chunk points rounded to (40, 3) and (60, 4) would give a slope
// of 0.05 instead of 0.07. A zero length gives (0, 0).
void ComplexLineState::PieceDirection(int32_t k, double& ux, double& uy) const
{
    IntPoint from;
    IntPoint to;
    double length = 0.0;
    if (k == 0) {
        from = firstSegmentStart;
        to = count > 2 ? points[1] : lastSegmentEnd;
        length = count > 2 ? firstSegmentLength : lastSegmentLength;
    } else if (k == count - 2) {
        from = points[static_cast<size_t>(k)];
        to = lastSegmentEnd;
        length = lastSegmentLength;
    } else {
        from = points[static_cast<size_t>(k)];
        to = points[static_cast<size_t>(k) + 1];
        length = pieceLengths[static_cast<size_t>(k)];
    }
    ux = length > 0.0 ? (static_cast<double>(to.x) - from.x) / length : 0.0;
    uy = length > 0.0 ? (static_cast<double>(to.y) - from.y) / length : 0.0;
}

// Finds the point at a distance counted from the period's start, where the chunk itself begins at
// startPhase. With startPhase 0 and pieces of 30 and 20, distance 40 is inside piece 1, 10 along
// it; 30 is point 1 itself, so interior is false; 60 lies past the end and returns the last point
// with found false.
ComplexLineState::Position ComplexLineState::PointAtDistance(double distance) const
{
    Position position;
    if (count <= 0) {
        return position;
    }
    auto along = [&](int32_t k, double from, double d) {
        double ux = 0.0;
        double uy = 0.0;
        PieceDirection(k, ux, uy);
        const IntPoint& p = points[static_cast<size_t>(k)];
        return IntPoint{RoundToInt32(p.x + (d - from) * ux), RoundToInt32(p.y + (d - from) * uy)};
    };
    // The period began before the chunk did, as when clipping cut its start. The point is reached
    // by going backwards from points[0] along the first segment: with startPhase 30, distance 10
    // lies 20 before it.
    if (distance < startPhase) {
        position.found = true;
        position.piece = 0;
        position.interior = true;
        position.point = count >= 2 ? along(0, startPhase, distance) : points[0];
        return position;
    }
    double at = startPhase;
    for (int32_t j = 1; j < count; ++j) {
        const double next = at + pieceLengths[static_cast<size_t>(j) - 1];
        if (std::fabs(distance - next) <= kTolerance) {
            position.found = true;
            position.piece = j;
            position.interior = false;
            position.point = points[static_cast<size_t>(j)];
            return position;
        }
        if (distance < next) {
            position.found = true;
            position.piece = j - 1;
            position.interior = true;
            position.point = along(j - 1, at, distance);
            return position;
        }
        at = next;
    }
    position.found = false;
    position.piece = count - 1;
    position.interior = false;
    position.point = points[static_cast<size_t>(count) - 1];
    return position;
}

// --- Compiling line styles ---------------------------------------------------------------------------------------

const CompiledLineStyle* RasterChartPainter::LineStyle(uint16_t index)
{
    auto found = lineStyles_.find(index);
    if (found != lineStyles_.end()) {
        return found->second.get();
    }
    if (library_ == nullptr) {
        return nullptr;
    }
    const auto* style = dynamic_cast<const Linestyle*>(library_->linestyles.At(index));
    if (style == nullptr) {
        return nullptr;
    }
    auto compiled = std::make_unique<CompiledLineStyle>();
    BuildLineStyle(*compiled, *style);
    return lineStyles_.emplace(index, std::move(compiled)).first->second.get();
}

// Recognises a stroke that can be drawn as a plain pen line parallel to the path: a pen without a
// brush, one 'M' followed by 'L' commands only, and the same screen y at every point. The offset
// is that y negated and rounded, so a level of -3 gives 3.
bool RasterChartPainter::AsOffsetLine(const SkPath& path, int16_t pivotX, int16_t pivotY, int32_t& offset) const
{
    if (!path.pen || path.brush || path.commands.empty()) {
        return false;
    }
    PathCommandWalker walker(path.commands, path.coordinates);
    PathCommand command;
    bool first = true;
    float level = 0.0f;
    while (walker.Next(command)) {
        if (first ? command.letter != 'M' : command.letter != 'L') {
            return false;
        }
        for (size_t i = 0; i + 1 < command.valueCount; i += 2) {
            float screen[2];
            SymbolToScreen(pivotX, pivotY, command.values + i, 1, screen, 0.0f, 0.0f, symbolScale_, pixelSize_, 0.0f,
                           1.0f);
            if (first) {
                level = screen[1];
                first = false;
            } else if (screen[1] != level) {
                return false;
            }
        }
        first = false;
    }
    // first is still true only when the walker yielded no command at all.
    if (first || walker.Malformed()) {
        return false;
    }
    offset = -RoundToInt32(level);
    return true;
}

// Picks the colour for the thin line that stands in for a group where the path bends. Each path
// overwrites the previous choice, so the last one in drawing order wins, with called symbols
// walked in place. The result is 0 without a colour table or library, or if no path has a pen or
// brush.
uint32_t RasterChartPainter::FallbackColour(const Linestyle& style) const
{
    uint32_t colour = 0;
    if (colorTable_ == nullptr || library_ == nullptr) {
        return colour;
    }
    SymbolCallChain chain(&style);
    auto visit = [&](auto& self, const Symbol& drawing) -> void {
        for (const auto& stroke : drawing.strokes) {
            if (stroke->Kind() == kStrokePath) {
                const auto& path = static_cast<const SkPath&>(*stroke);
                if (path.pen) {
                    colour = ColourAt(library_->colorTokens.IndexOf(path.pen->token), path.pen->alpha);
                } else if (path.brush) {
                    colour = ColourAt(library_->colorTokens.IndexOf(path.brush->token), path.brush->alpha);
                }
            } else if (stroke->Kind() == kStrokeSymbolCall) {
                const Symbol* called = static_cast<const SkSC&>(*stroke).CalledSymbol(library_);
                // The chain is the walk's only stop against symbols that call one another in a
                // circle; Leave has to follow each successful Enter.
                if (called != nullptr && chain.Enter(called)) {
                    self(self, *called);
                    chain.Leave();
                }
            }
        }
    };
    visit(visit, style);
    return colour;
}

// Measures each stroke by itself, unrotated, and sorts it into pen lines, which can follow bends,
// or symbol strokes, which are grouped into bitmaps. The range of all elements then gives the
// period. Expects library_ to be set, which LineStyle checks beforehand.
void RasterChartPainter::BuildLineStyle(CompiledLineStyle& compiled, const Linestyle& style)
{
    compiled.Clear();
    compiled.source = &style;
    bool rangeSet = false;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    auto takeIn = [&](int32_t from, int32_t to) {
        if (!rangeSet) {
            rangeStart = from;
            rangeEnd = to;
            rangeSet = true;
        } else {
            rangeStart = std::min(rangeStart, from);
            rangeEnd = std::max(rangeEnd, to);
        }
    };

    struct Pending {
        const Stroke* stroke;
        int32_t x1;
        int32_t x2;
    };
    std::vector<Pending> pending;
    for (const auto& owned : style.strokes) {
        const Stroke* stroke = owned.get();
        const Stroke* alone[1] = {stroke};
        const PixelExtent extent = MeasureSymbol(style.pivotX, style.pivotY, 0.0f, 0.0f, alone, 0.0f, 1.0f, &style);
        if (extent.Empty()) {
            continue;  // paints nothing at this scale
        }
        int32_t offset = 0;
        const bool line = stroke->Kind() == kStrokePath &&
                          AsOffsetLine(static_cast<const SkPath&>(*stroke), style.pivotX, style.pivotY, offset);
        int32_t half = std::max(std::abs(int32_t{extent.y1}), std::abs(int32_t{extent.y2}));
        if (!line) {
            // Bitmaps are turned with the path, so their width counts as possible height as well.
            // An extent of x 10 to 30 and y -4 to 6 gives 6 for a line but 20 for a symbol.
            half = std::max(half, extent.x2 - extent.x1);
        }
        compiled.halfHeight = std::max(compiled.halfHeight, half);
        if (line) {
            const SkPen& pen = *static_cast<const SkPath&>(*stroke).pen;
            auto element = std::make_unique<LineStyleLine>();
            element->start = extent.x1;
            element->end = extent.x2;
            element->colour = colorTable_ != nullptr ? ColourAt(library_->colorTokens.IndexOf(pen.token), pen.alpha)
                                                     : 0;
            // With symbolScale_ 1 and pixelSize_ 0.25, a pen width of 2 gives 1.6 pixels; results
            // below 0.5 are raised to 0.5 so that thin pens stay visible.
            element->width = std::max(0.5f, static_cast<float>(pen.width) * 0.2f * symbolScale_ / pixelSize_);
            element->cap = pen.cap;
            element->join = pen.join;
            element->offset = offset;
            compiled.lines.push_back(std::move(element));
            takeIn(extent.x1, extent.x2);
        } else {
            pending.push_back(Pending{stroke, extent.x1, extent.x2});
        }
    }

    // Strokes that overlap along the line form one group, drawn as one bitmap.
    const uint32_t fallback = FallbackColour(style);
    // Each round takes the first stroke left and adds later ones that meet the span gathered so
    // far, touching ends included: 0 to 10, 8 to 20 and 30 to 40 become the groups 0 to 20 and 30
    // to 40. Strokes keep their order within a group, and with it what paints over what.
    while (!pending.empty()) {
        auto group = std::make_unique<LineStyleSymbolGroup>();
        int32_t a = pending.front().x1;
        int32_t b = pending.front().x2;
        group->strokes.push_back(pending.front().stroke);
        std::vector<Pending> rest;
        for (size_t i = 1; i < pending.size(); ++i) {
            const Pending& candidate = pending[i];
            if (candidate.x1 <= b && candidate.x2 >= a) {
                group->strokes.push_back(candidate.stroke);
                a = std::min(a, candidate.x1);
                b = std::max(b, candidate.x2);
            } else {
                rest.push_back(candidate);
            }
        }
        pending.swap(rest);
        group->start = a;
        group->end = b;
        group->fallbackColour = fallback;
        takeIn(a, b);
        compiled.groups.push_back(std::move(group));
    }

    SortElements(compiled.lines);
    SortElements(compiled.groups);
    // A group is covered if a single line spans it from end to end. That line keeps the path
    // continuous where the group's bitmap is left out at a bend, so no substitute is drawn there.
    for (auto& group : compiled.groups) {
        group->covered = std::any_of(compiled.lines.begin(), compiled.lines.end(), [&](const auto& line) {
            return line->start <= group->start && line->end >= group->end;
        });
    }
    if (!rangeSet) {
        return;  // nothing painted: a period of 0 draws nothing
    }
    if (rangeStart < 0) {
        // Strokes reach back before the pivot: every element moves on so that the period starts with the first.
        rangeEnd = std::max(rangeEnd, 0);
        const int32_t shift = -rangeStart;
        for (auto& line : compiled.lines) {
            line->start += shift;
            line->end += shift;
        }
        for (auto& group : compiled.groups) {
            group->start += shift;
            group->end += shift;
        }
        rangeEnd += shift;
        compiled.pivotOffset = shift;
    }
    // The period starts at 0 even if the first element starts later: elements from 5 to 20 give a
    // period of 20 whose first 5 pixels stay blank.
    compiled.start = 0;
    compiled.period = rangeEnd;
}

// --- Drawing complex lines ---------------------------------------------------------------------------------------

void RasterChartPainter::DrawComplexPolyline(const IntPoint* points, int32_t count, uint16_t index)
{
    const CompiledLineStyle* style = LineStyle(index);
    if (style == nullptr || style->source == nullptr || style->period <= 0) {
        return;
    }
    ComplexLineState& state = ComplexLine();
    // Stored signed and cast back to uint16_t when the groups are drawn, which restores large
    // values: 40000 is held as -25536 and comes back as 40000.
    state.index = static_cast<int16_t>(index);
    state.style = style;
    DrawComplexLine(points, count, style->period);
}

// The parts lie one after another in points. Each is walked by its own DrawComplexLine call, so
// the pattern starts afresh at its first point; counts of 0 or less are skipped without moving on
// in points.
void RasterChartPainter::DrawComplexPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                                  uint16_t index)
{
    const CompiledLineStyle* style = LineStyle(index);
    if (style == nullptr || style->source == nullptr || style->period <= 0 || points == nullptr ||
        partCounts == nullptr) {
        return;
    }
    ComplexLineState& state = ComplexLine();
    state.index = static_cast<int16_t>(index);
    state.style = style;
    const IntPoint* part = points;
    for (int32_t i = 0; i < partCount; ++i) {
        if (partCounts[i] <= 0) {
            continue;
        }
        DrawComplexLine(part, partCounts[i], style->period);
        part += partCounts[i];
    }
}

// Cuts the polyline into chunks of at most one period and draws each as soon as it is complete. A
// chunk may run over several segments, so state stays open from one to the next. The style has to
// be put into the state beforehand. cumulative counts the full length from the first point, hidden
// stretches included, so the pattern keeps its place on the line however much of it is clipped.
void RasterChartPainter::DrawComplexLine(const IntPoint* points, int32_t count, int32_t period)
{
    if (points == nullptr || count < 2 || period <= 0) {
        return;
    }
    ComplexLineState& state = ComplexLine();
    if (state.style == nullptr) {
        return;
    }
    const double p = period;
    double cumulative = 0.0;
    state.count = 0;
    auto drawChunk = [&]() {
        if (state.count >= 2) {
            DrawComplexLineChunk();
        }
        state.count = 0;
    };
    for (int32_t i = 0; i + 1 < count; ++i) {
        const IntPoint& a = points[i];
        const IntPoint& b = points[i + 1];
        const bool last = i + 2 == count;
        const double length = Distance(a, b);
        ClippedSegment clipped;
        if (!ClipToRange(a, b, clipped)) {
            state.count = 0;  // an unfinished chunk is dropped
            cumulative += length;
            continue;
        }
        // Repeated points have no direction and are passed over, but if the last segment is one,
        // the open chunk must be drawn now, as no later segment will do it.
        if (length == 0.0) {
            if (last) {
                drawChunk();
            }
            continue;
        }
        const IntPoint& start = clipped.start;
        const IntPoint& end = clipped.end;
        const bool endCut = clipped.endCut;
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        double s = 0.0;
        double visible = 0.0;
        // s is the distance from a to the visible part's start. Both lengths are read off the
        // longer axis, which cannot be 0 here and suffers least from rounded clip points: from (0,
        // 0) to (30, 40), cut at (15, 20), s is 20 / 40 * 50 = 25.
        if (std::fabs(dx) >= std::fabs(dy)) {
            s = (static_cast<double>(start.x) - a.x) / dx * length;
            visible = (static_cast<double>(end.x) - start.x) / dx * length;
        } else {
            s = (static_cast<double>(start.y) - a.y) / dy * length;
            visible = (static_cast<double>(end.y) - start.y) / dy * length;
        }
        if (std::fabs(visible) <= kTolerance) {
            drawChunk();
            cumulative += length;
            continue;
        }
        // With a period of 40 and 100 pixels already behind, phase is 20 and 20 remain until the
        // next period.
        double phase = std::fmod(cumulative + s, p);
        double remaining = p - phase;
        if (remaining <= kTolerance) {
            // A period that ends here within rounding starts the next one.
            phase = 0.0;
            remaining = p;
        }
        if (state.count == 0) {
            state.startPhase = phase;
            state.AddPoint(start, 0.0);
            state.count = 1;
            state.firstSegmentStart = a;
            state.firstSegmentLength = length;
        }
        double rest = visible;
        // Uses up the visible part in three cases: the period ends together with it, outlasts it,
        // or ends within it. For a period of 40 and a first segment of 100, the line turns to a
        // new chunk at 40 and 80, and the last 20 stay open for the next segment unless the path
        // ends or is cut there.
        for (;;) {
            if (std::fabs(remaining - rest) <= kTolerance) {
                state.AddPoint(end, remaining);
                ++state.count;
                state.lastSegmentEnd = b;
                state.lastSegmentLength = length;
                drawChunk();
                break;
            }
            if (remaining > rest) {
                state.AddPoint(end, rest);
                ++state.count;
                state.lastSegmentEnd = b;
                state.lastSegmentLength = length;
                if (last || endCut) {
                    drawChunk();
                }
                break;
            }
            // s + visible - rest is how far along the segment the walk has come. With s 0, visible
            // 100, rest 60 and remaining 40, t is 0.8. Computing each turn from a keeps rounding
            // errors from adding up.
            const double t = (s + visible - rest + remaining) / length;
            const IntPoint turn{RoundToInt32(a.x + dx * t), RoundToInt32(a.y + dy * t)};
            state.AddPoint(turn, remaining);
            ++state.count;
            state.lastSegmentEnd = b;
            state.lastSegmentLength = length;
            drawChunk();
            // Only after the draw, which still reads the old startPhase and resets count to 0. The
            // turn point then becomes point 0 of the next chunk, so neighbouring chunks share it
            // exactly.
            state.startPhase = 0.0;
            state.AddPoint(turn, 0.0);
            state.count = 1;
            state.firstSegmentStart = a;
            state.firstSegmentLength = length;
            rest -= remaining;
            remaining = p;
        }
        cumulative += length;
    }
}

// Strokes points first to last of the chunk with the two ends replaced by the exact positions.
// Expects first < last, which the callers check. run_ is a reused buffer, so the chunk's own
// points stay untouched for its other elements.
void RasterChartPainter::StrokeChunkSpan(int32_t first, int32_t last, const ComplexLineState::Position& from,
                                         const ComplexLineState::Position& to)
{
    const ComplexLineState& state = *complexLine_;
    run_.assign(state.points.begin() + first, state.points.begin() + last + 1);
    run_.front() = from.point;
    run_.back() = to.point;
    StrokePath(run_.data(), static_cast<int32_t>(run_.size()));
    run_.clear();
}

void RasterChartPainter::DrawComplexLineChunk()
{
    if (!complexLine_ || complexLine_->style == nullptr || canvas_ == nullptr) {
        return;
    }
    ComplexLineState& state = *complexLine_;
    const CompiledLineStyle& style = *state.style;

    // Symbol groups first, so that the lines paint over their bitmaps.
    for (size_t g = 0; g < style.groups.size(); ++g) {
        const LineStyleSymbolGroup& group = *style.groups[g];
        const ComplexLineState::Position from = state.PointAtDistance(group.start);
        ComplexLineState::Position to = state.PointAtDistance(group.end);
        // A bitmap cannot be cut short, so a group is left out unless the chunk holds both its
        // ends.
        if (!from.found || !to.found) {
            continue;
        }
        // Turns piece into the index of the span's last point. An end inside piece 1 becomes 2, so
        // the run takes points up to 2 and then has that one replaced; an end exactly on a point
        // already has its index.
        if (to.interior) {
            ++to.piece;
        }
        if (from.piece >= to.piece) {
            continue;
        }
        const double chord = Distance(from.point, to.point);
        if (!(chord > 0.0)) {
            continue;
        }
        const double nominal = group.end - group.start;
        // A chord about as long as the group means the path is nearly straight there. A group of
        // 20 takes its bitmap with a chord of 17, but not with 15, where the difference of 5
        // exceeds the 4 allowed; short groups are allowed 2 pixels.
        if (std::fabs(nominal - chord) < std::max(nominal / 5.0, 2.0)) {
            // The y difference is reversed because screen y grows downwards: a path towards
            // smaller y gives 90 degrees, one towards larger y gives -90 and then 270. Whole
            // degrees limit a group to 360 different bitmaps.
            const double degrees = std::atan2(static_cast<double>(from.point.y) - to.point.y,
                                              static_cast<double>(to.point.x) - from.point.x) *
                                   180.0 / std::numbers::pi;
            int32_t rotation = RoundToInt32(degrees);
            if (rotation < 0) {
                rotation += 360;
            }
            // The pivot lies pivotOffset into the period, the group's start group.start into it.
            const double back = group.start - style.pivotOffset;
            // Steps back from the group's start along the chord to where the pivot falls. With
            // group.start 25 and pivotOffset 5 the anchor is 20 pixels before it.
            const int32_t anchorX =
                RoundToInt32(from.point.x - back * (static_cast<double>(to.point.x) - from.point.x) / chord);
            const int32_t anchorY =
                RoundToInt32(from.point.y - back * (static_cast<double>(to.point.y) - from.point.y) / chord);
            DrawLineStyleGroup(style, static_cast<uint16_t>(state.index), static_cast<uint32_t>(g), anchorX, anchorY,
                               static_cast<uint16_t>(rotation % 360));
        } else if (!group.covered) {
            // The path bends within the group: a thin line in the style's colour keeps the line continuous.
            canvas_->SetLineWidth(std::max(0.5f, symbolScale_ * 0.25f / pixelSize_));
            canvas_->SetStrokeColor(Color(group.fallbackColour));
            StrokeChunkSpan(from.piece, to.piece, from, to);
        }
    }

    for (const auto& line : style.lines) {
        const ComplexLineState::Position from = state.PointAtDistance(line->start);
        ComplexLineState::Position to = state.PointAtDistance(line->end);
        // Unlike a group, a line may be cut short: if just its end lies past the chunk, to is the
        // chunk's last point and the line is stroked up to there.
        if (!from.found && !to.found) {
            continue;
        }
        if (to.interior) {
            ++to.piece;
        }
        if (from.piece >= to.piece) {
            continue;
        }
        canvas_->SetLineWidth(line->width);
        canvas_->SetStrokeColor(Color(line->colour));
        canvas_->SetLineCap(PenCap(line->cap));
        canvas_->SetLineJoin(PenJoin(line->join));
        if (line->offset == 0) {
            StrokeChunkSpan(from.piece, to.piece, from, to);
        } else {
            std::vector<IntPoint> span(state.points.begin() + from.piece, state.points.begin() + to.piece + 1);
            span.front() = from.point;
            span.back() = to.point;
            std::vector<IntPoint> shifted;
            std::vector<int32_t> parts;
            const int32_t produced =
                OffsetPolyline(span.data(), static_cast<int32_t>(span.size()), line->offset, shifted, parts);
            // The shifted line can come back in several parts, stroked one by one so that nothing
            // joins them. Parts of a single point draw nothing but still have to be stepped over.
            if (parts.size() >= 2) {
                const IntPoint* part = shifted.data();
                for (int32_t partSize : parts) {
                    if (partSize > 1) {
                        StrokePath(part, partSize);
                    }
                    part += partSize;
                }
            } else if (produced > 1) {
                StrokePath(shifted.data(), produced);
            }
        }
        // Puts cap and join back, since the substitute line for a bent group sets only width and
        // colour and would otherwise inherit them.
        canvas_->SetLineCap(LineCap::Flat);
        canvas_->SetLineJoin(LineJoin::Round);
    }
}

// Draws one group's bitmap with the style's pivot at (x, y), rendering it if the cache has none
// for this style, group and rotation.
void RasterChartPainter::DrawLineStyleGroup(const CompiledLineStyle& style, uint16_t index, uint32_t group, int32_t x,
                                            int32_t y, uint16_t rotation)
{
    if (style.source == nullptr || group >= style.groups.size()) {
        return;
    }
    const uint64_t key = GroupKey(index, group, rotation);
    PixelExtent extent;
    CachedBitmap* entry = LineStyleCache().Lookup(key, extent);
    if (entry == nullptr) {
        float sine = 0.0f;
        float cosine = 1.0f;
        RotationSineCosine(rotation, sine, cosine);
        const std::vector<const Stroke*>& strokes = style.groups[group]->strokes;
        const Linestyle& source = *style.source;
        Image bitmap =
            extent.Empty()
                ? MeasureAndRenderSymbol(extent, source.pivotX, source.pivotY, strokes, sine, cosine, &source)
                : RenderSymbol(source.pivotX, source.pivotY, strokes, extent, sine, cosine, &source);
        if (!bitmap.HasBitmap()) {
            return;
        }
        entry = LineStyleCache().Insert(key, extent, std::move(bitmap));
    }
    DrawSymbolBitmap(x, y, entry);
}

}  // namespace Velkor
