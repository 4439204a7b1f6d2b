/*
 * Answers "now" from an installed playback clock while it reports itself active, otherwise from
 * the calendar clock.
 */
#include "traffic/ProgramTime.h"

#include <atomic>

#include "base/Clock.h"

namespace Velkor {

namespace {

std::atomic<PlaybackTimeSource*> g_playback{nullptr};

}  // namespace

void SetPlaybackTimeSource(PlaybackTimeSource* source)
{
    g_playback.store(source);
}

bool PlaybackActive()
{
    PlaybackTimeSource* source = g_playback.load();
    return source != nullptr && source->Active();
}

int64_t ProgramNowSeconds()
{
    // Loaded once, so the null test and both calls use the same pointer even if another is
    // installed meanwhile.
    PlaybackTimeSource* source = g_playback.load();
    if (source != nullptr && source->Active()) {
        return source->NowSeconds();
    }
    return CurrentClock().CalendarSeconds();
}

}  // namespace Velkor
