// The network's process-wide objects that the program's services leave behind them, put back as a new process has
// them. Tests that start the application core with the program's services, or make blocks that ask for online
// data, call it at their end, so that a later test in the same process starts from the same place: otherwise a
// cloud configuration checked less than 30 seconds before holds the next start's check back, and a tide request
// still in the task manager keeps a new one from being made.
//
// Kept apart from the tests' sources: the network headers declare a type named UI, which clashes with the panels'
// namespace.
#pragma once

namespace Velkor::TestSupport {

// Cancels and settles every task of the program's task manager, forgets the cloud configuration (document,
// validators, last check) and restores the built-in endpoints; false when a task was still running after the task
// manager's shutdown bound.
bool ResetProgramProcessObjects();

}  // namespace Velkor::TestSupport
