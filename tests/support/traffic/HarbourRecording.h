// A recording of a busy harbour as a position source delivers it: the AIS sentences of the harbour traffic
// (HarbourTraffic.h) with the own ship's GPS, one RMC and one GGA sentence a second, each second's GPS first. The own
// ship steams round a circle about the area's centre, so that she stays among the traffic for as long as the
// recording runs. The RMC and GGA time fields carry the recording's clock, which the replay tool paces by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/traffic/HarbourTraffic.h"

namespace Velkor::TestSupport {

struct HarbourRecordingOptions {
    HarbourTrafficOptions traffic;    // traffic.seconds is the recording's length
    double ownKnots = 6.0;            // the own ship's speed
    double ownRadiusMetres = 1500.0;  // the radius of her circle about the area's centre
};

// The own ship's GPS sentences (RMC, then GGA) at a calendar second of the recording.
std::vector<std::string> OwnShipSentences(const HarbourRecordingOptions& options, int64_t time);

// Every sentence of the recording in time order.
std::vector<TimedSentence> HarbourRecording(const HarbourRecordingOptions& options);

}  // namespace Velkor::TestSupport
