// The point-style picker: the process-wide point styles (ui/CompositeStyles.h) as a grid five cells wide, each cell
// the style's symbols above its name, drawn with the picker's own chart painter in the presentation library and
// palette of the moment. A tap on a cell chooses that style; Close hides the picker and clears the choice; the owner
// sets attention to ask for a choice, which draws a red frame until the next tap or Close.
//
// The whole grid is the list's one item; it is built afresh whenever the list asks for it.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "render/RasterChartPainter.h"
#include "ui/uiList.h"
#include "ui/uiListModel.h"

namespace Velkor {

class uiPointStyleList;

class uiPointStyleListModel : public uiListModel {
public:
    explicit uiPointStyleListModel(uiPointStyleList* owner) : list(owner) {}
    // Resets the painter and deletes any spare pack.
    ~uiPointStyleListModel() override;

    // Always 1: one item holds the whole grid.
    unsigned Count() override;
    // The grid pack; null without a list, for an index other than 0, or when the painter cannot take the library.
    uiPack* ItemView(unsigned index) override;
    // Deletes the pack.
    void RecycleItemView(unsigned index, uiPack* pack) override;
    // rows × (width / 5 + 2 mm), rows = the point style count divided by 5, rounded up.
    void ItemSize(unsigned index, float& width, float& height) override;

    // Draws cell i: its frame and face, the press and selection looks, the style's symbols and its name.
    void DrawCell(uiView* cell, Canvas* canvas, int index);

    int selectedIndex = -1;
    std::vector<uiPack*> sparePacks;
    RasterChartPainter painter;
    uiPointStyleList* list;
};

// One grid cell.
class uiPointStyleView : public uiView {
public:
    ~uiPointStyleView() override = default;
    uiPointStyleListModel* model = nullptr;
};

class uiPointStyleList : public uiList {
public:
    static constexpr int kColumns = 5;

    // A vertical list with its model, a transparent scroll indicator, the face filled in the main display-mode text
    // colour and the frame drawn over the items.
    uiPointStyleList();
    // Gives the packs back and deletes the model.
    ~uiPointStyleList() override;

    // Hides the list (when it has a host pack: hidden state, pack laid out, repaint), then clears attention and the
    // choice.
    void Close();
    // The tap on cell i: attention cleared, i chosen, the selection callback told.
    void Select(int index);

    uiPointStyleListModel& Model() { return *ownModel_; }

    std::function<void(int)> OnSelect;
    bool attention = false;

private:
    std::unique_ptr<uiPointStyleListModel> ownModel_;
};

}  // namespace Velkor
