// The route list block (kind 12) of the tool shelf: the routes of both stores (RouteList.h), a title row "航线" with
// its close button, and the buttons "添加" (a new own route, named with the input form), "删除" (the current own
// route, after a confirmation), "编辑" (the current own route's waypoints), "取消航线" (no current route) and
// "反转航线" (the current route turned round). A tap on a route makes it current.
//
// The choice is kept in the settings record and, while the settings store is open, in "RouteName", "RouteReverse"
// and "RouteLocation" (written in that order), so that the start-up restores it. "RouteReverse" is the reversed flag
// of the store that holds the current route, so an own route's reversal survives a restart too.
//
// "添加" and "编辑" set up the chart edit state for the route and put a waypoint editor (kind 13) where the route
// list stood: a new one made by WaypointEditor().make, or the one the tool shelf already holds, moved there, so that
// exactly one stands there. Without a maker the edit state is set up and the route list stays.
//
// The block may be removed from the shelf by its own handlers (close, "添加", "编辑"); it is then destroyed only once
// the outermost of its handlers has returned.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/uiBlock.h"

namespace Velkor {
class Canvas;
class uiRootPack;
class uiShelf;
class uiView;
}  // namespace Velkor

namespace UI {

class FormTitle;
class InputForm;
class RouteList;
class TextView;

class BkNewRoute : public Velkor::uiBlock {
public:
    static constexpr int kKind = 12;
    static constexpr int kWaypointEditorKind = 13;
    static constexpr int kCoordinateEditorKind = 14;
    static constexpr Velkor::uiViewId kAddId = 1;
    static constexpr Velkor::uiViewId kDeleteId = 2;
    static constexpr Velkor::uiViewId kEditId = 3;
    static constexpr Velkor::uiViewId kListId = 4;
    static constexpr Velkor::uiViewId kCancelRouteId = 5;
    static constexpr Velkor::uiViewId kReverseId = 6;
    // Layout units: the height without a shelf, and the two button rows.
    static constexpr float kUnhostedUnits = 120.0f;
    static constexpr float kButtonRowUnits = 8.0f;
    static constexpr Velkor::Color kBackground{0xD0808080u};

    // What makes and refreshes the waypoint editor, set by the folder that builds it.
    struct WaypointEditorSeam {
        // A new editor for the route of the chart edit state, or null.
        std::function<Velkor::uiBlock*()> make;
        // Reloads an editor's waypoint list after the edit state changed.
        std::function<void(Velkor::uiBlock* editor)> reload;
    };
    static WaypointEditorSeam& WaypointEditor();

    // The views with their rules, handlers and colours, and an empty list; the opener fills and reloads the list.
    BkNewRoute();
    ~BkNewRoute() override;

    int BlockId() const override { return kKind; }
    // The host shelf's width.
    float Width() const override;
    // The host shelf's frame height, 120 units without one.
    float Height() const override;

    // The actions (see the top of this file). Each may destroy the block when called from outside its handlers.
    void SelectRoute(const std::string& name, bool shared);
    void CancelRoute();
    void ReverseRoute();
    void AddRoute();
    // The input form's judge of a new name: false keeps the form open.
    bool ConfirmNewRoute(InputForm* form, const std::wstring& text);
    void DeleteRoute();
    void DeleteConfirmed(const std::string& name);
    void EditRoute();
    // The close button: OnClose, then the block leaves its shelf and is destroyed.
    void Close();

    // The name (UTF-8) is that of a route of either store, compared exactly.
    static bool RouteNameExists(const std::string& name);

    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);
    // The palette's white on its slate at every drawing, then the text view's own drawing.
    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    std::function<void()> OnClose;
    RouteList* list = nullptr;
    FormTitle* titleRow = nullptr;

private:
    // Counts the running handlers of the block; the last one to end destroys a block retired meanwhile.
    class HandlerScope {
    public:
        explicit HandlerScope(BkNewRoute* block);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        BkNewRoute* block_;
    };

    Velkor::uiRootPack* Root() const;
    Velkor::uiShelf* ToolShelf() const;
    void Rebuild();
    void Toast(std::string_view utf8) const;
    void ShowNotice(std::wstring_view title, std::wstring_view message) const;
    // Takes the block out of its shelf (reloaded) and destroys it, or marks it for its running handler to destroy.
    void Retire();
    // The waypoint editor in the route list's place; false (nothing changed) without a maker or a tool shelf.
    bool PutWaypointEditorInPlace();

    int handlerDepth_ = 0;
    bool retired_ = false;
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

}  // namespace UI
