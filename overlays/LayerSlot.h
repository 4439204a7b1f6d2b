// A process-wide handle on one layer that code outside the layer lists reaches (the CPA layer for the target card,
// the meeting layer for the main window's hit test). It holds the layer weakly: the view's list owns the layer, and
// once shutdown has emptied the list the handle finds nothing instead of a freed layer; the next first paint makes a
// new layer and sets the handle to it.
//
// Any thread; the handle is guarded by its own mutex, held only to copy it.
#pragma once

#include <memory>
#include <mutex>

namespace Velkor {

template <typename Layer>
class LayerSlot {
public:
    void Set(const std::shared_ptr<Layer>& layer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        layer_ = layer;
    }
    // The layer while something (the view's list) still owns it; null otherwise.
    std::shared_ptr<Layer> Get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return layer_.lock();
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<Layer> layer_;
};

}  // namespace Velkor
