// What the target layer's tests share: the process-wide chart painter and text painter over a small presentation
// library with the colour tokens the layer reads, a fake clock, the target table and plan list emptied before and
// after, a view of 1000 × 800 px centred on 122 E 31 N at a chosen scale, and targets placed at screen points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/ViewTransform.h"
#include "chart/PresentationLibrary.h"
#include "overlays/DockingAid.h"
#include "render/CanvasRecorder.h"
#include "tests/support/writers/ZncWriter.h"
#include "traffic/ShipRecord.h"

namespace Velkor {
class ShipLayer;
}

namespace Velkor::TestSupport {

// The token colours of the fixture's library, day palette (key 0), as colour words.
constexpr uint32_t kDangerColour = 0xFF0000F0;    // DNGHL
constexpr uint32_t kTrackColour = 0xFF606060;     // SYTRK
constexpr uint32_t kTextColour = 0xFF101010;      // SHIPS
constexpr uint32_t kHaloColour = 0xFFF0F0F0;      // DEPMD
constexpr uint32_t kSternColour = 0xFF00A0A0;     // CHCOR
constexpr uint32_t kAheadDayColour = 0xFFC045C5;  // CHMGD
constexpr uint32_t kWhiteColour = 0xFFFFFFFF;     // CHWHT
// The day target colour.
constexpr uint32_t kDayTargetColour = 0xFFB36F23;

// A library with the colour tokens NODTA, DNGHL, SYTRK, SHIPS, DEPMD, CHCOR, CHMGD, CHMGF, CHWHT in three palettes.
std::unique_ptr<PresentationLibrary> MakeShipLayerLibrary();

// A view of width × height px (1000 × 800 unless given) centred on 122 E 31 N at 1:denominator (at the current pixel
// size), turned by rotation hundredths of a degree.
ViewTransform ShipLayerView(double denominator, int32_t rotation = 0, int width = 1000, int height = 800);

// The target figure settings a test changes (past track, heading line, vector line, track time), put back as they
// were when it ends.
class TargetFigureSettingsKept {
public:
    TargetFigureSettingsKept();
    ~TargetFigureSettingsKept();
    TargetFigureSettingsKept(const TargetFigureSettingsKept&) = delete;
    TargetFigureSettingsKept& operator=(const TargetFigureSettingsKept&) = delete;

private:
    uint8_t pastTrack_ = 1;
    uint8_t headingLine_ = 1;
    uint8_t vectorLine_ = 1;
    int32_t trackTime_ = 180;
};

// Every target figure shown: labels by name, past tracks of 180 s, heading and 6-minute vector lines, targets kept
// 1200 s.
void ShowEveryTargetFigure();

// Ten soundings of stored depth 30 to 39 on a north-south line 20 m east of the world point (cx, cy), from 50 m
// south of it to 40 m north, 10 m apart: shallow for the own ship of PlaceOwnShip near that point.
std::vector<Writers::ZncFeature> SoundingsBeside(double cx, double cy);

// The own ship's record at the world point (x, y): 80 m × 15 m, antenna 7.5 m from port and 40 m from the stern,
// draught 6 m (the source mode is left to the caller).
void PlaceOwnShip(double x, double y);

class ShipLayerTest : public ::testing::Test {
protected:
    static constexpr int64_t kNow = 1800000000;

    void SetUp() override;
    void TearDown() override;

    // A target of the process-wide table at a screen point of the view, fixed now, with heading and course
    // (hundredths of a degree), speed (mm/s) and hull (decimetres).
    ShipRecord& Place(uint32_t mmsi, const ViewTransform& view, double sx, double sy, uint16_t heading = 0,
                      uint16_t sog = 0, uint16_t length = 0, uint16_t beam = 0);
    // The layer's records for one draw of the view; with dockResults, the picked target's docking results of the
    // draw too.
    std::vector<CanvasRecord> DrawLayer(const ViewTransform& view, std::vector<DockResult>* dockResults = nullptr);
    // The same by a layer the test keeps, with what its draws before left in it.
    static std::vector<CanvasRecord> DrawLayer(ShipLayer& layer, const ViewTransform& view,
                                               std::vector<DockResult>* dockResults = nullptr);
    // One draw of the view painted on the canvas (over what it holds), the drawing pass ended so that its image can
    // be read.
    static void PaintLayer(const ViewTransform& view, RecordingCanvas& canvas);

    FakeClock clock_;
    std::unique_ptr<ScopedClock> scopedClock_;
    std::unique_ptr<PresentationLibrary> library_;
};

// Records of one kind whose fill (shapes, paths, texts) or stroke (lines) colour word is the one given.
std::vector<CanvasRecord> WithFill(const std::vector<CanvasRecord>& records, CanvasOp op, uint32_t colour);
std::vector<CanvasRecord> WithStroke(const std::vector<CanvasRecord>& records, CanvasOp op, uint32_t colour);

}  // namespace Velkor::TestSupport
