// The settings block (kind 5) of the tool shelf: a title row "设置" with its close button (and a back button while a
// page lies below the current one) over the page root, which shows one settings page at a time. The block opens on
// the main menu (page 1); rows push further pages, and Back rebuilds the page below from the settings record, so a
// value changed on a page shows on the page below at once. Only the current page exists; the pages below it are
// kept as numbers and titles.
//
// The page numbers with a page: 1 the main menu (MainMenuPage.h). The pages 2 to 14 (display, own ship, other ships,
// safety, chart display, ship display) are built by CreateSettingsPage once their folders fill the page maker
// (SettingsPageMaker); until then their numbers, like every other number, give no page and are ignored.
//
// The forms the rows open are modal, so the block cannot be closed under them by the user; their callbacks still
// check that their row lives before they touch it.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Color.h"
#include "ui/uiBlock.h"
#include "ui/uiGroup.h"
#include "ui/uiShelf.h"

namespace Velkor {
class Canvas;
class uiRootPack;
class uiView;
}  // namespace Velkor

namespace UI {

class FormTitle;

// The page numbers and the titles the rows push them with.
namespace SettingsPage {
constexpr int kMainMenu = 1;
constexpr int kDisplay = 2;
constexpr int kOwnShip = 3;
constexpr int kOtherShips = 4;
constexpr int kSafety = 5;
constexpr int kChartDisplay = 6;
constexpr int kShipDisplay = 14;
}  // namespace SettingsPage

// The page shelf's view id is its page number; its indicator colour.
constexpr Velkor::Color kPageShelfColor{0xFF808080u};

// A new page for the number, built from the settings record, or null for a number without a page.
Velkor::uiShelf* CreateSettingsPage(int page);
// The maker of the pages other than the main menu (empty until the pages' folder fills it); null for no page.
std::function<Velkor::uiShelf*(int page)>& SettingsPageMaker();
// An empty page shelf with the number as its view id, spanning the page root; rows are added to its model.
TransShelf* NewSettingsPage(int page);

class PageRoot : public Velkor::uiGroup {
public:
    static constexpr Velkor::uiViewId kViewId = 0x10000;

    PageRoot();
    ~PageRoot() override;

    // Shows the page above the current one with the title; nothing outside a pack, for a number without a page or
    // with more than one child.
    void PushPage(int page, std::wstring title);
    // Back to the page below; nothing outside a pack, with no page below or without exactly one child.
    void Back();

    // The page shown, null when none.
    Velkor::uiShelf* CurrentPage() const;

    std::wstring currentTitle;
    std::vector<int> pageStack;
    std::vector<std::wstring> titleStack;

private:
    // The title row's back button, text and buttons from the stacks.
    void UpdateTitleRow();
    void ShowPage(Velkor::uiShelf* page);
};

class BkSettings : public Velkor::uiBlock {
public:
    static constexpr int kKind = 5;
    static constexpr float kUnhostedUnits = 100.0f;
    static constexpr Velkor::Color kBackground{0xD0808080u};

    BkSettings();
    ~BkSettings() override;

    int BlockId() const override { return kKind; }
    // The host shelf's width, 0 without one.
    float Width() const override;
    // The host shelf's height, 100 units without one.
    float Height() const override;

    // The close button: OnClose, then the block out of its shelf (reloaded) and destroyed. Nothing without a shelf.
    void Close();

    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);

    std::function<void()> OnClose;
    PageRoot* pageRoot = nullptr;
    FormTitle* titleRow = nullptr;
};

}  // namespace UI
