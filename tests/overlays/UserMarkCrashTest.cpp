// A process that adds, reshapes and deletes user marks is killed at random moments: every reopened "usermark.lst"
// must pass SQLite's full integrity check, load completely, hold the marks of the last reported write or of the one
// under way, and no mark in it may lack its geometry or hold a half-written one.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/UserListFile.h"
#include "overlays/UserMarkListStore.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

constexpr int kRuns = 12;

// What the writer reports after each completed write: how many marks the file holds now, and how many it will hold
// once the next write lands.
struct Report {
    int64_t marksNow;
    int64_t marksAfterNext;
};

// The shape of generation g: 2 to 6 points, each with x = g, so that a reader can tell a whole shape from a mix.
std::vector<IntPoint> ShapeOf(int32_t generation)
{
    std::vector<IntPoint> points;
    const int32_t count = 2 + generation % 5;
    for (int32_t i = 0; i < count; ++i) {
        points.push_back({generation, i * 100 - generation});
    }
    return points;
}

bool IsWholeShape(const std::vector<IntPoint>& points)
{
    return !points.empty() && points == ShapeOf(points.front().x);
}

enum class Step { Add, Reshape, Delete };

Step PlanStep(int64_t step, size_t marks)
{
    switch (step % 4) {
    case 2: return marks > 0 ? Step::Reshape : Step::Add;
    case 3: return marks > 2 ? Step::Delete : Step::Add;
    default: return Step::Add;
    }
}

int64_t MarksAfter(Step step, size_t marks)
{
    const auto count = static_cast<int64_t>(marks);
    return step == Step::Add ? count + 1 : step == Step::Delete ? count - 1 : count;
}

[[noreturn]] void RunWriter(const std::string& path, int64_t firstStep, int reportFd)
{
    UserMarkListStore store([path] { return path; });
    // The first open of a new installation only makes the file; the second loads it.
    if (!store.OpenFile(true) || !store.OpenFile(true)) {
        _exit(3);
    }
    for (int64_t step = firstStep;; ++step) {
        const Step planned = PlanStep(step, store.Marks().size());
        const auto generation = static_cast<int32_t>(step % 1000000);
        bool done = false;
        if (planned == Step::Add) {
            UserMark mark;
            mark.prim = step % 3 == 0 ? 4 : 2;
            mark.markName = "mark " + std::to_string(step);
            mark.rad = 100.0 + static_cast<double>(generation);
            mark.points = ShapeOf(generation);
            done = store.AddMark(mark, mark.prim == 4 ? "实线" : "虚线") > 0;
        } else if (planned == Step::Reshape) {
            const UserMark* oldest = store.Marks().front();
            done = store.SaveMarkGeometry(oldest->id, ShapeOf(generation), 50.0 + static_cast<double>(generation));
        } else {
            done = store.DeleteMarks({store.Marks().front()->id});
        }
        if (!done) {
            _exit(4);
        }
        const size_t now = store.Marks().size();
        const Report report{static_cast<int64_t>(now), MarksAfter(PlanStep(step + 1, now), now)};
        if (write(reportFd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            _exit(5);
        }
    }
}

TEST(UserMarkCrashTest, AKilledWriterLeavesASoundFileWhoseMarksAllHaveTheirGeometry)
{
    TestSupport::TempDir folder;
    const std::string path = folder.MakeDir("userdb") + "/usermark.lst";
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delayUs(0, 100000);
    int64_t nextStep = 1;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const TestSupport::KilledWriterRun writer =
            TestSupport::RunWriterUntilKilled([&](int reportFd) { RunWriter(path, nextStep, reportFd); },
                                              sizeof(Report), std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer wrote nothing";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        const std::vector<Report> reports = writer.Records<Report>();
        ASSERT_FALSE(reports.empty());
        nextStep += static_cast<int64_t>(reports.size()) + 1;

        {
            UserListFile file;
            ASSERT_TRUE(file.Open(path));
            EXPECT_TRUE(file.IsIntact(true));
        }
        UserMarkListStore store([path] { return path; });
        ASSERT_TRUE(store.Reload());
        const auto found = static_cast<int64_t>(store.Marks().size());
        EXPECT_TRUE(found == reports.back().marksNow || found == reports.back().marksAfterNext)
            << found << " marks, expected " << reports.back().marksNow << " or " << reports.back().marksAfterNext;
        for (const UserMark* mark : store.Marks()) {
            SCOPED_TRACE("mark " + std::to_string(mark->id));
            EXPECT_TRUE(IsWholeShape(mark->points)) << mark->points.size() << " points";
            if (mark->prim == 4) {
                EXPECT_GT(mark->rad, 0.0);
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    // Each run moves on by at least two steps (one reported, one perhaps under way), so the runs cover every
    // kind of write.
    RecordProperty("steps", std::to_string(nextStep - 1));
}

}  // namespace
}  // namespace Velkor
