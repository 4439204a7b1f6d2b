// The user's marks as the toolkit reads them: one record per mark and the store that holds them. The navigation
// overlays own the store (the marks of "usermark.lst" in "userdb/", in "ORDER BY OrderNumber" order), make their mark
// records of this type or derived from it, and install the store at start-up; the group list reads it.
//
// The store is shared with the render thread and the traffic monitor: readers outside the store lock its mutex while
// they walk the marks. Record pointers stay valid until the store deletes or reloads its records.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Velkor {

class UserMark {
public:
    UserMark() = default;
    virtual ~UserMark() = default;
    UserMark(const UserMark&) = default;
    UserMark& operator=(const UserMark&) = default;

    // The mark's record number (first column of its row).
    int32_t id = 0;
    // The geometry: 1 point, 2 line, 3 area, 4 circle (column "PRIM").
    int32_t prim = 0;
    // Column "Name", UTF-8.
    std::string name;
    // Json key "markName", UTF-8.
    std::string markName;
    // Json key "markType": 0 free plot, any other value a warning plot; −1 when missing or not an integer.
    int32_t markType = -1;
    // Json key "toDistance", metres; 500 when absent.
    double toDistance = 500.0;
    // The running number within its group; written by the group list, not used by the store.
    int32_t numberInGroup = 0;
    // Set only in the header rows that a list makes for itself; never in the store's records.
    bool groupHeader = false;
};

class UserMarkStore {
public:
    virtual ~UserMarkStore() = default;
    // Held by every reader outside the store while it walks the marks.
    virtual std::mutex& Mutex() = 0;
    // The marks in store order.
    virtual std::vector<UserMark*>& Marks() = 0;
};

// The process-wide store, or null before the overlays install theirs. UI thread.
UserMarkStore* InstalledUserMarkStore();
// Installs the store (not owned; it must outlive its use); null removes it.
void InstallUserMarkStore(UserMarkStore* store);

}  // namespace Velkor
