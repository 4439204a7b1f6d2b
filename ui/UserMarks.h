// The user's marks as the toolkit reads them: one record per mark and the store that holds them. The navigation
// overlays own the store (the marks of "usermark.lst" in "userdb/", in "ORDER BY OrderNumber" order), make their mark
// records of this type or derived from it, and install the store at start-up; the group list reads it.
//
// The store is shared with the render thread and the traffic monitor: readers outside the store lock its mutex while
// they walk the marks. Record pointers stay valid until the store deletes or reloads its records. The store changes
// its list and its marks only with the render thread paused and the mutex held, so the render thread may read them
// without the mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

class UserMark {
public:
    UserMark() = default;
    virtual ~UserMark() = default;
    UserMark(const UserMark&) = default;
    UserMark& operator=(const UserMark&) = default;

    // The mark's record number (first column of its row); −1 while it has none.
    int32_t id = -1;
    // The geometry: 1 point, 2 line, 3 area, 4 circle (column "PRIM").
    int32_t prim = 0;
    // Column "Name", UTF-8: the composite style the mark is drawn with (ui/CompositeStyles.h).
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

    // Minimum x, minimum y, maximum x, maximum y of the points; all 0 without points.
    IntRect bbox;
    // Column "GEOM": centimetres of world (Mercator) metres. A point mark has one point, a line its vertices, an area
    // its ring (open or closed), a circle its centre first.
    std::vector<IntPoint> points;
    // Json key "minScale": the scale limit of the ship-against-chart checks.
    uint32_t minScale = 0;
    // Column "Last": calendar seconds of the last write.
    int64_t last = 0;
    // Json key "active".
    bool active = false;
    // Json keys "centertX" and "centertY": written with a new mark, never read back (a circle's centre is its
    // first point).
    int32_t centertX = 0;
    int32_t centertY = 0;
    // A circle's radius in centimetres (column "Reserved1"; Json key "rad" for other marks); 0 by default.
    double rad = 0.0;
};

class UserMarkStore {
public:
    virtual ~UserMarkStore() = default;
    // Held by every reader outside the store while it walks the marks.
    virtual std::mutex& Mutex() = 0;
    // The marks in store order.
    virtual std::vector<UserMark*>& Marks() = 0;
    // True after a complete load, until Clear or the start of the next load.
    virtual bool Loaded() const { return false; }
    // The mark of the id, or null. The caller holds the mutex (or is the UI thread, which alone changes the store).
    virtual UserMark* Find(int32_t id);

    // The operations of the file-backed store (UI thread). This base stores nothing: opening and loading fail,
    // AddMark gives −1, DeleteMarks and SaveMarkGeometry false.
    //
    // True when loaded. Without create, a Reload. With create: a Reload when the file exists; otherwise the file is
    // made and true is returned with the store left empty and unloaded (a Reload when making it fails).
    virtual bool OpenFile(bool create);
    // Loads the file anew with the render thread paused; the result is Loaded().
    virtual bool Reload() { return false; }
    // Stores a new mark drawn with the named style: the new id, or −1 with nothing changed. A mark given with points
    // (and for a circle its radius) is stored with its geometry in the same write.
    virtual int32_t AddMark(const UserMark& mark, const std::string& styleName);
    // Deletes the marks of the ids in one write: all of them, or (for an id the store lacks or a failed delete)
    // none, and false.
    virtual bool DeleteMarks(const std::set<int32_t>& ids);
    // Replaces the geometry of a mark (and a circle's radius); loads the file first when not loaded.
    virtual bool SaveMarkGeometry(int32_t id, const std::vector<IntPoint>& points, double radius);
    // Deletes every mark and leaves the store empty and unloaded.
    virtual void Clear() {}
};

// The process-wide store, or null before the overlays install theirs. UI thread.
UserMarkStore* InstalledUserMarkStore();
// Installs the store (not owned; it must outlive its use); null removes it.
void InstallUserMarkStore(UserMarkStore* store);

}  // namespace Velkor
