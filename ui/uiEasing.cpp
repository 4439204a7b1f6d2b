#include "ui/uiEasing.h"

#include <cmath>

namespace Velkor::Easing {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// The overshoot of the back curves, and the in-out overshoot (1.70158 × 1.525 as a float) with its sum with one.
constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
constexpr float kBackInOut = 2.5949094f;
constexpr float kBackInOutPlusOne = 3.5949094f;

// The elastic periods as fractions of the duration; the in-out one is 0.3 × 1.5 in float (0.45000002).
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.3f * 1.5f;

// The bounce breakpoints (4/11, 8/11, 10/11) and shifts (6/11, 9/11, 21/22) as floats.
constexpr float kBounce1 = 0.36363637f;
constexpr float kBounce2 = 0.72727275f;
constexpr float kBounce3 = 0.90909094f;
constexpr float kBounceShift1 = 0.54545456f;
constexpr float kBounceShift2 = 0.8181818f;
constexpr float kBounceShift3 = 0.95454544f;
constexpr float kBounceFactor = 7.5625f;

float Round(double value)
{
    return static_cast<float>(value);
}

double Pow2(double exponent)
{
    return std::pow(2.0, exponent);
}

// The elastic oscillation sin((x·d − s)·2π/p).
double ElasticWave(float x, float d, float s, float p)
{
    return std::sin(static_cast<double>(x * d - s) * kTwoPi / static_cast<double>(p));
}

}  // namespace

float Linear(float t, float b, float c, float d)
{
    return c * t / d + b;
}

float QuadIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return c * x * x + b;
}

float QuadOut(float t, float b, float c, float d)
{
    const float x = t / d;
    return b - c * x * (x - 2);
}

float QuadInOut(float t, float b, float c, float d)
{
    const float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * x * x + b;
    }
    return b - c / 2 * ((x - 1) * (x - 3) - 1);
}

float CubicIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return c * x * x * x + b;
}

float CubicOut(float t, float b, float c, float d)
{
    const float x = t / d - 1;
    return c * (x * x * x + 1) + b;
}

float CubicInOut(float t, float b, float c, float d)
{
    float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * x * x * x + b;
    }
    x -= 2;
    return c / 2 * (x * x * x + 2) + b;
}

float QuartIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return c * x * x * x * x + b;
}

float QuartOut(float t, float b, float c, float d)
{
    const float x = t / d - 1;
    return b - c * (x * x * x * x - 1);
}

float QuartInOut(float t, float b, float c, float d)
{
    float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * x * x * x * x + b;
    }
    x -= 2;
    return b - c / 2 * (x * x * x * x - 2);
}

float QuintIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return c * x * x * x * x * x + b;
}

float QuintOut(float t, float b, float c, float d)
{
    const float x = t / d - 1;
    return c * (x * x * x * x * x + 1) + b;
}

float QuintInOut(float t, float b, float c, float d)
{
    float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * x * x * x * x * x + b;
    }
    x -= 2;
    return c / 2 * (x * x * x * x * x + 2) + b;
}

float SineIn(float t, float b, float c, float d)
{
    return Round(static_cast<double>(c) - c * std::cos(static_cast<double>(t / d) * kHalfPi) + b);
}

float SineOut(float t, float b, float c, float d)
{
    return Round(c * std::sin(static_cast<double>(t / d) * kHalfPi) + b);
}

float SineInOut(float t, float b, float c, float d)
{
    return Round(b - c / 2.0 * (std::cos(kPi * t / d) - 1));
}

float ExpoIn(float t, float b, float c, float d)
{
    if (t == 0) {
        return b;
    }
    return Round(c * Pow2(10.0 * (static_cast<double>(t / d) - 1)) + b);
}

float ExpoOut(float t, float b, float c, float d)
{
    if (t == d) {
        return b + c;
    }
    return Round(c * (1 - Pow2(-10.0 * static_cast<double>(t / d))) + b);
}

float ExpoInOut(float t, float b, float c, float d)
{
    if (t == 0) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    const float x = t / (d / 2);
    if (x < 1) {
        return Round(c / 2.0 * Pow2(10.0 * (static_cast<double>(x) - 1)) + b);
    }
    return Round(c / 2.0 * (2 - Pow2(-10.0 * (static_cast<double>(x) - 1))) + b);
}

float CircIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return b - c * (std::sqrt(1 - x * x) - 1);
}

float CircOut(float t, float b, float c, float d)
{
    const float x = t / d - 1;
    return c * std::sqrt(1 - x * x) + b;
}

float CircInOut(float t, float b, float c, float d)
{
    const float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * (1 - std::sqrt(1 - x * x)) + b;
    }
    const float y = x - 2;
    return c / 2 * (std::sqrt(1 - y * y) + 1) + b;
}

float ElasticIn(float t, float b, float c, float d)
{
    if (t == 0) {
        return b;
    }
    float x = t / d;
    if (x == 1) {
        return b + c;
    }
    const float p = kElasticPeriod * d;
    const float s = p / 4;
    x -= 1;
    return Round(b - c * Pow2(10.0 * x) * ElasticWave(x, d, s, p));
}

float ElasticOut(float t, float b, float c, float d)
{
    if (t == 0) {
        return b;
    }
    const float x = t / d;
    if (x == 1) {
        return b + c;
    }
    const float p = kElasticPeriod * d;
    const float s = p / 4;
    return Round(c * Pow2(-10.0 * x) * ElasticWave(x, d, s, p) + c + b);
}

float ElasticInOut(float t, float b, float c, float d)
{
    if (t == 0) {
        return b;
    }
    float x = t / (d / 2);
    if (x == 2) {
        return b + c;
    }
    const float p = kElasticInOutPeriod * d;
    const float s = p / 4;
    x -= 1;
    if (x < 0) {
        return Round(b - 0.5 * c * Pow2(10.0 * x) * ElasticWave(x, d, s, p));
    }
    return Round(0.5 * c * Pow2(-10.0 * x) * ElasticWave(x, d, s, p) + c + b);
}

float BackIn(float t, float b, float c, float d)
{
    const float x = t / d;
    return c * x * x * (kBackPlusOne * x - kBack) + b;
}

float BackOut(float t, float b, float c, float d)
{
    const float x = t / d - 1;
    return c * (x * x * (kBackPlusOne * x + kBack) + 1) + b;
}

float BackInOut(float t, float b, float c, float d)
{
    float x = t / (d / 2);
    if (x < 1) {
        return c / 2 * (x * x * (kBackInOutPlusOne * x - kBackInOut)) + b;
    }
    x -= 2;
    return c / 2 * (x * x * (kBackInOutPlusOne * x + kBackInOut) + 2) + b;
}

float BounceIn(float t, float b, float c, float d)
{
    return c - BounceOut(d - t, 0, c, d) + b;
}

float BounceOut(float t, float b, float c, float d)
{
    float x = t / d;
    if (x < kBounce1) {
        return c * (kBounceFactor * x * x) + b;
    }
    if (x < kBounce2) {
        x -= kBounceShift1;
        return c * (kBounceFactor * x * x + 0.75f) + b;
    }
    if (x < kBounce3) {
        x -= kBounceShift2;
        return c * (kBounceFactor * x * x + 0.9375f) + b;
    }
    x -= kBounceShift3;
    return c * (kBounceFactor * x * x + 0.984375f) + b;
}

float BounceInOut(float t, float b, float c, float d)
{
    if (t < d / 2) {
        return BounceIn(2 * t, 0, c, d) * 0.5f + b;
    }
    return BounceOut(2 * t - d, 0, c, d) * 0.5f + c * 0.5f + b;
}

}  // namespace Velkor::Easing
