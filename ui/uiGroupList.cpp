/*
 * Shows user marks as a list grouped by mark type, with a header row before each group. Reload
 * builds the flat row table from the mark store; ItemView then lends a pooled pack for a row and
 * ties its drawing and taps to that row's index. Taps change the selected row and the checked ids,
 * and the checked ids decide a row's fill when it is painted again. The list view owns its model
 * while the model points back at the list for colours and callbacks, so the order of teardown
 * matters.
 */
#include "ui/uiGroupList.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiKeyboardState.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kHeaderHeightMm = 10.0f;
constexpr float kMarkHeightMm = 15.0f;
// The header text starts this far from the left edge.
constexpr float kHeaderIndentMm = 2.0f;
// The kind text ends this far from the right edge.
constexpr float kKindIndentMm = 1.5f;
// Fractions of a row: the number column's width, the line between name and note, and the fonts.
constexpr float kNumberColumn = 0.2f;
constexpr float kNameBand = 0.6f;
constexpr float kHeaderFont = 0.6f;
constexpr float kMarkFont = 0.25f;
// A share of the name band, not of the row: with a usable row height of 60 pixels the band is 36
// and this font 14.4.
constexpr float kKindFont = 0.4f;

// Pixels of one millimetre at the engine's pixel size.
float UnitPixels()
{
    return 1.0f / PixelSizeMm();
}

std::wstring_view KindText(int32_t prim)
{
    switch (prim) {
    case 1: return Texts::PlotGroups::kPoint;
    case 2: return Texts::PlotGroups::kLine;
    case 3: return Texts::PlotGroups::kArea;
    case 4: return Texts::PlotGroups::kCircle;
    default: return {};
    }
}

// "距500米时明显显示" for a warning mark, "该标绘始终显示" for a free one.
std::wstring NoteText(const UserMark& mark)
{
    if (mark.markType == 0) {
        return std::wstring(Texts::PlotGroups::kAlwaysShown);
    }
    char digits[64];
    // %g keeps six significant digits and drops trailing zeros, so 500 gives "500" and 12.5 gives
    // "12.5".
    std::snprintf(digits, sizeof digits, "%g", mark.toDistance);
    std::wstring text(Texts::PlotGroups::kDistancePrefix);
    text += Utf8ToWide(digits);
    text += Texts::PlotGroups::kHighlightWithinMetres;
    return text;
}

}  // namespace

// --- Model ---

GroupListModel::~GroupListModel() = default;

// Rebuilds the rows from the store and carries the selection over by mark id, since row indexes
// can shift; the checks are dropped.
void GroupListModel::Reload()
{
    int32_t keptId = 0;
    if (selected >= 0 && static_cast<size_t>(selected) < rows.size() && rows[static_cast<size_t>(selected)]) {
        keptId = rows[static_cast<size_t>(selected)]->id;
    }
    // The rows own nothing: header rows point into headers and mark rows at the store's marks, so
    // a mark row is usable only while its mark lives.
    rows.clear();
    headers.clear();
    selected = -1;
    checked.clear();

    if (UserMarkStore* store = InstalledUserMarkStore()) {
        std::lock_guard<std::mutex> lock(store->Mutex());
        const std::vector<UserMark*>& marks = store->Marks();
        // The set sorts the types and removes repeats. Marks of types 1, 0, 1 give five rows:
        // header -1 for type 0, its mark, header -2 for type 1, and its two marks numbered 1 and
        // 2.
        std::set<int32_t> types;
        for (const UserMark* mark : marks) {
            if (mark != nullptr) {
                types.insert(mark->markType);
            }
        }
        int32_t headerId = -1;
        for (const int32_t type : types) {
            auto header = std::make_unique<UserMark>();
            header->id = headerId--;
            header->groupHeader = true;
            header->markType = type;
            rows.push_back(header.get());
            headers.push_back(std::move(header));
            int32_t number = 0;
            for (UserMark* mark : marks) {
                if (mark != nullptr && mark->markType == type) {
                    // This writes into the store's own mark, under the lock taken above.
                    mark->numberInGroup = ++number;
                    rows.push_back(mark);
                }
            }
        }
    }

    // Header ids are negative and handed out anew by each Reload, so a selected header is not
    // restored. A mark that is no longer listed leaves selected at -1.
    if (keptId > 0) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [keptId](const UserMark* row) { return row->id == keptId; });
        if (found != rows.end()) {
            selected = static_cast<int32_t>(found - rows.begin());
        }
    }
}

unsigned GroupListModel::Count()
{
    return static_cast<unsigned>(rows.size());
}

uiPack* GroupListModel::ItemView(unsigned index)
{
    if (index >= rows.size()) {
        return nullptr;
    }
    uiPack* pack = pool.Take();
    // Both handlers capture the index, not the mark, so they look the row up when they run and
    // check it against the table of that moment. They are set on each loan because a pooled pack
    // may last have served another row.
    pack->rootGroup.OnDraw = [this, index](uiView* row, Canvas* canvas) { DrawRow(row, canvas, index); };
    pack->rootGroup.OnTap = [this, index](uiView*, float, float) { TapRow(index); };
    return pack;
}

void GroupListModel::RecycleItemView(unsigned, uiPack* pack)
{
    pool.Give(pack);
}

// At 0.25 mm per pixel a header is 40 pixels high and a mark 60. The width stays as the caller set
// it, and so does the height for an index out of range.
void GroupListModel::ItemSize(unsigned index, float&, float& height)
{
    if (index >= rows.size()) {
        return;
    }
    height = (rows[index]->groupHeader ? kHeaderHeightMm : kMarkHeightMm) * UnitPixels();
}

bool GroupListModel::IsChecked(unsigned index) const
{
    return index < rows.size() && checked.count(rows[index]->id) != 0;
}

void GroupListModel::DrawRow(uiView* row, Canvas* canvas, unsigned index)
{
    if (owner == nullptr || row == nullptr || canvas == nullptr || row->frame.Width() <= 0 ||
        row->frame.Height() <= 0 || rows.empty() || index >= rows.size()) {
        return;
    }
    const UserMark& mark = *rows[index];
    const float unit = UnitPixels();
    const RectF& f = row->frame;
    // One pixel at the top is left unpainted here and parts the rows; fonts and bands scale with
    // the height that remains.
    const float top = f.top + 1;
    const float height = f.bottom - top;
    canvas->SetStrokeColor(owner->lineColor);

    if (mark.groupHeader) {
        canvas->SetFont(kFontMain, kHeaderFont * height, false, false);
        canvas->SetColor(ModeColorInactive());
        canvas->FillRect(f.left, top, f.right, f.bottom);
        canvas->SetTextColor(ModeColorText());
        const std::wstring_view title = mark.markType == 0 ? Texts::PlotGroups::kFreePlot
                                                           : Texts::PlotGroups::kWarningPlot;
        DrawTextAligned(canvas, title, RectF{f.left + kHeaderIndentMm * unit, top, f.right, f.bottom}, 0, 2, false);
        return;
    }

    canvas->SetFont(kFontMain, kMarkFont * height, false, false);
    Color fill = ModeColorPanel();
    const uiRootPack* root = row->RootPack();
    // A check outranks the hover and press colour.
    if (IsChecked(index)) {
        fill = ModeChrome(owner->checkedColor);
    } else if (root != nullptr && root->pressTarget == row &&
               (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        fill = ModeColorPressed();
    }
    canvas->SetLineWidth(1);
    canvas->SetLineCap(LineCap::Flat);
    canvas->SetColor(fill);
    canvas->FillRect(f.left, top, f.right, f.bottom);

    canvas->SetTextColor(ModeColorText());
    const float column = f.left + kNumberColumn * f.Width();
    DrawTextAligned(canvas, std::to_wstring(mark.numberInGroup), RectF{f.left + unit, top, column, f.bottom}, 1, 2,
                    false);

    // With top at 1 and a height of 60, the line between name and note falls at 37.
    const float band = top + kNameBand * height;
    canvas->DrawLine(column, top + unit, column, f.bottom - unit);
    canvas->DrawLine(column, band, f.right, band);

    DrawTextAligned(canvas, Utf8ToWide(mark.markName), RectF{column + unit, top, f.right, band}, 0, 2, false);

    canvas->SetFont(kFontMain, kKindFont * (band - top), false, false);
    canvas->SetTextColor(ModeColorLabel());
    const std::wstring_view kind = KindText(mark.prim);
    if (!kind.empty()) {
        DrawTextAligned(canvas, kind, RectF{column, top, f.right - kKindIndentMm * unit, band}, 2, 2, false);
    }

    // The kind text may have changed the font size, so the note sets the mark font again.
    canvas->SetFont(kFontMain, kMarkFont * height, false, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextAligned(canvas, NoteText(mark), RectF{column + unit, band, f.right, f.bottom}, 0, 2, false);
}

void GroupListModel::TapRow(unsigned index)
{
    const uiKeyboardState& keys = CurrentKeyboardState();
    const bool control = keys.IsControlDown();
    const bool shift = keys.IsShiftDown();
    const unsigned count = Count();
    const bool exists = index < count;
    const auto row = static_cast<int32_t>(index);
    if (shift) {
        if (!control) {
            checked.clear();
        }
        if (exists && (selected < 0 || selected >= static_cast<int32_t>(count))) {
            selected = row;
        }
    } else if (control) {
        if (exists) {
            selected = row;
            const UserMark& mark = *rows[index];
            // erase returns 0 when the id was not checked, so this toggles the mark. A header can
            // be selected this way but not checked.
            if (!mark.groupHeader && checked.erase(mark.id) == 0) {
                checked.insert(mark.id);
            }
        }
    } else if (exists && !rows[index]->groupHeader) {
        // A plain tap leaves just this mark checked; on a header it changes neither the selection
        // nor the checks.
        checked.clear();
        selected = row;
        checked.insert(rows[index]->id);
    }
    if (owner != nullptr) {
        if (uiRootPack* root = owner->RootPack()) {
            root->repaint = true;
        }
        // Called after the state is updated, so the handler sees the new selection. Header rows
        // are reported too, with their negative id.
        if (exists && owner->OnItemTapped) {
            owner->OnItemTapped(rows[index]->id, rows[index]);
        }
    }
}

// --- List ---

uiGroupList::uiGroupList() : ownModel_(std::make_unique<GroupListModel>(this))
{
    SetModel(ownModel_.get());
}

uiGroupList::~uiGroupList()
{
    // The item views go first, while the model that their handlers capture is still alive.
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    // Cleared before the model is destroyed, so the base destructor, which runs after this body,
    // does not meet a dangling pointer.
    model = nullptr;
    ownModel_.reset();
}

uiView* uiGroupList::FindChildAt(float x, float y, const uiHitPredicate& predicate)
{
    // Below the last row the list takes no hit: with a frame top of 0 and 140 pixels of content, a
    // point at y 300 gives null even inside the frame.
    if (y > frame.top + contentLength) {
        return nullptr;
    }
    return uiList::FindChildAt(x, y, predicate);
}

}  // namespace UI
