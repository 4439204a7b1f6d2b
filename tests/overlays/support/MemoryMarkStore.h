// A user mark store that holds its marks in memory, for layers that read the installed store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/UserMarks.h"

namespace Velkor::TestSupport {

class MemoryMarkStore : public UserMarkStore {
public:
    std::mutex& Mutex() override { return mutex_; }
    std::vector<UserMark*>& Marks() override { return pointers_; }
    bool Loaded() const override { return true; }

    // A new mark of the id and kind with the points (world centimetres) and their box.
    UserMark& Add(int32_t id, int32_t prim, std::vector<IntPoint> points = {})
    {
        auto mark = std::make_unique<UserMark>();
        mark->id = id;
        mark->prim = prim;
        SetPoints(*mark, std::move(points));
        pointers_.push_back(mark.get());
        owned_.push_back(std::move(mark));
        return *owned_.back();
    }
    // Replaces the points and the box.
    static void SetPoints(UserMark& mark, std::vector<IntPoint> points)
    {
        mark.points = std::move(points);
        mark.bbox = {};
        if (mark.points.empty()) {
            return;
        }
        mark.bbox = {mark.points[0].x, mark.points[0].y, mark.points[0].x, mark.points[0].y};
        for (const IntPoint& p : mark.points) {
            mark.bbox.x1 = std::min(mark.bbox.x1, p.x);
            mark.bbox.y1 = std::min(mark.bbox.y1, p.y);
            mark.bbox.x2 = std::max(mark.bbox.x2, p.x);
            mark.bbox.y2 = std::max(mark.bbox.y2, p.y);
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<UserMark>> owned_;
    std::vector<UserMark*> pointers_;
};

}  // namespace Velkor::TestSupport
