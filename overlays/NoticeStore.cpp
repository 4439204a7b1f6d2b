#include "overlays/NoticeStore.h"

#include <span>
#include <utility>

#include "base/Geometry.h"
#include "net/SpaceManager.h"
#include "overlays/ListFileRows.h"
#include "overlays/OverlayRules.h"

namespace Velkor {

namespace {

constexpr uint8_t kLinePrim = 2;
constexpr uint8_t kAreaPrim = 3;

}  // namespace

uint8_t ListPrim(int64_t value)
{
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : 0;
}

DoublePoint NoticeAnchor(uint8_t prim, const std::vector<IntPoint>& points, const IntRect& box)
{
    const IntPoint middle{Midpoint(box.x1, box.x2), Midpoint(box.y1, box.y2)};
    IntPoint shift;
    if (points.size() >= 2 && (prim == kLinePrim || prim == kAreaPrim)) {
        // Every point lies in the box, so its offset from the middle fits an int32.
        std::vector<IntPoint> relative(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            relative[k] = {static_cast<int32_t>(int64_t{points[k].x} - middle.x),
                           static_cast<int32_t>(int64_t{points[k].y} - middle.y)};
        }
        if (prim == kLinePrim) {
            shift = LineLabelPoint(relative);
        } else {
            IntRect ringBox;
            shift = AreaLabelPoint(relative, ringBox);
        }
    }
    return {(static_cast<double>(middle.x) + shift.x) / 100.0, (static_cast<double>(middle.y) + shift.y) / 100.0};
}

void ReadNoticeRow(Notice& notice, const uint8_t* geometry, size_t geometrySize, std::string_view json)
{
    notice.text = std::string(json);
    notice.points = DecodeListPoints(geometry, geometrySize);
    notice.box = ListPointsBox(notice.points);
    notice.anchor = NoticeAnchor(notice.prim, notice.points, notice.box);
}

void NoticeStore::Clear()
{
    std::vector<std::unique_ptr<Notice>> gone;
    std::lock_guard lock(mutex_);
    loaded_.store(false);
    gone.swap(notices_);
    current_.store(-1);
}

void NoticeStore::Load(const std::string& path)
{
    Clear();
    loaded_.store(true);
    std::vector<std::unique_ptr<Notice>> notices;
    ListFileRows rows;
    if (rows.Open(path.empty() ? SpaceManager::Instance().LocalFilePath(kNoticeFileName) : path)) {
        SqlCursor& cursor = rows.Rows();
        while (cursor.Next()) {
            auto notice = std::make_unique<Notice>();
            notice->prim = ListPrim(cursor.GetInt64("PRIM"));
            size_t size = 0;
            const uint8_t* geometry = cursor.GetBlob("GEOM", size);
            ReadNoticeRow(*notice, geometry, size, cursor.GetText("Json"));
            notices.push_back(std::move(notice));
        }
    }
    std::lock_guard lock(mutex_);
    notices_.swap(notices);
}

bool NoticeStore::LoadFromSpace()
{
    return LoadListFromSpace(kNoticeFileName, loaded_, [this] { Load(); });
}

void NoticeStore::NoticeLocked(size_t index, double& x, double& y, std::string& name)
{
    const Notice* notice = AtLocked(index);
    x = notice != nullptr ? notice->anchor.x : 0.0;
    y = notice != nullptr ? notice->anchor.y : 0.0;
    name = notice != nullptr ? notice->text : std::string();
}

NoticeStore& TheNoticeStore()
{
    static NoticeStore store;
    return store;
}

}  // namespace Velkor
