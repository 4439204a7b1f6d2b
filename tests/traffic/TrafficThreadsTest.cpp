// The two ship stores under concurrent use: the serial source dispatching sentences and the server feed writing
// targets and the own ship on two threads, while the UI thread picks, boards and reads. Meant to run under
// ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"

namespace Velkor {
namespace {

constexpr uint32_t kOwn = 413999000;
constexpr uint32_t kFirstTarget = 413900000;
constexpr int kTargets = 60;
constexpr int kRounds = 400;

TEST(TrafficThreads, TwoWritersAndAReader)
{
    // A fixed zone: the day bookkeeping's local-time conversions then never re-read the zone files.
    TestSupport::ScopedTimeZone zone("UTC0");
    TestSupport::ResetTrafficState();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownDimensions = {1000, 200, 100, 500};
    }
    OwnMmsi().store(kOwn);

    // The serial source's sentences: position reports of the targets and of the own MMSI, GPS, rate of turn,
    // static data.
    std::vector<std::string> sentences;
    for (int i = 0; i < kTargets; ++i) {
        sentences.push_back(TestSupport::PositionSentence(kFirstTarget + static_cast<uint32_t>(i), false,
                                                          31.0 + i * 1e-4, 122.0, 90, 10));
    }
    sentences.push_back(TestSupport::PositionSentence(kOwn, false, 31.01, 122.01, 45, 20));
    sentences.push_back(TestSupport::Rmc(31.02, 122.02));
    sentences.push_back(TestSupport::Gga(31.02, 122.02, 8));
    sentences.push_back(TestSupport::Rot("3.0", 'A'));
    TestSupport::RawStaticPartA name;
    name.mmsi = kFirstTarget + 1;
    name.name = "THREADED";
    sentences.push_back(TestSupport::AisSentence(TestSupport::EncodeStaticPartA(name)));

    std::atomic<int> writersDone{0};

    std::thread serial([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (const std::string& sentence : sentences) {
                DispatchSentence(sentence);
            }
        }
        writersDone.fetch_add(1);
    });

    std::thread network([&] {
        TargetTable& table = TargetTable::Instance();
        const MercatorProjection projection = DefaultProjection();
        AisClassBPosition report;
        report.sog = 500;
        report.cog = 9000;
        report.heading = 90;
        report.longitude = 122000000;
        for (int round = 0; round < kRounds; ++round) {
            ShipRecord ownRecord;
            {
                std::lock_guard lock(table.Mutex());
                for (int i = 0; i < kTargets; i += 3) {
                    const uint32_t mmsi = kFirstTarget + 1000 + static_cast<uint32_t>(i);
                    report.mmsi = mmsi;
                    report.latitude = 31000000 + round * 10 + i;
                    if (ShipRecord* target = table.FindOrAdd(mmsi)) {
                        target->ApplyShortPosition(false, report, projection);
                        table.fullCells[GridCellKey(target->longitude, target->latitude)] = round;
                    }
                }
                if (round % 7 == 0) {
                    table.Remove(kFirstTarget + 1000);
                    table.RemoveLight(kFirstTarget + 1000);
                }
                if (ShipRecord* self = table.FindOrAdd(kOwn)) {
                    ownRecord = *self;
                }
            }
            ownRecord.mmsi = kOwn;
            ownRecord.latitude = 31010000;
            ownRecord.longitude = 122010000;
            ApplyOwnShipFromServer(ownRecord);
            if (round % 50 == 0) {
                SetRotSource(round % 100 == 0 ? RotSource::Predictor : RotSource::Sentence);
            }
        }
        writersDone.fetch_add(1);
    });

    int picks = 0;
    int mismatches = 0;  // targets the reader found listed but not indexed
    int boardings = 0;
    std::thread ui([&] {
        ViewTransform view;
        view.width = 1000;
        view.height = 800;
        view.snapToWorldWidth = false;
        view.scale = 0.05;
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(122.0, 31.0, x, y);
        view.SetCenter(x, y);
        TargetTable& table = TargetTable::Instance();
        OwnShipState& own = OwnShipState::Instance();
        while ((writersDone.load() < 2 || picks < 100)) {
            bool changed = false;
            table.PickAt(view, 500, 400, changed);
            ++picks;
            {
                std::lock_guard lock(table.Mutex());
                for (const auto& target : table.Targets()) {
                    mismatches += table.Find(target->mmsi) != target.get() ? 1 : 0;
                }
                table.NameIndex().FindByPrefix("THREAD", 10);
            }
            {
                std::lock_guard lock(own.Mutex());
                ShipRecord copy = own.ownShip;
                GeoPoint position;
                double heading = 0.0;
                own.predictor.PredictTrack({copy.longitude / 1e6, copy.latitude / 1e6}, 30.0, position, heading);
                own.predictor.PivotPoint();
            }
            if (picks % 25 == 0) {
                {
                    std::lock_guard lock(table.Mutex());
                    table.pickedMmsi = kFirstTarget + static_cast<uint32_t>(picks % kTargets);
                }
                boardings += BoardTarget(true, picks % 2 == 0) == BoardResult::Done ? 1 : 0;
                BoardTarget(false, false);
                OwnMmsi().store(kOwn);
            }
        }
    });

    serial.join();
    network.join();
    ui.join();

    EXPECT_GE(picks, 100);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(boardings, 0);

    // The table's list, maps and light mirrors agree.
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_GE(table.Targets().size(), static_cast<size_t>(kTargets));
        for (const auto& target : table.Targets()) {
            EXPECT_EQ(table.Find(target->mmsi), target.get());
            if (target->HasValidPosition()) {
                const LightRecord* light = table.FindLight(target->mmsi);
                ASSERT_NE(light, nullptr) << target->mmsi;
                EXPECT_EQ(light->latitude, target->latitude);
            }
        }
        EXPECT_TRUE(table.NameIndex().Contains("THREADED", kFirstTarget + 1));
    }
    TestSupport::ResetTrafficState();
}

// The position input switched while its old source still hands on lines on its own thread (RMC 045.0 at 10.0 kn and
// the first fragment of ship A's voyage message, over and over) and a panel reads the own ship: from the new
// source's first line on, none of the old source's reaches the decoders. Each GGA of the new source is her position
// without a course or speed, and no voyage message of A is completed with the second fragments of ship B's that the
// new source sends under the same key.
TEST(TrafficThreads, ANewGenerationOfThePositionInputStartsTheDecodersAfresh)
{
    TestSupport::ScopedTimeZone zone("UTC0");
    TestSupport::ResetTrafficState();
    constexpr uint32_t kShipA = 413000010;
    constexpr uint32_t kShipB = 413000011;
    auto voyage = [](uint32_t mmsi, const char* destination) {
        TestSupport::RawStaticVoyage raw;
        raw.mmsi = mmsi;
        raw.name = "VOYAGE";
        raw.destination = destination;
        return TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(raw));
    };
    const std::vector<std::string> a = voyage(kShipA, "XXXXXXXXXXXXXXXXXXXX");
    const std::vector<std::string> b = voyage(kShipB, "YYYYYYYYYYYYYYYYYYYY");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    const std::string oldRmc = TestSupport::Rmc(31.0, 122.0, 'A', "010.0", "045.0");
    const std::string newGga = TestSupport::Gga(31.5, 122.5, 8);

    LiveSourceWriter oldSource(LiveInput::Position);
    oldSource.Start();
    oldSource.TakeUp();
    std::atomic<int> oldLines{0};
    std::atomic<bool> stop{false};
    std::thread old([&] {
        while (!stop.load()) {
            DispatchSentence(oldRmc, oldSource.Writer());
            DispatchSentence(a[0], oldSource.Writer());
            oldLines.fetch_add(2);
        }
    });
    std::thread panel([&] {
        while (!stop.load()) {
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
        }
    });
    while (oldLines.load() < 200) {
        std::this_thread::yield();
    }
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ResetFor(NewLiveGeneration(LiveInput::Position));
    }
    LiveSourceWriter newSource(LiveInput::Position);
    newSource.Start();
    newSource.TakeUp();
    int withCourse = 0;
    for (int round = 0; round < 300; ++round) {
        DispatchSentence(newGga, newSource.Writer());
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            const ShipRecord& ship = own.ShipNow();
            EXPECT_EQ(ship.latitude, 31500000);
            if (IsValidCog(ship.cog) || IsValidSog(ship.sog)) {
                ++withCourse;
            }
        }
        DispatchSentence(b[1], newSource.Writer());
        if (round == 150) {
            const int seen = oldLines.load();
            while (oldLines.load() < seen + 20) {  // the old source goes on between the new one's lines
                std::this_thread::yield();
            }
        }
    }
    stop.store(true);
    old.join();
    panel.join();
    EXPECT_EQ(withCourse, 0);
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        const ShipRecord* shipA = table.Find(kShipA);
        ASSERT_NE(shipA, nullptr);  // from the old source's first fragments alone
        EXPECT_STREQ(shipA->destination, "");
    }
    TestSupport::ResetTrafficState();
}

}  // namespace
}  // namespace Velkor
