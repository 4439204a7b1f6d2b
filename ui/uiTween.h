// A tween animates one float from a start value to an end value over a duration, shaped by an easing curve
// (ui/uiEasing.h), played once, back and forth, or in a loop, with an optional pause between runs. Its owner holds it
// in a shared pointer, starts it and steps it from a tick handler with the seconds since the previous step
// (uiStepSeconds); the tween reports through its callbacks. A step allocates nothing.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/uiEasing.h"

namespace Velkor {

class uiTween {
public:
    // How a run that reached its end goes on. Any value other than Once and PingPong loops.
    enum class RepeatMode : int32_t {
        // Stop at the end.
        Once = 0,
        // Run back to the start, exchanging the curves when a reverse curve is set, and so on.
        PingPong = 1,
        // Start again from the start value.
        Loop = 2,
    };

    // Plays elapsed time forward by dt seconds (a negative or not-a-number dt counts as 0) and evaluates the curve.
    // Nothing for a stopped tween or one whose duration is 0 or less. At the end of a run that repeats, later steps
    // first wait out the repeat delay, then begin the next run at its start value (OnRepeat, then OnUpdate). The last
    // OnUpdate of a run sees t = duration, and OnComplete follows it in the same step.
    void Step(float dt);
    // Starts a run from the start value: not stopped, elapsed 0, delay waited 0, value = from.
    void Start();
    // Stopped, or played once to its end: its owner drops it.
    bool Finished() const;

    float from = 0.0f;
    // The last computed value.
    float value = 0.0f;
    float to = 0.0f;
    // Seconds; 0 or less never moves.
    float duration = 0.0f;
    // Seconds played in the current run, at most the duration.
    float elapsed = 0.0f;
    // Seconds between the end of one run and the start of the next (repeating modes only), and those waited so far.
    float repeatDelay = 0.0f;
    float delayElapsed = 0.0f;
    // The curve; an empty one is evaluated as Linear.
    EasingFunction easing = &Easing::Linear;
    // Exchanged with easing at every ping-pong turn when set.
    EasingFunction reverseEasing;
    RepeatMode repeatMode = RepeatMode::Once;
    // A stopped tween ignores Step; a new tween is stopped until its owner starts it.
    bool stopped = true;

    // After every evaluation, with the new value.
    std::function<void(float value)> OnUpdate;
    // When a new run begins.
    std::function<void()> OnRepeat;
    // When a run reaches its end.
    std::function<void()> OnComplete;
    // For an owner that stops the tween early; the tween itself never calls it.
    std::function<void()> OnStop;
};

// Seconds of the toolkit clock since *previousMs (milliseconds of uiNowMilliseconds), which it then sets to now: the
// dt with which a tick handler steps its tween. The toolkit clock is monotonic, so the result is never negative.
float uiStepSeconds(int64_t& previousMs);

}  // namespace Velkor
