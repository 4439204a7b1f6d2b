// An X server of a test's own (Xvfb on a display the server picks itself and reports once it accepts clients), for
// tests that end or lose a server on purpose without touching the one their session runs on. Its processes form a
// process group of their own, which other processes of the test may join, so that one signal reaches them all as
// a terminal's Ctrl+C reaches its foreground job.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Velkor::TestSupport {

class PrivateXServer {
public:
    // Starts Xvfb (found on PATH) with the screen ("1280x800x24") and waits up to the limit for it to accept
    // clients; Started() tells whether it did.
    explicit PrivateXServer(const std::string& screen = "1280x800x24",
                            std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Stops the server when it still runs.
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Started() const { return !display_.empty(); }
    // The display's name for DISPLAY (":N"); empty when the server did not start.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }
    // The process group the server leads.
    pid_t Group() const { return pid_; }

    // Ends the server with the signal and waits for it; true when it has ended.
    bool Stop(int signal);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string display_;
};

}  // namespace Velkor::TestSupport
