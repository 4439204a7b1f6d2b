// Finding a file of the chart directory by the name that the catalogue or the cloud space gives it. Those names
// may differ from the file's in letter case (the space compares names without regard to case), so a name that is
// not found exactly is looked for again with ASCII letter case folded.
#pragma once

#include <string>
#include <string_view>

namespace Velkor {

// The path of the regular file named fileName in the directory (which ends in a separator): directory + fileName
// when that is a regular file, otherwise the directory's first regular file (in byte-wise name order) whose name
// equals fileName when ASCII letters A to Z are folded. Empty when there is none, and for a file name that is empty
// or holds a separator or a NUL byte.
std::string FindChartFile(const std::string& directory, std::string_view fileName);

}  // namespace Velkor
