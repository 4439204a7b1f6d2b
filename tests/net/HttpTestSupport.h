// Helpers of the HTTP client tests: a record of what a request reported through its callbacks, and a request run
// on a thread of its own with a bounded wait for its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/RawHttp.h"

namespace Velkor::TestSupport {

// What one Perform reported, in order: "headers", "body" (once per run of body pieces), then "complete" or
// "error". Safe to read from the test thread while the request runs on another.
class HttpOutcome {
public:
    void Watch(RawHttp& http)
    {
        http.responseHeaders = &headers;
        http.OnHeaders = [this](HttpCli&) { Add("headers"); };
        http.OnBody = [this](HttpCli&, const char* bytes, uint32_t length) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (events_.empty() || events_.back() != "body") {
                events_.push_back("body");
            }
            body_.append(bytes, length);
            bodyBytes.store(body_.size());
        };
        http.OnComplete = [this](HttpCli&) { Add("complete"); };
        http.OnError = [this](HttpCli&) { Add("error"); };
    }

    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string Body() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }
    bool Completed() const { return Last() == "complete"; }
    bool Failed() const { return Last() == "error"; }
    // Exactly one of complete and error, as the last event.
    bool EndedOnce() const
    {
        const std::vector<std::string> events = Events();
        size_t ends = 0;
        for (const std::string& event : events) {
            ends += event == "complete" || event == "error" ? size_t{1} : size_t{0};
        }
        return ends == 1 && (events.back() == "complete" || events.back() == "error");
    }

    HttpResponseHeaders headers;  // written only by the request's thread; read after it ended
    std::atomic<size_t> bodyBytes{0};

private:
    void Add(const char* event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::string Last() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.empty() ? std::string() : events_.back();
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::string body_;
};

// Performs the request on a thread of its own. Wait gives it a bounded time to end; a request that has not ended
// by then is aborted (so the thread can be joined) and Wait returns false.
class BackgroundRequest {
public:
    explicit BackgroundRequest(RawHttp& http)
        : http_(http), thread_([this] {
              http_.Perform();
              ended_.store(true);
          })
    {
    }
    ~BackgroundRequest()
    {
        if (thread_.joinable()) {
            http_.abortFlag.store(1);
            thread_.join();
        }
    }
    BackgroundRequest(const BackgroundRequest&) = delete;
    BackgroundRequest& operator=(const BackgroundRequest&) = delete;

    bool Ended() const { return ended_.load(); }
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool ended = ended_.load();
        if (!ended) {
            http_.abortFlag.store(1);
        }
        thread_.join();
        return ended;
    }

private:
    RawHttp& http_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// Waits until the condition holds, checking every millisecond; false when the time ran out first.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Velkor::TestSupport
