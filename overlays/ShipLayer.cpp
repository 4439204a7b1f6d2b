#include "overlays/ShipLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <time.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "net/PlanPush.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/DockFeatures.h"
#include "overlays/OverlayRules.h"
#include "overlays/SoundingAlert.h"
#include "overlays/TargetDrawing.h"
#include "overlays/VectorArrow.h"
#include "render/BandWorkers.h"
#include "render/Canvas.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetLoss.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kDotsOnlyScale = 1000000.0;
constexpr double kTrianglesOnlyScale = 500000.0;
constexpr double kDetailScale = 100000.0;
constexpr double kViewMarginMetres = 500.0;
constexpr double kWorldLimit = 20037508.3427892;
constexpr uint16_t kHeadingLineSpeed = 257;  // mm/s: half a knot
constexpr int16_t kLargestRateOfTurn = 1200;
constexpr double kHeadingLineMm = 10.0;
constexpr double kTurnTickMm = 2.0;
constexpr double kLabelGapMm = 8.0;
constexpr double kBracketMarginMm = 1.5;
constexpr double kLightDotMm = 0.38;
constexpr double kLightBracketHalfMm = 3.2;
constexpr double kLightBracketArmMm = 1.8;
constexpr float kLabelCell = 64.0f;  // pixels: cells of the grid that finds the labels a candidate could overlap
constexpr double kDegrees = std::numbers::pi / 180.0;
// A paint mode that paints nothing: ends an open figure without painting it.
constexpr auto kPaintNothing = static_cast<PaintMode>(-1);

// The sounding alerts' kept features, under a mutex of their own so that the core can free them.
struct KeptSoundingFeatures {
    std::mutex mutex;
    SoundingAlertState own;
    SoundingAlertState target;
};

KeptSoundingFeatures& KeptFeatures()
{
    static KeptSoundingFeatures kept;
    return kept;
}

// Runs the alert on a kept state taken out of the shared holder and put back afterwards; off frees it.
std::vector<IntPoint> RunSoundingAlert(ChartSet* chartSet, SoundingAlertState KeptSoundingFeatures::*which, bool on,
                                       const std::optional<SoundingShip>& ship, const SoundingAlert& alert)
{
    KeptSoundingFeatures& kept = KeptFeatures();
    SoundingAlertState state;
    {
        std::lock_guard lock(kept.mutex);
        state = std::move(kept.*which);
    }
    std::vector<IntPoint> marks;
    if (on && ship) {
        marks = ShallowSoundings(chartSet, state, *ship, alert);
    } else {
        state.Free();
    }
    std::lock_guard lock(kept.mutex);
    kept.*which = std::move(state);
    return marks;
}

// Adds a dot of radius r as a figure of the current path: a regular octagon, which at the few pixels of a track dot
// covers the same pixels as a circle and fills many times faster than arcs.
void AddDot(Canvas& canvas, float x, float y, float r)
{
    constexpr float kCos = 0.92387953f;  // cos 22.5 degrees
    constexpr float kSin = 0.38268343f;
    const float a = r * kCos;
    const float b = r * kSin;
    canvas.MoveTo(x + a, y + b);
    canvas.LineTo(x + b, y + a);
    canvas.LineTo(x - b, y + a);
    canvas.LineTo(x - a, y + b);
    canvas.LineTo(x - a, y - b);
    canvas.LineTo(x - b, y - a);
    canvas.LineTo(x + b, y - a);
    canvas.LineTo(x + a, y - b);
    canvas.ClosePath();
}

// Hands over the dashes of the segment from a to b (dash on, gap off, in pixels, starting with a dash at a) that lie
// in the rectangle, each as out(x1, y1, x2, y2), so that one stroke of them all draws them. The dash phase runs from
// a wherever the rectangle cuts the segment.
template <typename Out>
void AddDashes(IntPoint a, IntPoint b, int32_t dash, int32_t gap, const DoubleRect& rect, Out&& out)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    if (dash <= 0 || !(length > 0.0)) {
        return;
    }
    // The part of the segment inside the rectangle, as distances from a (Liang-Barsky).
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - rect.x1, rect.x2 - a.x, a.y - rect.y1, rect.y2 - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return;
            }
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 >= t1) {
        return;
    }
    const double period = static_cast<double>(dash) + std::max(gap, 0);
    const double ux = dx / length;
    const double uy = dy / length;
    const double end = t1 * length;
    for (double s = std::floor(t0 * length / period) * period; s < end; s += period) {
        const double from = std::max(s, t0 * length);
        const double to = std::min(s + dash, end);
        if (to > from) {
            out(static_cast<float>(a.x + ux * from), static_cast<float>(a.y + uy * from),
                static_cast<float>(a.x + ux * to), static_cast<float>(a.y + uy * to));
        }
    }
}

// True when a figure with the points, stroked with the pen, can touch a pixel of the viewport.
template <typename Point>
bool FigureMeetsView(std::span<const Point> points, float pen, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (points.empty()) {
        return false;
    }
    double x1 = points[0].x;
    double y1 = points[0].y;
    double x2 = x1;
    double y2 = y1;
    for (const Point& p : points) {
        x1 = std::min<double>(x1, p.x);
        x2 = std::max<double>(x2, p.x);
        y1 = std::min<double>(y1, p.y);
        y2 = std::max<double>(y2, p.y);
    }
    const double margin = pen + 1.0;
    return x2 + margin >= left && x1 - margin <= right && y2 + margin >= top && y1 - margin <= bottom;
}

}  // namespace

struct ShipLayer::Frame {
    Frame(Canvas& canvasValue, const ViewTransform& transformValue, ChartPainter& painterValue,
          ChartTextPainter& textPainterValue)
        : canvas(canvasValue), transform(transformValue), painter(painterValue), textPainter(textPainterValue)
    {
    }

    // The canvas and text painter of the draw: the first step measures the labels with them.
    Canvas& canvas;
    const ViewTransform& transform;
    ChartPainter& painter;
    ChartTextPainter& textPainter;
    ChartSet* chartSet = nullptr;
    MercatorProjection projection;
    Ellipsoid ellipsoid;
    float pitch = kDefaultPixelSizeMm;
    float pen = 1.0f;
    uint8_t palette = 0;
    float textScale = 1.0f;
    double scale = 0.0;
    int64_t now = 0;
    PlanList plan;
    uint32_t danger = 0;
    SoundingAlert ownAlert;
    SoundingAlert targetAlert;
    // The picked target as drawn this time.
    bool pickedDrawn = false;
    IntRect pickedBox;
    std::optional<SoundingShip> pickedShip;
    bool dockRun = false;
    // The target view's parts painted after the targets (not in the light targets' view).
    bool targetParts = false;
};

struct ShipLayer::TargetCopy {
    uint32_t mmsi = 0;
    int64_t time = 0;
    double longitude = 0.0;
    double latitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint16_t draught = 0;
    bool danger = false;
    bool picked = false;
    // Lost at the draw's clock (IsTargetLost): nothing worked from her motion is drawn for her.
    bool lost = false;
    std::string name;
    std::string callSign;
    std::vector<IntPoint> track;  // screen pixels

    double Speed() const { return IsValidSog(sog) ? sog : 0.0; }
    // Without a course she has no vector, no distance ahead along it, and no heading line unless she sends a
    // heading: the course of 0 that Course() then gives is no direction of hers.
    bool HasCourse() const { return IsValidCog(cog); }
    bool HasDirection() const { return IsValidHeading(heading) || HasCourse(); }
    double Course() const { return IsValidCog(cog) ? cog / 100.0 : 0.0; }
    double Heading() const { return IsValidHeading(heading) ? heading / 100.0 : Course(); }
    int32_t RateOfTurn() const { return rot < -kLargestRateOfTurn || rot > kLargestRateOfTurn ? 0 : rot; }
};

void FreeShipDrawingCaches()
{
    DockFeatureCache::Instance().Clear();
    KeptSoundingFeatures& kept = KeptFeatures();
    std::lock_guard lock(kept.mutex);
    kept.own.Free();
    kept.target.Free();
}

namespace {

// The rows of the points' extent widened by reach on both sides, whole rows that hold every pixel a figure through
// the points can paint, reach being how far its paint goes beyond the points.
template <typename P>
void FigureRows(std::span<const P> points, float reach, int32_t& top, int32_t& bottom)
{
    double y1 = points.empty() ? 0.0 : points[0].y;
    double y2 = y1;
    for (const P& p : points) {
        y1 = std::min<double>(y1, p.y);
        y2 = std::max<double>(y2, p.y);
    }
    constexpr double kFar = 1e9;
    top = static_cast<int32_t>(std::clamp(std::floor(y1 - reach), -kFar, kFar));
    bottom = static_cast<int32_t>(std::clamp(std::ceil(y2 + reach), -kFar, kFar));
}

// How far a stroke with the pen paints beyond its points: half the pen (caps and bevelled joins reach no further)
// and a pixel for the edge pixels.
float StrokeReach(float pen)
{
    return pen / 2.0f + 1.0f;
}

// How far a fill paints beyond its corners: the pixels its edges cross.
constexpr float kFillReach = 1.0f;

// True when a figure between the rows y1 and y2 whose paint reaches that far beyond them can paint a row of the
// band.
bool MeetsBand(float y1, float y2, float reach, const ImageBand& band)
{
    const double top = std::floor(std::min(y1, y2) - reach);
    const double bottom = std::ceil(std::max(y1, y2) + reach);
    return bottom >= band.top && top < band.bottom;
}

// The processor time the calling thread has taken, in milliseconds.
double ThreadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

ShipLayer::Figure& ShipLayer::AddFigure(Figure::Kind kind, std::span<const IntPoint> points, float reach)
{
    Figure& figure = figures_.emplace_back();
    figure.kind = kind;
    figure.first = static_cast<uint32_t>(figurePixels_.size());
    figure.count = static_cast<uint32_t>(points.size());
    figurePixels_.insert(figurePixels_.end(), points.begin(), points.end());
    FigureRows(points, reach, figure.top, figure.bottom);
    return figure;
}

ShipLayer::Figure& ShipLayer::AddFigure(Figure::Kind kind, std::span<const Point> points, float reach)
{
    Figure& figure = figures_.emplace_back();
    figure.kind = kind;
    figure.first = static_cast<uint32_t>(figurePoints_.size());
    figure.count = static_cast<uint32_t>(points.size());
    figurePoints_.insert(figurePoints_.end(), points.begin(), points.end());
    FigureRows(points, reach, figure.top, figure.bottom);
    return figure;
}

void ShipLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* textPainter = TheChartTextPainter();
    if (painter == nullptr || textPainter == nullptr || painter->CurrentColorTable() == nullptr) {
        return;
    }
    Frame frame(canvas, transform, *painter, *textPainter);
    frame.chartSet = CurrentChartSet();
    frame.projection = CurrentTrafficProjection();
    frame.ellipsoid = CurrentTrafficEllipsoid();
    frame.pitch = PixelSizeMm();
    frame.pen = StandardPenWidth(frame.pitch);
    const PortrayalSettings& portrayal = CurrentPortrayalSettings();
    frame.palette = portrayal.PaletteKey;
    frame.textScale = portrayal.TextScale;
    frame.danger = painter->TokenColour("DNGHL");
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        frame.ownAlert = parameters.ownSounding;
        frame.targetAlert = parameters.targetSounding;
    }
    stats_ = DrawStats{};
    const double started = ThreadProcessorMs();
    targetDock_.results.clear();
    figures_.clear();
    figurePixels_.clear();
    figurePoints_.clear();
    labels_.clear();
    ownMarks_.clear();
    targetMarks_.clear();
    painter->AttachCanvas(&canvas);
    textPainter->AttachCanvas(&canvas);
    try {
        DecideAndPaint(frame, started);
    } catch (const std::exception&) {
        // A figure that could not be made or painted (no memory for a text, a path or a copy) ends this draw, on
        // whichever band it failed: the image keeps what was painted, nothing is painted over it again (translucent
        // figures would blend twice), and the next draw starts anew. The canvas gets back the pen it had for other
        // layers and loses a figure left open.
        stats_.failed = true;
        canvas.SetStrokeAntialias(true);
        canvas.EndPath(kPaintNothing);
    }
    textPainter->DetachCanvas();
    painter->DetachCanvas();
}

void ShipLayer::DecideAndPaint(Frame& frame, double started)
{
    Canvas& canvas = frame.canvas;
    const ViewTransform& transform = frame.transform;
    ChartTextPainter* textPainter = &frame.textPainter;

    // What the draw paints, decided once for the whole image.
    RunOwnSoundingAlert(frame);
    frame.plan = GetPlanList();
    frame.scale = DisplayScaleDenominator(frame.pitch, transform.scale);
    const bool decided = frame.scale > kDotsOnlyScale ? DecideLightTargets(frame) : DecideTargets(frame);
    stats_.figures = figures_.size();
    stats_.decideMs = ThreadProcessorMs() - started;

    // Painted in bands of rows on several threads up to the first label, each band with a text painter of its own,
    // then the labels and what follows them on the canvas itself; all in one band on the canvas where it cannot be
    // cut or one band comes as soon.
    if (decided) {
        firstText_ = figures_.size();
        for (size_t index = 0; index < figures_.size(); ++index) {
            if (figures_[index].kind == Figure::Label) {
                firstText_ = index;
                break;
            }
        }
        // Each band says whether it painted all its figures (a redraw request may end it).
        std::array<bool, kMostDrawingBands> bandsWhole{};
        const auto paint = [&](Canvas& band, const ImageBand& rows) {
            const std::unique_ptr<ChartTextPainter> bandText = textPainter->NewCopy();
            bandText->AttachCanvas(&band);
            bandsWhole[static_cast<size_t>(rows.index)] =
                PaintBand(frame, band, *bandText, rows, 0, firstText_, BandPart::Band);
            bandText->DetachCanvas();
        };
        const int set = DrawingBandsSet();
        const int most = set > 0 ? set : MachineDrawingBands();
        int width = 0;
        int height = 0;
        std::vector<int> borders;
        if (most >= 2 && canvas.TargetSize(width, height) && height >= 2 && textPainter->NewCopy() != nullptr) {
            ChooseBands(height, std::min(most, height), set > 0, borders);
        } else {
            stats_.costUnits = CostUnits(std::numeric_limits<int>::max(), 0, figures_.size());
            stats_.slowestBandUnits = stats_.costUnits;
            stats_.bandUnits = stats_.costUnits;
        }
        stats_.bands = static_cast<int>(borders.size()) + 1;
        ImageBand whole;
        whole.top = std::numeric_limits<int>::min();
        whole.bottom = std::numeric_limits<int>::max();
        if (!borders.empty() && canvas.DrawInBands(std::span<const int>(borders), paint)) {
            // Text drawn on several threads at once waits on the drawing library's own locks (its glyph cache is the
            // process's): the labels and what lies over them are painted by this thread alone, over the finished
            // bands, as they would be after them in one band.
            const double textStarted = ThreadProcessorMs();
            const bool textWhole =
                PaintBand(frame, canvas, *textPainter, whole, firstText_, figures_.size(), BandPart::AfterBands);
            stats_.textMs = ThreadProcessorMs() - textStarted;
            stats_.cutShort = !textWhole || !std::all_of(bandsWhole.begin(), bandsWhole.begin() + stats_.bands,
                                                         [](bool painted) { return painted; });
        } else {
            stats_.bands = 1;
            stats_.slowestBandUnits = stats_.costUnits;
            stats_.bandUnits = stats_.costUnits;
            stats_.cutShort = !PaintBand(frame, canvas, *textPainter, whole, 0, figures_.size(), BandPart::Whole);
        }
        LearnUnitCost();
        for (int band = 0; band < stats_.bands; ++band) {
            stats_.paintedFigures += stats_.bandFigures[band];
        }
        stats_.paintedFigures += stats_.textFigures;
    }
}

namespace {

// Gives the canvas the figure's fill colour where it fills, and its pen where it strokes.
template <typename F>
void UseFigurePaint(Canvas& canvas, const F& figure)
{
    if (figure.mode == PaintMode::Fill || figure.mode == PaintMode::FillStroke) {
        canvas.SetColor(figure.fill);
    }
    if (figure.mode == PaintMode::Stroke || figure.mode == PaintMode::FillStroke) {
        canvas.SetStrokeColor(figure.stroke);
        canvas.SetLineWidth(figure.pen);
    }
}

}  // namespace

double ShipLayer::FigureCost(const Figure& figure)
{
    // In about microseconds of a band's painting on one thread of the machine the constants were measured on.
    const double points = figure.count;
    switch (figure.kind) {
    case Figure::Polygon: return 3.0;
    case Figure::Path: return 2.0 + 0.5 * points;
    case Figure::Dots: return 1.0 + 0.8 * points;
    case Figure::Dashes: return 2.0 + 0.25 * points;
    case Figure::Arrow: return 4.0;
    case Figure::Line: return 1.5;
    case Figure::Label: return 19.0;  // its halo's four draws and its own
    case Figure::Dot: return 1.5;
    }
    return 1.0;
}

double ShipLayer::CostUnits(int height, size_t first, size_t last) const
{
    double total = 0.0;
    for (size_t index = first; index < last; ++index) {
        const Figure& figure = figures_[index];
        if (figure.bottom >= 0 && figure.top < height) {
            total += FigureCost(figure);
        }
    }
    return total;
}

double ShipLayer::BandUnits(int height, std::span<const int> borders, BandCosts& units) const
{
    // What each band paints: the whole of every figure it meets (Cairo goes through all of a path's points in each
    // band it paints), but of a figure's dots and dashes only those it meets (their share of its rows).
    units.fill(0.0);
    const size_t bands = borders.size() + 1;
    for (size_t index = 0; index < firstText_; ++index) {
        const Figure& figure = figures_[index];
        if (figure.bottom < 0 || figure.top >= height) {
            continue;
        }
        const double cost = FigureCost(figure);
        const bool cut = figure.kind == Figure::Dots || figure.kind == Figure::Dashes;
        const double rows = static_cast<double>(figure.bottom) - figure.top + 1;
        for (size_t band = 0; band < bands; ++band) {
            const int top = band == 0 ? std::numeric_limits<int>::min() : borders[band - 1];
            const int bottom = band + 1 == bands ? std::numeric_limits<int>::max() : borders[band];
            if (figure.bottom < top || figure.top >= bottom) {
                continue;
            }
            if (!cut) {
                units[band] += cost;
                continue;
            }
            const double met = static_cast<double>(std::min(figure.bottom, bottom - 1)) - std::max(figure.top, top) + 1;
            units[band] += cost * met / rows;
        }
    }
    return *std::max_element(units.begin(), units.begin() + static_cast<ptrdiff_t>(bands));
}

void ShipLayer::ChooseBands(int height, int most, bool set, std::vector<int>& borders)
{
    BandCosts units{};
    stats_.costUnits = CostUnits(height, 0, figures_.size());
    // The labels and what follows them are painted after the bands by the drawing thread.
    const double tail = CostUnits(height, firstText_, figures_.size());
    stats_.textUnits = tail;
    stats_.slowestBandUnits = stats_.costUnits;
    stats_.bandUnits = stats_.costUnits;
    borders.clear();
    const auto take = [&](std::vector<int>& cut, double slowest) {
        borders.swap(cut);
        stats_.slowestBandUnits = slowest;
        stats_.bandUnits = 0.0;
        for (size_t band = 0; band <= borders.size(); ++band) {
            stats_.bandUnits += units[band];
        }
    };
    std::vector<int> tried;
    if (set) {
        if (most >= 2) {
            BalancedBorders(height, most, tried);
            take(tried, BandUnits(height, tried, units));
        }
        return;
    }
    // The chart comes when the slowest band is done, each band beside the first making every band a little slower
    // (the bands share the drawing library's locks), the bands are handed out and gathered, and the drawing thread
    // has painted the labels; the processor time is that of all bands and the labels. More bands are taken only where
    // the chart comes sooner by kBandGain than with the bands taken so far, and each millisecond of processor time
    // they add makes it come at least kBandWorth ms sooner (docs/benchmarks.md, "How many bands").
    double bestWall = stats_.costUnits * unitMs_;
    double bestProcessor = bestWall;
    for (int bands = 2; bands <= most; ++bands) {
        BalancedBorders(height, bands, tried);
        const double slowest = BandUnits(height, tried, units);
        double all = 0.0;
        for (int band = 0; band < bands; ++band) {
            all += units[static_cast<size_t>(band)];
        }
        const double overhead = kBandOverheadMs * (bands - 1) + tail * unitMs_;
        const double wall = slowest * unitMs_ * BandSlowing(bands) + overhead;
        const double processor = all * unitMs_ * BandSlowing(bands) + overhead;
        if (wall < bestWall * (1.0 - kBandGain) && bestWall - wall >= kBandWorth * (processor - bestProcessor)) {
            bestWall = wall;
            bestProcessor = processor;
            take(tried, slowest);
        }
    }
    stats_.predictedMs = bestWall;
}

double ShipLayer::BandSlowing(int bands)
{
    return 1.0 + kBandContention * (bands - 1);
}

void ShipLayer::LearnUnitCost()
{
    // The processor time of the bands' painting for each unit of their cost (slowed as the bands slow each other):
    // what the next choice expects of a unit, moved a quarter of the way to each draw's. A draw that a redraw request
    // cut short teaches nothing: it took the time of the figures it painted, not of all it decided.
    double ms = stats_.textMs;
    for (int band = 0; band < stats_.bands; ++band) {
        ms += stats_.bandMs[band];
    }
    const double units = stats_.bands == 1 ? stats_.costUnits
                                           : stats_.bandUnits * BandSlowing(stats_.bands) + stats_.textUnits;
    if (!stats_.cutShort && units >= kLeastLearnedUnits && ms > 0.0 && std::isfinite(ms)) {
        unitMs_ = std::clamp(0.75 * unitMs_ + 0.25 * ms / units, kDefaultUnitMs / 8.0, kDefaultUnitMs * 8.0);
    }
    stats_.unitMs = unitMs_;
}

void ShipLayer::BalancedBorders(int height, int bands, std::vector<int>& borders) const
{
    const auto cost = [](const Figure& figure) { return FigureCost(figure); };
    // Each figure's cost spread evenly over its rows in the image, as differences from row to row: those the bands
    // paint.
    std::vector<double> change(static_cast<size_t>(height) + 1, 0.0);
    for (size_t index = 0; index < firstText_; ++index) {
        const Figure& figure = figures_[index];
        if (figure.bottom < 0 || figure.top >= height) {
            continue;
        }
        const int top = std::max(figure.top, 0);
        const int bottom = std::min(figure.bottom, height - 1);
        const double perRow = cost(figure) / (bottom - top + 1);
        change[static_cast<size_t>(top)] += perRow;
        change[static_cast<size_t>(bottom) + 1] -= perRow;
    }
    double rowCost = 0.0;
    double total = 0.0;
    std::vector<double> upTo(static_cast<size_t>(height), 0.0);  // the cost of the rows up to and with each row
    for (size_t row = 0; row < upTo.size(); ++row) {
        rowCost += change[row];
        total += std::max(rowCost, 0.0);
        upTo[row] = total;
    }
    borders.clear();
    size_t row = 0;
    for (int band = 1; band < bands; ++band) {
        const double share = total * band / bands;
        while (row < upTo.size() && upTo[row] < share) {
            ++row;
        }
        // At least one row in each band.
        const int lowest = borders.empty() ? 1 : borders.back() + 1;
        const int highest = height - (bands - band);
        borders.push_back(std::clamp(static_cast<int>(row) + 1, lowest, highest));
    }
    if (!(total > 0.0)) {
        for (int band = 1; band < bands; ++band) {
            borders[static_cast<size_t>(band - 1)] = static_cast<int>(static_cast<int64_t>(height) * band / bands);
        }
    }
}

bool ShipLayer::PaintBand(const Frame& frame, Canvas& canvas, ChartTextPainter& textPainter, const ImageBand& band,
                          size_t first, size_t last, BandPart part)
{
    const double started = ThreadProcessorMs();
    size_t painted = 0;
    bool allPainted = true;
    // Thin pens with bevelled joins and whole-pixel strokes: antialiased strokes with round joins cost the stroker
    // several times more on the thousands of vectors, tracks and outlines of a busy view, and at a pen of one or two
    // pixels they look the same. Fills and texts stay antialiased.
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.SetStrokeAntialias(false);
    // The own marks lie under every figure: painted with the first, in each band or in the one, never after the bands
    // (they are translucent, and would blend twice).
    if (part != BandPart::AfterBands) {
        DrawSoundingMarks(canvas, frame.transform, ownMarks_, Color(SoundingMarkColour(true, frame.palette)),
                          frame.pitch);
    }

    for (size_t index = first; index < last; ++index) {
        if (index % 256 == 0 && RenderAbortRequested()) {
            allPainted = false;
            break;
        }
        const Figure& figure = figures_[index];
        if (figure.bottom < band.top || figure.top >= band.bottom) {
            continue;
        }
        ++painted;
        // Its points: whole pixels or float points, by its kind.
        const bool whole = figure.kind == Figure::Polygon || figure.kind == Figure::Dots;
        const std::span<const IntPoint> pixels =
            whole ? std::span<const IntPoint>(figurePixels_).subspan(figure.first, figure.count)
                  : std::span<const IntPoint>();
        const std::span<const Point> points =
            whole || figure.kind == Figure::Label
                ? std::span<const Point>()
                : std::span<const Point>(figurePoints_).subspan(figure.first, figure.count);
        switch (figure.kind) {
        case Figure::Polygon:
            UseFigurePaint(canvas, figure);
            canvas.DrawPixelPolygon(pixels, figure.mode);
            break;
        case Figure::Path:
            UseFigurePaint(canvas, figure);
            canvas.MoveTo(points[0].x, points[0].y);
            for (size_t i = 1; i < points.size(); ++i) {
                canvas.LineTo(points[i].x, points[i].y);
            }
            canvas.EndPath(figure.mode);
            break;
        // The dots of a layer share no pixel and the dashes are figures of their own: those that cannot paint a row
        // of the band are left out of its path, which paints the band's rows as the whole path does.
        case Figure::Dots:
            canvas.SetColor(figure.fill);
            for (const IntPoint& p : pixels) {
                const auto y = static_cast<float>(p.y);
                if (MeetsBand(y, y, figure.pen + kFillReach, band)) {
                    AddDot(canvas, static_cast<float>(p.x), y, figure.pen);
                }
            }
            canvas.EndPath(PaintMode::Fill);
            break;
        case Figure::Dashes:
            canvas.SetStrokeColor(figure.stroke);
            canvas.SetLineWidth(figure.pen);
            for (size_t i = 0; i + 1 < points.size(); i += 2) {
                if (MeetsBand(points[i].y, points[i + 1].y, StrokeReach(figure.pen), band)) {
                    canvas.MoveTo(points[i].x, points[i].y);
                    canvas.LineTo(points[i + 1].x, points[i + 1].y);
                }
            }
            canvas.EndPath(PaintMode::Stroke);
            break;
        case Figure::Arrow:
            DrawVectorArrow(canvas, points[0].x, points[0].y, figure.angle, figure.stroke, figure.pen, frame.pitch);
            break;
        case Figure::Line:
            canvas.SetStrokeColor(figure.stroke);
            canvas.SetLineWidth(figure.pen);
            canvas.DrawLine(points[0].x, points[0].y, points[1].x, points[1].y);
            break;
        case Figure::Label: {
            const Label& label = labels_[figure.first];
            textPainter.DrawLabel(label.x, label.y, label.text, 3, 3, 0, 0);
            break;
        }
        case Figure::Dot: {
            const float r = figure.angle;
            canvas.SetColor(figure.fill);
            canvas.DrawEllipse(points[0].x - r, points[0].y - r, points[0].x + r, points[0].y + r, PaintMode::Fill);
            break;
        }
        }
    }

    if (part != BandPart::Band && frame.targetParts) {
        DrawSoundingMarks(canvas, frame.transform, targetMarks_, Color(SoundingMarkColour(false, frame.palette)),
                          frame.pitch);
        if (frame.dockRun && !targetDock_.results.empty()) {
            DrawDockResults(targetDock_, frame.transform, canvas, frame.painter, textPainter, frame.palette,
                            frame.pitch);
        }
    }
    canvas.SetStrokeAntialias(true);
    if (part == BandPart::AfterBands) {
        stats_.textFigures = painted;
        return allPainted;
    }
    stats_.bandFigures[band.index] = painted;
    stats_.bandTop[band.index] = band.index == 0 ? 0 : band.top;
    stats_.bandMs[band.index] = ThreadProcessorMs() - started;
    return allPainted;
}

void ShipLayer::RunOwnSoundingAlert(Frame& frame)
{
    OwnShipState& own = OwnShipState::Instance();
    const bool ownAis = own.sourceMode.load() == SourceMode::OwnAis;
    const bool dockMode = EngineRenderParameters::Instance().ownDockMode.load() != 0;
    if (!ownAis || (!dockMode && frame.ownAlert.on == 0)) {
        RunSoundingAlert(frame.chartSet, &KeptSoundingFeatures::own, false, std::nullopt, frame.ownAlert);
        return;
    }
    SoundingShip ship;
    bool valid = false;
    std::optional<double> direction;
    uint16_t aisDraught = 0;
    uint16_t configuredDraught = 0;
    bool manual = false;
    {
        std::lock_guard lock(own.Mutex());
        const ShipRecord& record = own.ShipNow();
        valid = record.HasValidPosition() && record.x != kNotProjected && record.y != kNotProjected;
        ship.longitude = record.longitude / 1e6;
        ship.latitude = record.latitude / 1e6;
        ship.x = record.x;
        ship.y = record.y;
        // Her hull lies along her heading as every reader of the own ship takes it: in this source mode her
        // transponder's heading, else her course (valid whenever the heading is known and hers is not reported).
        if (OwnHeadingKnown(SourceMode::OwnAis, record.heading, record.cog)) {
            direction = OwnHeadingDegrees(SourceMode::OwnAis, record.heading, record.cog / 100.0);
        }
        aisDraught = record.draught;
        configuredDraught = own.ownDraught;
        manual = own.manualDimensions.load() != 0;
    }
    // The own docking aid's features are made here, on the render thread, for the own-ship layer to acquire.
    if (dockMode && valid) {
        if (const std::optional<CatalogCell> cell = FindChartCellAtPoint(frame.chartSet, ship.x, ship.y)) {
            DockFeatureCache::Instance().EnsureCellFeaturesCached(frame.chartSet, *cell);
        }
    }
    // Her band lies around her hull: without a heading or course no band is drawn, as the hull's way is not known.
    std::optional<SoundingShip> alertShip;
    if (frame.ownAlert.on != 0 && valid && direction) {
        ship.heading = *direction;
        std::vector<int32_t> dimensions;
        GetOwnShipDimensions(dimensions);
        if (dimensions.size() >= 4) {
            ship.length = static_cast<uint16_t>(dimensions[0]);
            ship.beam = static_cast<uint16_t>(dimensions[1]);
            ship.portOffset = static_cast<uint16_t>(dimensions[2]);
            ship.sternOffset = static_cast<uint16_t>(dimensions[3]);
        }
        ship.draught = aisDraught != 0 && !manual ? aisDraught : configuredDraught;
        alertShip = ship;
    }
    ownMarks_ =
        RunSoundingAlert(frame.chartSet, &KeptSoundingFeatures::own, frame.ownAlert.on != 0, alertShip, frame.ownAlert);
}

bool ShipLayer::DecideLightTargets(Frame& frame)
{
    const ViewTransform& transform = frame.transform;
    const int32_t left = transform.x;
    const int32_t top = transform.y;
    const int32_t right = transform.x + transform.width;
    const int32_t bottom = transform.y + transform.height;
    std::vector<IntPoint> others;
    std::vector<IntPoint> planned;
    std::unordered_set<uint64_t> seenOthers;
    std::unordered_set<uint64_t> seenPlanned;
    std::optional<IntPoint> picked;
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        for (const std::unique_ptr<LightRecord>& light : table.Lights()) {
            if (light->x == kNotProjected || light->y == kNotProjected) {
                continue;
            }
            IntPoint p;
            transform.WorldToScreen(light->x, light->y, p.x, p.y);
            if (p.x < left || p.x > right || p.y < top || p.y > bottom) {
                continue;
            }
            const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
            if (frame.plan.HasShip(light->id)) {
                if (seenPlanned.insert(key).second) {
                    planned.push_back(p);
                }
            } else if (seenOthers.insert(key).second) {
                others.push_back(p);
            }
            if (light->id == table.pickedMmsi) {
                picked = p;
            }
        }
    }
    const float radius = MillimetresToPixels(kLightDotMm, frame.pitch);
    const auto addDots = [&](const std::vector<IntPoint>& points, uint32_t colour) {
        for (const IntPoint& p : points) {
            if (RenderAbortRequested()) {
                return false;
            }
            const Point centre{static_cast<float>(p.x), static_cast<float>(p.y)};
            Figure& dot = AddFigure(Figure::Dot, std::span<const Point>(&centre, 1), radius + kFillReach);
            dot.fill = Color(colour);
            dot.angle = radius;
        }
        return true;
    };
    if (!addDots(others, PaletteTargetColour(frame.palette)) || !addDots(planned, frame.plan.defaultColor)) {
        return false;
    }
    if (picked) {
        const float half = static_cast<float>(RoundHalfAway(MillimetresToPixels(kLightBracketHalfMm, frame.pitch)));
        const float arm = static_cast<float>(RoundHalfAway(MillimetresToPixels(kLightBracketArmMm, frame.pitch)));
        for (const BracketStroke& s :
             CornerBrackets(static_cast<float>(picked->x), static_cast<float>(picked->y), half, arm)) {
            const Point line[2] = {{s.x1, s.y1}, {s.x2, s.y2}};
            Figure& stroke = AddFigure(Figure::Line, line, StrokeReach(2.0f * frame.pen));
            stroke.stroke = Color(frame.danger);
            stroke.pen = 2.0f * frame.pen;
        }
    }
    return true;
}

bool ShipLayer::DecideSymbol(Frame& frame, const TargetCopy& target, double sx, double sy, double angle,
                             bool fullDetail, IntRect& box, double& outlineLength)
{
    outlineLength = 0.0;
    IntPoint triangle[4];
    IntPoint outline[8];
    std::span<const IntPoint> symbol(triangle);
    const double radians = angle * kDegrees;
    const uint32_t length = target.length;
    const uint32_t beam = target.beam;
    bool haveOutline = false;
    // Her hull lies along her heading, else her course: with neither she keeps her triangle, pointing the way it
    // always points, however large she is on the screen.
    if (fullDetail) {
        const double pixelsPerDecimetre =
            frame.projection.a / frame.projection.ParallelRadius(target.latitude) * frame.transform.scale / 10.0;
        const double lengthPixels = length * pixelsPerDecimetre;
        const double beamPixels = beam * pixelsPerDecimetre;
        if (ChooseShipSymbol(length, beam, lengthPixels * frame.pitch, target.HasDirection()) ==
            ShipSymbolKind::HullOutline) {
            double cx = sx;
            double cy = sy;
            if (target.portOffset <= beam && target.sternOffset <= length) {
                const double ahead = (length / 2.0 - target.sternOffset) * pixelsPerDecimetre;
                const double starboard = (beam / 2.0 - target.portOffset) * pixelsPerDecimetre;
                const double side = radians - std::numbers::pi / 2.0;
                cx += ahead * std::cos(radians) + starboard * std::cos(side);
                cy -= ahead * std::sin(radians) + starboard * std::sin(side);
            }
            MakeShipOutline(outline, box, lengthPixels, beamPixels, cx, cy, radians);
            symbol = outline;
            outlineLength = lengthPixels;
            haveOutline = true;
        }
    }
    if (!haveOutline) {
        MakeTargetTriangle(triangle, box, sx, sy, radians, 1.0);
    }
    if (box.x2 < viewLeft_ || box.x1 > viewRight_ || box.y2 < viewTop_ || box.y1 > viewBottom_) {
        return false;
    }
    const uint32_t colour = TargetColour(frame.palette, target.danger, frame.plan.HasShip(target.mmsi), frame.danger,
                                         frame.plan.defaultColor);
    Color fill(colour);
    fill.a = TargetFillAlpha(target.time, frame.now, ShipDisplaySettings::Instance().targetDeleteTime.load());
    Color line(colour);
    line.a = 255;
    const auto add = [&](std::span<const IntPoint> corners, PaintMode mode) {
        Figure& figure = AddFigure(Figure::Polygon, corners,
                                   mode == PaintMode::Fill ? kFillReach : StrokeReach(frame.pen) + kFillReach);
        figure.mode = mode;
        figure.fill = fill;
        figure.stroke = line;
        figure.pen = frame.pen;
    };
    // Wholly inside, the polygon is filled and outlined; across the viewport's edge the clipped polygon is filled and
    // the whole one outlined.
    // The symbols are of few shapes: the canvas reuses the coverage of each shape's fill and outline.
    const bool inside = box.x1 >= viewLeft_ && box.x2 < viewRight_ && box.y1 >= viewTop_ && box.y2 < viewBottom_;
    if (inside) {
        add(symbol, PaintMode::FillStroke);
        return true;
    }
    clipper_.ClipRing(symbol.data(), static_cast<int32_t>(symbol.size()));
    const PointBuffer& clipped = clipper_.Output();
    if (clipped.PointCount() > 0) {
        add(clipped.PointSpan(), PaintMode::Fill);
    }
    add(symbol, PaintMode::Stroke);
    return true;
}

void ShipLayer::DecideTrackDots(Frame& frame, std::span<const IntPoint> track, const Color& colour)
{
    dots_.clear();
    for (const IntPoint& p : track) {
        if (p.x >= viewLeft_ && p.x <= viewRight_ && p.y >= viewTop_ && p.y <= viewBottom_) {
            dots_.push_back(p);
        }
    }
    // Each dot is filled whole, as if on its own: dots that share no pixel are filled together, one path for each
    // layer, so that dots on one pixel no longer cancel each other under the even-odd rule.
    const size_t layers = DotLayers(dots_, frame.pen, dotLayers_);
    std::vector<IntPoint>& layer = dots_;
    const size_t inView = dots_.size();
    for (size_t at = 0; at < layers; ++at) {
        // The layer's dots gathered after the dots in view, then made a figure.
        const size_t start = layer.size();
        for (size_t i = 0; i < inView; ++i) {
            if (dotLayers_[i] == at) {
                const IntPoint centre = layer[i];
                layer.push_back(centre);
            }
        }
        Figure& figure = AddFigure(Figure::Dots, std::span<const IntPoint>(layer.data() + start, layer.size() - start),
                                   frame.pen + kFillReach);
        figure.mode = PaintMode::Fill;
        figure.fill = colour;
        figure.pen = frame.pen;
        layer.resize(start);
    }
}

void ShipLayer::RunTargetDockingAid(Frame& frame, const TargetCopy& target)
{
    // A ship with neither heading nor course has no bow and stern that we know of: her hull laid along the 0 that
    // Heading() then gives would put the ends where they may not be. A lost ship is no longer where her last report
    // put her hull.
    if (EngineRenderParameters::Instance().targetDockMode.load() == 0 || target.lost || !target.HasDirection() ||
        target.length == 0 || target.beam == 0 || target.beam < target.portOffset ||
        target.length < target.sternOffset) {
        targetDock_.results.clear();
        return;
    }
    if (const std::optional<CatalogCell> cell = FindChartCellAtPoint(frame.chartSet, target.x, target.y)) {
        DockFeatureCache::Instance().EnsureCellFeaturesCached(frame.chartSet, *cell);
    }
    CollectNearbySegments(frame.chartSet, target.mmsi, target.longitude, target.latitude, target.x, target.y,
                          targetDock_);
    // A ship under way without a course gets her clearances but no distance ahead: it runs along her course.
    targetDock_.speed = target.HasCourse() ? target.Speed() : 0.0;
    targetDock_.course = target.Course();
    if (!HullCorners(targetDock_.corners, target.longitude, target.latitude, target.length / 10.0, target.beam / 10.0,
                     target.portOffset / 10.0, target.sternOffset / 10.0, target.Heading())) {
        return;
    }
    ComputeDockDistances(targetDock_);
    frame.dockRun = true;
}

bool ShipLayer::DecideTargets(Frame& frame)
{
    const ViewTransform& transform = frame.transform;
    viewLeft_ = transform.x;
    viewTop_ = transform.y;
    viewRight_ = transform.x + transform.width;
    viewBottom_ = transform.y + transform.height;
    clipper_.SetClipRect(viewLeft_, viewTop_, viewRight_, viewBottom_);
    const RectF viewport{static_cast<float>(viewLeft_), static_cast<float>(viewTop_), static_cast<float>(viewRight_),
                         static_cast<float>(viewBottom_)};
    DoubleRect world =
        transform.SetWorldRect(DoubleRect{static_cast<double>(viewLeft_), static_cast<double>(viewTop_),
                                          static_cast<double>(viewRight_), static_cast<double>(viewBottom_)},
                               false);
    const auto widen = [&](double worldY) {
        double longitude = 0.0;
        double latitude = 0.0;
        frame.projection.Inverse(0.0, worldY, longitude, latitude);
        const double radius = frame.projection.ParallelRadius(latitude);
        return radius > 0.0 ? kViewMarginMetres * frame.projection.a / radius : kWorldLimit;
    };
    const double lowMargin = widen(world.y1);
    const double highMargin = widen(world.y2);
    world.x1 = std::clamp(world.x1 - lowMargin, -kWorldLimit, kWorldLimit);
    world.y1 = std::clamp(world.y1 - lowMargin, -kWorldLimit, kWorldLimit);
    world.x2 = std::clamp(world.x2 + highMargin, -kWorldLimit, kWorldLimit);
    world.y2 = std::clamp(world.y2 + highMargin, -kWorldLimit, kWorldLimit);

    frame.now = ProgramNowSeconds();
    frame.targetParts = true;
    const bool fullDetail = frame.scale <= kTrianglesOnlyScale;
    const bool detail = frame.scale < kDetailScale;
    const ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    const bool headingLines = settings.targetHeadingLine.load() != 0;
    const bool vectors = settings.targetVectorLine.load() != 0;
    const bool tracks = settings.targetPastTrack.load() != 0;
    const int32_t vectorPeriod = settings.targetVectorPeriod.load();
    const uint8_t labelType = settings.labelType.load();
    const bool labels = fullDetail && detail && (labelType == 1 || labelType == 2);
    const double rotation = transform.rotation / 100.0;
    const uint32_t trackColour = frame.painter.TokenColour("SYTRK");
    const float strokeReach = StrokeReach(frame.pen);
    // Dashes are kept a little beyond the viewport, so that their pen ends are drawn at the edge.
    const DoubleRect dashRect{viewLeft_ - 8.0, viewTop_ - 8.0, viewRight_ + 8.0, viewBottom_ + 8.0};

    struct PendingLabel {
        float x = 0.0f;
        float y = 0.0f;
        std::wstring text;
        uint32_t leader = 0;
    };
    std::vector<PendingLabel> pending;
    std::vector<Point> line;
    TargetTable& table = TargetTable::Instance();
    TargetCopy target;
    for (size_t index = 0;; ++index) {
        if (RenderAbortRequested()) {
            return false;
        }
        {
            std::lock_guard lock(table.Mutex());
            const auto& targets = table.Targets();
            if (index >= targets.size()) {
                break;
            }
            const ShipRecord& record = *targets[index];
            if (table.IsInSkipSet(record.mmsi) || record.x == kNotProjected || record.y == kNotProjected ||
                record.x < world.x1 || record.x > world.x2 || record.y < world.y1 || record.y > world.y2 ||
                !record.HasValidPosition()) {
                continue;
            }
            target.mmsi = record.mmsi;
            target.time = record.time;
            target.longitude = record.longitude / 1e6;
            target.latitude = record.latitude / 1e6;
            target.x = record.x;
            target.y = record.y;
            target.sog = record.sog;
            target.cog = record.cog;
            target.heading = record.heading;
            target.rot = record.rot;
            target.length = record.length;
            target.beam = record.beam;
            target.portOffset = record.portOffset;
            target.sternOffset = record.sternOffset;
            target.draught = record.draught;
            target.danger = record.alarm != 0;
            target.picked = record.mmsi == table.pickedMmsi;
            target.lost = IsTargetLost(record, frame.now);
            target.track.clear();
            if (labels) {
                target.name.assign(record.name);
                target.callSign.assign(record.callSign);
            }
            if (fullDetail && tracks && record.track != nullptr) {
                for (const TrackPoint& point : record.track->Points()) {
                    IntPoint p;
                    transform.WorldToScreen(point.x, point.y, p.x, p.y);
                    target.track.push_back(p);
                }
            }
        }

        double sx = 0.0;
        double sy = 0.0;
        transform.WorldToScreenF(target.x, target.y, sx, sy);
        const double angle = 90.0 - (target.Heading() - rotation);
        if (target.picked) {
            RunTargetDockingAid(frame, target);
            // Nor has such a ship a band around her hull for the sounding alert.
            if (target.HasDirection()) {
                frame.pickedShip = SoundingShip{target.longitude,   target.latitude, target.x,    target.y,
                                                target.Heading(),   target.length,   target.beam, target.portOffset,
                                                target.sternOffset, target.draught};
            }
        }
        IntRect box;
        double outlineLength = 0.0;
        const bool drawn = DecideSymbol(frame, target, sx, sy, angle, fullDetail, box, outlineLength);
        if (drawn && target.picked) {
            frame.pickedDrawn = true;
            frame.pickedBox = box;
        }
        if (!fullDetail) {
            continue;
        }
        const uint32_t colour = TargetColour(frame.palette, target.danger, frame.plan.HasShip(target.mmsi),
                                             frame.danger, frame.plan.defaultColor);
        Color opaque(colour);
        opaque.a = 255;

        // A track wholly outside the viewport is left out, line and dots.
        if (FigureMeetsView(std::span<const IntPoint>(target.track), frame.pen, viewLeft_, viewTop_, viewRight_,
                            viewBottom_)) {
            line.clear();
            for (const IntPoint& p : target.track) {
                line.push_back(Point{static_cast<float>(p.x), static_cast<float>(p.y)});
            }
            Figure& figure = AddFigure(Figure::Path, line, strokeReach);
            figure.stroke = Color(trackColour);
            figure.pen = frame.pen;
            if (detail) {
                DecideTrackDots(frame, target.track, opaque);
            }
        }

        // A lost ship keeps her symbol (its fill fading with her age), her track and her label, but shows no motion
        // of hers: no heading line with its turn tick, no vector.
        const double speed = target.Speed();
        if (speed != 0.0 && !target.lost) {
            const double radians = angle * kDegrees;
            if (headingLines && speed > kHeadingLineSpeed && target.HasDirection()) {
                const double length = MillimetresToPixels(kHeadingLineMm, frame.pitch) + outlineLength;
                const double ex = sx + length * std::cos(radians);
                const double ey = sy - length * std::sin(radians);
                // The line and its turn tick are one figure.
                std::array<Point, 3> heading{Point{static_cast<float>(sx), static_cast<float>(sy)},
                                             Point{static_cast<float>(ex), static_cast<float>(ey)}, Point{}};
                size_t points = 2;
                const int32_t turn = target.RateOfTurn();
                if (turn != 0) {
                    const double tick = MillimetresToPixels(kTurnTickMm, frame.pitch);
                    const double side = radians + (turn > 0 ? -1.0 : 1.0) * std::numbers::pi / 2.0;
                    heading[points++] = Point{static_cast<float>(ex + tick * std::cos(side)),
                                              static_cast<float>(ey - tick * std::sin(side))};
                }
                const std::span<const Point> figurePoints(heading.data(), points);
                if (FigureMeetsView(figurePoints, frame.pen, viewLeft_, viewTop_, viewRight_, viewBottom_)) {
                    Figure& figure = AddFigure(Figure::Path, figurePoints, strokeReach);
                    figure.stroke = opaque;
                    figure.pen = frame.pen;
                }
            }
            if (vectors && target.HasCourse()) {
                const double metres = vectorPeriod * speed / 1000.0;
                double latitude = 0.0;
                double longitude = 0.0;
                if (metres > 0.0 && frame.ellipsoid.RhumbDirect(target.latitude, target.longitude, target.Course(),
                                                                metres, latitude, longitude)) {
                    double wx = 0.0;
                    double wy = 0.0;
                    frame.projection.Forward(longitude, latitude, wx, wy);
                    IntPoint ends[2];
                    ends[0] = {RoundHalfAway(sx), RoundHalfAway(sy)};
                    transform.WorldToScreen(wx, wy, ends[1].x, ends[1].y);
                    // The chart painter's dash pattern, its dashes in one path (one stroke), cut to the view.
                    line.clear();
                    AddDashes(ends[0], ends[1], frame.painter.DashLength(), frame.painter.DashGap(), dashRect,
                              [&](float x1, float y1, float x2, float y2) {
                                  line.push_back(Point{x1, y1});
                                  line.push_back(Point{x2, y2});
                              });
                    if (!line.empty()) {
                        Figure& figure = AddFigure(Figure::Dashes, line, strokeReach);
                        figure.stroke = opaque;
                        figure.pen = frame.pen;
                    }
                    if (target.picked) {
                        const Point end{static_cast<float>(ends[1].x), static_cast<float>(ends[1].y)};
                        Figure& arrow = AddFigure(Figure::Arrow, std::span<const Point>(&end, 1),
                                                  VectorArrowReach(frame.pen, frame.pitch));
                        arrow.stroke = opaque;
                        arrow.pen = frame.pen;
                        arrow.angle = static_cast<float>(90.0 - (target.Course() - rotation));
                    }
                }
            }
        }

        if (labels && pending.size() < kMaxLabels) {
            const std::string& text = labelType == 1 ? target.name : target.callSign;
            if (!text.empty()) {
                pending.push_back({static_cast<float>(sx), static_cast<float>(sy), Utf8ToWide(text, kCodePageAnsi),
                                   target.danger ? frame.danger : colour});
            }
        }
    }

    if (!pending.empty()) {
        ChartTextPainter& textPainter = frame.textPainter;
        textPainter.SetFont(L"", std::max(1.0f, frame.textScale * 10.0f), false, false);
        UseLabelColours(textPainter, LabelColoursOf(frame.painter, "SHIPS", "DEPMD"));
        const float gap = static_cast<float>(RoundHalfAway(MillimetresToPixels(kLabelGapMm, frame.pitch)));
        // The halo's copies lie 0.2 mm off the text; a glyph may reach beyond the text's layout box, by at most
        // half the line's height here.
        const float halo = textPainter.halo ? 0.2f / textPainter.PixelSize() : 0.0f;
        labelBoxes_.Reset(viewport, kLabelCell);
        for (PendingLabel& label : pending) {
            const TextBox measured = textPainter.MeasureLabel(0.0f, 0.0f, label.text, 3, 3, 0, 0);
            const float tw = measured.right - measured.left;
            const float th = measured.bottom - measured.top;
            const LabelPlacement place = PlaceTargetLabel(label.x, label.y, tw, th, gap, labelBoxes_, viewport);
            if (place.candidate < 0) {
                continue;
            }
            labelBoxes_.Add(place.box);
            const Point corners[2] = {{place.box.left, place.box.top}, {place.box.right, place.box.bottom}};
            Figure& text = AddFigure(Figure::Label, corners, halo + th / 2.0f + kFillReach);
            text.first = static_cast<uint32_t>(labels_.size());
            labels_.push_back(
                Label{std::move(label.text), place.box.left - measured.left, place.box.top - measured.top});
            Color leader(label.leader);
            leader.a = 255;
            const Point ends[2] = {{label.x, label.y}, {place.anchorX, place.anchorY}};
            Figure& stroke = AddFigure(Figure::Line, ends, strokeReach);
            stroke.stroke = leader;
            stroke.pen = frame.pen;
        }
    }

    if (frame.pickedDrawn) {
        const float margin = static_cast<float>(RoundHalfAway(MillimetresToPixels(kBracketMarginMm, frame.pitch)));
        for (const BracketStroke& s : SelectionBrackets(frame.pickedBox, margin)) {
            const Point ends[2] = {{s.x1, s.y1}, {s.x2, s.y2}};
            Figure& stroke = AddFigure(Figure::Line, ends, strokeReach);
            stroke.stroke = Color(frame.danger);
            stroke.pen = frame.pen;
        }
    }

    targetMarks_ = RunSoundingAlert(frame.chartSet, &KeptSoundingFeatures::target, frame.targetAlert.on != 0,
                                    frame.pickedShip, frame.targetAlert);
    return true;
}

}  // namespace Velkor
