// The program's name, as the pilot and a log filter know its lines by: the main window's title, and the word every
// line the program writes on standard error begins with ("Helmward - Corvane: serial device ..."). Here, in the first
// folder of the build, so that every part of the program reaches the one name.
//
// Any thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Velkor {

inline constexpr const char* kProgramName = "Helmward - Corvane";

// "Helmward - Corvane: <text>": a line of the program's for standard error.
inline std::string ProgramLine(std::string_view text)
{
    return std::string(kProgramName) + ": " + std::string(text);
}

// Writes ProgramLine(text) and a line end on standard error, flushed at once.
inline void WriteProgramLine(std::string_view text)
{
    const std::string line = ProgramLine(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace Velkor
