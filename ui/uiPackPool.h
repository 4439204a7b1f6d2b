// The row packs a list model takes back from its list and hands out again, so that scrolling reuses packs instead of
// making one per row. The pool owns the packs it holds and deletes them with itself; a pack it hands out belongs to
// the list until it comes back.
//
// UI thread only.
#pragma once

#include <vector>

#include "ui/uiPack.h"

namespace Velkor {

class uiPackPool {
public:
    uiPackPool() = default;
    uiPackPool(const uiPackPool&) = delete;
    uiPackPool& operator=(const uiPackPool&) = delete;
    ~uiPackPool() { Clear(); }

    // The pack given back last, or a new one; made is set when the pack is new (its fixed handlers can be set once).
    uiPack* Take(bool* made = nullptr)
    {
        if (made != nullptr) {
            *made = packs_.empty();
        }
        if (packs_.empty()) {
            return new uiPack;
        }
        uiPack* pack = packs_.back();
        packs_.pop_back();
        return pack;
    }
    // Takes a pack back; null is ignored.
    void Give(uiPack* pack)
    {
        if (pack != nullptr) {
            packs_.push_back(pack);
        }
    }
    // Deletes every pack held.
    void Clear()
    {
        for (uiPack* pack : packs_) {
            delete pack;
        }
        packs_.clear();
    }
    size_t Size() const { return packs_.size(); }

private:
    std::vector<uiPack*> packs_;
};

}  // namespace Velkor
