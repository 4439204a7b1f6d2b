#include "overlays/ListFileRows.h"

#include <algorithm>

#include "base/ByteCursor.h"
#include "chart/DataSourceLayer.h"
#include "chart/SpaceServices.h"

namespace Velkor {

std::vector<IntPoint> DecodeListPoints(const uint8_t* blob, size_t size)
{
    std::vector<IntPoint> points;
    if (blob == nullptr) {
        return points;
    }
    const size_t count = std::min(size / kListPointRecordSize, kMaxListPoints);
    points.reserve(count);
    ByteCursor cursor(blob, size);
    for (size_t k = 0; k < count; ++k) {
        IntPoint point;
        if (!cursor.ReadI32(point.x) || !cursor.ReadI32(point.y)) {
            break;
        }
        points.push_back(point);
    }
    return points;
}

IntRect ListPointsBox(const std::vector<IntPoint>& points)
{
    IntRect box;
    if (points.empty()) {
        return box;
    }
    box = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& point : points) {
        box.x1 = std::min(box.x1, point.x);
        box.y1 = std::min(box.y1, point.y);
        box.x2 = std::max(box.x2, point.x);
        box.y2 = std::max(box.y2, point.y);
    }
    return box;
}

ListFileRows::~ListFileRows()
{
    cursor_.Close();
    file_.Close();
}

bool ListFileRows::Open(const std::string& path)
{
    if (path.empty() || !file_.Open(path) || file_.DefaultLayer() == nullptr) {
        return false;
    }
    DataSourceLayer& layer = *file_.DefaultLayer();
    DataSourceFilter filter;
    filter.tail = "ORDER BY OrderNumber";
    return layer.OpenQuery(filter, cursor_, layer.Fields(), false, false);
}

bool LoadListFromSpace(std::string_view fileName, const std::atomic<bool>& loaded, const std::function<void()>& load)
{
    if (loaded.load()) {
        return false;
    }
    SpaceService* space = InstalledSpaceService();
    SpaceFileEntry entry;
    if (space == nullptr || !space->FindFile(fileName, entry)) {
        return false;
    }
    if (entry.IsPresentLocally()) {
        load();
        return true;
    }
    if (entry.localStatus == 0) {
        space->DownloadFile(fileName, 0);
    }
    return false;
}

}  // namespace Velkor
