// The history of ship searches: at most 20 entries, newest first, each an MMSI with the name searched for. It is a
// field of the settings record, stored under "SearchHistory" as a compact JSON array of {"mmsi":<unsigned>,
// "name":<string>} objects in list order (newest first).
//
// Loading keeps the stored order: what was saved newest first comes back newest first, and of more entries than
// the list holds the newest ones (the first stored) stay.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

struct SearchHistoryEntry {
    int32_t mmsi = 0;
    // UTF-8.
    std::string name;

    bool operator==(const SearchHistoryEntry&) const = default;
};

class SearchHistory {
public:
    // The most entries the list keeps.
    static constexpr size_t kMaxEntries = 20;
    // The MMSI that means no ship; never kept.
    static constexpr int32_t kNoMmsi = 2147483647;

    // Puts the entry at the front: false, with the list unchanged, for the MMSI kNoMmsi or an empty name. An entry
    // with the same MMSI and the same name moves to the front; when the list is full the last (oldest) one goes.
    bool Add(SearchHistoryEntry entry);
    // The stored JSON form.
    std::string ToJson() const;
    // Replaces the list by the stored JSON form's entries, in their stored order. Elements that are not objects
    // with an unsigned integer "mmsi" and a string "name", and those Add refuses, are skipped; after kMaxEntries
    // entries the rest are left out. False, with the list empty, when the text is not JSON or not an array.
    bool FromJson(std::string_view text);
    void Clear() { entries_.clear(); }

    const std::vector<SearchHistoryEntry>& Entries() const { return entries_; }
    size_t Size() const { return entries_.size(); }

    bool operator==(const SearchHistory&) const = default;

private:
    std::vector<SearchHistoryEntry> entries_;
};

}  // namespace Velkor
