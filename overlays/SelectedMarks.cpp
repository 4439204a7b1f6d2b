/*
 * Holds one process-wide record behind one mutex; the two publishers each replace one field, so a
 * copy may pair new ids with an older tool flag.
 */
#include "overlays/SelectedMarks.h"

#include <mutex>
#include <utility>

namespace Velkor {

namespace {

std::mutex& SelectedMarksMutex()
{
    static std::mutex mutex;
    return mutex;
}

SelectedMarks& PublishedMarks()
{
    static SelectedMarks marks;
    return marks;
}

}  // namespace

void PublishSelectedMarkIds(std::vector<int32_t> ids)
{
    std::lock_guard<std::mutex> lock(SelectedMarksMutex());
    PublishedMarks().ids = std::move(ids);
}

void PublishToolShown(bool shown)
{
    std::lock_guard<std::mutex> lock(SelectedMarksMutex());
    PublishedMarks().toolShown = shown;
}

SelectedMarks CopySelectedMarks()
{
    std::lock_guard<std::mutex> lock(SelectedMarksMutex());
    // The return value is copied before the lock is released, so the ids cannot change midway.
    return PublishedMarks();
}

}  // namespace Velkor
