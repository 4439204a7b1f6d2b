// A network client for the manager's tests: it records every callback, and hooks set before registration let a
// test act inside OnConnect and OnPoll. Safe to read from the test thread while the I/O thread runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/NetCli.h"

namespace Velkor::TestSupport {

// Logs what the network manager does to a client so that tests can check it afterwards. Events are
// counted in public atomics, while hosts and received bytes sit behind one mutex and are handed
// out as copies. Hooks run on the thread that makes the callback, after its counter has gone up
// and with the mutex free.
class RecordingClient : public NetCli {
public:
    explicit RecordingClient(int32_t idleSeconds = 0, bool stopOnIdle = false)
    {
        SetIdleTimeout(idleSeconds, stopOnIdle);
    }

    bool BeforeConnect(const std::string& host) override
    {
        {
            // Locked in its own block: a hook that calls Hosts() or Data() would otherwise
            // deadlock on the non-recursive mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            hosts_.push_back(host);
        }
        ++beforeConnects;
        if (beforeConnectHook) {
            beforeConnectHook();
        }
        // Read after the hook, so a hook may clear allowConnect to refuse this very attempt.
        return allowConnect.load();
    }
    void OnConnect(Socket& socket) override
    {
        ++connects;
        if (onConnectHook) {
            onConnectHook(socket);
        }
    }
    void OnData(const uint8_t* bytes, int32_t length) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            // Shows how the bytes were split: reads of 3 and 2 bytes leave five bytes in data_ and
            // {3, 2} here.
            chunks_.push_back(length);
        }
        changed_.notify_all();
    }
    void OnRemoved() override
    {
        ++removed;
        changed_.notify_all();
    }
    void OnSendDrained() override { ++drained; }
    void OnPoll() override
    {
        ++polls;
        if (onPollHook) {
            onPollHook();
        }
    }

    std::string Data() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::vector<int32_t> Chunks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }
    void ClearData()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        data_.clear();
        chunks_.clear();
    }
    std::vector<std::string> Hosts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hosts_;
    }
    bool WaitForData(size_t size, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts the bytes held since the last ClearData, so enough earlier data returns at once;
        // at the timeout the condition decides the result.
        return changed_.wait_for(lock, timeout, [&] { return data_.size() >= size; });
    }

    std::atomic<int> beforeConnects{0};
    std::atomic<int> connects{0};
    std::atomic<int> removed{0};
    std::atomic<int> drained{0};
    std::atomic<int> polls{0};
    std::atomic<bool> allowConnect{true};
    // Set before the client is registered.
    std::function<void()> beforeConnectHook;
    std::function<void(Socket&)> onConnectHook;
    std::function<void()> onPollHook;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string data_;
    std::vector<int32_t> chunks_;
    std::vector<std::string> hosts_;
};

// Bytes 0, 1, 2 ... 250, 0, 1 ... so that a lost, doubled or reordered piece shows.
inline std::string PatternBytes(size_t size, size_t start = 0)
{
    std::string bytes(size, '\0');
    for (size_t index = 0; index < size; ++index) {
        // Start 250 with size 3 gives 250, 0, 1, so a later piece can be checked from its offset.
        bytes[index] = static_cast<char>((start + index) % 251);
    }
    return bytes;
}

}  // namespace Velkor::TestSupport
