// The target card's point group (view 500 of the card's pack while it shows a chart point, panels/main/ItemView.h):
// the bearing from the own ship to the point as its title, the distance and the time to go below it, over a rounded
// background (3501) whose taps centre the chart on the point and which swallows pointer moves and double taps.
//
// Refresh takes the card's values before every paint of the group; the group reads nothing else. Texts in the
// card's narrow font. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/uiGroup.h"

namespace UI {

class ImageGroup : public Velkor::uiGroup {
public:
    ImageGroup() = default;
    ~ImageGroup() override = default;

    // Creates the background (3501), the title (3502), the distance line (3503) and the time line (3504) inside the
    // group, which must already be in a pack. Nothing when it is in no pack or was built before.
    void Build();
    // Takes the card's bearing text ("-1" or empty for none), range (-1 for none) and time to go (infinite while the
    // own ship is not closing): the title is the bearing with "°" or "---"; the distance "-.-" without a unit when
    // there is no range; the time "-.-" without a unit while not closing, and empty (the line shows "---") when
    // there is no range. Title and value sizes become 3.5 layout units.
    void Refresh(const std::wstring& bearing, double range, double timeToGo);

    // A tap on the background, at the tap point.
    std::function<void(float x, float y)> OnCentre;

    std::wstring title;
    // 0: the caption colour.
    uint32_t titleColour = 0;
    std::wstring distanceValue;
    std::wstring distanceUnit;
    std::wstring timeValue;
    std::wstring timeUnit;
    // Pixels.
    float titleSize = 0.0f;
    float valueSize = 0.0f;

private:
    bool built_ = false;
};

}  // namespace UI
