// Draws the connection block with fix ages of every width, from "0s" to the longest a fix can show, one block under
// another in an information shelf of 60 mm and beside it one of 40 mm, for a serial device that delivers, the network
// source and a history playback in turn; in the day, dusk and night display modes (see CMakeLists.txt).
//
//   connect-block-picture <output folder>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsRecord.h"
#include "panels/main/BkConnect.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/traffic/TrafficState.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = TestSupport::kBenchPixelsPerMm;
constexpr int kWideShelf = static_cast<int>(60.0f * kPixelsPerMm);
constexpr int kNarrowShelf = static_cast<int>(40.0f * kPixelsPerMm);
constexpr int kBlockHeight = static_cast<int>(16.5f * kPixelsPerMm);
constexpr int kMargin = 20;
constexpr int kGap = 6;
// Seconds since the fix: 0s, 59s, 1min1s, 3min1s, 59min59s, 1h2min5s, 23h59min59s, 239h59min59s, and the oldest a fix
// can be at the picture's clock.
constexpr int64_t kAges[] = {0, 59, 61, 181, 3599, 3725, 86399, 863999, TestSupport::kBenchNow - 1};
constexpr int kRows = static_cast<int>(std::size(kAges));
constexpr int kWidth = kWideShelf + kNarrowShelf + 3 * kMargin;
constexpr int kHeight = kRows * (kBlockHeight + kGap) + 2 * kMargin;

// The position source of a row: the serial device delivering, the network source connected, a history playback.
enum class Source { Serial, Network, Playback };

Source SourceOfRow(int row)
{
    switch (row % 3) {
    case 0: return Source::Serial;
    case 1: return Source::Network;
    default: return Source::Playback;
    }
}

// One connection block in a shelf of the width, in a root pack of its own.
struct BlockHost {
    explicit BlockHost(int width)
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(width, kBlockHeight);
        shelf = new UI::TransShelf;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        shelf->Model().AddBlock(new UI::BkConnect);
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
};

// The own ship with a fix of the age, and the row's source connected.
void ScriptRow(int row, std::unique_ptr<TestSupport::FakePlayback>& playback)
{
    TestSupport::OwnShipScript script;
    script.fixAge = kAges[row];
    script.sourceNibble = 2;
    script.satellites = 8;
    script.satellitesAge = 2;
    // The script resets the traffic state, the playback's clock among it: the playback comes after.
    playback.reset();
    TestSupport::ScriptOwnShip(script);
    const Source source = SourceOfRow(row);
    CurrentSettings().PosDev = source == Source::Network ? 1 : 2;
    SetInfoBlockSources({[source] { return source == Source::Network ? 2 : -1; }, nullptr, [] { return true; }});
    if (source == Source::Playback) {
        playback = std::make_unique<TestSupport::FakePlayback>();
        playback->now = TestSupport::kBenchNow;
    }
}

void DrawBlock(Canvas& canvas, BlockHost& block, float left, float top, int width)
{
    canvas.Save();
    canvas.Translate(left, top);
    canvas.ClipRect(0, 0, static_cast<float>(width), kBlockHeight);
    canvas.SetColor(TestSupport::StandInSea());
    canvas.FillRect(0, 0, static_cast<float>(width), kBlockHeight);
    canvas.SetColor(ModeChrome(Color(0x783B494Bu)));
    canvas.FillRect(0, 0, static_cast<float>(width), kBlockHeight);
    block.host.root.Draw(&canvas);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: connect-block-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    TestSupport::BlockBench bench;
    std::vector<std::unique_ptr<BlockHost>> wide;
    std::vector<std::unique_ptr<BlockHost>> narrow;
    for (int row = 0; row < kRows; ++row) {
        wide.push_back(std::make_unique<BlockHost>(kWideShelf));
        narrow.push_back(std::make_unique<BlockHost>(kNarrowShelf));
    }
    std::unique_ptr<TestSupport::FakePlayback> playback;
    const int failures = TestSupport::WriteModePictures(folder, "connect-block", kWidth, kHeight, [&](Canvas& canvas) {
        for (int row = 0; row < kRows; ++row) {
            ScriptRow(row, playback);
            const float top = static_cast<float>(kMargin + row * (kBlockHeight + kGap));
            DrawBlock(canvas, *wide[static_cast<size_t>(row)], kMargin, top, kWideShelf);
            DrawBlock(canvas, *narrow[static_cast<size_t>(row)], 2 * kMargin + kWideShelf, top, kNarrowShelf);
        }
        playback.reset();
    });
    SetInfoBlockSources({});
    return failures == 0 ? 0 : 1;
}
