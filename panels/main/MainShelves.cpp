/*
 * Places two block shelves in the root group by rules that name the edges of other views instead
 * of fixed coordinates. Each builder sets up its shelf, offers it to the root group and deletes it
 * when refused. The information shelf then gets handlers that pass block moves and removals on to
 * the stored layout, and is filled from that layout last; the tool shelf gets no blocks here and
 * stores nothing.
 */
#include "panels/main/MainShelves.h"

#include <memory>

#include "panels/main/MainViewIds.h"
#include "panels/main/PanelLayout.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/uiHeadTail.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace Velkor {

namespace {

// The shelves' colour word (their scroll indicator).
constexpr Color kShelfColour = 0xFF808080;
// The panel colour with alpha 120, under the information blocks (by day; it darkens with the display mode).
constexpr Color kInformationShelfFill = 0x783B494B;
// Layout units (millimetres).
constexpr float kGapAboveChartTools = 0.5f;
constexpr float kToolShelfWidth = 60.0f;

}  // namespace

void BuildInformationShelf(uiRootPack& root, KeyValueTable* store)
{
    auto* shelf = new UI::TransShelf;
    shelf->indicatorColor = kShelfColour;
    shelf->id = MainViewId::kInformationShelf;
    shelf->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar)));
    shelf->SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, MainViewId::kTitleBar),
                                      uiAnchor::OfId(1.0f, MainViewId::kTitleBar), 1.0f, uiLength{}, uiLength{}));
    shelf->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kTitleBar)));
    // Puts the bottom edge just above the chart tools panel: with that panel's top at 100 mm and
    // the title bar's bottom at 10 mm, the shelf ends at 99.5 mm and is 89.5 mm high.
    shelf->SetHeight(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, MainViewId::kChartToolsPanel),
                                                 uiLength::Mm(-kGapAboveChartTools)));
    shelf->ToggleArrangeMode(&root);
    shelf->head = std::make_shared<uiHeadTail>();
    shelf->tail = std::make_shared<uiHeadTail>();
    if (!root.AddToRoot(shelf)) {
        delete shelf;
        return;
    }
    // The handler set before is copied into the new one and runs after the fill; the other order
    // would paint the fill over its drawing.
    shelf->OnDraw = [draw = shelf->OnDraw](uiView* view, Canvas* canvas) {
        canvas->SetColor(ModeChrome(kInformationShelfFill));
        canvas->DrawRect(view->frame, PaintMode::Fill);
        if (draw) {
            draw(view, canvas);
        }
    };
    shelf->OnBlockMoved = [shelf, store](uiBlock*) { SavePanelOrder(shelf, store); };
    // The id is read before the delete because the layout update still needs it once the block is
    // gone.
    shelf->OnBlockDraggedOff = [shelf, store](uiBlock* block) {
        const int kind = block->BlockId();
        delete block;
        HidePanelInLayout(kind, shelf, store);
    };
    LoadPanelLayout(shelf, store);
}

void BuildToolShelf(uiRootPack& root)
{
    auto* shelf = new UI::TransShelf;
    shelf->indicatorColor = kShelfColour;
    shelf->id = MainViewId::kToolShelf;
    shelf->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolBar)));
    shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(kToolShelfWidth)));
    shelf->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    shelf->SetHeight(uiDimension::Span(uiAnchor::OfId(0.0f, kRootGroupId), uiAnchor::OfId(1.0f, kRootGroupId), 1.0f,
                                       uiLength{}, uiLength{}));
    shelf->ToggleArrangeMode(&root);
    // The handler owns the block it is given, so it must delete it.
    shelf->OnBlockDraggedOff = [](uiBlock* block) { delete block; };
    if (!root.AddToRoot(shelf)) {
        delete shelf;
    }
}

}  // namespace Velkor
