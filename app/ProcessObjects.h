// The process-wide objects and their lifetimes. Each object has one owner, which makes it on first use (a
// function-local static); the program builds them all at its start, before any other thread runs, in one fixed
// order, so that they are destroyed at exit in the reverse order, after every worker has been joined (the
// application core's shutdown joins every thread it knows before the program returns). The objects of the
// subsystems above the shell are built by their groups' hooks (buildProcessObjects of AppCoreHooks' traffic, network,
// cloud and space groups, in the folder order), after those of the shell and the engine they build on.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace Velkor {

struct AppCoreHooks;

// Builds the objects in their order; later calls build nothing new.
void BuildProcessObjects();
// The later subsystems' objects, group by group in the folder order, each group by its hook (an empty hook builds
// nothing); appends the groups' names to built. BuildProcessObjects calls it once, with the hooks in use.
void BuildHookedProcessObjects(const AppCoreHooks& hooks, std::vector<std::string>& built);
// Builds one object and records its name; the later subsystems' builders use it for each of theirs.
void BuildProcessObject(const char* name, void (*make)());
// The names of the objects built, in the order they were built (for tests).
const std::vector<std::string>& BuiltProcessObjects();

}  // namespace Velkor
