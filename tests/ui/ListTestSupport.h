// Helpers of the list tests: a model that logs what its list asks and owns the packs it hands out, and placing a list
// in the 400 × 300 pixel root of an input fixture (5 pixels to the millimetre).
#pragma once

#include <memory>
#include <vector>

#include "InputTestSupport.h"
#include "ui/uiList.h"

namespace Velkor::TestSupport {

// Rows of a fixed length (or of the lengths given), one pack per request taken from its pool or made new; each pack's
// root group carries its item index as tag. Asked and recycled indices are logged; from refuseFrom on it answers
// null.
class CountingModel : public uiListModel {
public:
    CountingModel(unsigned rows, float rowLength) : count(rows), length(rowLength) {}

    unsigned Count() override { return count; }
    uiPack* ItemView(unsigned index) override
    {
        asked.push_back(index);
        if (index >= count || index >= refuseFrom) {
            return nullptr;
        }
        uiPack* pack = nullptr;
        if (!pool.empty()) {
            pack = pool.back();
            pool.pop_back();
        } else {
            made.push_back(std::make_unique<uiPack>());
            pack = made.back().get();
        }
        pack->rootGroup.tag = index;
        return pack;
    }
    void RecycleItemView(unsigned index, uiPack* pack) override
    {
        recycled.push_back(index);
        pool.push_back(pack);
    }
    void ItemSize(unsigned index, float& width, float& height) override
    {
        ++sizeCalls;
        acrossSeen = width > 0 ? width : height;
        const float value = index < lengths.size() ? lengths[index] : length;
        (width > 0 ? height : width) = value;
    }

    unsigned count;
    float length;
    std::vector<float> lengths;
    unsigned refuseFrom = ~0u;
    std::vector<unsigned> asked;
    std::vector<unsigned> recycled;
    std::vector<uiPack*> pool;
    std::vector<std::unique_ptr<uiPack>> made;
    int sizeCalls = 0;
    float acrossSeen = 0;
};

// Gives the list a fixed rectangle in the root, adds it and lays the root out; false when it cannot be added.
inline bool PlaceInRoot(uiRootPack& root, uiView* view, float left, float top, float width, float height)
{
    view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
    view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(top)));
    view->SetWidth(uiDimension::Fixed(uiLength::Px(width)));
    view->SetHeight(uiDimension::Fixed(uiLength::Px(height)));
    if (!root.AddToRoot(view)) {
        return false;
    }
    root.Layout();
    return true;
}

// The item indices of the list's visible packs, in order.
inline std::vector<unsigned> VisibleItems(const uiList& list)
{
    std::vector<unsigned> items;
    for (const uiPack* pack : list.visiblePacks) {
        items.push_back(static_cast<unsigned>(pack->rootGroup.tag));
    }
    return items;
}

}  // namespace Velkor::TestSupport
