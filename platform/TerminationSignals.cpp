#include "platform/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>

namespace Velkor {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = std::size(kSignals);
// The signal that ends the process at once, counted from the first one, whatever the program does meanwhile.
constexpr int kAlwaysAtOnce = 3;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "the signal handler touches only lock-free atomics");

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
std::atomic<bool> stateSaved{false};
// Not reset with the handlers: their owners, the history recorder's threads, keep them.
std::atomic<int64_t> keptRowsNotWritten{0};
std::atomic<int64_t> keptStaticDataNotWritten{0};

// The line of an end at once, made with async-signal-safe means only: a fixed buffer, its own digits.
class SignalLine {
public:
    void Add(const char* text)
    {
        while (*text != '\0' && length_ < sizeof(buffer_)) {
            buffer_[length_++] = *text++;
        }
    }
    void AddNumber(int64_t number)
    {
        char digits[24];
        size_t count = 0;
        auto rest = static_cast<uint64_t>(number < 0 ? 0 : number);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count > 0 && length_ < sizeof(buffer_)) {
            buffer_[length_++] = digits[--count];
        }
    }
    void Write() const
    {
        if (::write(STDERR_FILENO, buffer_, length_) < 0) {
            // Nothing more can be said.
        }
    }

private:
    char buffer_[256] = {};
    size_t length_ = 0;
};

// "A further termination signal while the program ends: it ends at once; the 36 history rows kept and not yet
// written into their day file are lost." (none kept: "no kept history rows are lost"), with ", and so is the static
// data of 3 ships kept with them" before the full stop where ships' static data was kept too (without rows: "the
// static data of 3 ships kept and not yet written into their day file is lost").
void SayWhatTheEndLoses()
{
    SignalLine line;
    line.Add("A further termination signal while the program ends: it ends at once; ");
    const int64_t kept = keptRowsNotWritten.load();
    const int64_t ships = keptStaticDataNotWritten.load();
    if (kept > 0) {
        line.Add("the ");
        line.AddNumber(kept);
        line.Add(kept == 1 ? " history row kept and not yet written into its day file is lost"
                           : " history rows kept and not yet written into their day file are lost");
        if (ships > 0) {
            line.Add(", and so is the static data of ");
            line.AddNumber(ships);
            line.Add(ships == 1 ? " ship kept with them" : " ships kept with them");
        }
    } else if (ships > 0) {
        line.Add("the static data of ");
        line.AddNumber(ships);
        line.Add(ships == 1 ? " ship kept and not yet written into its day file is lost"
                            : " ships kept and not yet written into their day file is lost");
    } else {
        line.Add("no kept history rows are lost");
    }
    line.Add(".\n");
    line.Write();
}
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
        SayWhatTheEndLoses();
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

void AddKeptRowsNotWritten(int64_t change)
{
    keptRowsNotWritten.fetch_add(change);
}

int64_t KeptRowsNotWritten()
{
    return keptRowsNotWritten.load();
}

void AddKeptStaticDataNotWritten(int64_t change)
{
    keptStaticDataNotWritten.fetch_add(change);
}

int64_t KeptStaticDataNotWritten()
{
    return keptStaticDataNotWritten.load();
}

}  // namespace Velkor
