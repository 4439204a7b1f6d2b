// The own-ship state: its start values (the alarm defaults the store keeps until settings are applied), Reset,
// the process-wide own-ship atomics, the rate-of-turn source setting and the own heading rule.
#include "traffic/OwnShipState.h"

#include <mutex>

#include <gtest/gtest.h>

#include "tests/traffic/TrafficState.h"

namespace Velkor {
namespace {

TEST(OwnShipState, StartValues)
{
    OwnShipState state;
    EXPECT_EQ(state.sourceMode.load(), SourceMode::None);
    EXPECT_EQ(state.orientationMode.load(), OrientationMode::Free);
    EXPECT_EQ(state.previousOrientationMode.load(), OrientationMode::Free);
    EXPECT_EQ(state.ownShip.latitude, kNoPosition);
    EXPECT_EQ(state.ownShip.navigationStatus, 15);
    EXPECT_EQ(state.satellites, 0);
    EXPECT_TRUE(state.talker.empty());
    EXPECT_EQ(state.rotSource, RotSource::Ais);
    EXPECT_EQ(state.rotSentenceTime, 0);
    // The store's own alarm values, in force until the settings are applied.
    EXPECT_EQ(state.alarms.maxCrossTrack, 100.0);
    EXPECT_EQ(state.alarms.dcpa, 500.0);
    EXPECT_EQ(state.alarms.tcpa, 120.0);
    EXPECT_EQ(state.alarms.checkDeviation, 1);
    EXPECT_EQ(state.alarms.checkCollision, 1);
    EXPECT_EQ(state.deviationAlarm, 0);
    EXPECT_EQ(state.referencePoint.valid, 0);
    EXPECT_EQ(state.manualDimensions.load(), 0);
    EXPECT_EQ(state.ownDimensions.length, 0);
    // The predictor waits, invalid, for real dimensions.
    EXPECT_FALSE(state.predictor.valid);
}

// The own heading: the record's only while the own ship is an AIS record and it is a heading (whole degrees up to
// 359; AIS "not available" is 511), else the course the caller gives, whatever the record holds.
TEST(OwnShipState, TheOwnHeadingIsTheRecordsOnlyAsAnAisRecord)
{
    struct Case {
        SourceMode mode;
        uint16_t heading;
        double expected;  // with a course of 45.5
    };
    const Case cases[] = {
        {SourceMode::OwnAis, 7500, 75.0},  {SourceMode::OwnAis, 0, 0.0},       {SourceMode::OwnAis, 35900, 359.0},
        {SourceMode::OwnAis, 35901, 45.5}, {SourceMode::OwnAis, 51100, 45.5},  {SourceMode::OwnGps, 0, 45.5},
        {SourceMode::OwnGps, 30000, 45.5}, {SourceMode::Recorded, 7500, 45.5}, {SourceMode::None, 7500, 45.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnHeadingDegrees(c.mode, c.heading, 45.5), c.expected)
            << static_cast<int>(c.mode) << " " << c.heading;
    }
}

TEST(OwnShipState, ResetForgetsTheFixesButKeepsSettings)
{
    OwnShipState state;
    state.sourceMode.store(SourceMode::OwnAis);
    state.ownShip.mmsi = 413000001;
    state.ownShip.latitude = 31000000;
    state.satellites = 9;
    state.satellitesTime = 5;
    state.talker = "GP";
    state.rotFromSentence = 3.0f;
    state.rotSentenceTime = 7;
    state.rotSource = RotSource::Predictor;
    state.alarms.dcpa = 800.0;
    state.ownDimensions = {1000, 200, 100, 500};
    ASSERT_TRUE(state.predictor.Init(100.0, 20.0, 10.0, 50.0, 1.0, 1e-6));
    state.predictor.AddFix(10.0, 122.0, 31.0, 45.0);
    ASSERT_GT(state.predictor.firstFixTime, 0.0);

    state.Reset();
    EXPECT_EQ(state.sourceMode.load(), SourceMode::None);
    EXPECT_EQ(state.ownShip.mmsi, 0u);
    EXPECT_EQ(state.ownShip.latitude, kNoPosition);
    EXPECT_EQ(state.satellites, 0);
    EXPECT_EQ(state.satellitesTime, 0);
    EXPECT_TRUE(state.talker.empty());
    EXPECT_EQ(state.rotFromSentence, 0.0f);
    EXPECT_EQ(state.rotSentenceTime, 0);
    EXPECT_EQ(state.predictor.firstFixTime, 0.0);
    EXPECT_TRUE(state.predictor.valid);
    EXPECT_EQ(state.predictor.length, 100.0);
    EXPECT_DOUBLE_EQ(state.predictor.filters[0]->observationNoise.data[0][0], 6e-4);  // noise 600 from now on
    // Settings stay.
    EXPECT_EQ(state.rotSource, RotSource::Predictor);
    EXPECT_EQ(state.alarms.dcpa, 800.0);
    EXPECT_EQ(state.ownDimensions.length, 1000);
}

TEST(OwnShipState, ProcessWideValuesStartUnset)
{
    TestSupport::ResetTrafficState();
    EXPECT_EQ(OwnMmsi().load(), kNoMmsi);
    EXPECT_FALSE(OwnMmsiIsSet());
    OwnMmsi().store(0);
    EXPECT_TRUE(OwnMmsiIsSet());
    TestSupport::ResetTrafficState();
    EXPECT_EQ(BoardedWithOwnGps().load(), 0);
    EXPECT_EQ(SavedSourceMode().load(), SourceMode::None);
}

TEST(OwnShipState, RotSourceSetting)
{
    TestSupport::ResetTrafficState();
    OwnShipState& own = OwnShipState::Instance();
    for (RotSource source : {RotSource::Sentence, RotSource::Predictor, RotSource::Ais}) {
        SetRotSource(source);
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.rotSource, source);
    }
}

}  // namespace
}  // namespace Velkor
