// The symbol picker: the process-wide styles of one kind (ui/CompositeStyles.h) as a vertical list, each row a
// sample of the style drawn with the picker's own chart painter: a symbol group (points), a horizontal line (lines)
// or a small square with its fill and outline (areas). A tap on a row chooses that style; Close hides the picker and
// clears the choice; the owner sets attention to ask for a choice, which draws a red frame until the next tap or
// Close.
//
// Each row is a pack whose root group holds a name view (id 1, which takes no width and shows no text) and the
// sample view (id 2). Row packs handed back by the list are kept and reused.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/RasterChartPainter.h"
#include "ui/uiList.h"
#include "ui/uiListModel.h"

namespace Velkor {

class uiSymbolList;
struct CompositeStyle;

// The kinds of style a symbol picker lists.
enum class uiSymbolMode : uint8_t { Points = 1, Lines = 2, Areas = 3 };

class uiSymbolModel : public uiListModel {
public:
    uiSymbolModel(uiSymbolMode listMode, uiSymbolList* owner) : mode(listMode), list(owner) {}
    // Resets the painter and deletes the spare packs.
    ~uiSymbolModel() override;

    // The number of styles of the mode's list (0 for a mode that is none of the three).
    unsigned Count() override;
    // The row of style index: a spare pack or a new one, its handlers installed for the index; null for an index out
    // of range or an empty slot.
    uiPack* ItemView(unsigned index) override;
    // Keeps the pack for reuse.
    void RecycleItemView(unsigned index, uiPack* pack) override;
    // Lines: 10 mm. Points: the height of the style's symbols + 2 mm, at least 8 mm (8 mm without the style or a
    // painter that can take the library). Areas: 20 mm.
    void ItemSize(unsigned index, float& width, float& height) override;

    // The style at the index of the mode's list (areas for any mode but points and lines), or null.
    const CompositeStyle* StyleAt(int index) const;
    // The row's background: the selection or press colour, and a grey line along its bottom.
    void DrawRowBackground(uiView* row, Canvas* canvas, int index);
    // The sample of style index in the view's frame.
    void DrawSample(uiView* view, Canvas* canvas, int index);

    std::vector<uiPack*> sparePacks;
    RasterChartPainter painter;
    int selectedIndex = -1;
    uiSymbolMode mode;
    uiSymbolList* list;
};

// The view beside a sample that would hold the style's name; it takes no width and shows nothing.
class NameView : public uiView {
public:
    ~NameView() override = default;
};

// The view that draws a style's sample.
class CSYsView : public uiView {
public:
    ~CSYsView() override = default;
};

class uiSymbolList : public uiList {
public:
    static constexpr uiViewId kNameViewId = 1;
    static constexpr uiViewId kSampleViewId = 2;

    // A vertical list of the mode's styles with its model, the face filled white and the frame drawn over the rows.
    explicit uiSymbolList(uiSymbolMode listMode);
    // Gives the packs back and deletes the model.
    ~uiSymbolList() override;

    // Hides the list (when it has a host pack: hidden state, pack laid out, repaint), then clears attention and the
    // choice.
    void Close();
    // The tap on row i: attention cleared, i chosen, the selection callback told.
    void Select(int index);

    uiSymbolModel& Model() { return *ownModel_; }

    std::function<void(int)> OnSelect;
    bool attention = false;

private:
    std::unique_ptr<uiSymbolModel> ownModel_;
};

}  // namespace Velkor
