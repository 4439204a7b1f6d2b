// A pseudo-terminal for the serial source's tests: the test writes to the master side what a device would send, and
// the serial source opens the slave side's path as its device.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace Velkor::TestSupport {

class PseudoTerminal {
public:
    // Opens a master (posix_openpt), grants and unlocks its slave.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    // The slave's path ("/dev/pts/N").
    const std::string& SlavePath() const { return slavePath_; }
    // Writes every byte to the master; false on failure.
    bool Write(std::string_view bytes);
    // Closes the master: the slave sees a hang-up.
    void CloseMaster();
    // Waits at most the timeout until no one holds the slave open any more (the master sees a hang-up, once the
    // slave has been opened); true when so.
    bool WaitForSlaveClosed(std::chrono::milliseconds timeout) const;

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace Velkor::TestSupport
