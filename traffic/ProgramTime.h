// The program's "now" for ages, staleness tests and boarding: the playback clock while a history playback runs,
// else the calendar clock of base/Clock.h.
//
// History playback installs its clock here; until a clock is installed the calendar clock serves.
#pragma once

#include <cstdint>

namespace Velkor {

class PlaybackTimeSource {
public:
    virtual ~PlaybackTimeSource() = default;
    // True while a history playback runs.
    virtual bool Active() const = 0;
    // The playback time, seconds since 1970.
    virtual int64_t NowSeconds() const = 0;
};

// Installs the playback clock (not owned; it must outlive its use); nullptr removes it.
void SetPlaybackTimeSource(PlaybackTimeSource* source);

// True while an installed playback clock says a playback runs.
bool PlaybackActive();

// The playback time while a playback runs, else the calendar seconds of the current clock.
int64_t ProgramNowSeconds();

}  // namespace Velkor
