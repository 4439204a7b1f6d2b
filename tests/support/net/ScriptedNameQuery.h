// A name query for tests (net/Socket.h NameQuery): each host answers with the addresses given, fails, or hangs
// until released. Queries are counted per host. The query function shares the script's state, so lookups still
// running on their own threads may outlive the script object; its destructor releases every hung query.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/Socket.h"

namespace Velkor::TestSupport {

struct NameScriptState;

class ScriptedNameQuery {
public:
    ScriptedNameQuery();
    ~ScriptedNameQuery();
    ScriptedNameQuery(const ScriptedNameQuery&) = delete;
    ScriptedNameQuery& operator=(const ScriptedNameQuery&) = delete;

    // The host answers with these address literals, in this order. A host with no script fails.
    void Answer(const std::string& host, const std::vector<std::string>& addresses);
    void Fail(const std::string& host);
    // Queries for the host block until ReleaseHung; they then fail.
    void Hang(const std::string& host);
    void ReleaseHung();

    size_t QueryCount(const std::string& host) const;
    size_t TotalQueries() const;
    // Queries that are blocked right now.
    size_t HungQueries() const;
    // Waits until at least this many queries have started.
    bool WaitForQueries(size_t total, std::chrono::milliseconds timeout) const;

    NameQuery Query() const;

private:
    std::shared_ptr<NameScriptState> state_;
};

// Waits until every lookup thread of every host cache has ended (those of destroyed caches included), so that none
// outlives the test and the clock it installed. False when the time ran out first.
bool WaitForLookupThreads(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace Velkor::TestSupport
