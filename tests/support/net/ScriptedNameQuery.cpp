#include "tests/support/net/ScriptedNameQuery.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "net/HostCache.h"

namespace Velkor::TestSupport {

struct NameScriptState {
    enum class Kind { Answer, Fail, Hang };
    struct Entry {
        Kind kind = Kind::Fail;
        std::vector<std::string> addresses;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Entry> script;
    std::map<std::string, size_t> counts;
    size_t total = 0;
    size_t hung = 0;
    bool released = false;
};

namespace {

bool RunQuery(const std::shared_ptr<NameScriptState>& state, const std::string& host,
              std::vector<ResolvedAddress>& answers)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    ++state->counts[host];
    ++state->total;
    state->changed.notify_all();
    auto found = state->script.find(host);
    if (found == state->script.end() || found->second.kind == NameScriptState::Kind::Fail) {
        return false;
    }
    if (found->second.kind == NameScriptState::Kind::Hang) {
        ++state->hung;
        state->changed.notify_all();
        state->changed.wait(lock, [&state] { return state->released; });
        --state->hung;
        state->changed.notify_all();
        return false;
    }
    for (const std::string& text : found->second.addresses) {
        ResolvedAddress answer;
        if (ParseAddressLiteral(answer, text)) {
            answers.push_back(answer);
        }
    }
    return !answers.empty();
}

}  // namespace

ScriptedNameQuery::ScriptedNameQuery() : state_(std::make_shared<NameScriptState>()) {}

ScriptedNameQuery::~ScriptedNameQuery()
{
    ReleaseHung();
}

void ScriptedNameQuery::Answer(const std::string& host, const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script[host] = NameScriptState::Entry{NameScriptState::Kind::Answer, addresses};
}

void ScriptedNameQuery::Fail(const std::string& host)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script[host] = NameScriptState::Entry{NameScriptState::Kind::Fail, {}};
}

void ScriptedNameQuery::Hang(const std::string& host)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script[host] = NameScriptState::Entry{NameScriptState::Kind::Hang, {}};
}

void ScriptedNameQuery::ReleaseHung()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

size_t ScriptedNameQuery::QueryCount(const std::string& host) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->counts.find(host);
    return found != state_->counts.end() ? found->second : 0;
}

size_t ScriptedNameQuery::TotalQueries() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->total;
}

size_t ScriptedNameQuery::HungQueries() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hung;
}

bool ScriptedNameQuery::WaitForQueries(size_t total, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this, total] { return state_->total >= total; });
}

NameQuery ScriptedNameQuery::Query() const
{
    std::shared_ptr<NameScriptState> state = state_;
    return [state](const std::string& host, std::vector<ResolvedAddress>& answers) {
        return RunQuery(state, host, answers);
    };
}

bool WaitForLookupThreads(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (HostCache::RunningLookupThreads() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Velkor::TestSupport
