// Reads arbitrary bytes as a coordinate typed into the LAT or LON field of a coordinate editor (UTF-8, as the edit
// field hands it on): the reader must refuse with 0 and no pieces, or read finite degrees with one to three pieces;
// what the editors take is inside the chart's world, with minutes and seconds below 60 and no minus sign after the
// degrees, and reads the same through the reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "base/ValueText.h"
#include "panels/route/CoordinateEntry.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void CheckAxis(const std::wstring& text, Velkor::CoordinateAxis axis)
{
    double degrees = 1.0;
    const Velkor::CoordinateRefusal refusal = Velkor::ReadCoordinate(text, axis, degrees);
    if (refusal != Velkor::CoordinateRefusal::None) {
        Check(degrees == 0.0);
        return;
    }
    Check(std::isfinite(degrees));
    Check(std::fabs(degrees) <= (axis == Velkor::CoordinateAxis::Latitude ? 90.0 : 180.0));
    double read = 0.0;
    Velkor::CoordinatePieces pieces;
    Check(Velkor::ParseCoordinateText(text, read, pieces));
    Check(read == degrees);
    Check(!pieces.minusAfterDegrees);
    Check(pieces.minutes >= 0.0 && pieces.minutes < 60.0);
    Check(pieces.seconds >= 0.0 && pieces.seconds < 60.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Velkor::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    double degrees = 1.0;
    Velkor::CoordinatePieces pieces{3, 1.0, 1.0, true};
    if (!Velkor::ParseCoordinateText(text, degrees, pieces)) {
        Check(degrees == 0.0);
        Check(pieces.count == 0 && pieces.minutes == 0.0 && pieces.seconds == 0.0 && !pieces.minusAfterDegrees);
    } else {
        Check(pieces.count >= 1 && pieces.count <= 3);
        Check(pieces.count >= 2 || (pieces.minutes == 0.0 && pieces.seconds == 0.0));
    }
    CheckAxis(text, Velkor::CoordinateAxis::Latitude);
    CheckAxis(text, Velkor::CoordinateAxis::Longitude);
    return 0;
}
