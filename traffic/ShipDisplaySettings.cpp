/*
 * Builds the shared block on the first call, safely from several threads.
 */
#include "traffic/ShipDisplaySettings.h"

namespace Velkor {

ShipDisplaySettings& ShipDisplaySettings::Instance()
{
    static ShipDisplaySettings settings;
    return settings;
}

}  // namespace Velkor
