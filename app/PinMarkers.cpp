#include "app/PinMarkers.h"

#include "app/AppCoreHooks.h"
#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "ui/uiDrawing.h"

namespace Velkor {

namespace {

NoticeStoreAccess* noticeStore = nullptr;

bool NoticesHidden()
{
    const OverlayHooks& overlays = CurrentAppCoreHooks().overlays;
    return overlays.noticesHidden && overlays.noticesHidden();
}

Image* PinImage()
{
    return GetCachedImage(kPinImageId, L"PNG");
}

// Pin height and half width in pixels for the image.
struct PinSize {
    double height = 0.0;
    double halfWidth = 0.0;
};

PinSize SizeOf(const Image& image)
{
    PinSize size;
    size.height = kPinHeightMm / static_cast<double>(PixelSizeMm());
    if (image.Height() > 0) {
        size.halfWidth = static_cast<double>(image.Width()) / image.Height() * size.height * 0.5;
    }
    return size;
}

}  // namespace

void InstallNoticeStore(NoticeStoreAccess* store)
{
    noticeStore = store;
}

namespace PinMarkers {

void CollectScreenPoints(std::vector<double>& points)
{
    points.clear();
    if (noticeStore == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(noticeStore->Mutex());
        const size_t count = noticeStore->CountLocked();
        points.reserve(count * 2);
        std::string name;
        for (size_t i = 0; i < count; ++i) {
            double x = 0.0;
            double y = 0.0;
            noticeStore->NoticeLocked(i, x, y, name);
            points.push_back(x);
            points.push_back(y);
        }
    }
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        transform = MainChartView().transform;
    }
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        transform.WorldToScreenF(points[i], points[i + 1], points[i], points[i + 1]);
    }
}

void Paint(Canvas* canvas)
{
    if (canvas == nullptr || NoticesHidden()) {
        return;
    }
    std::vector<double> points;
    CollectScreenPoints(points);
    if (points.empty()) {
        return;
    }
    Image* image = PinImage();
    if (image == nullptr) {
        return;
    }
    const PinSize size = SizeOf(*image);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const RectF rect{static_cast<float>(points[i] - size.halfWidth),
                         static_cast<float>(points[i + 1] - size.height),
                         static_cast<float>(points[i] + size.halfWidth), static_cast<float>(points[i + 1])};
        canvas->DrawImage(*image, rect, RectI{}, 1.0f);
    }
}

std::string HitTest(float x, float y)
{
    if (NoticesHidden()) {
        return {};
    }
    std::vector<double> points;
    CollectScreenPoints(points);
    if (points.empty()) {
        return {};
    }
    Image* image = PinImage();
    if (image == nullptr) {
        return {};
    }
    const PinSize size = SizeOf(*image);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const double px = points[i];
        const double py = points[i + 1];
        if (px - size.halfWidth <= x && x <= px + size.halfWidth && py - size.height <= y && y <= py) {
            std::lock_guard<std::mutex> lock(noticeStore->Mutex());
            const size_t index = i / 2;
            if (index >= noticeStore->CountLocked()) {
                return {};
            }
            double wx = 0.0;
            double wy = 0.0;
            std::string name;
            noticeStore->NoticeLocked(index, wx, wy, name);
            return name;
        }
    }
    return {};
}

}  // namespace PinMarkers

}  // namespace Velkor
