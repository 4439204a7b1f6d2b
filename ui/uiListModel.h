// What a list shows: the number of its items, the pack that draws each and the length of each along the list's axis.
// A model has no data of its own here; each model keeps what it needs. A list never owns its model (the ready-made
// lists that make their own models delete them).
//
// UI thread only.
#pragma once

namespace Velkor {

class uiPack;

class uiListModel {
public:
    uiListModel() = default;
    virtual ~uiListModel() = default;
    uiListModel(const uiListModel&) = delete;
    uiListModel& operator=(const uiListModel&) = delete;

    virtual unsigned Count() = 0;
    // The pack that shows the item, or null (the list then stops filling its visible range there).
    virtual uiPack* ItemView(unsigned index) = 0;
    // Takes back the pack of an item that left the visible range: the model may pool it, cache it by index or
    // ignore the call.
    virtual void RecycleItemView(unsigned index, uiPack* pack) = 0;
    // Writes the item's length along the scroll axis into width (horizontal list) or height (vertical list). The
    // list passes the other one filled with its own size across the axis and the one to be written set to 0.
    virtual void ItemSize(unsigned index, float& width, float& height) = 0;
};

}  // namespace Velkor
