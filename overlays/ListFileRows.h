// What the stores of the cloud space's list files share (the routes of "route.lst", the notices of "announce.lst",
// the corrections of "correct.lst"): the rows of a user list file (chart/UserListFile.h) read in order, the GEOM point
// records, and the steps that load a store once its file's local copy is there.
//
// GEOM is the point blob of overlays/ListPointBlob.h. The files come from elsewhere: any bytes give a result, never a
// read past the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/SqlCursor.h"
#include "chart/UserListFile.h"

namespace Velkor {

// The most rows the notice and the correction store take from their list file; a longer file is read up to here and
// the store says so (RowsLeftOut). A pilotage area's notices in force and its chart corrections run to hundreds, a
// busy port's to a few thousand: the limit leaves room for three times that. A list far beyond it is damaged or
// hostile; read whole it would hold the UI thread and the heap (a notice with a text of 120 characters holds about
// 700 bytes, a correction about 220) while every paint of the layers walks it. At the limit a load takes about 10 ms
// in a release build (bench_overlays --benchmark_filter=ListLoad).
inline constexpr size_t kSpaceListRowLimit = 10000;

// The smallest rectangle holding the points (inclusive, centimetres); all zero without points.
IntRect ListPointsBox(const std::vector<IntPoint>& points);

// The PRIM column's value as a notice's or correction's prim: 0 for a value outside 0-255.
uint8_t ListPrim(int64_t value);

// A list file opened for reading with its rows queried "ORDER BY OrderNumber"; closed at the end.
class ListFileRows {
public:
    ListFileRows() = default;
    ~ListFileRows();
    ListFileRows(const ListFileRows&) = delete;
    ListFileRows& operator=(const ListFileRows&) = delete;

    // False, with no rows, for an empty path or a file that does not open as a list file.
    bool Open(const std::string& path);
    // The rows; Next() on it steps through them.
    SqlCursor& Rows() { return cursor_; }

private:
    UserListFile file_;
    SqlCursor cursor_;
};

// The load of a store from the local copy of a cloud-space file: false while the store is loaded and while the file
// is not listed in the space; its download asked for (and false) while it is listed but not fetched; load() called
// (and true) when the local copy is there.
bool LoadListFromSpace(std::string_view fileName, const std::atomic<bool>& loaded, const std::function<void()>& load);

}  // namespace Velkor
