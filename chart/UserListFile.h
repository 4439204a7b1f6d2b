// The user's list files (routes, marks, notices, corrections: "*.lst" in the user-data folder) and the registry of
// what to do when a synchronisation with the cloud space replaces or removes one.
//
// Every list file has one layout: a data source (chart/DataSource.h) whose first layer is the attribute-only layer
// "Default" with eight fields, in column order "OrderNumber" (32-bit integer), "Name" (text), "PRIM" (32-bit
// integer), "GEOM" (blob), "Last" (64-bit integer), "Json" (text), "Reserved1" (text), "Reserved2" (blob). The
// stores that keep their records in these files give the fields their meaning; fields are looked up by name
// without regard to letter case.
//
// Threads: the registry and the notifier are set during start-up on the UI thread and read by UserListFilesChanged,
// which the space service calls on the UI thread. A UserListFile is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "chart/DataSource.h"

namespace Velkor {

class DataSourceLayer;

class UserListFile : public DataSource {
public:
    static constexpr const char* kLayerName = "Default";

    UserListFile() = default;
    // Forgets the default layer and closes the file.
    ~UserListFile() override;

    // Opens the file at the path and checks its layout: the first layer exists, is attribute-only and has every
    // one of the eight fields (field kinds, order and further fields are not checked). False, with the object
    // closed and the file unchanged, when the file does not open or has another layout. Closes an open file first.
    bool Open(const std::string& path) override;
    // Makes a new, empty list file at the path, replacing any file there. False when the file or its layer cannot
    // be made; no half-made file is left behind. Closes an open file first.
    bool Create(const std::string& path);
    void Close() override;

    // The "Default" layer while open; null otherwise.
    DataSourceLayer* DefaultLayer() const { return defaultLayer_; }

private:
    DataSourceLayer* defaultLayer_ = nullptr;
};

// What to do when a list file of that name was removed from the space, or updated by it.
void RegisterUserListFile(const std::string& fileName, std::function<void()> onRemoved,
                          std::function<void()> onUpdated);

// The space's file listener for list files: for each name of the set (in ascending order) that is registered, its
// onRemoved (updated false) or onUpdated (updated true) runs when set. Names match exactly. With updated true and
// chart download mode 2, the chart download notifier then receives how many of the chart set's catalogue files are
// present locally in the space and how many entries the catalogue has.
void UserListFilesChanged(const std::set<std::string>& names, bool updated);

// Replaces the chart download notifier (files present, entries in the catalogue); an empty one clears it.
void SetChartDownloadNotifier(std::function<void(int32_t present, int32_t total)> notifier);

}  // namespace Velkor
