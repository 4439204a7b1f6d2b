/*
 * Shows the mark styles of one kind as tappable rows. The list asks the model for a count, row
 * sizes and row packs; the handlers put on a pack carry the row's index, so each paint looks the
 * style up afresh. A tap goes through Select, which stores the index that the row background
 * compares with at its next paint. Measuring point rows and drawing samples share one painter,
 * which must take the presentation library first and holds a canvas only while a sample is drawn.
 */
#include "ui/uiSymbolList.h"

#include <algorithm>
#include <cmath>

#include "base/PixelSize.h"
#include "chart/ColorTable.h"
#include "render/Canvas.h"
#include "ui/CompositeStyles.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"
#include "ui/uiStyleSample.h"

namespace Velkor {

namespace {

// Heights and padding are millimetres and are divided by the pixel size: with pixels of 0.25 mm a
// 10 mm line row becomes 40 high.
constexpr float kLineRowMm = 10.0f;
constexpr float kAreaRowMm = 20.0f;
constexpr float kPointRowMinimumMm = 8.0f;
constexpr float kPointRowPaddingMm = 2.0f;
constexpr Color kSelectedRow{51, 133, 255, 64};
constexpr Color kPressedRow{15, 134, 154, 64};
constexpr Color kRowLine{128, 128, 128, 255};

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(float v)
{
    return static_cast<int32_t>(std::lround(v));
}

// Lines up the point at self of the view (0 its start, 1 its end) with the point at fraction of
// the view id, moved by offsetMm. For example (1, 1, kRootGroupId, -1) puts the end 1 mm inside
// the end of the root group.
uiDimension FromMm(float self, float fraction, uiViewId id, float offsetMm)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, id), uiLength::Mm(offsetMm));
}



}  // namespace

// Deletes just the packs waiting in sparePacks. Packs still in use by the list have to come back
// through RecycleItemView first, so the list clears its item views while the model is alive.
uiSymbolModel::~uiSymbolModel()
{
    painter.Reset();
    for (uiPack* pack : sparePacks) {
        delete pack;
    }
}

const CompositeStyle* uiSymbolModel::StyleAt(int index) const
{
    // Without this check -1 would turn into the largest size_t in the cast below.
    if (index < 0) {
        return nullptr;
    }
    const CompositeStyleKind kind = mode == uiSymbolMode::Points  ? CompositeStyleKind::Point
                                    : mode == uiSymbolMode::Lines ? CompositeStyleKind::Line
                                                                  : CompositeStyleKind::Area;
    return MarkStyles(kind).At(static_cast<size_t>(index));
}

// The count includes empty slots, so a row number is also the style's index; ItemView answers null
// for the gaps.
unsigned uiSymbolModel::Count()
{
    switch (mode) {
    case uiSymbolMode::Points: return static_cast<unsigned>(PointMarkStyles().Size());
    case uiSymbolMode::Lines: return static_cast<unsigned>(LineMarkStyles().Size());
    case uiSymbolMode::Areas: return static_cast<unsigned>(AreaMarkStyles().Size());
    }
    return 0;
}

uiPack* uiSymbolModel::ItemView(unsigned index)
{
    // Tested before a spare pack is taken, so a refused index leaves the pool as it was.
    if (index >= Count() || StyleAt(static_cast<int>(index)) == nullptr) {
        return nullptr;
    }
    uiPack* pack = nullptr;
    uiView* name = nullptr;
    uiView* sample = nullptr;
    if (!sparePacks.empty()) {
        pack = sparePacks.back();
        sparePacks.pop_back();
        name = pack->FindView(uiSymbolList::kNameViewId);
        sample = pack->FindView(uiSymbolList::kSampleViewId);
    }
    // A spare pack that lacks either child is thrown away and built anew; with no spare at all,
    // pack is null and the delete does nothing.
    if (pack == nullptr || name == nullptr || sample == nullptr) {
        delete pack;
        pack = new uiPack;
        name = new NameView;
        name->id = uiSymbolList::kNameViewId;
        name->SetX(FromMm(0, 0, kRootGroupId, 1));
        name->SetWidth(uiDimension::Span(uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), 0,
                                         uiLength{}, uiLength{}));
        name->SetY(FromMm(0, 0, kRootGroupId, 1));
        name->SetHeight(FromMm(1, 1, kRootGroupId, -1));
        sample = new CSYsView;
        sample->id = uiSymbolList::kSampleViewId;
        // The sample starts 1 mm after the end of the name. As the name starts at 1 mm and has no
        // width, the sample begins 2 mm into the row.
        sample->SetX(FromMm(0, 1, uiSymbolList::kNameViewId, 1));
        sample->SetWidth(FromMm(1, 1, kRootGroupId, -1));
        sample->SetY(FromMm(0, 0, kRootGroupId, 0));
        sample->SetHeight(FromMm(1, 1, kRootGroupId, 0));
        pack->AddToRoot(name);
        pack->AddToRoot(sample);
    }
    const int i = static_cast<int>(index);
    const uiSymbolMode rowMode = mode;
    // The handlers are set on every call, because a reused pack still carries those of the row it
    // served before.
    name->OnDraw = [rowMode](uiView* view, Canvas* canvas) {
        // The row shows no name: only the font a name would take is set.
        if (canvas != nullptr) {
            canvas->SetFont(kFontMain, view->frame.Height() * (rowMode == uiSymbolMode::Lines ? 0.5f : 0.3f), false,
                            false);
            canvas->SetTextColor(Color{0, 0, 0, 255});
        }
    };
    sample->OnDraw = [this, i](uiView* view, Canvas* canvas) { DrawSample(view, canvas, i); };
    pack->rootGroup.OnDraw = [this, i](uiView* row, Canvas* canvas) { DrawRowBackground(row, canvas, i); };
    uiSymbolList* owner = list;
    // The tap goes to the list and not straight to selectedIndex, so that attention is cleared and
    // OnSelect is told too. A model made without a list ignores taps.
    pack->rootGroup.OnTap = [owner, i](uiView*, float, float) {
        if (owner != nullptr) {
            owner->Select(i);
        }
    };
    return pack;
}

// The model owns the pack from here on. It must be handed back only once: a second entry would
// serve two rows and be deleted twice.
void uiSymbolModel::RecycleItemView(unsigned, uiPack* pack)
{
    if (pack != nullptr) {
        sparePacks.push_back(pack);
    }
}

// Sets only the height; the width stays as the caller passed it, since the list is vertical.
void uiSymbolModel::ItemSize(unsigned index, float& width, float& height)
{
    (void)width;
    const float px = PixelSizeMm();
    switch (mode) {
    case uiSymbolMode::Lines: height = kLineRowMm / px; return;
    case uiSymbolMode::Points: {
        // The minimum is stored first, so that the early return and a style without a symbol box
        // both leave a usable height.
        height = kPointRowMinimumMm / px;
        const CompositeStyle* style = StyleAt(static_cast<int>(index));
        if (style == nullptr || !painter.SyncPresentationLibrary()) {
            return;
        }
        if (const std::optional<PixelExtent> box = StyleSymbolUnion(painter, *style)) {
            // The box is in pixels already and only the padding is converted. With 0.25 mm pixels
            // the minimum is 32: a box 30 high gives 30 + 8 = 38, one 20 high gives 28 and so
            // stays at 32.
            height = std::max(height, static_cast<float>(box->y2 - box->y1) + kPointRowPaddingMm / px);
        }
        return;
    }
    // Any other mode is sized as an area, matching the choice in StyleAt.
    default: height = kAreaRowMm / px; return;
    }
}

void uiSymbolModel::DrawRowBackground(uiView* row, Canvas* canvas, int index)
{
    if (row == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = row->frame;
    // Selection is tested first, so a selected row keeps its colour while it is pressed.
    if (index == selectedIndex) {
        canvas->SetColor(kSelectedRow);
        canvas->DrawRect(f, PaintMode::Fill);
    } else if (uiRootPack* root = row->RootPack();
               root != nullptr && root->pressTarget == row &&
               (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        canvas->SetColor(kPressedRow);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    // Drawn after the tint so that the separator stays visible on selected and pressed rows.
    canvas->SetLineWidth(1.0f);
    canvas->SetStrokeColor(kRowLine);
    canvas->DrawLine(f.left, f.bottom, f.right, f.bottom);
}

void uiSymbolModel::DrawSample(uiView* view, Canvas* canvas, int index)
{
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    // The checks that can fail come before the canvas is attached, so these returns have nothing
    // to detach.
    if (f.Width() <= 0 || f.Height() <= 0 || !painter.SyncPresentationLibrary()) {
        return;
    }
    const CompositeStyle* style = StyleAt(index);
    if (style == nullptr) {
        return;
    }
    // Every way out below this point has to call DetachCanvas, or the painter would keep a pointer
    // to a canvas meant for this paint only.
    painter.AttachCanvas(canvas);
    if (mode == uiSymbolMode::Points) {
        // ItemSize measures the same box for the row height, so the symbols and the row agree.
        if (const std::optional<PixelExtent> box = StyleSymbolUnion(painter, *style)) {
            DrawStyleSymbols(painter, *canvas, *style, *box, (f.left + f.right) / 2, (f.top + f.bottom) / 2);
        }
        painter.DetachCanvas();
        return;
    }
    std::vector<IntPoint> points;
    if (mode == uiSymbolMode::Lines) {
        const int32_t m = RoundHalfAway((f.top + f.bottom) / 2);
        points = {IntPoint{RoundHalfAway(f.left), m}, IntPoint{RoundHalfAway(f.right), m}};
    } else {
        // The inset is a quarter of the height on all four sides: a frame 200 wide and 80 high at
        // the origin gives a ring from (20, 20) to (180, 60). The first corner is repeated at the
        // end so that line instructions draw the closing side as well.
        const float g = static_cast<float>(RoundHalfAway(f.Height() * 0.25f));
        const int32_t l = RoundHalfAway(f.left + g);
        const int32_t t = RoundHalfAway(f.top + g);
        const int32_t r = RoundHalfAway(f.right - g);
        const int32_t b = RoundHalfAway(f.bottom - g);
        points = {IntPoint{l, t}, IntPoint{r, t}, IntPoint{r, b}, IntPoint{l, b}, IntPoint{l, t}};
    }
    const auto count = static_cast<int32_t>(points.size());
    const bool areas = mode != uiSymbolMode::Lines;
    // Instructions run in stored order, so a later one paints over an earlier one.
    for (const auto& instruction : style->instructions) {
        switch (instruction->Kind()) {
        case InstKind::LS: {
            const auto& line = static_cast<const InstLS&>(*instruction);
            canvas->SetLineWidth(painter.LinePenWidth(line.width));
            canvas->SetStrokeColor(Color(painter.TableColour(line.colour)));
            if (line.pattern == InstLinePattern::Solid) {
                painter.DrawClippedPolyline(points.data(), count);
            } else if (line.pattern == InstLinePattern::Dashed) {
                painter.DrawDashedPolyline(points.data(), count, painter.DashLength(), painter.DashGap());
            } else {
                painter.DrawDashedPolyline(points.data(), count, painter.DotLength(), painter.DotGap());
            }
            break;
        }
        case InstKind::LC:
            painter.DrawComplexPolyline(points.data(), count,
                                        static_cast<uint16_t>(static_cast<const InstLC&>(*instruction).linestyle));
            break;
        case InstKind::SL: {
            const auto& line = static_cast<const InstSL&>(*instruction);
            painter.DrawPolyline(points.data(), count, painter.LinePenWidth(line.width), painter.TableColour(line.colour),
                                 static_cast<uint8_t>(line.cap), static_cast<uint8_t>(line.join));
            break;
        }
        case InstKind::AC: {
            // The two points of a line sample enclose nothing, so fills are skipped there.
            if (!areas) {
                break;
            }
            const auto& fill = static_cast<const InstAC&>(*instruction);
            const Color colour(painter.ColourAt(fill.colour, fill.alpha));
            // The outline is stroked in the fill's own colour, so the painted area reaches
            // slightly beyond the ring.
            canvas->SetLineWidth(2.0f);
            canvas->SetStrokeColor(colour);
            canvas->SetColor(colour);
            canvas->MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
            for (int32_t k = 1; k < count; ++k) {
                canvas->LineTo(static_cast<float>(points[static_cast<size_t>(k)].x),
                               static_cast<float>(points[static_cast<size_t>(k)].y));
            }
            canvas->ClosePath();
            canvas->EndPath(PaintMode::FillStroke);
            break;
        }
        case InstKind::AP:
            if (areas) {
                painter.FillPatternRing(points.data(), count,
                                        static_cast<uint16_t>(static_cast<const InstAP&>(*instruction).pattern));
            }
            break;
        default: break;
        }
    }
    painter.DetachCanvas();
}

// The model gets this before the list is fully built, which is fine because its constructor only
// stores the pointer.
uiSymbolList::uiSymbolList(uiSymbolMode listMode) : ownModel_(std::make_unique<uiSymbolModel>(listMode, this))
{
    orientation = uiOrientation::Vertical;
    OnDrawBackground = [](uiList* self, Canvas* canvas) {
        if (canvas != nullptr && self->frame.Width() > 0 && self->frame.Height() > 0) {
            canvas->SetColor(Color{255, 255, 255, 255});
            canvas->DrawRect(self->frame, PaintMode::Fill);
        }
    };
    // attention is read at each paint, so the owner only has to set it and have the list
    // repainted.
    OnDrawForeground = [this](uiList* self, Canvas* canvas) { DrawPickerFrame(self, canvas, attention); };
    SetModel(ownModel_.get());
}

// The packs go back while their model still exists. The pointer is then dropped because ownModel_
// is destroyed before the base class destructor runs, which must not find a dangling model.
uiSymbolList::~uiSymbolList()
{
    ClearItemViews();
    model = nullptr;
}

void uiSymbolList::Close()
{
    if (hostPack != nullptr) {
        hostPack->SetViewState(id, uiViewState::Hidden);
        hostPack->Layout();
        if (uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    }
    attention = false;
    // No row has index -1, so nothing is painted as selected; OnSelect is not called for this.
    ownModel_->selectedIndex = -1;
}

void uiSymbolList::Select(int index)
{
    attention = false;
    ownModel_->selectedIndex = index;
    // The callback comes last, so it sees the new choice and may call Close without the choice
    // being set again afterwards. An empty std::function would throw if called.
    if (OnSelect) {
        OnSelect(index);
    }
}

}  // namespace Velkor
