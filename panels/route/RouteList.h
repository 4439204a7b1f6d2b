// The list of the route list block: the routes of both route stores in two sections (RouteModel.h), "还没有航线"
// when there are none. BuildSections refills the rows from the stores; the owner reloads the list after it.
//
// UI thread only; the stores lock themselves.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "panels/route/RouteModel.h"
#include "ui/uiList.h"

namespace UI {

class RouteList : public Velkor::uiList {
public:
    static constexpr Velkor::Color kEmptyTextColour{0xFFC8C8C8u};
    static constexpr float kEmptyTextUnits = 3.8f;

    // Makes its model and installs DrawEmpty as the background.
    RouteList();
    // Gives the packs back, asks for a repaint and deletes the model.
    ~RouteList() override;

    RouteModel& Model() { return *ownModel_; }
    const RouteModel& Model() const { return *ownModel_; }

    // "我的航线" with the local routes, then "共享航线" with the shared ones (a section without routes has no
    // header); the current name from the local store, else from the shared one.
    void BuildSections();
    // With no rows: "还没有航线" centred in the list.
    static void DrawEmpty(Velkor::uiList* list, Velkor::Canvas* canvas);

    // The tapped route: its name (UTF-8) and whether it is a shared one.
    std::function<void(const std::string& name, bool shared)> OnSelect;

private:
    std::unique_ptr<RouteModel> ownModel_;
};

}  // namespace UI
