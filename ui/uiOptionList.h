// A row of radio options: each option a block with a circle and a text, the chosen one with a disc in its circle.
// Options are added in order and take the values 0, 1, 2 ...; a tap chooses an option (reported again when it is
// already chosen) unless the list is locked. Each option takes an equal share of the list's width and its whole
// height; the owner sets the list's orientation to horizontal before adding options.
//
// Sizes are millimetres divided by PixelSizeMm; colours are the display-mode text colour and the toolkit palette.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/uiShelf.h"

namespace Velkor {

class uiOptionItem : public uiBlock {
public:
    // The block with its draw and tap handlers on its pack's root group.
    uiOptionItem();
    ~uiOptionItem() override = default;

    // 0: an option is no block of a kind that shelves look for.
    int BlockId() const override;
    // The owning option list's width divided by its number of options; 12 mm outside an option list.
    float Width() const override;
    // The owning option list's height; 0 outside an option list.
    float Height() const override;

    // Nothing for a frame narrower or lower than 4 mm or for an option without a value; otherwise the radio circle
    // (filled in the hover colour while the mouse is over the option), the chosen disc and the text.
    static void Draw(uiOptionItem* item, uiView* content, Canvas* canvas);

    std::function<void(int)> OnTapOption;
    int value = -1;
    std::wstring text;
    bool selected = false;
    // The right edge of the text drawn last, pixels from the block's left edge.
    float measuredWidth = 0.0f;
};

}  // namespace Velkor

namespace UI {

class uiOptionList : public Velkor::uiShelf {
public:
    // No option, none chosen; the layout handler keeps the list's size and reloads the options.
    uiOptionList();
    ~uiOptionList() override = default;

    // Appends an option with the next value and the text, and reloads the list.
    void AddOption(std::wstring optionText);
    // Marks the option with the value chosen and every other one not; the list's choice becomes the value when an
    // option has it. Without such an option every option is unmarked and the list's choice stays. No repaint.
    void SetSelected(int value);
    // A tap on the option with the value: nothing while locked; else SetSelected and the selection callback.
    void TapOption(int value);

    int optionCount = 0;
    int selectedValue = -1;
    std::function<void(int)> OnSelect;
    // Pixels, written by the layout handler.
    float listHeight = 0.0f;
    float listWidth = 0.0f;
    bool locked = false;
};

}  // namespace UI
