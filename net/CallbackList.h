// An ordered list of listeners: each Add gives the callable the next id (the first is 1), Remove erases one by id,
// and Fire calls every callable in ascending id order on the calling thread.
//
// Fire works on a copy of the list taken when it begins, so a listener may add or remove listeners (itself
// included): an added one is first called by the next Fire; a removed one is not called again, not even by the Fire
// in progress.
// Not thread-safe: the owner calls it from one thread (the cloud configuration and the space manager: the UI
// thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace Velkor {

template <typename... Args>
class CallbackList {
public:
    using Callback = std::function<void(Args...)>;

    // Stores the callable under a new id and returns the id. An empty callable is stored too and skipped by Fire.
    int64_t Add(Callback callback)
    {
        ++lastId_;
        callbacks_.emplace(lastId_, std::move(callback));
        return lastId_;
    }
    // Erases the id; false when it was not there.
    bool Remove(int64_t id) { return callbacks_.erase(id) != 0; }
    void Fire(Args... args) const
    {
        const std::map<int64_t, Callback> snapshot = callbacks_;
        for (const auto& [id, callback] : snapshot) {
            if (callback && callbacks_.count(id) != 0) {
                callback(args...);
            }
        }
    }
    size_t Size() const { return callbacks_.size(); }
    bool Empty() const { return callbacks_.empty(); }

private:
    int64_t lastId_ = 0;
    std::map<int64_t, Callback> callbacks_;
};

}  // namespace Velkor
