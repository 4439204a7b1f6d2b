// A list of views that the owner hands in, one item per view, each with its length along the list. The list owns
// the views. Its model keeps one pack per item for the list's life, so a view stays in its pack while it scrolls in
// and out; with a spacing, each view sits in a wrapper form that leaves the gap before it.
//
// Owners append entries, set the spacing and call ReloadData. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ui/uiList.h"
#include "ui/uiValues.h"

namespace Velkor {

class uiForm;
class uiViewList;

class uiViewListModel : public uiListModel {
public:
    explicit uiViewListModel(uiViewList* list) : owner(list) {}
    // Drops every pack (the views in them are left to the list).
    ~uiViewListModel() override;

    unsigned Count() override;
    // The item's cached pack, or a new one holding its view (in a wrapper form when the list has a spacing); null
    // for an index out of range, an entry without a view, or a view that cannot join the pack.
    uiPack* ItemView(unsigned index) override;
    // Keeps the pack under the index for the next ItemView of the same item.
    void RecycleItemView(unsigned index, uiPack* pack) override;
    // The entry's size in pixels plus the spacing; the last item gets the spacing twice.
    void ItemSize(unsigned index, float& width, float& height) override;

    // Empties every cached pack and wrapper form without deleting the owner's views (each view gets OnDetach and is
    // free to join another pack), then deletes the packs and forms.
    void DropCache();

    uiViewList* owner;
    std::map<unsigned, uiPack*> cache;
    std::set<uiForm*> wrappers;

private:
    // The spacing in pixels at the owner's display scale.
    float SpacingPixels() const;
};

class uiViewList : public uiList {
public:
    struct Entry {
        // Owned by the list.
        uiView* view = nullptr;
        uiSizeValue size;
    };

    // Makes its model and attaches it.
    uiViewList();
    // Gives the packs back, deletes the model, then deletes every view it still holds.
    ~uiViewList() override;

    // Like the list's, but every item gets a new pack.
    void ReloadData() override;
    // The views in item order, taken out of their packs: the entries are removed and the views belong to the caller,
    // who calls ReloadData before the list draws again.
    std::vector<uiView*> GetViews();

    std::vector<Entry> entries;
    // A gap before every item and after the last.
    uiLength spacing;

private:
    std::unique_ptr<uiViewListModel> ownModel_;
};

}  // namespace Velkor
