#include "panels/route/PlaybackEntry.h"

namespace UI {

void OpenPlaybackStrip() {}

}  // namespace UI
