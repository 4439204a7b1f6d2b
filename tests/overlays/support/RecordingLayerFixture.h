// A fixture for the raster layers' tests: the program's presentation library loaded as the process-wide one, with
// recording painters installed as the render thread's painters (pixel size 0.25 mm, symbol scale 1, day palette),
// and helpers that put the own ship, targets and aids into the traffic stores and make a view transform. What the
// layers draw through the chart painter is kept as shapes; what they draw on the canvas directly a RecordingCanvas
// logs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"
#include "tests/support/portrayal/RecordingPainters.h"

namespace Velkor::TestSupport {

constexpr float kLayerTestPixelSize = 0.25f;

// One two-point (or longer) dashed or dotted polyline and the canvas pen it was drawn with.
struct DashedShape {
    std::vector<IntPoint> points;
    int32_t on = 0;
    int32_t off = 0;
    uint32_t colour = 0;  // the canvas's stroke colour word
    float width = 0.0f;   // the canvas's line width
};

// A polyline of parts drawn with its own pen.
struct PartsShape {
    std::vector<IntPoint> points;
    std::vector<int32_t> counts;
    float width = 0.0f;
    uint32_t colour = 0;
};

// The recording painter, keeping dashed polylines and polyline parts as shapes besides its log.
class ShapeRecordingPainter : public RecordingChartPainter {
public:
    using RecordingChartPainter::RecordingChartPainter;

    void DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength, int32_t gapLength) override;
    void DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount, float width,
                           uint32_t colour, uint8_t cap, uint8_t join) override;

    std::vector<DashedShape> dashed;
    std::vector<PartsShape> parts;
};

// One label with the text painter's state when it was drawn.
struct LabelShape {
    float x = 0.0f;
    float y = 0.0f;
    std::wstring text;
    int horizontal = 0;
    int vertical = 0;
    uint32_t textColour = 0;
    bool halo = false;
    uint32_t haloColour = 0;
    float sizePoints = 0.0f;
};

// The recording text painter, keeping its labels as shapes besides its log.
class ShapeRecordingTextPainter : public RecordingChartTextPainter {
public:
    using RecordingChartTextPainter::RecordingChartTextPainter;

    void DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                   int8_t yOffset) override;

    std::vector<LabelShape> labels;
};

// Motion and place of a ship record for the stores (units of the record: mm/s, hundredths of a degree,
// decimetres).
struct ShipSetup {
    GeoPoint position;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
};

class RecordingLayerTest : public ::testing::Test {
public:
    // The own ship (source mode none, so its dimensions are those of the settings, which take setup's).
    static void SetOwnShip(const ShipSetup& setup);
    // A target of the table with its Mercator position stored.
    static void AddTarget(uint32_t mmsi, const ShipSetup& setup);
    static void RemoveTarget(uint32_t mmsi);
    // An aid at a Mercator position (kNotProjected for none) with a name.
    static void AddAid(uint32_t mmsi, double x, double y, const std::string& name);
    // Mercator metres of a position, by the traffic projection.
    static DoublePoint World(const GeoPoint& position);
    // A north-up view of width x height pixels centred on a position at a display scale denominator (at the
    // fixture's pixel size).
    static ViewTransform View(const GeoPoint& centre, double scaleDenominator, int32_t width, int32_t height);
    // The screen point of a position in that view, rounded half away from zero.
    static IntPoint Screen(const ViewTransform& view, const GeoPoint& position);

protected:
    void SetUp() override;
    void TearDown() override;

    ShapeRecordingPainter& Painter() { return *painter_; }
    ShapeRecordingTextPainter& TextPainter() { return *textPainter_; }
    PainterCallLog& Log() { return *log_; }
    // The day palette's colour of a token.
    uint32_t TokenColour(std::string_view token) const;

private:
    std::shared_ptr<PainterCallLog> log_;
    ShapeRecordingPainter* painter_ = nullptr;
    ShapeRecordingTextPainter* textPainter_ = nullptr;
};

}  // namespace Velkor::TestSupport
