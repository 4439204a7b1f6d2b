// What the sessions' own recordings share: the own GPS's fixes and a ship's static and voyage report, as NMEA lines
// ended with CR LF.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/AisWriter.h"

namespace Velkor::XvfbSession {

// The own GPS's RMC and GGA of a second of the recording's clock (from 08:00:00) at a place in degrees, at 10 kn
// with the RMC course field given ("" for none), on 12 December 2026.
inline void WriteOwnFix(std::ostream& out, int second, double latitude, double longitude,
                        const std::string& courseField)
{
    out << TestSupport::OwnFix(second, TestSupport::LatitudeFieldOfDegrees(latitude),
                               TestSupport::LongitudeFieldOfDegrees(longitude), "10.0", courseField);
}

// A ship's static and voyage report (type 5) with her name and call sign alone, in its fragments.
inline void WriteVoyage(std::ostream& out, uint32_t mmsi, const std::string& name, const std::string& callSign = {})
{
    TestSupport::RawStaticVoyage voyage;
    voyage.mmsi = mmsi;
    voyage.name = name;
    voyage.callSign = callSign;
    for (const std::string& sentence : TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(voyage))) {
        out << sentence << "\r\n";
    }
}

}  // namespace Velkor::XvfbSession
