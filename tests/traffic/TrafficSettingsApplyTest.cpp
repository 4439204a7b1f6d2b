// The settings apply reaches the traffic: the rate-of-turn source, the meeting radius and the curved vector, from
// the settings record and the values kept outside it, through the traffic's settings consumer.
#include "traffic/TrafficSettingsApply.h"

#include <cmath>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "app/SettingsApply.h"
#include "base/Clock.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/SentenceDispatch.h"

namespace Velkor {
namespace {

class TrafficSettingsApplyTest : public testing::Test {
protected:
    TrafficSettingsApplyTest()
    {
        clock_.AdvanceMilliseconds(3600000);
        clock_.SetCalendarSeconds(1700000000);
        Restore();
    }
    ~TrafficSettingsApplyTest() override { Restore(); }

    static void Restore()
    {
        TestSupport::ResetTrafficState();
        MeetingRadiusSetting().store(0.5);
        MeetingEnabled().store(false);
        EngineRenderParameters::Instance().curveVector.store(0);
    }

    // The whole apply, as at start-up and after every change.
    void Apply(uint8_t rotSetting, double meetingRadius, bool curveVector)
    {
        SettingsRecord record;
        record.ROTSetting = rotSetting;
        OutsideSettings outside;
        outside.MeetingRad = meetingRadius;
        outside.CurveVector = curveVector;
        ApplySettings(record, outside, consumer_, 1920, 1080);
    }

    static RotSource CurrentRotSource()
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        return own.rotSource;
    }

    FakeClock clock_;
    ScopedClock scoped_{clock_};
    TrafficSettingsApply consumer_;
};

TEST_F(TrafficSettingsApplyTest, EveryApplyHandsTheValuesToTheTraffic)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        uint8_t rotSetting;
        double meetingRad;
        bool curveVector;
        RotSource rotSource;
        double radius;  // nautical miles
    } cases[] = {
        {1, 2.0, true, RotSource::Sentence, 2.0},
        {2, 0.0, false, RotSource::Predictor, 0.0},
        {0, 10.0, true, RotSource::Ais, 10.0},
        {7, 12.5, false, RotSource::Ais, 10.0},  // an unknown source is AIS; the radius is kept within 10
        {1, -1.0, true, RotSource::Sentence, 0.5},
        {2, nan, false, RotSource::Predictor, 0.5},
        {1, infinity, true, RotSource::Sentence, 10.0},
    };
    // One after another: each apply replaces what the one before set.
    for (const auto& c : cases) {
        Apply(c.rotSetting, c.meetingRad, c.curveVector);
        EXPECT_EQ(CurrentRotSource(), c.rotSource) << int(c.rotSetting);
        EXPECT_DOUBLE_EQ(MeetingRadiusSetting().load(), c.radius) << c.meetingRad;
        EXPECT_EQ(EngineRenderParameters::Instance().curveVector.load(), c.curveVector ? 1 : 0);
    }
}

// The meeting switch takes "MeetingPoint" from each load, on and off again.
TEST_F(TrafficSettingsApplyTest, TheLoadSetsTheMeetingSwitchFromTheStoredValue)
{
    for (const bool stored : {true, false, true}) {
        OutsideSettings outside;
        outside.MeetingPoint = stored;
        consumer_.TakeOutsideSettings(outside);
        EXPECT_EQ(MeetingEnabled().load(), stored);
    }
}

TEST_F(TrafficSettingsApplyTest, TheRateOfTurnSettingDecidesTheOwnShipsRate)
{
    constexpr uint32_t kOwn = 413000001;
    OwnMmsi().store(kOwn);
    // 6 degrees a minute from the ROT sentence; the AIS report says indicator 64 (3.05 degrees a second).
    DispatchSentence(TestSupport::Rot("6.0", 'A'));
    const struct {
        uint8_t rotSetting;
        int16_t rot;  // hundredths of a degree per second
    } cases[] = {{1, 10}, {0, 305}, {1, 10}};
    for (const auto& c : cases) {
        Apply(c.rotSetting, 0.5, false);
        DispatchSentence(TestSupport::PositionSentence(kOwn, false, 31.0, 122.0, 90, 64));
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.ownShip.rot, c.rot) << int(c.rotSetting);
    }
}

}  // namespace
}  // namespace Velkor
