/*
 * Puts the process-wide state that the information blocks read into known scenes, and turns what
 * they paint into lists a test can compare. A bench has to be constructed before a scene is
 * scripted: its constructor resets the traffic state, the settings and the block sources, and its
 * clock gives the now that scripted ages count back from. The scenes go through ScriptOwnShip,
 * which resets the traffic state again, so what a scene adds of its own has to follow that call.
 */
#include "tests/panels/main/InfoBlockBench.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "app/SettingsRecord.h"
#include "panels/main/BkConnect.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"

namespace Velkor::TestSupport {

namespace {

constexpr int kBenchWidth = 400;
constexpr int kBenchHeight = 900;

}  // namespace

void ScriptOwnShip(const OwnShipScript& script)
{
    ResetTrafficState();
    const int64_t now = CurrentClock().CalendarSeconds();
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(script.sourceMode);
    std::lock_guard lock(own.Mutex());
    ShipRecord& ship = own.ownShip;
    // An age of 0 is a fix made right now; a negative age skips the move, so the ship keeps
    // whatever the reset left. With the bench clock at 1700000000, an age of 2 stamps the fix
    // 1699999998.
    if (script.fixAge >= 0) {
        ship.MoveToQuiet(true, now - script.fixAge, script.longitude, script.latitude, CurrentTrafficProjection());
    }
    ship.sog = script.sog;
    ship.cog = script.cog;
    ship.heading = script.heading;
    ship.rot = script.rot;
    // The nibble goes into the high half: 1 becomes 0x10 and 2 becomes 0x20, with the low four
    // bits zero.
    ship.source = static_cast<uint8_t>(script.sourceNibble << 4);
    ship.accuracy = script.accuracy;
    own.satellites = script.satellites;
    own.satellitesTime = script.satellitesAge >= 0 ? now - script.satellitesAge : 0;
    own.rotSource = script.rotSource;
}

void ScriptUnderWayScene()
{
    OwnShipScript script;
    script.fixAge = 2;
    script.heading = 4530;
    script.cog = 4710;
    script.sog = 6173;
    script.rot = 150;
    script.sourceNibble = 1;
    script.accuracy = 1;
    script.satellites = 9;
    script.satellitesAge = 3;
    script.rotSource = RotSource::Sentence;
    script.sourceMode = SourceMode::OwnAis;
    ScriptOwnShip(script);
    OwnShipState& own = OwnShipState::Instance();
    {
        // Written after ScriptOwnShip, whose reset would wipe these values, and under a lock taken
        // anew, since that call released its own on return.
        std::lock_guard lock(own.Mutex());
        std::snprintf(own.ownShip.name, sizeof own.ownShip.name, "%s", "HAI XUN 01");
        own.ownShip.draught = 7500;
        own.ownDimensions = {1200, 220, 110, 900};
        own.ownDraught = 8000;
    }
    own.manualDimensions.store(1);
    CurrentSettings().PosDev = 1;
    SetInfoBlockSources({[] { return 2; }, [](std::vector<double>& out) { out = {0.4, -0.2, 6.0}; }, nullptr});
}

void ScriptNoSourceScene()
{
    ScriptOwnShip(OwnShipScript{});
    CurrentSettings().PosDev = 0;
    SetInfoBlockSources({[] { return -1; }, [](std::vector<double>& out) { out.clear(); }, nullptr});
}

namespace {

void ScriptInfoBlockReadings(uint16_t heading, int16_t rot, uint16_t cog, uint16_t sog,
                             const std::vector<double>& prediction, uint16_t portOffset, uint16_t sternOffset)
{
    OwnShipScript script;
    script.fixAge = 2;
    script.sourceNibble = 1;
    script.heading = heading;
    script.rot = rot;
    script.cog = cog;
    script.sog = sog;
    script.sourceMode = SourceMode::OwnAis;
    ScriptOwnShip(script);
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.ownDimensions = {1200, 220, portOffset, sternOffset};
    }
    own.manualDimensions.store(1);
    // The prediction is captured by value: the callers pass a braced list whose temporary vector
    // is gone once the scene is set, while the stored source can be asked long after.
    SetInfoBlockSources({nullptr, [prediction](std::vector<double>& out) { out = prediction; }, nullptr});
}

}  // namespace

void ScriptUsualReadingsScene()
{
    // Angles are in hundredths of a degree, turn rates in hundredths of a degree a second, speeds
    // in millimetres a second: 100 is 1.00 degree a second or 60.0 a minute, and 5144 is 5.144 m/s
    // or 10.0 kn.
    ScriptInfoBlockReadings(4530, 100, 4710, 5144, {0.3, -0.3, 5.0}, 110, 900);
}

void ScriptLongestReadingsScene()
{
    ScriptInfoBlockReadings(35900, -6500, 35990, 52576, {52.576, -52.576, 52.576}, 630, 5110);
}

BlockBench::BlockBench()
{
    // The tick count of a program that has run for a while (the blink timestamp starts at 0).
    clock.AdvanceMilliseconds(1000000);
    clock.SetCalendarSeconds(kBenchNow);
    ResetTrafficState();
    SetDisplayModePalette(0);
    CurrentSettings() = SettingsRecord{};
    SetInfoBlockSources({});
    UI::BKShipStatus::blinkTimestamp = 0;
    host = std::make_unique<uiWindowHost>();
    host->root.displayScale = 1.0f / kBenchPixelsPerMm;
    host->Resize(kBenchWidth, kBenchHeight);
    shelf = new UI::TransShelf;
    shelf->id = 500;
    shelf->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(kBenchShelfLeft)));
    shelf->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(kBenchShelfTop)));
    shelf->SetWidth(uiDimension::Fixed(uiLength::Px(kBenchShelfWidth)));
    // 900 - 2 × 20 = 860 pixels, which leaves the same 20 pixel margin below the shelf as above
    // it.
    shelf->SetHeight(uiDimension::Fixed(uiLength::Px(kBenchHeight - 2 * kBenchShelfTop)));
    host->root.AddToRoot(shelf);
    host->root.Layout();
}

BlockBench::~BlockBench()
{
    // The views go first, while the state is still as the test left it. The fake clock outlives
    // this whole body, because members are destroyed only after it.
    host.reset();
    ResetTrafficState();
    CurrentSettings() = SettingsRecord{};
    SetInfoBlockSources({});
    UI::BKShipStatus::blinkTimestamp = 0;
    SetDisplayModePalette(0);
}

void BlockBench::AddBlock(uiBlock* block)
{
    shelf->Model().AddBlock(block);
    shelf->ReloadData();
    host->root.Layout();
}

std::vector<CanvasRecord> BlockBench::Paint()
{
    RecordingCanvas recording(kBenchWidth, kBenchHeight);
    recording.Canvas().BeginDraw();
    host->root.Draw(&recording.Canvas());
    recording.Canvas().EndDraw();
    return recording.Log().Records();
}

std::vector<std::wstring> TextsOf(const std::vector<CanvasRecord>& records)
{
    std::vector<std::wstring> texts;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text) {
            texts.push_back(record.text);
        }
    }
    return texts;
}

// The pointer leads into the given vector, so keep that in a variable: with a temporary log passed
// in, it dangles once the statement ends. The match is on the whole text, not on a part of it.
const CanvasRecord* FindText(const std::vector<CanvasRecord>& records, std::wstring_view text)
{
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text && record.text == text) {
            return &record;
        }
    }
    return nullptr;
}

std::vector<CanvasRecord> RecordsOf(const std::vector<CanvasRecord>& records, CanvasOp op)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& record : records) {
        if (record.op == op) {
            out.push_back(record);
        }
    }
    return out;
}

// The points of several subpaths run on in one list, with no mark where a new one starts.
std::vector<std::pair<float, float>> PathPoints(const CanvasRecord& record)
{
    std::vector<std::pair<float, float>> points;
    for (const PathElement& element : record.path.Elements()) {
        if (element.op == PathOp::Move || element.op == PathOp::Line) {
            points.emplace_back(element.v[0], element.v[1]);
        }
    }
    return points;
}

}  // namespace Velkor::TestSupport
