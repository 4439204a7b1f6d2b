// The pinch recogniser: two fingers that spread or close by more than 3 mm (scaling) or turn the line between them
// by more than 10 degrees (rotation) pinch the view under both of their down points. A view that only scales is not
// chosen for a rotation alone and one that only rotates not for a scaling alone; both together look for any
// pinchable view. Handlers compute scale and rotation themselves from the samples of uiPinchData. UI thread only.
#pragma once

#include <cstdint>

#include "ui/uiTypes.h"

namespace Velkor {

class uiRootPack;

// What a pinch has looked for: nothing yet, scaling views, rotating views, any pinchable view (the last try).
enum class uiPinchKind : int32_t { Undecided = 0, Scaling = 1, Rotation = 2, Both = 3 };

class PinchRecognizer {
public:
    // At a movement of the fingers: moves a running pinch, or starts one once the fingers have spread or turned
    // enough.
    void Update(uiRootPack& root);
    // Ends a running pinch (its end event through CancelGesture) and forgets the fingers.
    void Reset(uiRootPack& root);
    // Takes the two fingers' down samples (in touch-id order) when two are down and none are held yet.
    void Arm(uiRootPack& root);
    // Looks for any pinchable view under both down points; the last try (kind Both).
    uiView* TargetForBoth(uiRootPack& root);

    // The distance between two samples, pixels.
    static float Distance(const uiPoint& a, const uiPoint& b);
    // The direction of the line from a to b, hundredths of a degree, rounded half away from zero.
    static int32_t Angle(const uiPoint& a, const uiPoint& b);
    // How far the line has turned, hundredths of a degree, taking the shorter way round (0..18000).
    static int32_t Turn(int32_t fromAngle, int32_t toAngle);

    // Two fingers are down and their down samples taken.
    bool active = false;
    uiPinchKind kind = uiPinchKind::Undecided;
};

}  // namespace Velkor
