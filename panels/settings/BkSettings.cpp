/*
 * Builds the settings block and moves between its pages by replacing the one live page shelf.
 * PageRoot keeps two stacks of equal length, page numbers and titles, for the pages below;
 * PushPage adds to both and Back takes from both. A page's view id doubles as its number, which is
 * how PushPage knows what to stack. Both methods refresh the title row after changing the stacks
 * and then hand the new page to ShowPage, which lays it out before loading its rows.
 */
#include "panels/settings/BkSettings.h"

#include <utility>

#include "panels/main/InfoBlock.h"
#include "panels/settings/MainMenuPage.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

// Ties the point at fraction self of the view to the given fraction of the anchor view: 0, 0 joins
// the near edges, and 1, 1 used as a width or height stretches the view to the anchor's far edge.
uiDimension Edge(float self, float fraction, uiViewId anchorId)
{
    return uiDimension::Relative(self, uiAnchor::OfId(fraction, anchorId));
}

}  // namespace

std::function<uiShelf*(int page)>& SettingsPageMaker()
{
    static std::function<uiShelf*(int page)> maker;
    return maker;
}

TransShelf* NewSettingsPage(int page)
{
    auto* shelf = new TransShelf;
    // PushPage reads this id back as the page number when it stacks the page, so a page built
    // elsewhere must carry its number as id too, or Back would rebuild the wrong one.
    shelf->id = static_cast<uiViewId>(page);
    shelf->indicatorColor = kPageShelfColor;
    shelf->SetX(Edge(0, 0, PageRoot::kViewId));
    shelf->SetWidth(Edge(1, 1, PageRoot::kViewId));
    shelf->SetY(Edge(0, 0, PageRoot::kViewId));
    shelf->SetHeight(Edge(1, 1, PageRoot::kViewId));
    return shelf;
}

uiShelf* CreateSettingsPage(int page)
{
    switch (page) {
    case SettingsPage::kMainMenu: return CreateMainMenuPage();
    case SettingsPage::kDisplay:
    case SettingsPage::kOwnShip:
    case SettingsPage::kOtherShips:
    case SettingsPage::kSafety:
    case SettingsPage::kChartDisplay:
    case SettingsPage::kShipDisplay: {
        const std::function<uiShelf*(int)>& maker = SettingsPageMaker();
        // An empty maker must not be called, as std::function would throw; null tells PushPage to
        // stay where it is.
        return maker ? maker(page) : nullptr;
    }
    default: return nullptr;
    }
}

// --- Page root --------------------------------------------------------------------------------------------------

PageRoot::PageRoot()
{
    id = kViewId;
    SetX(Edge(0, 0, kRootGroupId));
    SetWidth(Edge(1, 1, kRootGroupId));
    // The title row is found by id, so it may be added to the pack after the page root, as the
    // block's constructor does.
    SetY(Edge(0, 1, FormTitle::kDefaultId));
    SetHeight(Edge(1, 1, kRootGroupId));
}

PageRoot::~PageRoot() = default;

uiShelf* PageRoot::CurrentPage() const
{
    return children.size() == 1 ? dynamic_cast<uiShelf*>(children.front()) : nullptr;
}

// The title is taken by value, so it outlives a row that supplied it and goes away with the
// removed page.
void PageRoot::PushPage(int page, std::wstring title)
{
    if (hostPack == nullptr || children.size() > 1) {
        return;
    }
    // Built before anything is changed: if there is no such page, the current one stays and the
    // stacks are untouched.
    uiShelf* next = CreateSettingsPage(page);
    if (next == nullptr) {
        return;
    }
    // The first page has nothing below it and leaves the stacks empty. Pushing page 2 over page 1
    // makes pageStack hold 1 and titleStack the old title; the id must be read before the view is
    // removed.
    if (children.size() == 1) {
        pageStack.push_back(static_cast<int>(children.front()->id));
        hostPack->RemoveView(children.front()->id, true);
        titleStack.push_back(currentTitle);
    }
    currentTitle = std::move(title);
    UpdateTitleRow();
    ShowPage(next);
}

void PageRoot::Back()
{
    if (hostPack == nullptr || pageStack.empty() || children.size() != 1) {
        return;
    }
    const int page = pageStack.back();
    pageStack.pop_back();
    std::wstring title = std::move(titleStack.back());
    titleStack.pop_back();
    uiShelf* below = CreateSettingsPage(page);
    if (below == nullptr) {
        return;
    }
    // The old page goes first, so that the page root again has exactly one child once ShowPage has
    // added the new one; PushPage and Back both refuse to work with more.
    hostPack->RemoveView(children.front()->id, true);
    currentTitle = std::move(title);
    UpdateTitleRow();
    ShowPage(below);
}

// Reads the stacks, so callers update them first, and uses hostPack unchecked because both callers
// have tested it.
void PageRoot::UpdateTitleRow()
{
    auto* title = dynamic_cast<FormTitle*>(hostPack->FindView(FormTitle::kDefaultId));
    if (title == nullptr) {
        return;
    }
    title->showBack = !pageStack.empty();
    title->title = currentTitle;
    title->Setup();
}

void PageRoot::ShowPage(uiShelf* page)
{
    // A page that could not be added still belongs to this method and is deleted; the page root is
    // then left without a page.
    if (!AddChild(page)) {
        delete page;
        return;
    }
    hostPack->Layout();
    page->ReloadData();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

// --- The block --------------------------------------------------------------------------------------------------

BkSettings::BkSettings()
{
    dragMode = uiDragMode::Vertical;
    pack.rootGroup.OnDraw = &BkSettings::DrawBackground;
    pageRoot = new PageRoot;
    // Must precede PushPage, which does nothing while the page root is outside a pack.
    pack.AddToRoot(pageRoot);
    // The title row does not exist yet: the first page only sets the current title.
    pageRoot->PushPage(SettingsPage::kMainMenu, std::wstring(Texts::SettingsMenu::kSettings));

    titleRow = new FormTitle;
    titleRow->title = Texts::SettingsMenu::kSettings;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnBack = [this]() { pageRoot->Back(); };
    titleRow->OnClose = [this]() { Close(); };
}

BkSettings::~BkSettings()
{
    OnClose = nullptr;
}

float BkSettings::Width() const
{
    return HostShelfWidth(*this);
}

float BkSettings::Height() const
{
    return shelf != nullptr ? shelf->frame.Height() : Units(kUnhostedUnits);
}

void BkSettings::Close()
{
    if (shelf == nullptr) {
        return;
    }
    // Fetched before the block leaves its shelf, since the root pack is reached through that
    // connection and the repaint is asked for afterwards.
    uiRootPack* root = pack.rootGroup.RootPack();
    if (OnClose) {
        // Calling a copy lets the handler clear or replace OnClose while it runs. The handler must
        // not remove or destroy the block, which is still used below.
        const std::function<void()> closed = OnClose;
        closed();
    }
    uiShelf* host = shelf;
    if (host->Model().RemoveBlock(this)) {
        host->ReloadData();
    }
    if (root != nullptr) {
        root->repaint = true;
    }
    // Comes last because no member may be touched afterwards, by the caller either. The block must
    // therefore have been created with new.
    delete this;
}

void BkSettings::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

}  // namespace UI
