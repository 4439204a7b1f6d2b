// A loopback web host serving the update manifest, with the online endpoints pointed at it while it lives, and a
// poll of the program's task manager. Kept apart from the panels' headers: the network test servers bring OpenSSL's
// global type named UI.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Velkor::SettingsTesting {

class ManifestHost {
public:
    // Answers every request with the body (status 200).
    explicit ManifestHost(std::string body);
    // Puts the online endpoints back.
    ~ManifestHost();

    // The request targets received so far.
    size_t Requests() const;
    std::string FirstTarget() const;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

// Polls the program's task manager every millisecond until nothing waits or runs; false after 5 seconds.
bool PollProgramTasksUntilIdle();
// This program's platform name in the manifest ("linux-" and the processor).
std::string ManifestPlatformName();

}  // namespace Velkor::SettingsTesting
