// Easing curves: each gives the value at time t of a movement that starts at b, changes by c and lasts d, shaped by
// its curve. Tweens (ui/uiTween.h) evaluate one per step; any code may call them, from any thread (they are pure).
//
// Every curve takes and returns float. The polynomial, circular, back and bounce curves compute in float; the sine,
// exponential and elastic curves compute their trigonometric and power terms in double and round the result to
// float. The end tests (t = 0, t = d) are exact float comparisons, and the constants are the float values written
// here, so the curves give the same values bit for bit wherever they run.
#pragma once

#include <functional>

namespace Velkor {

// A curve as a tween holds it: value = curve(t, b, c, d).
using EasingFunction = std::function<float(float t, float b, float c, float d)>;

namespace Easing {

float Linear(float t, float b, float c, float d);
float QuadIn(float t, float b, float c, float d);
float QuadOut(float t, float b, float c, float d);
float QuadInOut(float t, float b, float c, float d);
float CubicIn(float t, float b, float c, float d);
float CubicOut(float t, float b, float c, float d);
float CubicInOut(float t, float b, float c, float d);
float QuartIn(float t, float b, float c, float d);
float QuartOut(float t, float b, float c, float d);
float QuartInOut(float t, float b, float c, float d);
float QuintIn(float t, float b, float c, float d);
float QuintOut(float t, float b, float c, float d);
float QuintInOut(float t, float b, float c, float d);
float SineIn(float t, float b, float c, float d);
float SineOut(float t, float b, float c, float d);
float SineInOut(float t, float b, float c, float d);
float ExpoIn(float t, float b, float c, float d);
float ExpoOut(float t, float b, float c, float d);
float ExpoInOut(float t, float b, float c, float d);
float CircIn(float t, float b, float c, float d);
float CircOut(float t, float b, float c, float d);
float CircInOut(float t, float b, float c, float d);
float ElasticIn(float t, float b, float c, float d);
float ElasticOut(float t, float b, float c, float d);
float ElasticInOut(float t, float b, float c, float d);
float BackIn(float t, float b, float c, float d);
float BackOut(float t, float b, float c, float d);
float BackInOut(float t, float b, float c, float d);
float BounceIn(float t, float b, float c, float d);
float BounceOut(float t, float b, float c, float d);
float BounceInOut(float t, float b, float c, float d);

}  // namespace Easing
}  // namespace Velkor
