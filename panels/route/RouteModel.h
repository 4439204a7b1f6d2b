// The rows of the route list: a header per section ("我的航线", "共享航线") and one row per route, with the name of
// the current route. Rows are drawn and tapped through pooled item packs; the current route's rows (in either
// section: a name in both stores marks both) are filled 0xE80F539A (by day; it darkens with the display mode) even
// while pressed, other route rows take the pressed colour of the display-mode palette while pressed and its panel
// colour otherwise. Taps on headers do nothing; a tap on a route row hands its name (UTF-8) and section to the
// list's OnSelect.
//
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/Color.h"
#include "ui/uiListModel.h"
#include "ui/uiPackPool.h"

namespace Velkor {
class Canvas;
class uiView;
}  // namespace Velkor

namespace UI {

class RouteList;

// One row of the route list.
struct RouteListRow {
    std::wstring text;
    bool header = false;
    // A route of the shared-route store.
    bool shared = false;
};

class RouteModel : public Velkor::uiListModel {
public:
    // Layout units along the list.
    static constexpr float kHeaderUnits = 10.0f;
    static constexpr float kRouteUnits = 8.0f;
    static constexpr Velkor::Color kCurrentFill{0xE80F539Au};

    explicit RouteModel(RouteList* owner) : list(owner) {}
    // Deletes every pooled pack.
    ~RouteModel() override;

    unsigned Count() override;
    // A pooled pack (or a new one) drawing and taking taps for the row; null past the last row.
    Velkor::uiPack* ItemView(unsigned index) override;
    void RecycleItemView(unsigned index, Velkor::uiPack* pack) override;
    // 10 units for a header, 8 for a route.
    void ItemSize(unsigned index, float& width, float& height) override;

    // Nothing for a row out of range or an empty frame.
    void DrawRow(Velkor::uiView* item, Velkor::Canvas* canvas, unsigned index);
    void TapRow(unsigned index);
    // The fill of a route row: the current fill, the palette's pressed colour while the item is pressed, else its
    // panel colour.
    Velkor::Color RowFill(const Velkor::uiView* item, unsigned index) const;

    std::vector<RouteListRow> rows;
    RouteList* list;
    Velkor::uiPackPool pool;
    // UTF-8.
    std::string currentName;
};

}  // namespace UI
