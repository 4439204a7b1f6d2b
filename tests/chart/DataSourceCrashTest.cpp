// A process that edits a geometric layer, one transaction per step under a TransactionGuard, killed at random
// moments: every reopen must find SQLite's integrity check clean and the layer consistent, each feature whole or
// absent, the R*Tree agreeing with the table and the registry with both, and the features exactly as after the last
// step the writer reported or the one after it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "tests/chart/DataSourceHelpers.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::WriterShape;

constexpr int kRuns = 16;
constexpr size_t kKeptFeatures = 8;
enum FeatureColumn { kSerial, kVersion, kPayload, kCheck, kLabel };

// A live feature: its serial number (the step that inserted it) and how often it was edited since.
struct Live {
    int64_t serial = 0;
    int64_t version = 0;
    friend bool operator==(const Live&, const Live&) = default;
};

// What step t does to the features, which are kept in serial order: insert serial t; every third step edit one
// feature; every fourth step delete the oldest once more than kKeptFeatures live.
struct Step {
    int64_t serial = 0;
    std::optional<size_t> edit;
    bool deleteOldest = false;
};

Step PlanStep(const std::vector<Live>& live, int64_t t)
{
    Step step;
    step.serial = t;
    size_t count = live.size() + 1;
    if (t % 3 == 0) {
        step.edit = static_cast<size_t>(t / 3) % count;
    }
    step.deleteOldest = t % 4 == 0 && count > kKeptFeatures;
    return step;
}

void ApplyStep(std::vector<Live>& live, const Step& step)
{
    live.push_back({step.serial, 0});
    if (step.edit) {
        ++live[*step.edit].version;
    }
    if (step.deleteOldest) {
        live.erase(live.begin());
    }
}

// Everything stored for a feature follows from its serial and version, so a reader can tell a whole feature.
WriterShape ShapeOf(const Live& f)
{
    WriterShape shape{2, {}, {}};
    int64_t points = 2 + (f.serial + f.version) % 5;
    for (int64_t k = 0; k < points; ++k) {
        shape.points.push_back({static_cast<int32_t>(f.serial * 1000 + k * 37 * (f.version + 1)),
                                static_cast<int32_t>(-f.serial * 500 + k * (f.version % 7) * 11)});
    }
    return shape;
}

std::vector<uint8_t> PayloadOf(const Live& f)
{
    // Lengths that move rows between pages.
    size_t length = 50 + static_cast<size_t>((f.serial * 7 + f.version * 131) % 3000);
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(f.serial + f.version * 3 + static_cast<int64_t>(i));
    }
    return bytes;
}

int64_t CheckOf(const Live& f)
{
    return f.serial * 1000003 + f.version * 7919;
}

std::string LabelOf(const Live& f)
{
    return "s" + std::to_string(f.serial) + "v" + std::to_string(f.version);
}

GeoShape ViewOf(const WriterShape& shape, std::vector<IntPoint>& storage)
{
    storage.clear();
    for (const auto& p : shape.points) {
        storage.push_back({p.x, p.y});
    }
    GeoShape view;
    view.type = shape.type;
    view.pointCount = static_cast<int32_t>(storage.size());
    view.points = storage.data();
    return view;
}

bool WriteFeature(DataSourceLayer& layer, const Live& f)
{
    std::vector<IntPoint> storage;
    std::vector<uint8_t> payload = PayloadOf(f);
    return layer.SetShape(ViewOf(ShapeOf(f), storage)) && layer.SetInt64(kSerial, f.serial) &&
           layer.SetInt(kVersion, static_cast<int32_t>(f.version)) && layer.SetBlob(kPayload, payload) &&
           layer.SetInt64(kCheck, CheckOf(f)) && layer.SetText(kLabel, LabelOf(f));
}

// The writer: one transaction per step, reporting each step once it is committed.
[[noreturn]] void RunWriter(const std::string& path, int64_t firstStep, int reportFd)
{
    DataSource source;
    if (!source.Open(path)) {
        _exit(3);
    }
    DataSourceLayer* layer = source.FindLayer("Track");
    if (layer == nullptr || layer->Fields() == nullptr) {
        _exit(4);
    }
    // The features as the file holds them, with their ids.
    std::vector<Live> live;
    std::map<int64_t, uint32_t> ids;
    SqlCursor cursor;
    DataSourceFilter all;
    all.tail = "ORDER BY Serial";
    if (!layer->OpenQuery(all, cursor, layer->Fields(), false, false)) {
        _exit(5);
    }
    while (cursor.Next()) {
        Live f{cursor.GetInt64("Serial"), cursor.GetInt64("Version")};
        live.push_back(f);
        ids[f.serial] = static_cast<uint32_t>(cursor.ColumnInt64(0));
    }
    cursor.Close();

    for (int64_t t = firstStep;; ++t) {
        Step step = PlanStep(live, t);
        if (!source.Begin()) {
            _exit(6);
        }
        TransactionGuard guard(source);
        if (!layer->NewFeature() || !WriteFeature(*layer, {step.serial, 0})) {
            _exit(7);
        }
        int32_t id = layer->SaveFeature();
        if (id <= 0) {
            _exit(8);
        }
        ids[step.serial] = static_cast<uint32_t>(id);
        std::vector<Live> staged = live;
        staged.push_back({step.serial, 0});
        if (step.edit) {
            Live& edited = staged[*step.edit];
            ++edited.version;
            if (!layer->EditFeature(ids[edited.serial]) || !WriteFeature(*layer, edited) || layer->SaveFeature() <= 0) {
                _exit(9);
            }
        }
        if (step.deleteOldest) {
            if (!layer->DeleteFeature(ids[staged.front().serial])) {
                _exit(10);
            }
            ids.erase(staged.front().serial);
            staged.erase(staged.begin());
        }
        if (!layer->UpdateStats() || !guard.Commit()) {
            _exit(11);
        }
        live = std::move(staged);
        if (write(reportFd, &t, sizeof t) != static_cast<ssize_t>(sizeof t)) {
            _exit(12);
        }
    }
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Checks that the file is intact and the layer consistent, and returns its features in serial order.
std::vector<Live> ReadConsistentLayer(const std::string& path)
{
    std::vector<Live> live;
    DataSource source;
    EXPECT_TRUE(source.Open(path));
    EXPECT_EQ(DataSourceTesting::Rows(source, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    DataSourceLayer* layer = source.FindLayer("Track");
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) {
        return live;
    }

    // Each feature whole, with its box in the R*Tree.
    SqlStatement rows(source, "SELECT t.VELKOR_ID,Serial,Version,hex(Payload),Checksum,Label,hex(VELKOR_GE),"
                              "r.VELKOR_X1,r.VELKOR_X2,r.VELKOR_Y1,r.VELKOR_Y2 FROM Track t "
                              "LEFT JOIN Track_RTREE r ON r.VELKOR_RD=t.VELKOR_ID ORDER BY Serial");
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    while (rows.Step() == kSqlRow) {
        Live f{rows.ColumnInt64(1), rows.ColumnInt64(2)};
        SCOPED_TRACE(LabelOf(f));
        EXPECT_EQ(rows.ColumnText(3), Hex(PayloadOf(f)));
        EXPECT_EQ(rows.ColumnInt64(4), CheckOf(f));
        EXPECT_EQ(rows.ColumnText(5), LabelOf(f));
        WriterShape shape = ShapeOf(f);
        EXPECT_EQ(rows.ColumnText(6), Hex(TestSupport::PackShape(shape)));
        TestSupport::WriterBox box = TestSupport::BoxOfShape(shape);
        EXPECT_FALSE(rows.ColumnIsNull(7)) << "no R*Tree row";
        EXPECT_EQ(rows.ColumnInt64(7), box.x1);
        EXPECT_EQ(rows.ColumnInt64(8), box.x2);
        EXPECT_EQ(rows.ColumnInt64(9), box.y1);
        EXPECT_EQ(rows.ColumnInt64(10), box.y2);
        minX = live.empty() ? box.x1 : std::min<int64_t>(minX, box.x1);
        maxX = live.empty() ? box.x2 : std::max<int64_t>(maxX, box.x2);
        minY = live.empty() ? box.y1 : std::min<int64_t>(minY, box.y1);
        maxY = live.empty() ? box.y2 : std::max<int64_t>(maxY, box.y2);
        live.push_back(f);
    }
    EXPECT_TRUE(rows.Finalize());
    // No box without its feature, and the registry agrees with both.
    EXPECT_EQ(DataSourceTesting::One(source, "SELECT count(*) FROM Track_RTREE WHERE VELKOR_RD NOT IN "
                                             "(SELECT VELKOR_ID FROM Track)"),
              "0");
    EXPECT_EQ(DataSourceTesting::One(source, "SELECT count(*) FROM Track_RTREE"), std::to_string(live.size()));
    EXPECT_EQ(layer->Count(), static_cast<int32_t>(live.size()));
    if (!live.empty()) {
        EXPECT_EQ(layer->Extent(), (IntRect{static_cast<int32_t>(minX), static_cast<int32_t>(minY),
                                            static_cast<int32_t>(maxX), static_cast<int32_t>(maxY)}));
    }
    return live;
}

TEST(DataSourceCrashTest, KilledEditorLeavesAConsistentLayer)
{
    TestSupport::TempDir folder;
    std::string path = folder.Join("track.zde");
    TestSupport::WriterDataSource written;
    TestSupport::WriterLayer track;
    track.name = "Track";
    track.kind = 2;
    track.fields = {{"Serial", 2}, {"Version", 1}, {"Payload", 5}, {"Checksum", 2}, {"Label", 4}};
    written.layers = {track};
    ASSERT_TRUE(TestSupport::WriteDataSource(path, written));

    std::mt19937 random(20240612);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    std::vector<Live> model;  // the features after the last step the file is known to hold
    int64_t lastDone = 0;
    int64_t totalSteps = 0;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Killed a random time after its first committed step, however slowly the machine runs.
        const TestSupport::KilledWriterRun writer =
            TestSupport::RunWriterUntilKilled([&](int reportFd) { RunWriter(path, lastDone + 1, reportFd); },
                                              sizeof(int64_t), std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer committed nothing";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        const std::vector<int64_t> steps = writer.Records<int64_t>();
        const int64_t reported = steps.empty() ? lastDone : steps.back();

        // The file holds the state after the last reported step, or after the one it was committing.
        std::vector<Live> reportedState = model;
        for (int64_t t = lastDone + 1; t <= reported; ++t) {
            ApplyStep(reportedState, PlanStep(reportedState, t));
        }
        std::vector<Live> nextState = reportedState;
        ApplyStep(nextState, PlanStep(nextState, reported + 1));

        std::vector<Live> found = ReadConsistentLayer(path);
        if (found == nextState) {
            model = nextState;
            lastDone = reported + 1;
        } else {
            EXPECT_EQ(found, reportedState) << "features differ from both possible states after step " << reported;
            model = reportedState;
            lastDone = reported;
        }
        if (HasFailure()) {
            break;
        }
        totalSteps = lastDone;
    }
    EXPECT_GE(totalSteps, kRuns);
    RecordProperty("steps", std::to_string(totalSteps));
}

}  // namespace
}  // namespace Velkor
