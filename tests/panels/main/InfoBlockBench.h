// Helpers of the information block tests: a 400 × 900 pixel root pack at 0.2 mm per pixel (5 pixels to the
// millimetre) on a fake clock with one shelf 60 mm wide at its top left, the traffic state reset, a script of the
// own-ship state, and the texts and shapes a paint logs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "render/CanvasRecorder.h"
#include "traffic/OwnShipState.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

namespace Velkor::TestSupport {

constexpr float kBenchPixelsPerMm = 5.0f;
constexpr int64_t kBenchNow = 1700000000;
constexpr float kBenchShelfLeft = 10.0f;
constexpr float kBenchShelfTop = 20.0f;
constexpr float kBenchShelfWidth = 300.0f;

// Layout units in bench pixels.
constexpr float U(float units)
{
    return units * kBenchPixelsPerMm;
}

// What the own-ship state holds for a test.
struct OwnShipScript {
    // Seconds since the fix; -1 leaves the own ship without a position.
    int64_t fixAge = -1;
    int32_t longitude = 122000000;
    int32_t latitude = 31000000;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    // The high four bits of the source tag: 1 AIS, 2 GPS.
    uint8_t sourceNibble = 0;
    uint8_t accuracy = 0;
    // Satellites of the last GGA and its age in seconds; -1 for none.
    uint8_t satellites = 0;
    int64_t satellitesAge = -1;
    RotSource rotSource = RotSource::Ais;
    SourceMode sourceMode = SourceMode::OwnGps;
};

// Writes the script into the own-ship state (the state is reset first); ages count back from the clock's now.
void ScriptOwnShip(const OwnShipScript& script);

// The scenes of the pictures, each with the settings and block sources it needs. Under way: a fresh AIS fix of high
// accuracy, nine satellites, the network source connected, the ship turning to starboard at 12 kn and crabbing,
// named, with its dimensions. No source: no fix, no satellites, no position input, no name, no predictor fix.
void ScriptUnderWayScene();
void ScriptNoSourceScene();
// The readings of the sailing, speed and own-ship blocks, from an own transponder. Usual: heading 45.3, rate of turn
// 60.0, course 47.1 and 10.0 kn; predicted speeds 0.6, 9.7 and 0.6 kn; the antenna 11.0 m from the port side and
// 90.0 m from the stern. Longest: the largest heading, course and speed of the record (359.0, 359.9, 102.2 kn), its
// largest rate of turn to port (65 degrees a second, -3900.0), the predicted speeds all 102.2 kn (the longitudinal
// one is never above the speed over ground), the antenna 63.0 m from the port side and 511.0 m from the stern (the
// largest an AIS report gives).
void ScriptUsualReadingsScene();
void ScriptLongestReadingsScene();

class BlockBench {
public:
    BlockBench();
    ~BlockBench();
    BlockBench(const BlockBench&) = delete;
    BlockBench& operator=(const BlockBench&) = delete;

    // Appends the block to the shelf and lays the root out; gives the block.
    template <typename Block>
    Block* Add(Block* block)
    {
        AddBlock(block);
        return block;
    }
    void AddBlock(uiBlock* block);
    // Paints the root pack on a recording canvas; gives its log.
    std::vector<CanvasRecord> Paint();

    FakeClock clock;
    ScopedClock scopedClock{clock};
    std::unique_ptr<uiWindowHost> host;
    UI::TransShelf* shelf = nullptr;
};

// The texts drawn, in order.
std::vector<std::wstring> TextsOf(const std::vector<CanvasRecord>& records);
// The first text record with the text, or null.
const CanvasRecord* FindText(const std::vector<CanvasRecord>& records, std::wstring_view text);
// The records of one kind.
std::vector<CanvasRecord> RecordsOf(const std::vector<CanvasRecord>& records, CanvasOp op);
// The points of a path record (moves and lines), as x, y pairs.
std::vector<std::pair<float, float>> PathPoints(const CanvasRecord& record);

}  // namespace Velkor::TestSupport
