/*
 * Keeps distinct searches in one vector with the newest in front, and converts them to and from
 * JSON text. Add and FromJson share the Usable test and compare both number and name, so neither
 * lets in a refused or repeated entry. Add inserts at the front while FromJson appends, which
 * keeps the stored order.
 */
#include "app/SearchHistory.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/JsonFields.h"

namespace Velkor {

namespace {

bool Usable(const SearchHistoryEntry& entry)
{
    return entry.mmsi != SearchHistory::kNoMmsi && !entry.name.empty();
}

}  // namespace

bool SearchHistory::Add(SearchHistoryEntry entry)
{
    if (!Usable(entry)) {
        return false;
    }
    const auto same = std::find(entries_.begin(), entries_.end(), entry);
    // The match goes before the size test, so repeating a search in a full list pushes nothing
    // out: 20 entries become 19, then 20 again.
    if (same != entries_.end()) {
        entries_.erase(same);
    }
    if (entries_.size() >= kMaxEntries) {
        entries_.pop_back();
    }
    entries_.insert(entries_.begin(), std::move(entry));
    return true;
}

std::string SearchHistory::ToJson() const
{
    nlohmann::json array = nlohmann::json::array();
    for (const SearchHistoryEntry& entry : entries_) {
        nlohmann::json object = nlohmann::json::object();
        // The MMSI is written as the unsigned value of its 32 bits.
        object["mmsi"] = static_cast<uint32_t>(entry.mmsi);
        object["name"] = entry.name;
        array.push_back(std::move(object));
    }
    // nlohmann keeps an object's members sorted by name, so "mmsi" comes before "name"; invalid UTF-8 in a name is
    // replaced rather than thrown on.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool SearchHistory::FromJson(std::string_view text)
{
    entries_.clear();
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // catches.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        return false;
    }
    for (const nlohmann::json& element : document) {
        // The limit counts entries kept, so skipped elements take up no place.
        if (entries_.size() >= kMaxEntries) {
            break;
        }
        const nlohmann::json* mmsi = JsonFindMember(element, "mmsi");
        SearchHistoryEntry entry;
        if (mmsi == nullptr || !mmsi->is_number_unsigned() || !JsonGetString(element, "name", entry.name)) {
            continue;
        }
        // The low 32 bits are read back as signed, reversing the cast in ToJson: 4294967295
        // becomes -1.
        entry.mmsi = static_cast<int32_t>(mmsi->get<uint64_t>());
        if (!Usable(entry) || std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) {
            continue;
        }
        entries_.push_back(std::move(entry));
    }
    return true;
}

}  // namespace Velkor
