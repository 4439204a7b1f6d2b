/*
 * Keeps two replaceable function pointers and answers each request for a projection or ellipsoid
 * by calling the installed one, or the default when none is set.
 */
#include "traffic/TrafficProjection.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<ProjectionSource> g_source{nullptr};
std::atomic<EllipsoidSource> g_ellipsoidSource{nullptr};

}  // namespace

void SetTrafficProjectionSource(ProjectionSource source)
{
    g_source.store(source);
}

MercatorProjection CurrentTrafficProjection()
{
    // Loaded once, so a concurrent reset to nullptr cannot fall between test and call.
    ProjectionSource source = g_source.load();
    return source != nullptr ? source() : DefaultProjection();
}

void SetTrafficEllipsoidSource(EllipsoidSource source)
{
    g_ellipsoidSource.store(source);
}

Ellipsoid CurrentTrafficEllipsoid()
{
    EllipsoidSource source = g_ellipsoidSource.load();
    return source != nullptr ? source() : DefaultEllipsoid();
}

}  // namespace Velkor
