#include "traffic/TrafficProjection.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<ProjectionSource> g_source{nullptr};

}  // namespace

void SetTrafficProjectionSource(ProjectionSource source)
{
    g_source.store(source);
}

MercatorProjection CurrentTrafficProjection()
{
    ProjectionSource source = g_source.load();
    return source != nullptr ? source() : DefaultProjection();
}

}  // namespace Velkor
