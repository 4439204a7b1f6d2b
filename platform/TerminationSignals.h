// The termination signals of the program (SIGINT from Ctrl+C, SIGTERM, SIGHUP when the terminal or the session goes)
// turned into the program's own quit: the handler only notes the signal, and the UI thread's event wait
// (platform/VideoSystem.h) hands it to every message loop as the Quit event, so the program ends as the title bar's
// quit ends it, with the same saves and status 0.
//
// The program ends within its bounds once asked (every worker is stopped or abandoned within its limit), so further
// signals are not needed; they are noted and do no harm while the program saves its state. A further signal after
// the state is saved (MarkStateSaved), or a third one at any time, ends the process at once with status 128 plus the
// signal's number, for a shutdown that someone will not wait for. Its line on standard error names what that loses:
// the history rows kept in memory and not yet written into their day file (another program holding the file, the
// recorder's stop still trying it), then the ships whose static data was kept with them, or that none is lost.
//
// The handler runs on whichever thread the signal reaches and does only async-signal-safe work (lock-free atomics,
// write, _exit). The rest is UI-thread only, but for the counts of kept rows and static data, which any thread may
// change.
#pragma once

#include <cstdint>

namespace Velkor {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP, with system calls restarted where they can be; false when
// one could not be installed. Idempotent.
bool InstallTerminationHandlers();
// Puts back what the signals did before InstallTerminationHandlers, and forgets every noted signal and the saved
// mark (for tests).
void RemoveTerminationHandlers();
bool TerminationHandlersInstalled();

// The first termination signal that reached the program; 0 while none did.
int TerminationSignal();
// How many termination signals reached the program.
int TerminationSignalCount();

// The program's state is saved (its main dialog has closed): a further signal now ends the process at once.
void MarkStateSaved();

// The count of history rows kept in memory and not yet written into their day file, changed by change (negative:
// rows written or given up and said). Any thread: a lock-free atomic, so that the handler of a signal that ends the
// process at once can name the rows that end loses.
void AddKeptRowsNotWritten(int64_t change);
int64_t KeptRowsNotWritten();
// The count of ships whose static data (name, call sign, size) is kept in memory for a history day file and not yet
// written into it, changed by change as the rows' count is: the same end at once names them after the rows.
void AddKeptStaticDataNotWritten(int64_t change);
int64_t KeptStaticDataNotWritten();

}  // namespace Velkor
