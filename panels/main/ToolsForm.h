// The chart tools panel (view 1017): the panel under the information shelf, as wide as the title bar and level with
// it, 32.9 layout units high at the bottom of the screen, filled with the panel colour. The screen build creates it
// and adds it to the root group; its chart tools are built by BuildChartTools, which has none to build yet.
//
// UI thread only.
#pragma once

#include "ui/uiGroup.h"

namespace UI {

class ToolsForm : public Velkor::uiGroup {
public:
    ToolsForm();
    ~ToolsForm() override;

    // The panel's chart tools; the panel must be in the root group already.
    static void BuildChartTools(ToolsForm* panel);
};

}  // namespace UI
