// Draws the history playback strip in its states (built, file chosen, playing, paused, stopped, ended), one above
// the other, and the history list with three recorded days, in the day, dusk and night display modes (see
// CMakeLists.txt). The days are written into a temporary history folder; the player replays them at 128x.
//
//   playback-picture <output folder>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsRecord.h"
#include "base/FileSystem.h"
#include "panels/main/MainViewIds.h"
#include "panels/route/HisDbForm.h"
#include "panels/route/Playback.h"
#include "panels/route/PlaybackEntry.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/panels/route/StandInView.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/ShipRecord.h"
#include "ui/SelectionForm.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

// The host the strip lives in is 1280 by 800. The picture has the same width but its own height,
// worked out in main from the rows.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr float kStripHeight = 75.0f;
constexpr float kRowGap = 12.0f;
constexpr float kMargin = 20.0f;
// Must equal the number of drawRow calls in DrawStates. The history list's place and the picture's
// height are both worked out from it, so a state added there without raising this would be drawn
// under the list.
constexpr int kStates = 6;

// Seconds since the epoch for a full hour of the machine's own time zone. tm counts years from
// 1900 and months from 0, and the -1 leaves it to mktime to find out whether daylight saving time
// applies on that date.
int64_t Local(int year, int month, int day, int hour)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

std::vector<uint8_t> Block(double latitude, bool own)
{
    ShipRecord record;
    record.latitude = static_cast<int32_t>(latitude * 1e6);
    record.longitude = 122000000;
    record.sog = 3000;
    record.source = own ? kSourceGpsSentence : kSourceAisServer;
    std::vector<uint8_t> bytes;
    if (own) {
        record.WriteOwnBlock(SourceMode::OwnGps, bytes);
    } else {
        record.WriteTargetBlock(bytes);
    }
    return bytes;
}

// Writes one day: a sample of the own ship and one of a single target every 10 s, both ends
// included, so a span of 600 gives 61 of each. The samples are committed before the companion text
// is written, and a step that reports failure ends the work with false.
bool WriteDay(const std::string& name, int64_t start, int64_t span, const char* companion)
{
    HistoryDb db;
    if (!db.Create(HistoryFilePath(name), true) || !db.Source().Begin()) {
        return false;
    }
    for (int64_t t = 0; t <= span; t += 10) {
        // The own ship moves north by 0.0001 degrees per sample while the target stays at one
        // position.
        db.AppendOwn(start + t, Block(31.0 + 1e-5 * static_cast<double>(t), true));
        db.AppendTarget(413000099u, start + t, Block(31.1, false));
    }
    if (!db.Source().Commit()) {
        return false;
    }
    std::FILE* file = std::fopen(HistoryCompanionPath(name).c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fputs(companion, file);
    std::fclose(file);
    return true;
}

// Polls every 10 ms and gives up after 500 tries, about 5 s, so a player that never gets there
// cannot hang the run. It takes a plain function pointer, so the lambdas passed in must not
// capture anything.
bool WaitFor(bool (*condition)())
{
    for (int i = 0; i < 500 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The spans serve the states: the hour of 20240310 lasts about 28 s at 128x, longer than WaitFor's
// limit, so it is still running when the playing row is drawn. The 60 s of 20240311 pass in under
// half a second at that speed, so its end is soon reached.
bool WriteDays()
{
    bool written = WriteDay("20240309", Local(2024, 3, 9, 10), 600, R"([413000001,"PILOT ONE"])");
    // The call stands before "&& written" so that a failed day does not keep the later ones from
    // being written.
    written = WriteDay("20240310", Local(2024, 3, 10, 8), 3600, R"([413000002,"",413000003,"SECOND"])") && written;
    return WriteDay("20240311", Local(2024, 3, 11, 6), 60,
                    R"([413000004,"A",413000005,"B",413000006,"C",413000007,"D",413000008,"E"])") &&
           written;
}

// One picture: the strip through its states, each drawn into its own row, then the history list. The recorder,
// which the strip restarts when it closes, keeps only recent days: the days are written again for every picture.
bool DrawStates(Canvas& canvas, uiWindowHost& host)
{
    // Closing the strip at the end of the previous picture set the recorder going again. It has to
    // stand still while the old days are written, or it could drop them.
    HistoryRecorder::Instance().Stop();
    if (!WriteDays()) {
        std::fprintf(stderr, "cannot write the history days\n");
        return false;
    }
    UI::OpenPlaybackStripOn(host.root);
    auto* strip = dynamic_cast<UI::Playback*>(host.root.FindView(MainViewId::kPlaybackForm));
    if (strip == nullptr) {
        return false;
    }
    int row = 0;
    // Ticks and lays out the host so that the strip shows its latest state, then draws the whole
    // root shifted and clipped until only the strip's band lands in the current row. Row 2, for
    // example, starts at 20 + 2 * 87 = 194.
    const auto drawRow = [&] {
        // The toasts are left out of the picture.
        HideToast(&host.root);
        host.root.OnTimer();
        host.root.Layout();
        const float top = kMargin + static_cast<float>(row) * (kStripHeight + kRowGap);
        canvas.Save();
        canvas.Translate(0.0f, top - strip->frame.top);
        // The clip comes after the shift and is therefore given in the root's coordinates, not the
        // picture's.
        canvas.ClipRect(0.0f, strip->frame.top, static_cast<float>(kWidth), strip->frame.bottom);
        canvas.SetColor(TestSupport::StandInSea());
        canvas.FillRect(0.0f, strip->frame.top, static_cast<float>(kWidth), strip->frame.bottom);
        host.root.Draw(&canvas);
        canvas.Restore();
        ++row;
    };
    drawRow();  // built
    strip->OnFileChosen("20240310");
    drawRow();  // file chosen
    strip->OnSpeedChosen({L"128x", 128.0f});
    strip->OnPlay();
    WaitFor([] { return HistoryPlayer::Instance().WindowsPlayed() >= 1; });
    drawRow();  // playing
    // The same call that started the playback pauses it while it runs.
    strip->OnPlay();
    drawRow();  // paused
    strip->OnStop();
    drawRow();  // stopped
    strip->OnFileChosen("20240311");
    strip->OnPlay();
    // Asks the player rather than the strip, because the host is not ticked while this thread
    // waits.
    WaitFor([] { return HistoryPlayer::Instance().ended.load() != 0; });
    drawRow();  // ended, seen at this paint

    // The history list with three days, over the strip.
    strip->ChooseFile();
    HideToast(&host.root);
    host.root.OnTimer();
    host.root.Layout();
    // The list's band is the 300 pixels around 45% of the host's height, from 210 to 510. It is
    // moved to 20 + 6 * 87 = 542, just below the last row.
    const float top = kMargin + kStates * (kStripHeight + kRowGap);
    canvas.Save();
    canvas.Translate(0.0f, top - (0.45f * kHeight - 150.0f));
    canvas.ClipRect(0.0f, 0.45f * kHeight - 150.0f, static_cast<float>(kWidth), 0.45f * kHeight + 150.0f);
    canvas.SetColor(TestSupport::StandInSea());
    canvas.FillRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    host.root.Draw(&canvas);
    canvas.Restore();
    // The list was opened last, so it is the top form and goes first. Both are closed because the
    // next display mode opens a new strip on the same host.
    host.root.CloseTopForm();
    strip->Close();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: playback-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string history = (std::filesystem::temp_directory_path() / "helmward-playback-picture").string();
    // Clears what an interrupted earlier run may have left, so that the list shows just the three
    // days.
    std::filesystem::remove_all(history);
    std::filesystem::create_directories(history);
    SetHistoryFolder(history + "/");
    uiWindowHost host;
    // Millimetres per pixel: the 1280 pixels stand for 256 mm.
    host.root.displayScale = 0.2f;
    host.Resize(kWidth, kHeight);
    PlaybackTesting::AddStandInView(host.root, MainViewId::kToolBar, 0.0f, 100.0f);
    PlaybackTesting::AddStandInView(host.root, MainViewId::kChartToolsPanel, kWidth - 150.0f,
                                    static_cast<float>(kWidth));
    host.root.Layout();
    // 40 for the margins, 522 for the six rows and 300 for the list: 862 pixels.
    const int height = static_cast<int>(kMargin * 2 + kStates * (kStripHeight + kRowGap) + 300.0f);
    int failures = 0;
    // The callback raises the same counter that the result is added to. Since C++17 the right side
    // of += is evaluated first, so the callback's counts are kept.
    failures += TestSupport::WriteModePictures(folder, "playback-strip", kWidth, height, [&](Canvas& canvas) {
        failures += DrawStates(canvas, host) ? 0 : 1;
    });
    // The last strip restarted the recorder when it closed, so it is stopped before its folder is
    // taken away.
    HistoryRecorder::Instance().Stop();
    SetHistoryFolder("");
    std::filesystem::remove_all(history);
    return failures == 0 ? 0 : 1;
}
