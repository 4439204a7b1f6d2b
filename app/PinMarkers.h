// The notice pins over the chart: each notice of the notice store drawn as PNG image 147, 8 mm high, with the
// bottom centre of the pin on the notice's position, and the hit test of a screen point against them.
//
// The notice store belongs to the navigation overlays, which install it here (InstallNoticeStore); until then, and
// in tests that install a fake, there are no notices. Whether notices are hidden comes from the application core's
// hooks (AppCoreHooks::noticesHidden).
//
// UI thread only. The notices are read under the store's mutex and converted to the screen after it is released;
// the hit test maps its index back to a name under the mutex again, with a bounds check.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Velkor {

class Canvas;

// What the pins use of the notice store.
class NoticeStoreAccess {
public:
    virtual ~NoticeStoreAccess() = default;
    virtual std::mutex& Mutex() = 0;
    // With the mutex held: the number of notices, and one notice's world position (Mercator metres) and name.
    virtual size_t CountLocked() = 0;
    virtual void NoticeLocked(size_t index, double& x, double& y, std::string& name) = 0;
};

// Installs the store (not owned; it must outlive its use); null removes it.
void InstallNoticeStore(NoticeStoreAccess* store);

// The resource id of the pin image and the pin height on the screen.
constexpr int kPinImageId = 147;
constexpr double kPinHeightMm = 8.0;

namespace PinMarkers {

// The notices' screen positions as (x, y) pairs in store order, through the main view's transform.
void CollectScreenPoints(std::vector<double>& points);
// Draws every pin; nothing while notices are hidden, without notices or without the image.
void Paint(Canvas* canvas);
// The name of the first notice whose pin covers the point (pixels); empty while notices are hidden, without
// notices, without the image, or when no pin is hit.
std::string HitTest(float x, float y);

}  // namespace PinMarkers

}  // namespace Velkor
