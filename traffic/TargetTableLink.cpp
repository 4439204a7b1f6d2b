#include "traffic/TargetTableLink.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<TargetTableLink*> g_link{nullptr};

}  // namespace

void SetTargetTableLink(TargetTableLink* link)
{
    g_link.store(link);
}

TargetTableLink& CurrentTargetTableLink()
{
    static TargetTableLink nothing;
    TargetTableLink* link = g_link.load();
    return link != nullptr ? *link : nothing;
}

TargetTableLink* InstalledTargetTableLink()
{
    return g_link.load();
}

}  // namespace Velkor
