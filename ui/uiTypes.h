// The small value types of the view toolkit: lengths in pixels or millimetres, pointer samples and the data that
// drag and pinch handlers receive, the id sets of a layout pass, and the codes of view state, clamping, layout,
// drag and pinch modes.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <unordered_set>

namespace Velkor {

class uiView;

// A view id; unique within a pack.
using uiViewId = int32_t;
// The id of a view that has none yet (AddChild gives one).
constexpr uiViewId kNoViewId = std::numeric_limits<int32_t>::max();
// The root group of every pack.
constexpr uiViewId kRootGroupId = 0;
// The first popup mask of the root pack; masks take consecutive ids from here.
constexpr uiViewId kFirstMaskId = 0x20000;
// The toast of the root pack, always kept last among the root group's children.
constexpr uiViewId kToastId = 0x30000;

// The ids of the views a running layout pass has placed (or placed along one axis).
using uiIdSet = std::unordered_set<uiViewId>;

// The unit of a length: layout units are millimetres on the screen, turned into pixels by dividing by the display
// scale (millimetres per pixel). Any code other than 1 means pixels.
enum class uiLengthUnit : int32_t { Pixels = 0, Millimetres = 1 };

struct uiLength {
    uiLengthUnit unit = uiLengthUnit::Pixels;
    float value = 0.0f;

    static constexpr uiLength Px(float pixels) { return {uiLengthUnit::Pixels, pixels}; }
    static constexpr uiLength Mm(float millimetres) { return {uiLengthUnit::Millimetres, millimetres}; }
    // The length in pixels at the display scale (millimetres per pixel).
    constexpr float Pixels(float displayScale) const
    {
        return unit == uiLengthUnit::Millimetres ? value / displayScale : value;
    }
};

// One pointer sample in root pack pixels (window coordinates). Phases: touch points 1 down, 2 moved, 3 up; the
// mouse 5 button up, 6 left button down; 0 no sample yet.
struct uiPoint {
    float x = 0.0f;
    float y = 0.0f;
    int32_t phase = 0;
    // Milliseconds of the toolkit clock.
    int64_t time = 0;
};

// Touch points by their 64-bit touch id.
using uiTouchMap = std::map<uint64_t, uiPoint>;

// What a drag handler receives: where the press was, the previous and the current sample, the velocity samples of
// the last half second per axis, the velocity at the end (pixels per millisecond) and the movement summed since
// the drag began.
struct uiDragData {
    uiPoint start;
    uiPoint previous;
    uiPoint current;
    std::map<int64_t, float> samplesX;
    std::map<int64_t, float> samplesY;
    float vx = 0.0f;
    float vy = 0.0f;
    float totalX = 0.0f;
    float totalY = 0.0f;
};

// What a pinch handler receives: both fingers (in touch-id order) when the second went down, at the previous event
// and now, and whether the distance or the angle between them has changed enough to count.
struct uiPinchData {
    uiPoint down[2];
    uiPoint previous[2];
    uiPoint current[2];
    bool scaling = false;
    bool rotating = false;
};

// 0 shown; 1 hidden (not drawn, not hit, keeps its place, still ticks); 2 gone (zero frame, no place, no ticks).
enum class uiViewState : int32_t { Shown = 0, Hidden = 1, Gone = 2 };

// How the layout keeps a view inside its pack's root area: not at all, at least 10 mm of it, or all of it.
enum class uiClampMode : uint8_t { None = 0, KeepPartInside = 1, KeepInside = 2 };

// How a group places its children that are not gone: by their own rules, in equal columns or in equal rows.
enum class uiLayoutMode : int32_t { Rules = 0, Columns = 1, Rows = 2 };

// What a view answers for its kind: a plain view or form, a group, a list.
enum class uiViewKind : int32_t { View = 0, Group = 1, List = 2 };

// The drags a view takes: none, vertical only, horizontal only, any direction.
enum class uiDragMode : int32_t { None = 0, Vertical = 1, Horizontal = 2, Any = 3 };

// The pinches a view takes: none, scaling only, rotation only, both.
enum class uiPinchMode : int32_t { None = 0, Scale = 1, Rotate = 2, Both = 3 };

}  // namespace Velkor
