// Draws the AIS targets (symbols, past tracks, heading lines, course vectors, labels), the brackets around the
// picked target, the picked target's docking aid and the sounding alerts of the own ship and the picked target. A
// raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h).
//
// By display scale S: above 1:1,000,000 only the light targets as dots; above 1:500,000 triangles only (the picked
// target's docking aid still runs); at 1:500,000 and larger every part, with labels and track dots below 1:100,000.
//
// Each target is drawn whole before the next (symbol, track with its dots, heading line, course vector), so that a
// later target lies over an earlier one; tracks and heading lines wholly outside the viewport are left out before
// any path is built. The labels are placed through a grid of the boxes placed (BoxGrid), which finds the same boxes
// as a test of every placed one. A target under way that sends no course (COG not available) gets no course vector
// and no distance ahead in her docking aid, and a heading line only when she sends a heading: neither is drawn along
// a course she has not given. A hull lies along the ship's heading, else her course: a target with neither is drawn
// as her triangle however large she is on the screen, never as her hull outline (ChooseShipSymbol), the picked
// target with neither gets no docking aid and no sounding alert, and the own ship with neither no sounding alert, as
// which way the hull lies is not known. A target lost at the draw's clock (IsTargetLost, traffic/TargetLoss.h: her
// last report too old to say where she is now) keeps her symbol with its fading fill, her track and her label, but
// gets no heading line, turn tick or course vector, and picked no docking aid: nothing drawn from her motion.
//
// A draw is made in two steps. First, on the calling thread, everything that spans the image is decided once: which
// targets and tracks are in view, every figure's geometry and colours, the label placement and the picked target's
// brackets, docking aid and sounding alert; each figure keeps the rows of the image it can paint. Then the figures
// are painted in that order. Where more bands make the chart come sooner (ChooseBands: a cost model of the decided
// figures, docs/benchmarks.md "How many bands"), the figures before the first label are painted in horizontal bands
// of the image on several threads at once (Canvas::DrawInBands): each band paints the figures that can paint one of
// its rows, cut at its edges; then the calling thread paints the labels and everything after them over the whole
// image (texts drawn on several threads at once wait on each other in the drawing library), and the image comes out
// as painted in one band. Otherwise, and on a canvas that cannot be drawn in bands (a recorder, a transform, one
// processor), every figure is painted on the canvas in one band. A draw that fails on the way (no memory) keeps what
// it painted and paints nothing over it again.
//
// Reads, each under its own lock and never two at once: the target table (its mutex per target, only to copy), the
// own ship (its mutex, only to copy), the engine's render parameters (their mutex, only to copy the sounding
// alerts), a copy of the plan list, and the dock feature cache (overlays/DockFeatures.h). The ship display settings
// are atomics. Uses the render thread's process-wide chart painter and text painter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/PolygonClipper.h"
#include "overlays/DockingAid.h"
#include "overlays/TargetDrawing.h"
#include "render/BandWorkers.h"
#include "render/Canvas.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class ChartTextPainter;

class ShipLayer : public TrackingLayer {
public:
    // Labels drawn per draw at most.
    static constexpr size_t kMaxLabels = 1000;

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

    // The picked target's dock state after the last draw (render thread; for tests).
    const DockState& TargetDockState() const { return targetDock_; }

    // How the last draw was made, for benchmarks: the figures decided, the bands painted and the figures they
    // painted together (a figure that meets two bands counts twice), and the processor time of the thread that
    // decided (the first step) and of each band's painting (milliseconds).
    struct DrawStats {
        size_t figures = 0;
        size_t paintedFigures = 0;
        int bands = 0;
        double decideMs = 0.0;
        double bandMs[kMostDrawingBands] = {};
        size_t bandFigures[kMostDrawingBands] = {};
        // The first row of each band (the bands are cut where the figures' work is shared evenly).
        int bandTop[kMostDrawingBands] = {};
        // The draw failed on the way (a figure could not be made or painted): the image holds what was painted.
        bool failed = false;
        // A redraw request ended the painting before every figure was painted (the render gives the image up).
        bool cutShort = false;
        // Painted in bands, the labels and what follows them are painted after the bands by the drawing thread: the
        // figures it painted and its processor time.
        size_t textFigures = 0;
        double textMs = 0.0;
        // The choice of bands: the rough cost of the figures in the image (units of FigureCost), that of the slowest
        // band and of all bands together as cut (a figure met by two bands counts in both), the processor time of a
        // unit the choice expected (learnt from the draws before) and the wall time it expected of the painting.
        double costUnits = 0.0;
        double textUnits = 0.0;
        double slowestBandUnits = 0.0;
        double bandUnits = 0.0;
        double unitMs = 0.0;
        double predictedMs = 0.0;
    };
    const DrawStats& LastDrawStats() const { return stats_; }

private:
    struct Frame;
    struct TargetCopy;

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    // One figure the draw paints, in the order of painting.
    struct Figure {
        enum Kind : uint8_t {
            Polygon,  // Canvas::DrawPixelPolygon of the whole-pixel corners with the mode
            Path,     // a figure through the points (the first starts it), painted with the mode
            Dots,     // track dots (radius: the pen) at the whole-pixel centres, filled as one path
            Dashes,   // the segments of each pair of points, stroked as one path
            Arrow,    // the course vector's arrowhead at the point, in the direction angle
            Line,     // from the first point to the second
            Label,    // the label labels_[first], through the text painter
            Dot,      // a filled circle of radius angle around the point
        };
        Kind kind = Path;
        PaintMode mode = PaintMode::Stroke;
        // The rows of the image the figure can paint, bottom included.
        int32_t top = 0;
        int32_t bottom = 0;
        // Its points: whole-pixel points for Polygon and Dots, the others float points.
        uint32_t first = 0;
        uint32_t count = 0;
        Color fill;
        Color stroke;
        float pen = 1.0f;
        float angle = 0.0f;
    };
    // A label placed: its text, drawn with its layout box's top-left corner at (x, y).
    struct Label {
        std::wstring text;
        float x = 0.0f;
        float y = 0.0f;
    };

    // Both steps; throws what a figure that cannot be made or painted throws.
    void DecideAndPaint(Frame& frame, double started);
    // The first step: what the draw paints. False when a redraw request ended it (nothing is painted then).
    bool DecideLightTargets(Frame& frame);
    bool DecideTargets(Frame& frame);
    // The symbol; true when it is drawn, with its screen box.
    bool DecideSymbol(Frame& frame, const TargetCopy& target, double sx, double sy, double angle, bool fullDetail,
                      IntRect& box, double& outlineLength);
    // The dots of a track's points in the viewport, each filled whole.
    void DecideTrackDots(Frame& frame, std::span<const IntPoint> track, const Color& colour);
    void RunTargetDockingAid(Frame& frame, const TargetCopy& target);
    void RunOwnSoundingAlert(Frame& frame);
    // What a call of PaintBand paints: every figure on the canvas itself (Whole); a band of the figures before the
    // first label (Band); or, after the bands, the labels and what follows them over the whole image (AfterBands).
    enum class BandPart : uint8_t { Whole, Band, AfterBands };
    // The second step: the figures first to last that can paint a row of the band, on the band's canvas with its text
    // painter; the own sounding marks before them unless after the bands, and the target's marks and docking aid
    // after them unless in a band. Any thread, several bands at once (each writes only its own band's statistics).
    // False when a redraw request ended it before the last figure.
    bool PaintBand(const Frame& frame, Canvas& canvas, ChartTextPainter& textPainter, const ImageBand& band,
                   size_t first, size_t last, BandPart part);

    // Where bands meet so that each has about as much to paint: a rough cost of each figure's painting spread over
    // its rows of the image, cut where the running total reaches each band's share.
    void BalancedBorders(int height, int bands, std::vector<int>& borders) const;
    // How many bands, and where they meet (no borders: one band): the number set, or else the fewest of at most
    // most bands with which the chart comes soonest by the cost model (docs/benchmarks.md, "How many bands").
    void ChooseBands(int height, int most, bool set, std::vector<int>& borders);
    using BandCosts = std::array<double, kMostDrawingBands>;
    // The rough cost of a figure's painting, in units of about a microsecond.
    static double FigureCost(const Figure& figure);
    // The cost of the figures first to last that meet the image's rows.
    double CostUnits(int height, size_t first, size_t last) const;
    // The cost each band of the cut paints (the figures before the first label); gives the slowest band's.
    double BandUnits(int height, std::span<const int> borders, BandCosts& units) const;
    // How much slower each band paints beside the others when there are that many.
    static double BandSlowing(int bands);
    // Moves the expected processor time of a unit towards that of the draw just painted, when it painted every figure.
    void LearnUnitCost();
    // A figure of whole-pixel points (kind Polygon or Dots) or of float points (the other kinds), with the rows it
    // can paint.
    Figure& AddFigure(Figure::Kind kind, std::span<const IntPoint> points, float reach);
    Figure& AddFigure(Figure::Kind kind, std::span<const Point> points, float reach);

    // The cost model's constants, measured as docs/benchmarks.md ("How many bands") tells: how much each band beside
    // the first slows every band, what handing a band out and gathering it costs, the gain that more bands must
    // bring, the wall time each millisecond of processor time they add must save, the processor time of a unit before
    // any draw has been measured, and the least cost a draw must have to teach the unit's time.
    static constexpr double kBandContention = 0.07;
    static constexpr double kBandOverheadMs = 0.4;
    static constexpr double kBandGain = 0.10;
    static constexpr double kBandWorth = 0.5;
    static constexpr double kDefaultUnitMs = 0.0009;
    static constexpr double kLeastLearnedUnits = 500.0;

    PolygonClipper clipper_;
    // The processor time of a unit of FigureCost learnt from the draws so far.
    double unitMs_ = kDefaultUnitMs;
    int32_t viewLeft_ = 0;
    int32_t viewTop_ = 0;
    int32_t viewRight_ = 0;
    int32_t viewBottom_ = 0;
    DockState targetDock_;
    DrawStats stats_;
    // What a draw paints, made by the first step and read by the bands of the second; kept for their storage.
    std::vector<Figure> figures_;
    // The first label among the figures (their count when there is none): the bands paint the figures before it.
    size_t firstText_ = 0;
    std::vector<IntPoint> figurePixels_;
    std::vector<Point> figurePoints_;
    std::vector<Label> labels_;
    std::vector<IntPoint> ownMarks_;
    std::vector<IntPoint> targetMarks_;
    // Kept for their storage: the boxes of the labels placed, a track's dots in view and their layers.
    BoxGrid labelBoxes_;
    std::vector<IntPoint> dots_;
    std::vector<uint16_t> dotLayers_;
};

// The core's release of the ship layers' drawing caches: the dock feature cache and the features the sounding
// alerts keep.
void FreeShipDrawingCaches();

}  // namespace Velkor
