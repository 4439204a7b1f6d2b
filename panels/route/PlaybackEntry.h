// How the settings' main menu opens the history playback strip (its row "历史回放"): the strip added to the root
// group as a modeless form beside the tool shelf, or brought to the front when it is already open.
//
// UI thread only.
#pragma once

namespace UI {

void OpenPlaybackStrip();

}  // namespace UI
