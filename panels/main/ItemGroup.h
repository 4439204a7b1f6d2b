// The target card's three rows (view 500 of the card's pack while it shows a target, panels/main/ItemView.h): from
// the own ship the bearing, range and time to go with the centre button (110 to 113), the target's DCPA and TCPA
// with the CPA switch (120 to 123), and its bow-crossing range and time with the crossing switch (130 to 133), over
// a rounded background (140) that takes the taps between them as a centre tap and swallows pointer moves and
// double taps.
//
// The group keeps copies of the card's values, which the card writes before every paint of the rows; it reads
// nothing else. Texts in the card's narrow font, values in the text colour and units in the caption colour of the
// display-mode palette. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/uiGroup.h"

namespace UI {

class TextView;

// View ids of the rows, in the pack of the popup that holds the card.
namespace CardViewId {
constexpr int32_t kPageGroup = 500;
constexpr int32_t kRowsBackground = 140;
constexpr int32_t kCentreButton = 110;
constexpr int32_t kBearing = 111;
constexpr int32_t kRange = 112;
constexpr int32_t kTimeToGo = 113;
constexpr int32_t kCpaSwitch = 120;
constexpr int32_t kCpaLabel = 121;
constexpr int32_t kDcpa = 122;
constexpr int32_t kTcpa = 123;
constexpr int32_t kBcrSwitch = 130;
constexpr int32_t kBcrLabel = 131;
constexpr int32_t kBcr = 132;
constexpr int32_t kBct = 133;
constexpr int32_t kPointBackground = 3501;
constexpr int32_t kPointTitle = 3502;
constexpr int32_t kPointDistance = 3503;
constexpr int32_t kPointTime = 3504;
}  // namespace CardViewId

// The centre button's pressed look and the switches' on colours.
constexpr uint32_t kCardPressedColour = 0xE89A860F;
constexpr uint32_t kCardCpaOnColour = 0xFFFF0000;
constexpr uint32_t kCardBcrOnColour = 0xFF0000FF;
// The background's fill while it is pressed.
constexpr uint32_t kCardRowsPressedFill = 0xC8E87800;

class ItemGroup : public Velkor::uiGroup {
public:
    ItemGroup() = default;
    ~ItemGroup() override = default;

    // Creates the background and the twelve row views inside the group, which must already be in a pack; their
    // handlers call the callbacks below. Nothing when the group is in no pack or was built before.
    void Build();

    // A tap on the centre button or the background, at the tap point.
    std::function<void(float x, float y)> OnCentre;
    // The switches after a tap flipped them.
    std::function<void(bool on)> OnBcrSwitched;
    std::function<void(bool on)> OnCpaSwitched;

    TextView* background = nullptr;
    // The card's values (the card's units: metres, seconds); bearing "-1" or empty when there is none, range -1
    // when there is none, time to go infinite while the own ship is not closing; the four CPA values -1 when the card
    // has none (all four then read "-.-"), BCR and BCT alone -1 while the own ship has no heading line. The values
    // are kept as the CPA layer gives them: a TCPA of 0 or less (ships opening or without relative motion), a BCT of
    // 0 or less or a negative BCR (no crossing ahead of the own ship) are only shown as "---" by the rows.
    std::wstring bearingText;
    double range = -1.0;
    double timeToGo = -1.0;
    double tcpa = -1.0;
    double dcpa = -1.0;
    double bcr = -1.0;
    double bct = -1.0;
    uint8_t cpaSwitch = 0;
    uint8_t bcrSwitch = 0;
};

// The rounded background of the rows and of the point group, filling the group: panel fill and text colour of the
// palette at every paint, a white border, the pressed fill; a tap calls onCentre (a callback of the group, which
// outlives the view) and pointer moves and double taps stop there. Added to the group with the id; null (nothing
// added) when it cannot be.
TextView* AddCardBackground(Velkor::uiGroup* group, int32_t id, const std::function<void(float x, float y)>& onCentre);

// The rows' texts of one view (value and unit), as the row views paint them: exposed for the tests.
struct CardRowTexts {
    std::wstring value;
    std::wstring unit;

    friend bool operator==(const CardRowTexts&, const CardRowTexts&) = default;
};
CardRowTexts BearingRowTexts(const std::wstring& bearing);
// The range, "-.-" without a unit when the card has none (-1).
CardRowTexts RangeRowTexts(double range);
// The own ship's time to go, "-.-" without a unit when the card has no range or she is not closing (an infinite
// time).
CardRowTexts TimeToGoRowTexts(double range, double timeToGo);
// TCPA: "-.-" for the card's no-value mark (kCardNoValue, which the CPA layer never gives: its TCPA is 0 or more)
// and when it is not a finite number of seconds; "---" while the closest point of approach is not ahead (0 or less:
// ships opening, no relative motion); else the time. A closest point already passed never reads as one to come.
CardRowTexts CpaTimeRowTexts(double seconds);
// The target crosses ahead of the own ship: her bow-crossing time is after now (BCT > 0) and the range is not
// stored negated (BCR >= 0).
bool CrossingAhead(double bcr, double bct);
// The card has bow-crossing values: not both of them its no-value mark (kCardNoValue), which the card sets together.
bool CrossingKnown(double bcr, double bct);
// BCR: "-.-" when the card has no crossing values, "---" when the target does not cross ahead, else the distance.
CardRowTexts CrossingRangeRowTexts(double bcr, double bct);
// BCT: "-.-" when the card has no crossing values, "---" when the target does not cross ahead, "-.-" when the time
// is not a finite number of seconds, else the time.
CardRowTexts CrossingTimeRowTexts(double bcr, double bct);

}  // namespace UI
