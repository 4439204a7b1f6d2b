// The application core's entry points to the history: starting the recorder once, listing the recorded days, and
// describing one day by the ships its companion lists. The core calls them on the UI thread: the start at the end
// of every settings apply, the other two for the history panels.
#pragma once

#include <string>
#include <vector>

namespace Velkor::AppCore {

// Starts the history recorder's thread when it is not running (HistoryRecorder::Start). True when it was running
// already, false when it was started now. A thread that cannot be created raises the standard library's system
// error (resource unavailable, try again).
bool StartHistoryRecorder();

// Replaces the contents of names by the history player's day names, ascending.
void ListHistoryNames(std::vector<std::string>& names);

// The ships of a recorded day as its companion lists them, in file order: the first two, each by its name or,
// when the name is empty, by its MMSI in decimal, separated by ","; ",..." follows when there are more. Empty when
// the companion is missing, malformed or empty.
std::string DescribeHistory(const std::string& name);

}  // namespace Velkor::AppCore
