// Records the sentences a position source hands on, for tests that wait for them from another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "traffic/SentenceFraming.h"

namespace Velkor::TestSupport {

// Gathers sentences under one mutex: the sink appends on the delivering thread, while a test waits
// for a total and then copies the list.
class SentenceRecorder {
public:
    SentenceFramer::Sink Sink()
    {
        // Captures a bare this, so the recorder must outlive every holder of the sink.
        return [this](std::string_view sentence) {
            {
                std::lock_guard lock(mutex_);
                sentences_.emplace_back(sentence);
            }
            changed_.notify_all();
        };
    }

    std::vector<std::string> Sentences() const
    {
        std::lock_guard lock(mutex_);
        return sentences_;
    }

    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const
    {
        std::unique_lock lock(mutex_);
        // The total counts from construction and is tested before sleeping, so sentences already
        // recorded satisfy it; false means the timeout passed with fewer.
        return changed_.wait_for(lock, timeout, [&] { return sentences_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> sentences_;
};

}  // namespace Velkor::TestSupport
