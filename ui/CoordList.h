// The list of the points being edited (ui/EditPoints.h) that the route and mark coordinate editors show: one row per
// point with its number, latitude and longitude, and taps that change the selection as a desktop list does: a plain
// tap selects the row alone, Ctrl toggles it, Shift selects the range from the anchor (the last row tapped without
// Shift), Ctrl with Shift adds that range. After every tap the owner's tap callback gets the row's index.
//
// Rows are 6 mm high by default (divided by PixelSizeMm); owners reload the list whenever the points change. By day the
// list is a light sheet with dark rows; at dusk and at night it lies on the mode's panel colour with light rows.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "ui/uiList.h"
#include "ui/uiListModel.h"
#include "ui/uiPackPool.h"

namespace UI {

class CCoordList;

class CCoordModel : public Velkor::uiListModel {
public:
    explicit CCoordModel(CCoordList* owner) : list(owner) {}
    // Deletes the spare row packs.
    ~CCoordModel() override;

    // The number of points.
    unsigned Count() override;
    // A spare row pack (or a new one) drawing and taking taps for the point; null past the last point.
    Velkor::uiPack* ItemView(unsigned index) override;
    // Keeps the pack for reuse.
    void RecycleItemView(unsigned index, Velkor::uiPack* pack) override;
    // The list's row height.
    void ItemSize(unsigned index, float& width, float& height) override;

    // The latitude and longitude texts of a point: degrees and decimal minutes with the hemisphere in format 0,
    // degrees, minutes and seconds otherwise.
    static void PositionTexts(const Velkor::DoublePoint& point, int format, std::wstring& latitude,
                              std::wstring& longitude);
    void DrawRow(Velkor::uiView* row, Velkor::Canvas* canvas, int index);
    // Changes the selection for a tap on the row by the keys held (see above), then calls the tap callback.
    void TapRow(int index);

    CCoordList* list;
    Velkor::uiPackPool sparePacks;
    // The last point tapped without Shift; -1 for none.
    int anchor = -1;
    // 0 degrees and decimal minutes; any other value degrees, minutes and seconds.
    int format = 0;
};

class CCoordList : public Velkor::uiList {
public:
    // A vertical list with its model, the face filled in the main display-mode text colour.
    CCoordList();
    // Gives the packs back and deletes the model.
    ~CCoordList() override;

    CCoordModel& Model() { return *ownModel_; }

    std::function<void(int)> OnTapRow;
    // Millimetres.
    unsigned rowHeight = 6;

private:
    std::unique_ptr<CCoordModel> ownModel_;
};

}  // namespace UI
