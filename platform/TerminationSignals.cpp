#include "platform/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace Velkor {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = std::size(kSignals);
// The signal that ends the process at once, counted from the first one, whatever the program does meanwhile.
constexpr int kAlwaysAtOnce = 3;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler touches only lock-free atomics");

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
std::atomic<bool> stateSaved{false};
// UI thread only.
bool installed = false;
struct sigaction previous[kSignalCount];

void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const int count = signalCount.fetch_add(1) + 1;
    if (count >= kAlwaysAtOnce || (count >= 2 && stateSaved.load())) {
        static constexpr char kMessage[] = "A further termination signal while the program ends: it ends at once.\n";
        if (::write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1) < 0) {
            // Nothing more can be said.
        }
        ::_exit(128 + signal);
    }
    errno = savedErrno;
}

}  // namespace

bool InstallTerminationHandlers()
{
    if (installed) {
        return true;
    }
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    // The other termination signals wait while the handler runs, so their count is never torn.
    for (int signal : kSignals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) {
            for (size_t done = 0; done < i; ++done) {
                ::sigaction(kSignals[done], &previous[done], nullptr);
            }
            return false;
        }
    }
    installed = true;
    return true;
}

void RemoveTerminationHandlers()
{
    if (installed) {
        for (size_t i = 0; i < kSignalCount; ++i) {
            ::sigaction(kSignals[i], &previous[i], nullptr);
        }
        installed = false;
    }
    firstSignal.store(0);
    signalCount.store(0);
    stateSaved.store(false);
}

bool TerminationHandlersInstalled()
{
    return installed;
}

int TerminationSignal()
{
    return firstSignal.load();
}

int TerminationSignalCount()
{
    return signalCount.load();
}

void MarkStateSaved()
{
    stateSaved.store(true);
}

}  // namespace Velkor
