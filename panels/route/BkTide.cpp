#include "panels/route/BkTide.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "panels/route/BkTideChart.h"
#include "panels/route/TideFeed.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"
#include "ui/uiTextList.h"

namespace UI {

using namespace Velkor;

// What the listener handed over since the last timer step, set on the task's worker and taken on the UI thread. A
// text that is not empty replaces all the records, so only the latest such text matters; an empty one changes no
// record, so it is kept only as the news that a text came.
struct BkTide::HandOver {
    std::mutex mutex;
    bool arrived = false;
    std::string latest;
};

namespace {

constexpr float kTideHeight = 64.0f;
constexpr float kTitleHeight = 6.0f;
constexpr float kStripHeight = 6.0f;
constexpr float kTitleFontFactor = 0.6f;

// The block whose listener the slot holds (UI thread); null when none does.
BkTide* listeningBlock = nullptr;

// The strip's rows take taps for their pressed look; here they pass them on to the strip's own tap handler.
class StationStripModel final : public uiTextListModel {
public:
    explicit StationStripModel(uiTextList* list) : uiTextListModel(list) {}

    uiPack* ItemView(unsigned index) override
    {
        uiPack* pack = uiTextListModel::ItemView(index);
        uiTextList* list = owner;
        pack->rootGroup.OnTap = [list](uiView*, float x, float y) {
            if (list != nullptr && list->OnTap) {
                list->OnTap(list, x, y);
            }
        };
        return pack;
    }
};

// A horizontal text list, one name per page, whose model is the one above.
class StationStrip final : public uiTextList {
public:
    StationStrip() : names_(this)
    {
        orientation = uiOrientation::Horizontal;
        paging = true;
        SetModel(&names_);
    }
    // The packs go back to the model before it goes.
    ~StationStrip() override { SetModel(nullptr); }

private:
    StationStripModel names_;
};

uiTextListModel* NamesOf(uiList* list)
{
    return list != nullptr ? dynamic_cast<uiTextListModel*>(list->model) : nullptr;
}

void DrawStrip(uiView* view, Canvas* canvas)
{
    auto* list = dynamic_cast<uiList*>(view);
    if (uiTextListModel* names = NamesOf(list)) {
        names->textColor = ModeColorText();
        names->backgroundColor = ModeColorPanel();
    }
    uiList::Draw(view, canvas);
}

void FillStripBackground(uiList* list, Canvas* canvas)
{
    if (list == nullptr || canvas == nullptr) {
        return;
    }
    canvas->SetColor(ModeColorPanel());
    canvas->DrawRect(list->frame, PaintMode::Fill);
}

// Full width of the block, from top (the anchor's bottom, or the block's top) for the height (or to the block's
// bottom when the height is 0).
void PlaceRow(uiView* view, uiViewId above, float heightUnits)
{
    view->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    view->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    view->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(above == kRootGroupId ? 0.0f : 1.0f, above)));
    if (heightUnits > 0) {
        view->SetHeight(uiDimension::Fixed(uiLength::Mm(heightUnits)));
    } else {
        view->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    }
}

}  // namespace

BkTide::BkTide(TaskManager* tasks) : InfoBlock(BlockKind::Tide, kTideHeight), handOver_(std::make_shared<HandOver>())
{
    auto* title = new TextView;
    title->id = kTideTitleView;
    PlaceRow(title, kRootGroupId, kTitleHeight);
    title->OnDraw = &BkTide::DrawTitle;
    pack.AddToRoot(title);

    auto* strip = new StationStrip;
    strip->id = kTideStationListView;
    PlaceRow(strip, kTideTitleView, kStripHeight);
    strip->OnDraw = &DrawStrip;
    strip->OnDrawBackground = &FillStripBackground;
    strip->OnTap = [this](uiView*, float, float) { StepToNextStation(); };
    strip->OnDidScroll = [this](uiList* list, float) { ShowStation(static_cast<unsigned>(list->firstVisible)); };
    pack.AddToRoot(strip);
    stationList_ = strip;

    auto* dial = new BkTideChart;
    dial->id = kTideDialView;
    PlaceRow(dial, kTideStationListView, 0.0f);
    pack.AddToRoot(dial);
    chart_ = dial;

    // Texts handed over by the listener are applied at the timer step after they arrived.
    pack.rootGroup.OnTick = [this](uiView*) { ApplyHandedOverTideData(); };

    std::weak_ptr<HandOver> box = handOver_;
    ListenForTideText([box](std::string text) {
        if (const std::shared_ptr<HandOver> handOver = box.lock()) {
            std::lock_guard<std::mutex> lock(handOver->mutex);
            handOver->arrived = true;
            if (!text.empty()) {
                handOver->latest = std::move(text);
            }
        }
    });
    listeningBlock = this;
    chart_->station = PPU::TideStation{};

    if (tasks != nullptr) {
        FetchTideAgain(*tasks);
    }
}

BkTide::~BkTide()
{
    // Another block built later holds the slot: its listener stays.
    if (listeningBlock == this) {
        ListenForTideText({});
        listeningBlock = nullptr;
    }
}

bool BkTide::ApplyHandedOverTideData()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(handOver_->mutex);
        if (!handOver_->arrived) {
            return false;
        }
        handOver_->arrived = false;
        text.swap(handOver_->latest);
    }
    OnTideData(text);
    if (uiRootPack* root = pack.rootGroup.RootPack()) {
        root->repaint = true;
    }
    return true;
}

void BkTide::OnTideData(const std::string& text)
{
    if (!text.empty()) {
        PPU::ParseTideStations(text, stations_);
    }
    uiTextListModel* names = NamesOf(stationList_);
    if (names == nullptr) {
        return;
    }
    names->items.clear();
    for (const PPU::TideStation& station : stations_) {
        names->items.push_back(station.station);
    }
    if (names->items.empty()) {
        names->items.emplace_back(kNoTideStation);
    }
    // The reload starts again from the first name (a paging list would otherwise keep its page).
    stationList_->StopScrollTween();
    stationList_->firstVisible = 0;
    stationList_->offset = 0.0f;
    stationList_->ReloadData();
    ShowStation(0);
}

void BkTide::ShowStation(unsigned index)
{
    auto* list = dynamic_cast<uiList*>(pack.FindView(kTideStationListView));
    uiTextListModel* names = NamesOf(list);
    if (names == nullptr || names->items.empty() || chart_ == nullptr) {
        return;
    }
    const std::string name = index < names->items.size() ? names->items[index] : std::string();
    // Only the first record of the name matters to the search, so only that one is copied.
    const auto found = std::find_if(stations_.begin(), stations_.end(),
                                    [&name](const PPU::TideStation& station) { return station.station == name; });
    std::vector<PPU::TideStation> candidates;
    if (found != stations_.end()) {
        candidates.push_back(*found);
    }
    chart_->station = PPU::FindTideStation(std::move(candidates), name);
}

void BkTide::StepToNextStation()
{
    uiRootPack* root = stationList_ != nullptr ? stationList_->RootPack() : nullptr;
    if (root == nullptr || root->IsPointerDown() || stationList_->IsTweenRunning()) {
        return;
    }
    const uiTextListModel* names = NamesOf(stationList_);
    const size_t count = names != nullptr ? names->items.size() : 0;
    const size_t current = static_cast<size_t>(std::max(stationList_->firstVisible, 0));
    const size_t next = current + 1 < count ? current + 1 : 0;
    const float target = next < stationList_->itemStarts.size() ? stationList_->itemStarts[next] : 0.0f;
    stationList_->AnimateScrollTo(target, kTideStationScrollSeconds);
}

void BkTide::DrawTitle(uiView* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    if (!(f.Width() > 0) || !(f.Height() > 0)) {
        return;
    }
    canvas->SetColor(ModeChrome(kColorPanel));
    canvas->FillRect(f.left, f.top, f.right, f.bottom);
    SetBlockFont(canvas, kTitleFontFactor * f.Height(), false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextCentredIn(canvas, Texts::InfoBlocks::kTideChart, f.left, f.right, f.top, f.bottom);
}

}  // namespace UI
