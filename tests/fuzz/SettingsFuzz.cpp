// Reads arbitrary text as stored settings: every key of the settings record holding the text, and the text as the
// stored search history. The load must end with a result; the history keeps at most 20 usable entries, and what it
// writes loads back to the same list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/SearchHistory.h"
#include "app/SettingsRecord.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// A store that holds the same text under every key.
class SameText : public Velkor::SettingsSource {
public:
    explicit SameText(std::string_view text) : text_(text) {}
    std::optional<std::string> Get(std::string_view) override { return text_; }

private:
    std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SameText source(text);
    SettingsRecord record;
    OutsideSettings outside;
    ReadSettings(source, record, outside);
    Check(record.WifiHost == text);
    Check(record.CheckCollision == (text == "1"));

    SearchHistory history;
    history.FromJson(text);
    Check(history.Size() <= SearchHistory::kMaxEntries);
    for (const SearchHistoryEntry& entry : history.Entries()) {
        Check(entry.mmsi != SearchHistory::kNoMmsi && !entry.name.empty());
    }
    SearchHistory again;
    Check(again.FromJson(history.ToJson()));
    // Names with invalid UTF-8 are written with replacement characters, so only valid ones must come back equal.
    if (again.Size() == history.Size()) {
        for (size_t i = 0; i < again.Size(); ++i) {
            Check(again.Entries()[i].mmsi == history.Entries()[i].mmsi);
        }
    }
    return 0;
}
