/*
 * Builds the one shared block on the first call, once even if threads race.
 */
#include "traffic/EngineRenderParameters.h"

namespace Velkor {

EngineRenderParameters& EngineRenderParameters::Instance()
{
    static EngineRenderParameters parameters;
    return parameters;
}

}  // namespace Velkor
