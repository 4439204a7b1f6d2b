// What the settings' main menu does with the cloud space and the data that came from it: a listing of the space
// ("数据更新") and the reset of the local data ("重置数据").
//
// The reset clears the shared routes, the notices and the corrections with the render thread paused (their layers
// read them there), drops the space's list and download tasks, and clears the space once they are gone, which
// deletes the local copies in "data". The user's own routes and marks in "userdb" are not touched. The wait for
// the dropped tasks does not hold the UI thread: the reset looks again on later timer steps of the root pack
// (RunLater) until the tasks are gone or the space's reset wait has passed.
//
// UI thread only.
#pragma once

#include <functional>

namespace Velkor {

class SpaceManager;
class uiRootPack;

// The space manager the settings act on: the program's own while this is empty (tests set their own). Null: the
// actions do nothing.
std::function<SpaceManager*()>& SettingsSpaceManager();

// Starts a listing of the space (while it is active).
void SyncSpaceFileList();
// The reset (see the top of this file); done runs once the space was cleared (true) or its clearing failed or
// there was no space (false). Nothing without a root pack or while a reset waits.
void StartDataReset(uiRootPack* root, std::function<void(bool cleared)> done = {});
// A reset is waiting for the space's tasks.
bool DataResetPending();

}  // namespace Velkor
