/*
 * Turns stored settings into the values the traffic code works with: the two free functions map
 * and limit them, and the overrides store the results in shared state.
 */
#include "traffic/TrafficSettingsApply.h"

#include <cmath>

#include "traffic/EngineRenderParameters.h"
#include "traffic/MeetingAnalysis.h"

namespace Velkor {

namespace {

constexpr double kDefaultMeetingRadius = 0.5;  // nautical miles
constexpr double kLargestMeetingRadius = 10.0;

}  // namespace

RotSource RotSourceOfSetting(uint8_t setting)
{
    switch (setting) {
    case 1: return RotSource::Sentence;
    case 2: return RotSource::Predictor;
    default: return RotSource::Ais;
    }
}

double MeetingRadiusOfSetting(double nauticalMiles)
{
    // NaN needs its own test, since every comparison with it is false and it would be returned as
    // it came. So -1 gives 0.5, 0 stays 0 and 12 gives 10.
    if (std::isnan(nauticalMiles) || nauticalMiles < 0.0) {
        return kDefaultMeetingRadius;
    }
    return nauticalMiles > kLargestMeetingRadius ? kLargestMeetingRadius : nauticalMiles;
}

void TrafficSettingsApply::SetRotSource(uint8_t source)
{
    // Qualified, because the bare name would find this method.
    Velkor::SetRotSource(RotSourceOfSetting(source));
}

void TrafficSettingsApply::SetMeetingRadius(double nauticalMiles)
{
    MeetingRadiusSetting().store(MeetingRadiusOfSetting(nauticalMiles));
}

void TrafficSettingsApply::SetCurvedVector(bool on)
{
    EngineRenderParameters::Instance().curveVector.store(on ? 1 : 0);
}

void TrafficSettingsApply::TakeOutsideSettings(const OutsideSettings& values)
{
    MeetingEnabled().store(values.MeetingPoint);
}

}  // namespace Velkor
