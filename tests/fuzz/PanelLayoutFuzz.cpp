// Feeds arbitrary text to the information shelf's stored panel layout as the settings store would hold it: loads it
// onto a shelf of stand-in blocks, then stores the shelf's order and a hidden panel. Nothing may crash; the shelf
// holds only blocks of the layout's panel numbers, and the default blocks exactly once whenever the document was
// rewritten on loading; every document a save or a hide writes is a JSON object whose "panels" is an array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/AppCoreHooks.h"
#include "base/KeyValueTable.h"
#include "panels/main/PanelLayout.h"
#include "ui/uiShelf.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

class StandInBlock : public uiBlock {
public:
    explicit StandInBlock(int kind) : kind_(kind) {}
    int BlockId() const override { return kind_; }
    float Width() const override { return 50.0f; }
    float Height() const override { return 50.0f; }

private:
    int kind_;
};

KeyValueTable& TheStore()
{
    static KeyValueTable store;
    return store;
}

std::string StorePath()
{
    return (std::filesystem::temp_directory_path() / ("panel-layout-fuzz-" + std::to_string(::getpid()))).string();
}

// At the exit the store is closed and its file removed, so that a run leaves nothing in the temporary folder.
void RemoveStore()
{
    TheStore().Close();
    std::error_code error;
    std::filesystem::remove(StorePath(), error);
}

KeyValueTable& Store()
{
    KeyValueTable& store = TheStore();
    static const bool opened = [&store] {
        const std::string path = StorePath();
        std::filesystem::remove(path);
        std::atexit(RemoveStore);
        AppCoreHooks hooks;
        for (int panel = 0; panel < PanelHooks::kInfoBlockSlots; ++panel) {
            hooks.panels.infoBlockMakers[panel] = [panel]() -> uiBlock* { return new StandInBlock(panel); };
        }
        SetAppCoreHooks(hooks);
        return store.OpenFile(path, "config");
    }();
    Check(opened);
    return store;
}

std::vector<int> Kinds(uiShelf& shelf)
{
    std::vector<int> kinds;
    for (const uiBlock* block : shelf.Model().blocks) {
        kinds.push_back(block->BlockId());
    }
    return kinds;
}

void CheckWritten(KeyValueTable& store)
{
    const nlohmann::json document = nlohmann::json::parse(store.Get(kPanelLayoutKey), nullptr, false);
    Check(document.is_object());
    Check(document.contains("panels") && document["panels"].is_array());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KeyValueTable& store = Store();
    const std::string text(reinterpret_cast<const char*>(data), size);
    store.Set(kPanelLayoutKey, text);
    const std::string stored = store.Get(kPanelLayoutKey);

    UI::TransShelf shelf;
    LoadPanelLayout(&shelf, &store);
    const std::vector<int> kinds = Kinds(shelf);
    const std::set<int> allowed = {0, 1, 2, 3, 4, 6, 7};
    for (const int kind : kinds) {
        Check(allowed.count(kind) == 1);
    }
    if (store.Get(kPanelLayoutKey) != stored) {
        Check(store.Get(kPanelLayoutKey) == kDefaultPanelLayout);
        Check(kinds == (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
    }

    const std::string beforeSave = store.Get(kPanelLayoutKey);
    SavePanelOrder(&shelf, &store);
    if (store.Get(kPanelLayoutKey) != beforeSave) {
        CheckWritten(store);
    }
    const std::string beforeHide = store.Get(kPanelLayoutKey);
    HidePanelInLayout(static_cast<long long>(size % 9), &shelf, &store);
    if (store.Get(kPanelLayoutKey) != beforeHide) {
        CheckWritten(store);
    }
    return 0;
}
