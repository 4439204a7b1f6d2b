// A process that adds, places, moves, drags and deletes bearing lines and range markers is killed at random
// moments: every reopened "UserTool.lst" must pass SQLite's full integrity check, and after the next read only
// whole rows remain (no line never placed, no line whose reading belongs to other points, no marker with a foreign
// centre or ring count), as many as the last reported write or the one under way left.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "overlays/MeasuringTools.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// Every run goes on with the file the run before it left, so later kills hit a file that has
// already been recovered and filled.
constexpr int kToolCrashRuns = 12;
// World centimetres near 121.5 E, 31 N.
constexpr int32_t kToolCrashOriginX = 1352500000;
constexpr int32_t kToolCrashOriginY = 360000000;

// After each completed write: what the file holds now, and what it will hold once the next write lands.
struct ToolCrashReport {
    int64_t linesNow;
    int64_t markersNow;
    // Differs from linesNow by at most one, since one step adds or removes at most one record.
    int64_t linesAfterNext;
    int64_t markersAfterNext;
};

// The points of generation g: the start's x carries g, the end lies at an offset that depends on g only.
std::vector<IntPoint> ToolCrashLineOf(int32_t generation)
{
    // Generation 7 gives the start (1352500700, 360000000) and the end (1352550707, 360029993). An
    // end left over from another generation therefore does not fit its start.
    const IntPoint start{kToolCrashOriginX + generation * 100, kToolCrashOriginY};
    return {start, {start.x + 50000 + generation, start.y + 30000 - generation}};
}

// Inverts the start's x alone: (1352500700 - 1352500000) / 100 is 7. The line must have a start,
// which the reader asserts before calling this.
int32_t ToolCrashGenerationOf(const EBL& line)
{
    return (line.startX - kToolCrashOriginX) / 100;
}

// Centres run west from the origin while lines run east, and the 7 in y keeps a centre from
// equalling a line's start even at generation 0.
IntPoint ToolCrashCentreOf(int32_t generation)
{
    return {kToolCrashOriginX - generation * 100, kToolCrashOriginY + 7};
}

// Runs from 1 to 10: generation 7 gives 8 rings and generation 10 gives 1. The reader recomputes
// it from the centre to catch a row mixed from two markers.
int32_t ToolCrashRingsOf(int32_t generation)
{
    return 1 + generation % 10;
}

enum class ToolCrashStep { AddLine, AddMarker, MoveLine, DragMarker, DeleteLine, DeleteMarker };

// The last marker with a centre (one added by a writer killed before it saved the centre has none), or null.
FRM* ToolCrashCentredMarker()
{
    auto& records = FRMs::Instance().records;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if ((*it)->HasCentre()) {
            return it->get();
        }
    }
    return nullptr;
}

// The writer calls this twice for a step: first to predict it in the report, then to carry it out.
// Both calls must agree, so the choice may rest only on the step number and the lists. From an
// empty file, steps 1 to 5 are AddMarker, AddLine (no line to move), DragMarker, AddLine (too few
// to delete) and AddMarker.
ToolCrashStep PlanToolCrashStep(int64_t step, size_t lines, size_t markers)
{
    switch (step % 10) {
    case 2:
    case 7: return lines > 0 ? ToolCrashStep::MoveLine : ToolCrashStep::AddLine;
    case 3:
    case 8: return ToolCrashCentredMarker() != nullptr ? ToolCrashStep::DragMarker : ToolCrashStep::AddMarker;
    // Deleting from three or more leaves at least two, so the lists do not run empty, and as
    // additions outnumber deletions the file keeps growing.
    case 4: return lines > 2 ? ToolCrashStep::DeleteLine : ToolCrashStep::AddLine;
    case 9: return markers > 2 ? ToolCrashStep::DeleteMarker : ToolCrashStep::AddMarker;
    default: return step % 2 == 0 ? ToolCrashStep::AddLine : ToolCrashStep::AddMarker;
    }
}

// Runs in the process to be killed and never returns. Its own exits use the codes 3, 4 and 5,
// which the test tells from a kill because no signal ended the process.
[[noreturn]] void RunToolWriter(const std::string& path, int64_t firstStep, int reportFd)
{
    SetToolFilePath(path);
    EBLs& lines = EBLs::Instance();
    FRMs& markers = FRMs::Instance();
    lines.Clear();
    markers.Clear();
    // What the core does at start; the first start of an installation makes the file.
    if (!lines.OpenToolFile(true) || !markers.Load()) {
        _exit(3);
    }
    for (int64_t step = firstStep;; ++step) {
        // Wrapping at 100000 keeps the coordinates in int32: generation 99999 adds 9999900 to the
        // start's x, far below the limit.
        const auto generation = static_cast<int32_t>(step % 100000);
        bool done = false;
        switch (PlanToolCrashStep(step, lines.records.size(), markers.records.size())) {
        case ToolCrashStep::AddLine: {
            // Two writes: a row without points, then the points. A kill between them leaves a line
            // never placed, which the next read drops, so the count is still linesNow.
            const int32_t id = lines.AddEbl();
            done = id > 0 && lines.SetEndpoints(id, ToolCrashLineOf(generation));
            break;
        }
        case ToolCrashStep::AddMarker: {
            // Also two writes, but a marker without a centre is kept by the next read, so a kill
            // between them already gives markersAfterNext.
            const int32_t id = markers.AddFrm(ToolCrashRingsOf(generation), 0.5f);
            FRM* marker = markers.Find(id);
            if (marker != nullptr) {
                const IntPoint centre = ToolCrashCentreOf(generation);
                marker->centreX = centre.x;
                marker->centreY = centre.y;
                done = marker->Save(1);
            }
            break;
        }
        case ToolCrashStep::MoveLine:
            done = lines.SetEndpoints(lines.records.front()->id, ToolCrashLineOf(generation));
            break;
        case ToolCrashStep::DragMarker: {
            // The plan chose this step because a centred marker exists, and nothing has changed
            // the list since, so the pointer is not null.
            FRM& marker = *ToolCrashCentredMarker();
            marker.grabbed = false;
            marker.grabbedRing = 1;
            marker.DragRingTo({marker.centreX + 1000 + generation, marker.centreY});
            done = true;
            break;
        }
        case ToolCrashStep::DeleteLine: {
            const size_t before = lines.records.size();
            lines.DeleteSelected(lines.records.front()->id);
            // The deletion's success is read from the list's size; adding one on the left avoids
            // an unsigned subtraction.
            done = lines.records.size() + 1 == before;
            break;
        }
        case ToolCrashStep::DeleteMarker: {
            const size_t before = markers.records.size();
            markers.DeleteSelected(markers.records.front()->id);
            done = markers.records.size() + 1 == before;
            break;
        }
        }
        if (!done) {
            _exit(4);
        }
        const size_t lineCount = lines.records.size();
        const size_t markerCount = markers.records.size();
        // Uses the counts after this step, the same values the next pass will plan with. With 3
        // lines and a DeleteLine ahead, the report says 3 now and 2 after.
        const ToolCrashStep next = PlanToolCrashStep(step + 1, lineCount, markerCount);
        const auto nowLines = static_cast<int64_t>(lineCount);
        const auto nowMarkers = static_cast<int64_t>(markerCount);
        const ToolCrashReport report{
            nowLines, nowMarkers,
            nowLines + (next == ToolCrashStep::AddLine ? 1 : next == ToolCrashStep::DeleteLine ? -1 : 0),
            nowMarkers + (next == ToolCrashStep::AddMarker ? 1 : next == ToolCrashStep::DeleteMarker ? -1 : 0)};
        // Sent after the step's writes have returned, so a report that arrives stands for a
        // finished step.
        if (write(reportFd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            _exit(5);
        }
    }
}

class MeasuringToolsCrashTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = folder_.MakeDir("userdb") + "/UserTool.lst"; }
    void TearDown() override
    {
        // The lists and the path are process-wide, so they are emptied here to keep this test's
        // tools and its temporary folder out of later tests.
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
        SetToolFilePath({});
    }

    TestSupport::TempDir folder_;
    std::string path_;
};

TEST_F(MeasuringToolsCrashTest, AKilledWriterLeavesASoundFileOfWholeTools)
{
    // The seed is fixed, but the moment of the kill still varies with how fast the writer gets on.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayUs(0, 100000);
    int64_t nextStep = 1;
    int64_t sawLines = 0;
    int64_t sawCentredMarkers = 0;

    for (int run = 0; run < kToolCrashRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string path = path_;
        const TestSupport::KilledWriterRun writer = TestSupport::RunWriterUntilKilled(
            [&](int reportFd) { RunToolWriter(path, nextStep, reportFd); }, sizeof(ToolCrashReport),
            std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer wrote nothing";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        const std::vector<ToolCrashReport> reports = writer.Records<ToolCrashReport>();
        ASSERT_FALSE(reports.empty());
        // Skips the step under way, which may have landed without a report. After 40 reports from
        // step 1 the next run starts at 42, so step 41's generation is not written twice.
        nextStep += static_cast<int64_t>(reports.size()) + 1;

        {
            // Checked before the lists read the file, because that read deletes rows; the scope
            // closes this connection first.
            DataSource file;
            ASSERT_TRUE(file.Open(path_));
            EXPECT_TRUE(file.IsIntact(true));
        }

        // The next read, as at a start of the program.
        SetToolFilePath(path_);
        EBLs& lines = EBLs::Instance();
        FRMs& markers = FRMs::Instance();
        lines.Clear();
        markers.Clear();
        ASSERT_TRUE(lines.OpenToolFile(true));
        ASSERT_TRUE(markers.Load());
        const ToolCrashReport& last = reports.back();
        const auto lineCount = static_cast<int64_t>(lines.records.size());
        const auto markerCount = static_cast<int64_t>(markers.records.size());
        EXPECT_TRUE(lineCount == last.linesNow || lineCount == last.linesAfterNext)
            << lineCount << " lines, expected " << last.linesNow << " or " << last.linesAfterNext;
        EXPECT_TRUE(markerCount == last.markersNow || markerCount == last.markersAfterNext)
            << markerCount << " markers, expected " << last.markersNow << " or " << last.markersAfterNext;

        for (const auto& line : lines.records) {
            SCOPED_TRACE("line " + std::to_string(line->id));
            ASSERT_TRUE(line->HasStart() && line->HasEnd()) << "a line never placed was read";
            const std::vector<IntPoint> expected = ToolCrashLineOf(ToolCrashGenerationOf(*line));
            EXPECT_EQ(line->endX, expected[1].x);
            EXPECT_EQ(line->endY, expected[1].y);
            double distance = 0.0;
            double azimuth = 0.0;
            // The reading is worked out again from the stored points, so points and reading saved
            // from different moves would show. The tolerance is a millimetre per kilometre.
            ASSERT_TRUE(ToolRhumbInverse({line->startX, line->startY}, {line->endX, line->endY}, distance, azimuth));
            EXPECT_NEAR(line->distance, distance, 1e-6 * distance) << "the reading belongs to other points";
            EXPECT_NEAR(line->azimuth, azimuth, 1e-9);
            ++sawLines;
        }
        for (const auto& marker : markers.records) {
            SCOPED_TRACE("marker " + std::to_string(marker->id));
            EXPECT_GE(marker->count, 1);
            EXPECT_LE(marker->count, 10);
            // A drag changes the spacing in a later step than the one that set the centre, so it
            // cannot be tied to the generation and is checked for its range only.
            EXPECT_TRUE(std::isfinite(marker->spacing) && marker->spacing >= 0.0f);
            if (!marker->HasCentre()) {
                continue;  // added, killed before its centre was saved: a whole row of the first write
            }
            // Centres lie west of the origin, hence the reversed subtraction: x 1352499300 gives
            // 7, which calls for 8 rings.
            const int32_t generation = (kToolCrashOriginX - marker->centreX) / 100;
            EXPECT_EQ(marker->centreX, ToolCrashCentreOf(generation).x);
            EXPECT_EQ(marker->centreY, ToolCrashCentreOf(generation).y);
            EXPECT_EQ(marker->count, ToolCrashRingsOf(generation));
            ++sawCentredMarkers;
        }
        // Later runs would build on the same file and repeat the failure.
        if (HasFailure()) {
            break;
        }
    }
    // Without these two the test could pass with the loops above never entered.
    EXPECT_GT(sawLines, 0);
    EXPECT_GT(sawCentredMarkers, 0);
    RecordProperty("steps", std::to_string(nextStep - 1));
}

}  // namespace
}  // namespace Velkor
