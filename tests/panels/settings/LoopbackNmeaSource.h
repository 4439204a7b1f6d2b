// A network position source on loopback for the settings tests, kept apart from the screens' headers: a TCP server
// on 127.0.0.1 that sends two sentences to each connection, a network manager whose cycles the test steps, and the
// network source client with a recorder of what it receives. Its settings consumer connects that client the way the
// program's does (endpoint, stopped flag, removal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velkor {
class SettingsConsumers;
}  // namespace Velkor

namespace Velkor::SettingsTesting {

class LoopbackNmeaSource {
public:
    LoopbackNmeaSource();
    ~LoopbackNmeaSource();

    uint16_t ServerPort() const;
    SettingsConsumers& Consumers();
    // Steps the manager's cycles until the client has received the count of sentences (at most a bounded number of
    // cycles); false when it has not.
    bool CycleUntilSentences(size_t count);
    std::vector<std::string> Sentences() const;
    // Connections the server accepted.
    size_t Accepted() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace Velkor::SettingsTesting
