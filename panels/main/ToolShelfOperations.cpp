#include "panels/main/ToolShelfOperations.h"

#include "app/ChartEditState.h"
#include "panels/main/MainViewIds.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace Velkor {

void ClearToolShelf(uiShelf* shelf)
{
    if (shelf == nullptr) {
        return;
    }
    // The list lets go of the blocks' packs before they are destroyed.
    shelf->ClearItemViews();
    uiShelfModel& model = shelf->Model();
    while (!model.blocks.empty()) {
        uiBlock* block = model.blocks.back();
        model.blocks.pop_back();
        // A lift's placeholder belongs to the shelf.
        if (block != shelf->placeholder) {
            delete block;
        }
    }
}

void RemoveShelfBlock(uiShelf* shelf, int kind)
{
    if (shelf == nullptr) {
        return;
    }
    uiShelfModel& model = shelf->Model();
    const int index = model.IndexOfBlock(kind);
    if (index < 0) {
        return;
    }
    uiBlock* block = model.blocks[static_cast<size_t>(index)];
    CurrentChartEditState().points.clear();
    model.RemoveBlock(block);
    shelf->ReloadData();
    delete block;
}

uiShelf* FindToolShelf(uiRootPack* root)
{
    return root != nullptr ? dynamic_cast<uiShelf*>(root->FindView(MainViewId::kToolShelf)) : nullptr;
}

void EndChartToolEdit()
{
    ChartEditState& edit = CurrentChartEditState();
    // The edit's points are the tool's only while a bearing line or range marker is edited; then the whole edit
    // ends, so that no later tap takes the stale edit for a mark's or route's. Otherwise they are the points of the
    // mark or route whose editor is open, and they stay with it.
    if (edit.bearingLineTool || edit.rangeMarkerTool) {
        edit.Clear();
    }
    edit.rangeMarkerTool = false;
    edit.bearingLineTool = false;
}

}  // namespace Velkor
