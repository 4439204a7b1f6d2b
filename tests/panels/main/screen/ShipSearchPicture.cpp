// Draws the ship search block three times side by side in a tool shelf of its own: the search history (with the
// clear row), the results of the typed text "ab" (with its field text), and an empty history ("还没有船呢"), in the
// day, dusk and night display modes (see CMakeLists.txt). The middle one shows its first row pressed.
//
//   ship-search-picture <output folder>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/SettingsRecord.h"
#include "panels/main/BkAIS.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "traffic/TargetTable.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = 5.0f;
constexpr int kShelfWidth = 300;
constexpr int kShelfHeight = 500;
constexpr int kMargin = 20;
constexpr int kWidth = 3 * kShelfWidth + 4 * kMargin;
constexpr int kHeight = kShelfHeight + 2 * kMargin;

// One tool shelf holding one ship search block, in a root pack of its own.
struct SearchShelf {
    SearchShelf()
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kShelfWidth, kShelfHeight);
        shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkAIS;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
    UI::BkAIS* block = nullptr;
};

void AddTarget(uint32_t mmsi, const char* name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* ship = table.FindOrAdd(mmsi);
    std::snprintf(ship->name, sizeof(ship->name), "%s", name);
    table.NameIndex().Add(name, mmsi);
}

void DrawShelf(Canvas& canvas, SearchShelf& shelf, float left)
{
    TestSupport::DrawPackOverStandInChart(canvas, shelf.host.root, left, kMargin, kShelfWidth, kShelfHeight);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ship-search-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const char* name : {"ABACUS", "ABLE", "ABBOT", "BAKER"}) {
        static uint32_t mmsi = 412000001;
        AddTarget(mmsi++, name);
    }
    SearchHistory& history = CurrentSettings().SearchHistory;
    history.Add({413000003, "XIN HAI 8"});
    history.Add({413000002, "YANKEE"});
    history.Add({413000001, "东海之星"});
    SearchShelf historyShelf;
    SearchShelf results;
    if (auto* field = dynamic_cast<uiEditView*>(results.block->pack.FindView(ShipSearchId::kField))) {
        field->SetText(L"ab");
    }
    if (results.block->list != nullptr && results.block->list->VisiblePack(0) != nullptr) {
        uiRootPack& root = results.host.root;
        root.pressTarget = &results.block->list->VisiblePack(0)->rootGroup;
        root.pressState = uiPressState::Pressed;
    }
    history.Clear();
    SearchShelf empty;

    const int failures = TestSupport::WriteModePictures(folder, "ship-search", kWidth, kHeight, [&](Canvas& canvas) {
        DrawShelf(canvas, historyShelf, kMargin);
        DrawShelf(canvas, results, 2 * kMargin + kShelfWidth);
        DrawShelf(canvas, empty, 3 * kMargin + 2 * kShelfWidth);
    });
    results.host.root.pressTarget = nullptr;
    results.host.root.pressState = uiPressState::None;
    TargetTable::Instance().Clear();
    return failures == 0 ? 0 : 1;
}
