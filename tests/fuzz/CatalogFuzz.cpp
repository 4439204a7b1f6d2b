// Loads arbitrary bytes as a cell catalogue and, when they load, walks the whole tree and selects cells for a few
// views over it. Nothing may read out of bounds, crash or run without end, and what is selected must be sorted,
// in the catalogue and overlapping the view.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/ByteReader.h"
#include "chart/ChartSet.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

size_t CountItems(const Velkor::CellCatalog& root)
{
    size_t count = 0;
    std::vector<const Velkor::CellCatalog*> stack{&root};
    while (!stack.empty()) {
        const Velkor::CellCatalog* node = stack.back();
        stack.pop_back();
        count += node->Items().size();
        for (int i = 0; i < 4; ++i) {
            if (node->Child(i) != nullptr) {
                stack.push_back(node->Child(i));
            }
        }
    }
    return count;
}

void CheckSelection(const Velkor::ChartSet& set, const Velkor::ViewTransform& view)
{
    using namespace Velkor;
    std::vector<const CatalogCell*> out;
    set.SelectCellsForView(view, 0.25f, out);
    Check(std::is_sorted(out.begin(), out.end(), CellCatalog::CompareCells));
    const DoubleRect world = view.SetWorldRect(
        {double(view.x), double(view.y), double(view.x) + view.width, double(view.y) + view.height}, false);
    for (const CatalogCell* cell : out) {
        Check(set.FindCell(cell->Name) == cell);
        Check(cell->Extent.x1 < world.x2 && world.x1 < cell->Extent.x2 && cell->Extent.y1 < world.y2 &&
              world.y1 < cell->Extent.y2);
        Check(!set.IsOutOfScale(*cell, &view, 0.25f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    ChartSet set("");
    MemReader reader(data, static_cast<int32_t>(std::min<size_t>(size, 0x7FFFFFFF)));
    const bool loaded = set.LoadCatalog(reader);
    Check(loaded == (set.LastCatalogError() == CatalogLoadError::None));
    if (!loaded) {
        Check(set.Cells().empty() && set.ProjectionKind() == CatalogProjection::Wgs84);
        return 0;
    }
    const CellCatalog* root = set.CatalogRoot();
    Check(root != nullptr && CountItems(*root) == set.Cells().size());

    // The whole catalogue, its middle at a closer scale, and the same turned.
    ViewTransform view;
    view.width = 640;
    view.height = 480;
    view.snapToWorldWidth = false;
    view.FitRect(root->Box(), 1.0);
    CheckSelection(set, view);
    view.SetScale(16.0);
    CheckSelection(set, view);
    view.RotateAboutCentre(3000);
    CheckSelection(set, view);
    return 0;
}
