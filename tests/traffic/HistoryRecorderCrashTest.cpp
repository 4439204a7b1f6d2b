// A process whose recorder writes a fix of a target and of the own ship every step, six hours of recorded time
// apart (a new day file every four steps), killed at random moments: every day file found afterwards opens with
// its three layers and passes SQLite's integrity check, every companion reads, and the rows of all files together
// are a prefix of the rows the recorder was writing, each in the file of its own day.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ByteCursor.h"
#include "tests/support/KilledWriter.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"

namespace Velkor {
namespace {

constexpr int kRuns = 16;
constexpr uint32_t kOwn = 413000001;
constexpr uint32_t kTarget = 413000100;
constexpr int64_t kStepSeconds = 6 * 3600;

// A written row: the step it belongs to and whose it is. Within a step the target's row comes first (the recorder
// writes targets before the own ship, and the target is told first).
struct Written {
    int64_t step = 0;
    bool own = false;
    friend bool operator==(const Written&, const Written&) = default;
    friend bool operator<(const Written& a, const Written& b)
    {
        return a.step != b.step ? a.step < b.step : (!a.own && b.own);
    }
};

double OwnLatitude(int64_t step)
{
    return 30.0 + static_cast<double>(step % 1000) * 1e-4;
}

double TargetLatitude(int64_t step)
{
    return OwnLatitude(step) + 0.01;
}

// The recorded time of a step, and the clock's time of its notifications: the clock moves one second a step, so
// the own ship is never silent, while the recorded fixes move on six hours.
int64_t RecordedTime(int64_t base, int64_t step)
{
    return base + step * kStepSeconds;
}

int32_t LatitudeInBlock(const uint8_t* block, size_t size, size_t offset)
{
    int32_t latitude = 0;
    ByteCursor cursor(block, size, offset);
    return cursor.ReadI32(latitude) ? latitude : kNoPosition;
}

// The writer: each step a target fix and then an own fix, the step reported once the recorder wrote both.
[[noreturn]] void RunWriter(TestSupport::SharedFakeClock& clock, int64_t base, int64_t firstStep, int reportFd)
{
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        std::strcpy(own.ownShip.name, "CRASH TEST");
    }
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        std::strcpy(table.FindOrAdd(kTarget)->name, "TARGET");
    }
    clock.SetCalendarSeconds(base + firstStep);
    AppCore::StartHistoryRecorder();
    for (int64_t step = firstStep;; ++step) {
        clock.SetCalendarSeconds(base + step);
        TestSupport::MoveTarget(kTarget, RecordedTime(base, step), TargetLatitude(step), 122.01);
        TestSupport::MoveOwn(RecordedTime(base, step), OwnLatitude(step), 122.0, SourceMode::OwnAis, kOwn);
        if (!TestSupport::WaitRecorderIdle()) {
            _exit(5);
        }
        if (write(reportFd, &step, sizeof step) != static_cast<ssize_t>(sizeof step)) {
            _exit(6);
        }
    }
}

// Checks every day file and companion of the folder and returns the rows of all files in write order.
std::vector<Written> ReadEveryDayFile(const std::string& folder, int64_t base)
{
    std::vector<Written> rows;
    std::set<std::string> names;
    ListHistoryFiles(names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HistoryDb db;
        EXPECT_TRUE(db.Create(HistoryFilePath(name), false)) << "a day file that does not open";
        if (!db.IsOpen()) {
            continue;
        }
        {
            SqlStatement check(db.Source(), "PRAGMA integrity_check");
            EXPECT_EQ(check.Step(), kSqlRow);
            EXPECT_EQ(check.ColumnText(0), "ok");
        }
        const struct {
            const char* query;
            bool own;
            size_t latitudeOffset;
            double (*latitude)(int64_t);
        } layers[] = {
            {"SELECT i, t, d FROM oth ORDER BY VELKOR_ID", false, 0, TargetLatitude},
            {"SELECT 0, t, d FROM own ORDER BY VELKOR_ID", true, 5, OwnLatitude},
        };
        for (const auto& layer : layers) {
            SqlStatement select(db.Source(), layer.query);
            while (select.Step() == kSqlRow) {
                const int64_t t = select.ColumnInt64(1);
                const int64_t step = (t - base) / kStepSeconds;
                SCOPED_TRACE("step " + std::to_string(step));
                EXPECT_EQ((t - base) % kStepSeconds, 0);
                EXPECT_EQ(TestSupport::DayOf(t), name) << "a row in the file of another day";
                if (!layer.own) {
                    EXPECT_EQ(select.ColumnInt64(0), kTarget);
                }
                size_t size = 0;
                const uint8_t* block = select.ColumnBlob(2, size);
                EXPECT_EQ(size, layer.own ? kOwnAisBlockSize : kTargetBlockSize);
                EXPECT_EQ(LatitudeInBlock(block, size, layer.latitudeOffset), TestSupport::Micro(layer.latitude(step)));
                rows.push_back({step, layer.own});
            }
        }
        db.Close();
        if (FileExists(HistoryCompanionPath(name))) {
            HistoryCompanion companion;
            EXPECT_TRUE(LoadJsonArrayFile(companion, HistoryCompanionPath(name)));
            EXPECT_EQ(companion.entries, (std::vector<std::pair<uint32_t, std::string>>{{kOwn, "CRASH TEST"}}));
        }
    }
    EXPECT_FALSE(folder.empty());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows a run from firstStep writes, through lastStep: the first step's target is dropped, since the new run
// has no own record yet (and the own ship was silent), so it starts with the own row.
void AppendRun(std::vector<Written>& sequence, int64_t firstStep, int64_t lastStep)
{
    for (int64_t step = firstStep; step <= lastStep; ++step) {
        if (step != firstStep) {
            sequence.push_back({step, false});
        }
        sequence.push_back({step, true});
    }
}

class HistoryRecorderCrashTest : public TestSupport::HistoryTest {};

TEST_F(HistoryRecorderCrashTest, KilledRecorderLeavesIntactDayFilesHoldingAPrefix)
{
    const int64_t base = TestSupport::LocalTime(2024, 3, 9, 1, 0, 0);
    std::mt19937 random(20240309);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    std::vector<Written> model;  // the rows the files are known to hold
    int64_t firstStep = 1;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Killed a random time after its first reported step, however slowly the machine runs.
        const TestSupport::KilledWriterRun writer =
            TestSupport::RunWriterUntilKilled([&](int reportFd) { RunWriter(clock_, base, firstStep, reportFd); },
                                              sizeof(int64_t), std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer completed no step";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        const std::vector<int64_t> steps = writer.Records<int64_t>();
        const int64_t reported = steps.empty() ? firstStep - 1 : steps.back();

        // Everything through the last reported step, and perhaps rows of the steps after it, in write order.
        std::vector<Written> reportedRows = model;
        AppendRun(reportedRows, firstStep, reported);
        std::vector<Written> possible = model;
        AppendRun(possible, firstStep, reported + 1);
        const std::vector<Written> found = ReadEveryDayFile(folder_, base);
        ASSERT_GE(found.size(), reportedRows.size()) << "rows of a reported step are missing";
        ASSERT_LE(found.size(), possible.size());
        ASSERT_TRUE(std::equal(found.begin(), found.end(), possible.begin())) << "the rows are no prefix";
        if (HasFailure()) {
            break;
        }
        model = found;
        // The next run goes on after the last own row; a target row without its own row was the step's first.
        firstStep = model.back().own ? model.back().step + 1 : model.back().step;
    }
    EXPECT_GE(firstStep, kRuns);
    RecordProperty("steps", std::to_string(firstStep - 1));
}

}  // namespace
}  // namespace Velkor
