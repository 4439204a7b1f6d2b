// One pilotage plan under a map-tips popup: the ship's Chinese name and her movement on the left, the pilots, the
// plan time and the passage on the right, on the popup's background. The entry holds its own copy of the plan item,
// so the plan push may change its list meanwhile.
//
// UI thread only.
#pragma once

#include <string>

#include "net/PlanPush.h"
#include "ui/uiView.h"

namespace UI {

class PilotView : public Velkor::uiView {
public:
    PilotView();
    ~PilotView() override;

    // True when the entry shows this plan: the same ship and the same plan time.
    bool ShowsPlan(const Velkor::PlanItem& other) const
    {
        return item.mmsi == other.mmsi && item.planTime == other.planTime;
    }

    // The entry's paint (its OnDraw).
    static void Draw(Velkor::uiView* view, Velkor::Canvas* canvas);

    Velkor::PlanItem item;
};

// The pilots joined with "," (none at the end), or "---" without any.
std::wstring PilotNamesText(const Velkor::PlanItem& item);
// The plan time as local time "%Y-%m-%d %H:%M"; empty when it cannot be converted.
std::wstring PlanTimeText(int64_t planTime);
// The start, and "-" with the end when there is one.
std::wstring PassageText(const Velkor::PlanItem& item);

}  // namespace UI
