// The meeting block's deferral: an empty background task whose completion runs the given work on the thread that
// next polls the task manager (the UI thread), so that the work follows the paint that shows the tapped switch.
// Kept apart from the block's own source, whose UI namespace the network headers' TLS types would collide with.
#pragma once

#include <functional>

namespace Velkor {

class TaskManager;

// Submits a task of type 0 without a limit, an empty run step and the completion; null is the program's manager.
void SubmitAfterNextPoll(TaskManager* manager, std::function<void()> completion);

}  // namespace Velkor
