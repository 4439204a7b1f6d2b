// The process-wide cache of resolved host names. It never makes its caller wait for a name query unless the caller
// asks to wait (Resolve), and then at most a little over 5 seconds.
//
// Lookup answers from the cache, parses an address literal at once, or starts a background lookup on a thread of
// its own and returns false; the caller asks again later (the network I/O thread does so in every cycle). A
// resolved name is kept until Expire finds it more than 300 seconds old; a name whose lookup failed is not queried
// again until Expire drops the failure more than 5 seconds after it happened, or until a waiting Resolve consumes
// it. Ages compare whole calendar seconds of the injectable clock (base/Clock.h).
//
// Background lookups run detached and keep the cache's state alive by themselves, so neither the destructor nor
// process exit waits for a resolver that hangs.
//
// Thread safety: every operation may run on any thread. The cache's mutex guards both maps and the count of running
// lookups; it is never held across a name query, a sleep or the start of a lookup thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/Socket.h"

namespace Velkor {

struct HostCacheState;

class HostCache {
public:
    // The process-wide cache, created on first use, asking the system's resolver.
    static HostCache& Instance();

    // A cache asking the given name query (empty: the system's).
    explicit HostCache(NameQuery query = {});
    ~HostCache();
    HostCache(const HostCache&) = delete;
    HostCache& operator=(const HostCache&) = delete;

    // Never waits for a name query. True with the address filled (port 0) when the host is cached or is an address
    // literal (which is then cached); false while a lookup runs, after one failed, or when it has just started one.
    bool Lookup(const std::string& host, ResolvedAddress& address);
    // Like Lookup, but waits for a lookup that it started or found running, polling every 10 ms, and gives up once
    // more than 5 seconds of the monotonic clock have passed. A failed entry it finds is erased (so the next call
    // queries again) and false returned.
    bool Resolve(const std::string& host, ResolvedAddress& address);
    // Drops resolved entries more than 300 seconds old and failed entries whose failure is more than 5 seconds old;
    // running lookups are kept. Called about once a second by the chart engine's tick.
    void Expire();

    // For tests and status: lookups still running, and whether a host is resolved or pending (running or failed).
    size_t RunningLookups() const;
    bool IsResolved(const std::string& host) const;
    bool IsPending(const std::string& host) const;
    // Waits until no lookup runs; false when the time ran out first.
    bool WaitForLookups(std::chrono::milliseconds timeout) const;
    // Lookup threads of every cache that have not ended yet, those of destroyed caches included (for tests).
    static size_t RunningLookupThreads();

private:
    std::shared_ptr<HostCacheState> state_;
};

}  // namespace Velkor
