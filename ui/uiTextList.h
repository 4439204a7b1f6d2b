// A list of text rows (or columns, when horizontal): each item is one UTF-8 text drawn in a row of 8 mm (a column of
// 50 mm) with the model's colours, font and alignment. Rows take taps and show the pressed and hover looks, but the
// list reports no selection. Row packs are pooled by the model.
//
// Owners fill the model's items and settings and call ReloadData. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Color.h"
#include "ui/uiList.h"
#include "ui/uiPackPool.h"

namespace Velkor {

class uiTextList;

class uiTextListModel : public uiListModel {
public:
    explicit uiTextListModel(uiTextList* list) : owner(list) {}
    // Deletes every pooled row pack.
    ~uiTextListModel() override;

    unsigned Count() override;
    // A pooled pack (last in, first out) or a new one, drawing the item and taking taps.
    uiPack* ItemView(unsigned index) override;
    void RecycleItemView(unsigned index, uiPack* pack) override;
    // 8 mm rows in a vertical list, 50 mm columns in a horizontal one.
    void ItemSize(unsigned index, float& width, float& height) override;

    // Draws item index into its row view.
    void DrawRow(uiView* row, Canvas* canvas, unsigned index);

    Color backgroundColor{0xC8C8C8C8u};
    Color textColor{0xFF000000u};
    // Empty: the canvas default.
    std::wstring fontFamily;
    // A fraction of the row height, or millimetres when fontSizeInUnits is set.
    float fontSize = 0.5f;
    bool fontSizeInUnits = false;
    bool bold = false;
    bool italic = false;
    // 0 left, 1 centre, 2 right.
    int32_t horizontalAlign = 1;
    // 0 top, 1 bottom, 2 centre.
    int32_t verticalAlign = 2;
    // Millimetres; the padding moves the alignment box without shrinking it.
    float horizontalPadding = 0.0f;
    float verticalPadding = 0.0f;
    Color hoverColor{0xC88A7B64u};
    Color pressedColor{0xC8E8A200u};
    std::vector<std::string> items;
    uiTextList* owner;
    uiPackPool pool;
};

class uiTextList : public uiList {
public:
    // Makes its model and installs DrawBackground and DrawBorder.
    uiTextList();
    // Gives the packs back and deletes the model with its pooled packs.
    ~uiTextList() override;

    uiTextListModel& Model() { return *ownModel_; }

    // The list's frame filled with 0xC8FFFFFF.
    static void DrawBackground(uiList* list, Canvas* canvas);
    // The frame outlined with a 1 pixel line of 0xC8808080.
    static void DrawBorder(uiList* list, Canvas* canvas);

private:
    std::unique_ptr<uiTextListModel> ownModel_;
};

}  // namespace Velkor
