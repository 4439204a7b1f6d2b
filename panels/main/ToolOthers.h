// The other-tools panel (view 1018): a narrow strip left of the title bar (its right edge 5 layout units left of the
// title bar's left edge, 8 wide, 24 high, 5 below the top) without a background. The screen build creates it and
// adds it to the root group; its buttons are built by BuildButtons, which has none to build yet.
//
// UI thread only.
#pragma once

#include "ui/uiGroup.h"

namespace UI {

class ToolOthers : public Velkor::uiGroup {
public:
    ToolOthers();
    ~ToolOthers() override;

    // The panel's buttons; the panel must be in the root group already.
    static void BuildButtons(ToolOthers* panel);
};

}  // namespace UI
