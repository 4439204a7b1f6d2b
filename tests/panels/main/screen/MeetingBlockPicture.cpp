// Draws the meeting block three times side by side, each in a tool shelf of its own: with the analysis off, with it on
// and five listed ships (the four encounter types with a speed alarm, meeting ships and one grey disc; the second ship
// picked; the third, without a name, of unknown size; the fifth with the longest safe speeds a row shows,
// "<100.0kn,>100.0kn", and the largest size an AIS report gives, 1022.0 x 126.0, both whole inside the row), and with
// the trial manoeuvre on at 12 knots; in the day, dusk and night display modes (see CMakeLists.txt). The summary is
// scripted; no meeting thread runs.
//
//   meeting-block-picture <output folder>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "panels/main/BkMeeting.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = 5.0f;
constexpr int kShelfWidth = 300;
constexpr int kShelfHeight = 820;
constexpr int kMargin = 20;
constexpr int kWidth = 3 * kShelfWidth + 4 * kMargin;
constexpr int kHeight = kShelfHeight + 2 * kMargin;
constexpr double kKnot = 1852.0 / 3600.0;

// One tool shelf holding one meeting block, in a root pack of its own.
struct MeetingShelf {
    MeetingShelf()
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kShelfWidth, kShelfHeight);
        shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkMeeting;
        shelf->Model().AddBlock(block);
        block->BuildBody();
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
    UI::BkMeeting* block = nullptr;
};

ShipMeeting::ShipInfo Ship(uint32_t mmsi, const char* name, MeetingKind kind, uint8_t meets, uint8_t alarm, int lower,
                           double lowerKnots, int upper, double upperKnots)
{
    ShipMeeting::ShipInfo entry;
    entry.mmsi = mmsi;
    entry.name = name;
    entry.length = 120.0 + mmsi % 100;
    entry.beam = 18.5 + mmsi % 10;
    entry.kind = kind;
    entry.meetFound = meets;
    entry.conflict = alarm;
    entry.slowLimit = {static_cast<SpeedLimitCode>(lower), lowerKnots * kKnot};
    entry.fastLimit = {static_cast<SpeedLimitCode>(upper), upperKnots * kKnot};
    return entry;
}

void DrawShelf(Canvas& canvas, MeetingShelf& shelf, float left)
{
    TestSupport::DrawPackOverStandInChart(canvas, shelf.host.root, left, kMargin, kShelfWidth, kShelfHeight);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: meeting-block-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.sog = 6173;  // 12 knots
    }
    MeetingSummary summary;
    summary.valid = 1;
    summary.items = {
        Ship(413000001, "EASTERN STAR", MeetingKind::SameDirection, 1, 1, 2, 6.5, 2, 14.0),
        Ship(413000002, "\xB6\xAB\xBA\xA3\xD6\xAE\xD0\xC7", MeetingKind::OppositeDirection, 1, 0, 0, 0.0, 1, 0.0),
        Ship(413000003, "MMSI:413000003", MeetingKind::JoiningSideClear, 0, 1, 2, 8.0, 0, 0.0),
        Ship(413000004, "NORTH WIND", MeetingKind::JoiningSideSet, 1, 0, 0, 0.0, 2, 11.0),
        Ship(413000005, "LONGEST SPEEDS", MeetingKind::SameDirection, 0, 1, 2, 99.96, 2, 99.97),
    };
    summary.items[4].length = 1022.0;
    summary.items[4].beam = 126.0;
    // The ship without a name has sent no static report yet: her size reads "--- x ---".
    summary.items[2].length = 0.0;
    summary.items[2].beam = 0.0;
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = 413000002;
    }

    MeetingEnabled().store(false);
    MeetingShelf off;
    MeetingEnabled().store(true);
    MeetingShelf on;
    MeetingShelf trial;
    trial.block->TapTrialSwitch();

    const int failures = TestSupport::WriteModePictures(folder, "meeting-block", kWidth, kHeight, [&](Canvas& canvas) {
        // No list refresh while drawing: each block shows the list it was built with.
        UI::BkMeeting::lastListRefresh = BlockTickMilliseconds();
        MeetingEnabled().store(false);
        DrawShelf(canvas, off, kMargin);
        MeetingEnabled().store(true);
        DrawShelf(canvas, on, 2 * kMargin + kShelfWidth);
        DrawShelf(canvas, trial, 3 * kMargin + 2 * kShelfWidth);
    });
    UI::BkMeeting::SetSummarySource({});
    MeetingEnabled().store(false);
    TargetTable::Instance().Clear();
    return failures == 0 ? 0 : 1;
}
