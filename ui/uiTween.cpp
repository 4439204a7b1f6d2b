/*
 * Moves one float along an easing curve, a tick at a time, keeping the position in elapsed and the
 * pause between runs in delayElapsed. The owner calls Start, then passes Step the seconds from
 * uiStepSeconds until Finished tells it to drop the tween.
 */
#include "ui/uiTween.h"

#include <utility>

#include "ui/uiView.h"

namespace Velkor {

void uiTween::Start()
{
    stopped = false;
    elapsed = 0;
    delayElapsed = 0;
    value = from;
}

bool uiTween::Finished() const
{
    return stopped || (repeatMode == RepeatMode::Once && elapsed >= duration);
}

void uiTween::Step(float dt)
{
    if (stopped || duration <= 0) {
        return;
    }
    // A clock that went back, or no time at all, plays nothing; it never plays backwards.
    if (!(dt > 0)) {
        dt = 0;
    }
    bool runEnded = false;
    if (elapsed >= duration) {
        // The previous run has ended.
        if (repeatMode == RepeatMode::Once) {
            return;
        }
        // With a repeatDelay of 0.5 and steps of 0.2 the wait reaches 0.2, 0.4, 0.6: the third
        // step opens the next run, and the extra 0.1 is not carried into it.
        if (repeatDelay > delayElapsed) {
            delayElapsed += dt;
            if (repeatDelay > delayElapsed) {
                return;
            }
        }
        if (repeatMode == RepeatMode::PingPong) {
            // The fields themselves trade places, so value = from below continues at the end just
            // reached, without a jump.
            std::swap(from, to);
            if (reverseEasing) {
                std::swap(easing, reverseEasing);
            }
        }
        elapsed = 0;
        delayElapsed = 0;
        value = from;
        stopped = false;
        if (OnRepeat) {
            OnRepeat();
        }
    } else {
        elapsed += dt;
        if (elapsed >= duration) {
            elapsed = duration;
            runEnded = true;
        }
    }
    value = easing ? easing(elapsed, from, to - from, duration) : Easing::Linear(elapsed, from, to - from, duration);
    if (OnUpdate) {
        OnUpdate(value);
    }
    if (runEnded && OnComplete) {
        OnComplete();
    }
}

// Seed previousMs with the current time before the first step; left at 0, the first dt spans the
// whole clock reading.
float uiStepSeconds(int64_t& previousMs)
{
    const int64_t now = uiNowMilliseconds();
    const int64_t passed = now > previousMs ? now - previousMs : 0;
    previousMs = now;
    return static_cast<float>(passed) / 1000.0f;
}

}  // namespace Velkor
