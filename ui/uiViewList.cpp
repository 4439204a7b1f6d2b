/*
 * Puts each view the owner supplied into a pack of its own the first time the list asks for that
 * item, and keeps the pack under the item's index. A pack deletes the views it still holds, so
 * teardown takes the views out before it deletes packs. The list and its model share the entries
 * and the cached packs: ReloadData, GetViews and the destructor first call ClearItemViews and only
 * then let the model drop the cache.
 */
#include "ui/uiViewList.h"

#include <algorithm>

#include "ui/uiForm.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Takes every view out of the pack without deleting any (each gets OnDetach and may join another pack).
void EmptyPack(uiPack& pack)
{
    pack.RemoveView(kRootGroupId, false);
}

}  // namespace

uiViewListModel::~uiViewListModel()
{
    DropCache();
}

unsigned uiViewListModel::Count()
{
    return owner != nullptr ? static_cast<unsigned>(owner->entries.size()) : 0;
}

float uiViewListModel::SpacingPixels() const
{
    return owner != nullptr ? owner->spacing.Pixels(owner->DisplayScale()) : 0.0f;
}

// The cache is keyed by index, not by view, and is consulted before the range check. After entries
// change, an index keeps yielding its old pack until DropCache runs.
uiPack* uiViewListModel::ItemView(unsigned index)
{
    const auto cached = cache.find(index);
    if (cached != cache.end()) {
        return cached->second;
    }
    if (owner == nullptr || index >= owner->entries.size() || owner->entries[index].view == nullptr) {
        return nullptr;
    }
    const uiViewList::Entry& entry = owner->entries[index];
    auto* pack = new uiPack;
    const float gap = SpacingPixels();
    if (gap > 0) {
        auto* form = new uiForm;
        const float size = ResolveSize(entry.size, owner->DisplayScale());
        const uiDimension spanAcross =
            uiDimension::Span(uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), 1, {}, {});
        const uiDimension start = uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId));
        const uiDimension afterGap = uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(gap));
        const uiDimension length = uiDimension::Fixed(uiLength::Px(size));
        // Along the list the form starts after the gap, across it the form covers the pack. With a
        // gap of 4 and a size of 20 pixels it lies from 4 to 24.
        if (owner->orientation == uiOrientation::Horizontal) {
            form->SetX(afterGap)->SetWidth(length)->SetY(start)->SetHeight(spanAcross);
        } else {
            form->SetX(start)->SetWidth(spanAcross)->SetY(afterGap)->SetHeight(length);
        }
        if (!form->pack.AddToRoot(entry.view)) {
            delete form;
            delete pack;
            return nullptr;
        }
        if (!pack->AddToRoot(form)) {
            // The form already holds the owner's view here, and deleting it would delete that view
            // too.
            EmptyPack(form->pack);
            delete form;
            delete pack;
            return nullptr;
        }
        wrappers.insert(form);
    } else if (!pack->AddToRoot(entry.view)) {
        delete pack;
        return nullptr;
    }
    cache[index] = pack;
    return pack;
}

void uiViewListModel::RecycleItemView(unsigned index, uiPack* pack)
{
    if (pack == nullptr) {
        return;
    }
    const auto cached = cache.find(index);
    if (cached == cache.end()) {
        cache[index] = pack;
    }
    // Every pack this model gives out is cached under its index from the start, so nothing else arrives here.
}

void uiViewListModel::ItemSize(unsigned index, float& width, float& height)
{
    if (owner == nullptr || index >= owner->entries.size()) {
        return;
    }
    // Clamped at zero to match ItemView, which makes no wrapper for a gap of zero or less. Three
    // items of 20 pixels with a spacing of 4 measure 24, 24 and 28. Only the length along the list
    // is written.
    const float gap = std::max(0.0f, SpacingPixels());
    float length = ResolveSize(owner->entries[index].size, owner->DisplayScale()) + gap;
    if (index + 1 == owner->entries.size()) {
        length += gap;
    }
    if (owner->orientation == uiOrientation::Horizontal) {
        width = length;
    } else {
        height = length;
    }
}

void uiViewListModel::DropCache()
{
    // Wrapper forms are emptied first, which frees the owner's views, then the cached packs, which
    // frees the forms or unwrapped views. Only then is anything deleted: a form still inside its
    // pack would be deleted twice, and a view still inside a form would die with it.
    for (uiForm* form : wrappers) {
        EmptyPack(form->pack);
    }
    for (auto& [index, pack] : cache) {
        EmptyPack(*pack);
    }
    for (uiForm* form : wrappers) {
        delete form;
    }
    for (auto& [index, pack] : cache) {
        delete pack;
    }
    wrappers.clear();
    cache.clear();
}

uiViewList::uiViewList() : ownModel_(std::make_unique<uiViewListModel>(this))
{
    SetModel(ownModel_.get());
}

uiViewList::~uiViewList()
{
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    // Detached before the model is destroyed, so the base class is not left with a dangling
    // pointer. Destroying the model drops its cache, which takes the views out of their packs
    // before the loop deletes them.
    model = nullptr;
    ownModel_.reset();
    for (Entry& entry : entries) {
        delete entry.view;
    }
    entries.clear();
}

void uiViewList::ReloadData()
{
    ClearItemViews();
    width = 0;
    height = 0;
    contentLength = 0;
    itemStarts.clear();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    if (ownModel_ != nullptr) {
        ownModel_->DropCache();
    }
    Relayout();
}

std::vector<uiView*> uiViewList::GetViews()
{
    // The views leave their packs now, so the caller may delete them or add them elsewhere at once.
    ClearItemViews();
    if (ownModel_ != nullptr) {
        ownModel_->DropCache();
    }
    itemStarts.clear();
    contentLength = 0;
    std::vector<uiView*> views;
    views.reserve(entries.size());
    for (Entry& entry : entries) {
        views.push_back(entry.view);
    }
    entries.clear();
    return views;
}

}  // namespace Velkor
