/*
 * Keeps the installed link in an atomic pointer; while it is null, callers get a default object
 * that does nothing.
 */
#include "traffic/ChartViewLink.h"

#include <atomic>

namespace Velkor {

namespace {

ChartViewLink g_none;
std::atomic<ChartViewLink*> g_link{nullptr};

}  // namespace

void SetChartViewLink(ChartViewLink* link)
{
    g_link.store(link);
}

ChartViewLink& CurrentChartViewLink()
{
    ChartViewLink* link = g_link.load();
    return link != nullptr ? *link : g_none;
}

}  // namespace Velkor
