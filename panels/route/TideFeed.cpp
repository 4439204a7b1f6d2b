/*
 * Each function is a single forwarding call into the network layer and keeps no state here; the
 * listener is moved along, while text and manager pass by reference.
 */
#include "panels/route/TideFeed.h"

#include <utility>

#include "net/TaskManager.h"
#include "net/TideConfig.h"

namespace Velkor {

void ListenForTideText(TideTextListener listener)
{
    PPU::SetTideDataListener(std::move(listener));
}

bool CallTideListener(const std::string& text)
{
    return PPU::CallTideDataListener(text);
}

TaskManager& ProgramTaskManager()
{
    return TaskManager::Instance();
}

bool FetchTideAgain(TaskManager& tasks)
{
    return PPU::StartTideFetch(tasks);
}

}  // namespace Velkor
