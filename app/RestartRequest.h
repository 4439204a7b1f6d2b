// The request that the program start its executable again once it has ended normally. The update installer's
// confirmation makes it after a downloaded build was verified and renamed over the executable, then ends the program
// through the main dialog's normal shutdown; Application::ExitInstance, after the core's shutdown, starts the (new)
// executable when the request was made. Nothing else makes it, and nothing clears it but tests.
//
// Any thread (an atomic flag).
#pragma once

namespace Velkor {

void RequestRestartAfterExit();
bool RestartAfterExitRequested();
// For tests: forgets the request.
void ClearRestartAfterExit();

}  // namespace Velkor
