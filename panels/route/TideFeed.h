// The tide block's link to the tide task of the network services (net/TideConfig.h): the listener slot, a new
// fetch and the program's task manager that runs it. It is kept in a file of its own because the network headers
// bring OpenSSL's global type named UI, which clashes with the panels' namespace of the same name.
//
// ListenForTideText may be called on the UI thread while the task's worker calls the listener: the slot is guarded
// by one lock, so once it returns the previous listener has returned and is not called again.
#pragma once

#include <functional>
#include <string>

namespace Velkor {

class TaskManager;

using TideTextListener = std::function<void(std::string text)>;

// Replaces the tide listener; an empty function clears it.
void ListenForTideText(TideTextListener listener);
// Calls the tide listener with the text, on the caller's thread, as the tide task does; false when none is set.
bool CallTideListener(const std::string& text);
// The program's task manager (TaskManager::Instance).
TaskManager& ProgramTaskManager();
// Submits a tide task to the manager unless one waits or runs there; true when one was submitted.
bool FetchTideAgain(TaskManager& tasks);

}  // namespace Velkor
