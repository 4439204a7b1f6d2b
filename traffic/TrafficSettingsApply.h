// The traffic's share of the settings that only the traffic acts on: the own ship's rate-of-turn source
// ("ROTSetting"), the meeting analysis's radius ("MeetingRad") and switch ("MeetingPoint", taken at the settings
// load only) and the curved own-ship vector ("CurveVector"). The program's settings consumer of the traffic derives
// from this one, so that the settings apply reaches them at start-up and at every later apply.
//
// UI thread, like every settings consumer; each value is handed on with one atomic store or under the own-ship mutex.
#pragma once

#include <cstdint>

#include "app/SettingsApply.h"
#include "traffic/OwnShipState.h"

namespace Velkor {

// The rate-of-turn source of a stored "ROTSetting": 1 the ROT sentence, 2 the predictor, anything else AIS.
RotSource RotSourceOfSetting(uint8_t setting);

// The meeting radius taken from a stored "MeetingRad" (nautical miles): as stored within 0 .. 10; above 10, 10;
// below 0 or not a number, the default 0.5.
double MeetingRadiusOfSetting(double nauticalMiles);

class TrafficSettingsApply : public SettingsConsumers {
public:
    void SetRotSource(uint8_t source) override;
    void SetMeetingRadius(double nauticalMiles) override;
    void SetCurvedVector(bool on) override;
    // MeetingEnabled follows "MeetingPoint".
    void TakeOutsideSettings(const OutsideSettings& values) override;
};

}  // namespace Velkor
