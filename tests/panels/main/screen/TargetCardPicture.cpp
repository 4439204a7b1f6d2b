// Draws the target card ten times side by side: the motion page with the CPA and crossing switches on, the detail
// page of a target with a call sign and of one without, a chart point, the motion page without an own fix, the
// motion page of a ship opening on a diverging course (no closest point and no crossing ahead) on a bearing of
// 136.6°, the detail page of a ship whose static report has not come (no dimensions, draught or call sign), the
// first ship's motion page with the own fix 72 s old, and the motion page of a ship that sends no motion (SOG 1023,
// COG 3600, heading 511) with the CPA switch on, and the crossing switch's values of a ship 2.95 nm off on 069.7
// steering 315 at 10 kn, which crosses the own ship's course line (045: a GPS gives no heading) 1.45 nm ahead in
// 7.4 minutes; in the day, dusk and night display modes (see CMakeLists.txt).
// The CPA values come from a real CPA layer drawn once on recording painters.
//
//   target-card-picture <output folder>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/MercatorProjection.h"
#include "overlays/CPALyr.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/main/TargetCardBench.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/traffic/TrafficState.h"
#include "tools/support/SheetSupport.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"

using namespace Velkor;

namespace {

constexpr int kCards = 10;
constexpr int kCardWidth = static_cast<int>(TestSupport::kCardWidthMm * TestSupport::kBenchPixelsPerMm);
constexpr int kCardHeight = static_cast<int>(TestSupport::kCardHeightMm * TestSupport::kBenchPixelsPerMm);
constexpr int kMargin = 20;
constexpr int kWidth = kCards * kCardWidth + (kCards + 1) * kMargin;
constexpr int kHeight = kCardHeight + 2 * kMargin;
constexpr uint32_t kNamed = 413000001;
constexpr uint32_t kUnnamed = 413000002;
constexpr uint32_t kDiverging = 413000003;
constexpr uint32_t kUnreported = 413000004;
constexpr uint32_t kSilent = 413000005;
constexpr uint32_t kCrosser = 413000006;
// Own fix ages: fresh, none, and older than the card measures from.
constexpr int64_t kFreshFix = 2;
constexpr int64_t kNoFix = -1;
constexpr int64_t kOldFix = 72;

// One card in a root pack of its own: a target popup's card, or a point popup's.
struct CardHost {
    explicit CardHost(bool point = false)
    {
        host.root.displayScale = 1.0f / TestSupport::kBenchPixelsPerMm;
        host.Resize(kCardWidth, kCardHeight);
        card = point ? TestSupport::PlaceCard(host.root, 0.0f, 0.0f, TestSupport::kPointCardWidthMm,
                                              TestSupport::kPointCardHeightMm)
                     : TestSupport::PlaceCard(host.root, 0.0f, 0.0f);
    }
    uiWindowHost host;
    UI::ItemView* card = nullptr;
};

// The own ship under way at 10 kn on 045 with a fix of the age (seconds, -1 none); then the targets: a tanker with a
// call sign 3 nm east-north-east steering west at 12 kn, reported two minutes ago, a coaster without one to the
// north steering south-east, a ship opening to the south-east, and one known only from her position reports.
void ScriptTraffic(int64_t ownFixAge)
{
    TestSupport::ScriptCardOwnShip(ownFixAge, 5144, 4500);
    // Two miles away on 136.6°, steering 135 at 12 kn: opening from the own ship on 045.
    double latitude = 0.0;
    double longitude = 0.0;
    CurrentTrafficEllipsoid().RhumbDirect(TestSupport::kCardOwnLatitude / 1e6, TestSupport::kCardOwnLongitude / 1e6,
                                          136.6, 2.0 * 1852.0, latitude, longitude);
    // 2.953 miles away on 069.7, steering 315 at 10 kn: she crosses the own course line ahead. Without dimensions
    // she is measured from her reported position, as the worked case is.
    double crossingLatitude = 0.0;
    double crossingLongitude = 0.0;
    CurrentTrafficEllipsoid().RhumbDirect(TestSupport::kCardOwnLatitude / 1e6, TestSupport::kCardOwnLongitude / 1e6,
                                          69.7, 2.953 * 1852.0, crossingLatitude, crossingLongitude);
    // MMSI, longitude and latitude (micro-degrees), SOG (mm/s), COG and heading (1/100 degree), length and beam (dm),
    // draught (mm), call sign, seconds since her last report.
    const TestSupport::CardTargetScript targets[] = {
        {kNamed, 122055000, 31020000, 6173, 27000, 27150, 1995, 322, 12340, "BPVX7", 125},
        {kUnnamed, 122010000, 31060000, 3600, 13500, 13200, 880, 136, 4200, "", 3},
        {kDiverging, static_cast<int32_t>(std::lround(longitude * 1e6)),
         static_cast<int32_t>(std::lround(latitude * 1e6)), 6173, 13500, 13500, 0, 0, 0, "", 1},
        // No static report yet: length, beam and draught 0 (not available), no call sign.
        {kUnreported, 121980000, 31030000, 4630, 9000, 9000, 0, 0, 0, "", 5},
        // AIS's "not available" for speed, course and heading.
        {kSilent, 122030000, 30990000, 52628, 36000, 51100, 1200, 200, 5000, "BSIL5", 4},
        {kCrosser, static_cast<int32_t>(std::lround(crossingLongitude * 1e6)),
         static_cast<int32_t>(std::lround(crossingLatitude * 1e6)), 5144, 31500, 31500, 0, 0, 0, "", 2},
    };
    for (const TestSupport::CardTargetScript& target : targets) {
        TestSupport::ScriptCardTarget(target);
    }
}

void DrawCard(Canvas& canvas, CardHost& card, int index)
{
    canvas.Save();
    canvas.Translate(static_cast<float>(kMargin + index * (kCardWidth + kMargin)), static_cast<float>(kMargin));
    canvas.ClipRect(0, 0, kCardWidth, kCardHeight);
    card.host.root.Draw(&canvas);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: target-card-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    FakeClock clock;
    ScopedClock scopedClock(clock);
    clock.AdvanceMilliseconds(1000000);
    clock.SetCalendarSeconds(TestSupport::kBenchNow);
    std::shared_ptr<CPALyr> layer = CPALyr::Create();
    ScriptTraffic(kFreshFix);

    CardHost cards[kCards] = {CardHost(), CardHost(), CardHost(), CardHost(true), CardHost(),
                              CardHost(), CardHost(), CardHost(), CardHost(),     CardHost()};
    cards[0].card->ShowTarget(1, static_cast<int32_t>(kNamed));
    if (auto* rows = dynamic_cast<UI::ItemGroup*>(cards[0].host.root.FindView(UI::CardViewId::kPageGroup))) {
        rows->cpaSwitch = 1;
        rows->bcrSwitch = 1;
    }
    cards[0].card->SwitchCpa(true);
    cards[0].card->SwitchCrossing(true);
    cards[1].card->ShowTarget(2, static_cast<int32_t>(kNamed));
    cards[2].card->ShowTarget(3, static_cast<int32_t>(kUnnamed));
    cards[6].card->ShowTarget(7, static_cast<int32_t>(kUnreported));
    for (int i : {1, 2, 6}) {
        cards[i].card->page = 1;
        cards[i].card->ShowPageGroups(false);
        cards[i].card->arrowState = 2;
    }
    cards[3].card->ShowImageGroup(4);
    CurrentTrafficProjection().Forward(122.02, 31.05, cards[3].card->pointX, cards[3].card->pointY);
    cards[4].card->ShowTarget(5, static_cast<int32_t>(kNamed));
    cards[5].card->ShowTarget(6, static_cast<int32_t>(kDiverging));
    cards[7].card->ShowTarget(8, static_cast<int32_t>(kNamed));
    cards[8].card->ShowTarget(9, static_cast<int32_t>(kSilent));
    if (auto* rows = dynamic_cast<UI::ItemGroup*>(cards[8].host.root.FindView(UI::CardViewId::kPageGroup))) {
        rows->cpaSwitch = 1;
    }
    cards[8].card->SwitchCpa(true);
    cards[9].card->ShowTarget(10, static_cast<int32_t>(kCrosser));
    if (auto* rows = dynamic_cast<UI::ItemGroup*>(cards[9].host.root.FindView(UI::CardViewId::kPageGroup))) {
        rows->bcrSwitch = 1;
    }
    cards[9].card->SwitchCrossing(true);
    if (!TestSupport::RenderCpaLayerOnce(*layer)) {
        std::fprintf(stderr, "target-card-picture: the presentation library does not load\n");
        return 1;
    }

    const int failures = TestSupport::WriteModePictures(folder, "target-card", kWidth, kHeight, [&](Canvas& canvas) {
        // A plain stand-in for the chart under the cards.
        canvas.SetColor(TestSupport::StandInSea());
        canvas.FillRect(kMargin / 2.0f, kMargin / 2.0f, kWidth - kMargin / 2.0f, kHeight - kMargin / 2.0f);
        ScriptTraffic(kFreshFix);
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            DrawCard(canvas, cards[i], i);
        }
        ScriptTraffic(kNoFix);
        DrawCard(canvas, cards[4], 4);
        // The CPA layer holds the tanker's values of the render above; the card shows none from a fix this old.
        ScriptTraffic(kOldFix);
        DrawCard(canvas, cards[7], 7);
    });
    TestSupport::ResetTrafficState();
    return failures == 0 ? 0 : 1;
}
