// What the target layer draws for a small harbour, as a sorted list of painted figures: every figure of every path
// (filled or stroked as one path or figure by figure), line, ellipse and text with its paint (fill or stroke),
// colour, pen, caps and joins, in screen coordinates, less the path figures and lines that lie wholly outside the
// view. The list does not depend on how the figures are
// grouped into paths, in which order the groups are painted or whether figures that cannot paint a pixel are drawn,
// so it holds the drawing fixed while the way it is made changes. The scenes: two dozen ships fed as AIS sentences
// (tests/support/traffic/HarbourTraffic.h) in and around an 800 × 600 view, one picked, one dangerous, one in the
// plan list and one in the skip set, at 1:20,000 (also turned 30 degrees), 1:50,000, 1:700,000 and 1:2,000,000.
//
// After a deliberate change of the drawing, rewrite the list and read its difference before committing:
//   HELMWARD_UPDATE_GOLDEN=1 build-test/tests/overlays/test_overlays --gtest_filter='TargetLayerDrawing*'
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "net/PlanPush.h"
#include "overlays/ShipLayer.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/overlays/ShipLayerFixture.h"
#include "tests/support/traffic/HarbourTraffic.h"
#include "traffic/AisDecoder.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int kFigureViewWidth = 800;
constexpr int kFigureViewHeight = 600;

std::string FigureNumber(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

std::string FigureColour(const Color& colour)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", colour.Word());
    return buffer;
}

// The record's point under its transform, as text.
std::string FigurePoint(const CanvasRecord& record, float x, float y)
{
    return FigureNumber(record.transform.MapX(x, y)) + " " + FigureNumber(record.transform.MapY(x, y));
}

std::string StrokePaint(const CanvasRecord& record)
{
    return "stroke " + FigureColour(record.strokeColor) + " w=" + FigureNumber(record.lineWidth) +
           " cap=" + std::to_string(static_cast<int>(record.lineCap)) +
           " join=" + std::to_string(static_cast<int>(record.lineJoin));
}

// The bounds of a figure's points on the screen.
struct FigureBounds {
    float left = 1e30f;
    float top = 1e30f;
    float right = -1e30f;
    float bottom = -1e30f;

    void Add(const CanvasRecord& record, float x, float y)
    {
        const float sx = record.transform.MapX(x, y);
        const float sy = record.transform.MapY(x, y);
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }

    // True when a figure within these bounds, stroked with the pen, can touch a pixel of the view.
    bool Paints(float pen) const
    {
        const float margin = pen / 2.0f + 2.0f;
        return right + margin >= 0.0f && left - margin <= static_cast<float>(kFigureViewWidth) &&
               bottom + margin >= 0.0f && top - margin <= static_cast<float>(kFigureViewHeight);
    }
};

// The figures of a path that can paint a pixel of the view (each from its Move to the next Move); figures wholly
// outside it paint nothing, whether they are drawn or left out.
std::vector<std::string> PathFigures(const CanvasRecord& record)
{
    std::vector<std::string> figures;
    std::vector<FigureBounds> bounds;
    for (const PathElement& e : record.path.Elements()) {
        if (e.op == PathOp::Move || figures.empty()) {
            figures.emplace_back();
            bounds.emplace_back();
        }
        std::string& figure = figures.back();
        const int points = e.op == PathOp::Cubic ? 3 : e.op == PathOp::Quadratic ? 2 : e.op == PathOp::Close ? 0 : 1;
        for (int i = 0; i < points; ++i) {
            bounds.back().Add(record, e.v[2 * i], e.v[2 * i + 1]);
        }
        switch (e.op) {
        case PathOp::Move: figure += "M " + FigurePoint(record, e.v[0], e.v[1]); break;
        case PathOp::Line: figure += " L " + FigurePoint(record, e.v[0], e.v[1]); break;
        case PathOp::Arc:
            figure += " A " + FigurePoint(record, e.v[0], e.v[1]) + " " + FigureNumber(e.v[2]) + " " +
                      FigureNumber(e.v[3]) + (e.largeArc ? " large" : " small") + (e.counterClockwise ? " ccw" : " cw");
            break;
        case PathOp::Cubic:
            figure += " C " + FigurePoint(record, e.v[0], e.v[1]) + " " + FigurePoint(record, e.v[2], e.v[3]) + " " +
                      FigurePoint(record, e.v[4], e.v[5]);
            break;
        case PathOp::Quadratic:
            figure += " Q " + FigurePoint(record, e.v[0], e.v[1]) + " " + FigurePoint(record, e.v[2], e.v[3]);
            break;
        case PathOp::Close: figure += " Z"; break;
        }
    }
    std::vector<std::string> painting;
    for (size_t i = 0; i < figures.size(); ++i) {
        if (bounds[i].Paints(record.lineWidth)) {
            painting.push_back(std::move(figures[i]));
        }
    }
    return painting;
}

// One line per painted figure, sorted.
std::vector<std::string> PaintedFigures(const std::vector<CanvasRecord>& records)
{
    std::vector<std::string> items;
    for (const CanvasRecord& record : records) {
        const std::string clips = record.clipCount != 0 ? " clips=" + std::to_string(record.clipCount) : "";
        const bool fills = record.mode == PaintMode::Fill || record.mode == PaintMode::FillStroke;
        const bool strokes = record.mode == PaintMode::Stroke || record.mode == PaintMode::FillStroke;
        const std::string fill = "fill " + (record.imageFill ? std::string("image") : FigureColour(record.color));
        switch (record.op) {
        case CanvasOp::Path:
            for (const std::string& figure : PathFigures(record)) {
                if (fills) {
                    items.push_back(fill + clips + " " + figure);
                }
                if (strokes) {
                    items.push_back(StrokePaint(record) + clips + " " + figure);
                }
            }
            break;
        case CanvasOp::Line: {
            FigureBounds bounds;
            bounds.Add(record, record.coords[0], record.coords[1]);
            bounds.Add(record, record.coords[2], record.coords[3]);
            if (bounds.Paints(record.lineWidth)) {
                items.push_back(StrokePaint(record) + clips + " M " +
                                FigurePoint(record, record.coords[0], record.coords[1]) + " L " +
                                FigurePoint(record, record.coords[2], record.coords[3]));
            }
            break;
        }
        case CanvasOp::Ellipse: {
            const std::string box = FigurePoint(record, record.coords[0], record.coords[1]) + " " +
                                    FigurePoint(record, record.coords[2], record.coords[3]);
            if (fills) {
                items.push_back(fill + clips + " ellipse " + box);
            }
            if (strokes) {
                items.push_back(StrokePaint(record) + clips + " ellipse " + box);
            }
            break;
        }
        case CanvasOp::Text:
            items.push_back("text " + FigureColour(record.color) + " " + WideToUtf8(record.fontFamily) + "/" +
                            FigureNumber(record.fontSize) + clips + " at " +
                            FigurePoint(record, record.coords[0], record.coords[1]) + " \"" + WideToUtf8(record.text) +
                            "\"");
            break;
        default: items.push_back(record.Describe()); break;
        }
    }
    std::sort(items.begin(), items.end());
    return items;
}

class TargetLayerDrawingTest : public TestSupport::ShipLayerTest {
protected:
    void SetUp() override
    {
        ShipLayerTest::SetUp();
        kept_ = std::make_unique<TestSupport::TargetFigureSettingsKept>();
        TestSupport::ShowEveryTargetFigure();
    }

    void TearDown() override
    {
        TargetTable& table = TargetTable::Instance();
        {
            std::lock_guard lock(table.Mutex());
            table.skipSet.clear();
        }
        table.NameIndex().Clear();
        AisDecoder::Instance().pending.Clear();
        kept_.reset();
        ShipLayerTest::TearDown();
    }

    std::unique_ptr<TestSupport::TargetFigureSettingsKept> kept_;

    // The view of the scenes at 1:denominator, turned by rotation hundredths of a degree.
    static ViewTransform FigureView(double denominator, int32_t rotation)
    {
        return TestSupport::ShipLayerView(denominator, rotation, kFigureViewWidth, kFigureViewHeight);
    }

    // Two dozen ships ending in an area a third wider and higher than the view at 1:20,000, so that some cross its
    // edges and some lie outside; the 3rd moving ship with a name, dimensions and a track is picked, the 5th is
    // dangerous, the 7th in the plan list and the 9th in the skip set.
    void FillHarbour()
    {
        TestSupport::HarbourTrafficOptions options;
        options.ships = 24;
        options.seed = 11;
        options.widthMetres = 1.33 * kFigureViewWidth * 4.0 * 0.857;  // 4 world metres a pixel, ground at 31 N
        options.heightMetres = 1.33 * kFigureViewHeight * 4.0 * 0.857;
        options.endTime = kNow;
        TestSupport::FeedHarbourTraffic(options, clock_);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        int moving = 0;
        for (const std::unique_ptr<ShipRecord>& target : table.Targets()) {
            if (target->sog > 1000 && target->length != 0 && target->name[0] != '\0' && target->track) {
                ++moving;
                if (moving == 3) {
                    table.pickedMmsi = target->mmsi;
                } else if (moving == 5) {
                    target->alarm = 1;
                } else if (moving == 7) {
                    ApplyPlanText(R"({"defaultColor":[0,200,0],"items":[{"mmsi":)" + std::to_string(target->mmsi) +
                                  "}]}");
                } else if (moving == 9) {
                    table.skipSet.insert(target->mmsi);
                }
            }
        }
    }
};

TEST_F(TargetLayerDrawingTest, HarbourScenesPaintTheKnownFigures)
{
    FillHarbour();
    struct Scene {
        const char* name;
        double denominator;
        int32_t rotation;
    };
    const Scene scenes[] = {
        {"1:20000", 20000.0, 0},   {"1:20000 turned 30", 20000.0, 3000}, {"1:50000", 50000.0, 0},
        {"1:700000", 700000.0, 0}, {"1:2000000", 2000000.0, 0},
    };
    std::string text;
    for (const Scene& scene : scenes) {
        const std::vector<CanvasRecord> records = DrawLayer(FigureView(scene.denominator, scene.rotation));
        const std::vector<std::string> figures = PaintedFigures(records);
        EXPECT_GT(figures.size(), 20u) << scene.name;
        text += std::string("scene ") + scene.name + ": " + std::to_string(figures.size()) + " figures\n";
        for (const std::string& figure : figures) {
            text += "  " + figure + "\n";
        }
    }

    const std::string path = std::string(HELMWARD_TEST_DATA_DIR) + "/target-layer-harbour.txt";
    if (std::getenv("HELMWARD_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    if (text == golden.str()) {
        return;
    }
    // The first lines that differ, for the failure message.
    std::istringstream drawn(text);
    std::istringstream known(golden.str());
    std::string a;
    std::string b;
    int line = 1;
    while (std::getline(drawn, a) && std::getline(known, b) && a == b) {
        ++line;
    }
    ADD_FAILURE() << "line " << line << "\n drawn: " << a << "\n known: " << b;
}

}  // namespace
}  // namespace Velkor
