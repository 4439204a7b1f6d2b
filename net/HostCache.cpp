#include "net/HostCache.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/Clock.h"

namespace Velkor {

namespace {

constexpr int64_t kResolvedLifetimeSeconds = 300;
constexpr int64_t kFailureBlockSeconds = 5;
constexpr uint64_t kResolveWaitNanoseconds = 5000000000ULL;
constexpr std::chrono::milliseconds kResolvePollStep{10};

std::atomic<size_t> lookupThreads{0};

int64_t NowSeconds()
{
    return CurrentClock().CalendarSeconds();
}

}  // namespace

struct HostCacheState {
    struct Resolved {
        ResolvedAddress address;
        int64_t stored = 0;
    };
    struct Pending {
        uint8_t failed = 0;
        int64_t time = 0;  // start of the lookup; the time of the failure once it failed
    };

    NameQuery query;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // a lookup finished
    std::unordered_map<std::string, Resolved> resolved;
    std::unordered_map<std::string, Pending> pending;
    size_t running = 0;
};

namespace {

// The body of a background lookup, on its own thread.
void RunLookup(const std::shared_ptr<HostCacheState>& state, const std::string& host)
{
    ResolvedAddress address;
    const bool found = ResolveHostAddress(address, host, false, state->query);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        const int64_t now = NowSeconds();
        if (found) {
            address.SetPort(0);
            state->resolved[host] = HostCacheState::Resolved{address, now};
            state->pending.erase(host);
        } else {
            auto entry = state->pending.find(host);
            if (entry != state->pending.end() && entry->second.failed == 0) {
                entry->second.failed = 1;
                entry->second.time = now;
            }
        }
        --state->running;
    }
    state->changed.notify_all();
}

}  // namespace

HostCache& HostCache::Instance()
{
    static HostCache cache;
    return cache;
}

HostCache::HostCache(NameQuery query) : state_(std::make_shared<HostCacheState>())
{
    state_->query = std::move(query);
}

HostCache::~HostCache() = default;

bool HostCache::Lookup(const std::string& host, ResolvedAddress& address)
{
    address.Clear();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto hit = state_->resolved.find(host);
        if (hit != state_->resolved.end()) {
            address = hit->second.address;
            return true;
        }
        if (state_->pending.count(host) != 0) {
            return false;
        }
    }
    if (!host.empty() && host.find('\0') == std::string::npos && ParseAddressLiteral(address, host)) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->resolved[host] = HostCacheState::Resolved{address, NowSeconds()};
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto hit = state_->resolved.find(host);
        if (hit != state_->resolved.end()) {
            address = hit->second.address;
            return true;
        }
        if (state_->pending.count(host) != 0) {
            return false;
        }
        state_->pending[host] = HostCacheState::Pending{0, NowSeconds()};
        ++state_->running;
    }
    lookupThreads.fetch_add(1);
    try {
        std::thread([state = state_, host]() {
            RunLookup(state, host);
            lookupThreads.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        lookupThreads.fetch_sub(1);
        // No thread to be had: count it as a failed lookup, so the name is asked again after the usual pause.
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->pending[host] = HostCacheState::Pending{1, NowSeconds()};
            --state_->running;
        }
        state_->changed.notify_all();
    }
    return false;
}

bool HostCache::Resolve(const std::string& host, ResolvedAddress& address)
{
    address.Clear();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto hit = state_->resolved.find(host);
        if (hit != state_->resolved.end()) {
            address = hit->second.address;
            return true;
        }
    }
    if (Lookup(host, address)) {
        return true;
    }
    const uint64_t start = CurrentClock().MonotonicNanoseconds();
    std::unique_lock<std::mutex> lock(state_->mutex);
    for (;;) {
        auto hit = state_->resolved.find(host);
        if (hit != state_->resolved.end()) {
            address = hit->second.address;
            return true;
        }
        auto waiting = state_->pending.find(host);
        if (waiting == state_->pending.end()) {
            return false;
        }
        if (waiting->second.failed != 0) {
            state_->pending.erase(waiting);
            return false;
        }
        if (CurrentClock().MonotonicNanoseconds() - start > kResolveWaitNanoseconds) {
            return false;
        }
        state_->changed.wait_for(lock, kResolvePollStep);
    }
}

void HostCache::Expire()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const int64_t now = NowSeconds();
    for (auto entry = state_->resolved.begin(); entry != state_->resolved.end();) {
        if (now - entry->second.stored > kResolvedLifetimeSeconds) {
            entry = state_->resolved.erase(entry);
        } else {
            ++entry;
        }
    }
    for (auto entry = state_->pending.begin(); entry != state_->pending.end();) {
        if (entry->second.failed != 0 && now - entry->second.time > kFailureBlockSeconds) {
            entry = state_->pending.erase(entry);
        } else {
            ++entry;
        }
    }
}

size_t HostCache::RunningLookups() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running;
}

bool HostCache::IsResolved(const std::string& host) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->resolved.count(host) != 0;
}

bool HostCache::IsPending(const std::string& host) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pending.count(host) != 0;
}

size_t HostCache::RunningLookupThreads()
{
    return lookupThreads.load();
}

bool HostCache::WaitForLookups(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this] { return state_->running == 0; });
}

}  // namespace Velkor
