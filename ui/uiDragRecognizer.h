// The drag recogniser and the velocity of a drag.
//
// A drag starts only once the pointer has left a 3 mm square around the press. The direction of that first movement
// chooses which views may take it: a view whose drag mode is vertical only (horizontal only) is chosen for a movement
// along its own axis or a diagonal one, never for one along the other axis alone; a later movement past 3 mm along
// the other axis widens the search to any draggable view. The view is the one under the press point, so the drag
// belongs to the view under the finger even after the finger has moved on. A view whose OnDrag is the shared
// do-nothing handler takes the drag and so blocks it. UI thread only.
#pragma once

#include <cstdint>
#include <map>

#include "ui/uiTypes.h"

namespace Velkor {

class uiRootPack;

// Which views a drag looks for: none yet, vertical ones, horizontal ones, any (the last try).
enum class uiDragDirection : int32_t { Undecided = 0, Vertical = 1, Horizontal = 2, Any = 3 };

// The velocity step of a drag event.
enum class uiVelocityStep : int32_t { Begin = 0, Move = 1, End = 2 };

// The velocity of a drag from the movements of its last half second: a reversal of direction starts the window
// anew, and the end event gets the sum of the remaining movements over the time they span (pixels per millisecond).
class DragVelocity {
public:
    // Steps both axes with the movement current − previous at the time (milliseconds).
    static void Track(uiDragData& drag, uiVelocityStep step, int64_t now);
    // Steps one axis: its samples (time → movement), its total movement and its velocity.
    static void TrackAxis(std::map<int64_t, float>& samples, float& total, float& velocity, float movement,
                          uiVelocityStep step, int64_t now);
};

class DragRecognizer {
public:
    // At a press: armed at the pointer sample while the pointer is down.
    void Begin(uiRootPack& root);
    // Arms at the sample: the drag will be measured from there.
    void Arm(uiRootPack& root, const uiPoint& at);
    // At a pointer movement: moves a running drag, or starts one once the pointer is 3 mm away from the press.
    void Move(uiRootPack& root);
    // Ends a running drag (its end event through CancelGesture) and disarms.
    void Reset(uiRootPack& root);

    bool armed = false;
    uiDragDirection direction = uiDragDirection::Undecided;
    // The pointer kind at arming: true for touch.
    bool touch = false;
};

}  // namespace Velkor
