/*
 * Takes one snapshot of the own-ship status and route-progress texts, then answers from it,
 * checking the vector sizes before any element is read.
 */
#include "panels/route/RouteReadings.h"

#include "base/Text.h"
#include "traffic/TrafficInterface.h"

namespace UI {

namespace {

constexpr size_t kStatusValues = 8;
constexpr size_t kProgressTexts = 6;

}  // namespace

RouteReadings RouteReadings::Read()
{
    RouteReadings readings;
    Velkor::GetOwnShipStatus(readings.status);
    Velkor::GetRouteProgressTexts(readings.progress);
    return readings;
}

bool RouteReadings::FixValid() const
{
    // The size test comes first, so an empty status is not indexed.
    return status.size() == kStatusValues && status[0] >= 0;
}

bool RouteReadings::HasProgress() const
{
    return progress.size() == kProgressTexts;
}

double RouteReadings::Number(RouteProgressText which) const
{
    if (!HasProgress()) {
        return 0.0;
    }
    // The highest place, TimeToEnd, is 5, so six texts cover every enumerator.
    return Velkor::LeadingDecimal(progress[static_cast<size_t>(which)]);
}

std::string RouteReadings::NextName() const
{
    return HasProgress() ? progress[static_cast<size_t>(RouteProgressText::NextName)] : std::string();
}

}  // namespace UI
