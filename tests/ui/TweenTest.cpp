// The easing curves against values computed independently from their formulas in double precision, and the tween's
// runs: once, ping-pong and loop, with repeat delays, callbacks and a tween stepped from a view's tick.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "base/Clock.h"
#include "ui/uiEasing.h"
#include "ui/uiTween.h"

namespace Velkor {
namespace {

using TestSupport::MakeViewAt;
using TestSupport::RootFixture;

using Curve = float (*)(float, float, float, float);

struct CurveCase {
    const char* name;
    Curve curve;
    // The values at d/4, d/2 and 3d/4 for b = 2, c = 3, d = 2, computed in double from the formulas.
    double quarter;
    double half;
    double threeQuarters;
};

const CurveCase kCurves[] = {
    {"Linear", &Easing::Linear, 2.75, 3.5, 4.25},
    {"QuadIn", &Easing::QuadIn, 2.1875, 2.75, 3.6875},
    {"QuadOut", &Easing::QuadOut, 3.3125, 4.25, 4.8125},
    {"QuadInOut", &Easing::QuadInOut, 2.375, 3.5, 4.625},
    {"CubicIn", &Easing::CubicIn, 2.046875, 2.375, 3.265625},
    {"CubicOut", &Easing::CubicOut, 3.734375, 4.625, 4.953125},
    {"CubicInOut", &Easing::CubicInOut, 2.1875, 3.5, 4.8125},
    {"QuartIn", &Easing::QuartIn, 2.01171875, 2.1875, 2.94921875},
    {"QuartOut", &Easing::QuartOut, 4.05078125, 4.8125, 4.98828125},
    {"QuartInOut", &Easing::QuartInOut, 2.09375, 3.5, 4.90625},
    {"QuintIn", &Easing::QuintIn, 2.00292969, 2.09375, 2.71191406},
    {"QuintOut", &Easing::QuintOut, 4.28808594, 4.90625, 4.99707031},
    {"QuintInOut", &Easing::QuintInOut, 2.046875, 3.5, 4.953125},
    {"SineIn", &Easing::SineIn, 2.2283614, 2.87867966, 3.8519497},
    {"SineOut", &Easing::SineOut, 3.1480503, 4.12132034, 4.7716386},
    {"SineInOut", &Easing::SineInOut, 2.43933983, 3.5, 4.56066017},
    {"ExpoIn", &Easing::ExpoIn, 2.01657282, 2.09375, 2.53033009},
    {"ExpoOut", &Easing::ExpoOut, 4.46966991, 4.90625, 4.98342718},
    {"ExpoInOut", &Easing::ExpoInOut, 2.046875, 3.5, 4.953125},
    {"CircIn", &Easing::CircIn, 2.09526249, 2.40192379, 3.01568652},
    {"CircOut", &Easing::CircOut, 3.98431348, 4.59807621, 4.90473751},
    {"CircInOut", &Easing::CircInOut, 2.20096189, 3.5, 4.79903811},
    {"ElasticIn", &Easing::ElasticIn, 1.98342718, 1.953125, 2.26516504},
    {"ElasticOut", &Easing::ElasticOut, 4.73483496, 5.046875, 5.01657282},
    {"ElasticInOut", &Easing::ElasticInOut, 2.03590833, 3.5, 4.96409167},
    {"BackIn", &Easing::BackIn, 1.80759031, 1.7369075, 2.54777094},
    {"BackOut", &Easing::BackOut, 4.45222906, 5.2630925, 5.19240969},
    {"BackInOut", &Easing::BackInOut, 1.70095447, 3.5, 5.29904553},
    {"BounceIn", &Easing::BounceIn, 2.08203125, 2.703125, 3.58203125},
    {"BounceOut", &Easing::BounceOut, 3.41796875, 4.296875, 4.91796875},
    {"BounceInOut", &Easing::BounceInOut, 2.3515625, 3.5, 4.6484375},
};

TEST(EasingTest, EveryCurveRunsFromStartToEndThroughItsFormulaValues)
{
    // The reference values come from the formulas in double; the curves use float constants and float arithmetic
    // for part of the work, which moves the results by a few float steps at most.
    constexpr double kTolerance = 1e-5;
    const float b = 2;
    const float c = 3;
    const float d = 2;
    ASSERT_EQ(std::size(kCurves), 31u);
    for (const CurveCase& curve : kCurves) {
        SCOPED_TRACE(curve.name);
        EXPECT_FLOAT_EQ(curve.curve(0, b, c, d), b);
        EXPECT_NEAR(curve.curve(d / 4, b, c, d), curve.quarter, kTolerance);
        EXPECT_NEAR(curve.curve(d / 2, b, c, d), curve.half, kTolerance);
        EXPECT_NEAR(curve.curve(3 * d / 4, b, c, d), curve.threeQuarters, kTolerance);
        EXPECT_FLOAT_EQ(curve.curve(d, b, c, d), b + c);
    }
}

TEST(EasingTest, CurvesWithEndTestsHitTheirEndsExactly)
{
    // Values whose products and sums round in float: only the explicit end tests give b and b + c exactly.
    const float b = 0.1f;
    const float c = 0.7f;
    const float d = 0.3f;
    for (Curve curve :
         {&Easing::ExpoIn, &Easing::ExpoInOut, &Easing::ElasticIn, &Easing::ElasticOut, &Easing::ElasticInOut}) {
        EXPECT_EQ(curve(0, b, c, d), b);
    }
    for (Curve curve :
         {&Easing::ExpoOut, &Easing::ExpoInOut, &Easing::ElasticIn, &Easing::ElasticOut, &Easing::ElasticInOut}) {
        EXPECT_EQ(curve(d, b, c, d), b + c);
    }
}

TEST(EasingTest, ListedValuesAndConstants)
{
    EXPECT_EQ(Easing::Linear(0, 10, 5, 2), 10.0f);
    EXPECT_EQ(Easing::Linear(1, 10, 5, 2), 12.5f);

    const float shifted = 0.5f - 0.54545456f;
    EXPECT_EQ(Easing::BounceOut(0.5f, 0, 1, 1), 7.5625f * (shifted * shifted) + 0.75f);

    // BackIn dips below its start before rising.
    const float dip = Easing::BackIn(0.5f, 0, 1, 1);
    EXPECT_FLOAT_EQ(dip, 0.25f * (2.70158f / 2 - 1.70158f));
    EXPECT_LT(dip, 0.0f);

    // The back in-out overshoot is 1.70158 × 1.525 rounded to float: at x = 1/2 the first branch gives
    // c/2 · x² · (3.5949094 x − 2.5949094).
    const float x = 0.5f;
    EXPECT_EQ(Easing::BackInOut(0.25f, 0, 2, 1), x * x * (3.5949094f * x - 2.5949094f));
    EXPECT_EQ(2.5949094f, static_cast<float>(1.70158f * 1.525f));

    // The elastic in-out period is 0.3 × 1.5 in float: its oscillation crosses the end value where
    // sin((x·d − s)·2π/p) = 0, that is x·d = s with s = p/4; for d = 1 at t = 1/2 + (0.45000002/4)/2.
    const float p = 0.3f * 1.5f;
    EXPECT_EQ(p, 0.45000002f);
    EXPECT_NEAR(Easing::ElasticInOut(0.5f + p / 8, 0, 1, 1), 1.0f, 1e-6);
}

// A tween from 0 to 10 over one second with its callbacks logged.
struct LoggedTween {
    LoggedTween()
    {
        tween.from = 0;
        tween.to = 10;
        tween.duration = 1;
        tween.OnUpdate = [this](float value) { log.push_back("update " + Format(value)); };
        tween.OnRepeat = [this] { log.push_back("repeat"); };
        tween.OnComplete = [this] { log.push_back("complete"); };
        tween.OnStop = [this] { log.push_back("stop"); };
    }
    static std::string Format(float value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
        return buffer;
    }
    // The log since the previous call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    uiTween tween;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(TweenTest, ANewTweenIsStoppedAndLinear)
{
    uiTween tween;
    EXPECT_TRUE(tween.stopped);
    EXPECT_TRUE(tween.Finished());
    EXPECT_EQ(tween.repeatMode, uiTween::RepeatMode::Once);
    ASSERT_TRUE(tween.easing);
    EXPECT_EQ(tween.easing(1, 0, 4, 2), 2.0f);
    EXPECT_FALSE(tween.reverseEasing);

    LoggedTween t;
    t.tween.Step(0.5f);
    EXPECT_EQ(t.tween.value, 0.0f);
    EXPECT_TRUE(t.Take().empty());
}

TEST(TweenTest, OncePlaysToItsEndExactlyAndThenNothing)
{
    LoggedTween t;
    t.tween.easing = &Easing::CubicOut;
    t.tween.Start();
    EXPECT_FALSE(t.tween.Finished());
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 8.75"}));
    t.tween.Step(0.7f);  // past the end
    EXPECT_EQ(t.tween.elapsed, 1.0f);
    EXPECT_EQ(t.tween.value, 10.0f);
    EXPECT_EQ(t.Take(), (Log{"update 10", "complete"}));
    EXPECT_TRUE(t.tween.Finished());
    t.tween.Step(0.5f);
    t.tween.Step(5.0f);
    EXPECT_TRUE(t.Take().empty());
    EXPECT_EQ(t.tween.value, 10.0f);
}

TEST(TweenTest, ADurationOfZeroOrLessNeverMovesAndAStoppedTweenIgnoresSteps)
{
    for (float duration : {0.0f, -1.0f}) {
        LoggedTween t;
        t.tween.duration = duration;
        t.tween.Start();
        t.tween.Step(0.5f);
        EXPECT_EQ(t.tween.value, 0.0f);
        EXPECT_EQ(t.tween.elapsed, 0.0f);
        EXPECT_TRUE(t.Take().empty());
    }
    LoggedTween t;
    t.tween.Start();
    t.tween.Step(0.25f);
    t.tween.stopped = true;
    t.tween.Step(0.25f);
    EXPECT_EQ(t.Take(), (Log{"update 2.5"}));
    EXPECT_TRUE(t.tween.Finished());
}

TEST(TweenTest, PingPongWaitsOutItsRepeatDelayThenRunsBackWithTheReverseCurve)
{
    LoggedTween t;
    t.tween.repeatMode = uiTween::RepeatMode::PingPong;
    t.tween.repeatDelay = 0.5f;
    t.tween.easing = &Easing::QuadIn;
    t.tween.reverseEasing = &Easing::QuadOut;
    t.tween.Start();
    t.tween.Step(0.5f);
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 2.5", "update 10", "complete"}));
    EXPECT_FALSE(t.tween.Finished());

    // 0.5 s of steps at the end: nothing happens until the delay has passed.
    t.tween.Step(0.25f);
    t.tween.Step(0.125f);
    EXPECT_TRUE(t.Take().empty());
    EXPECT_EQ(t.tween.value, 10.0f);
    t.tween.Step(0.125f);
    EXPECT_EQ(t.Take(), (Log{"repeat", "update 10"}));
    EXPECT_EQ(t.tween.from, 10.0f);
    EXPECT_EQ(t.tween.to, 0.0f);
    EXPECT_EQ(t.tween.elapsed, 0.0f);
    EXPECT_EQ(t.tween.delayElapsed, 0.0f);

    // Back from 10 to 0 with the curves exchanged: QuadOut now.
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 2.5"}));
    EXPECT_EQ(t.tween.value, Easing::QuadOut(0.5f, 10, -10, 1));
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 0", "complete"}));

    // The next turn waits again and swaps the curves back.
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"repeat", "update 0"}));
    t.tween.Step(0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 2.5"}));
}

TEST(TweenTest, EveryOtherModeLoopsFromTheStart)
{
    for (auto mode : {uiTween::RepeatMode::Loop, static_cast<uiTween::RepeatMode>(7)}) {
        LoggedTween t;
        t.tween.repeatMode = mode;
        t.tween.Start();
        t.tween.Step(1.0f);
        // No delay: the next step begins the next run at once, at the start.
        t.tween.Step(0.3f);
        t.tween.Step(0.5f);
        EXPECT_EQ(t.Take(), (Log{"update 10", "complete", "repeat", "update 0", "update 5"}));
        EXPECT_EQ(t.tween.from, 0.0f);
        EXPECT_EQ(t.tween.to, 10.0f);
        EXPECT_FALSE(t.tween.Finished());
    }
}

TEST(TweenTest, ATimeThatGoesBackPlaysNothing)
{
    LoggedTween t;
    t.tween.Start();
    t.tween.Step(0.5f);
    t.tween.Step(-0.25f);
    EXPECT_EQ(t.tween.elapsed, 0.5f);
    EXPECT_EQ(t.Take(), (Log{"update 5", "update 5"}));
}

TEST(TweenTest, AViewTickStepsItsTweenOnTheToolkitClock)
{
    FakeClock clock;
    ScopedClock useClock(clock);
    clock.AdvanceMilliseconds(5000);
    RootFixture f;
    auto* view = MakeViewAt(0, 0, 10, 10);
    auto tween = std::make_shared<uiTween>();
    tween->to = 100;
    tween->duration = 0.2f;
    int64_t previous = uiNowMilliseconds();
    tween->Start();
    view->OnTick = [tween, &previous](uiView*) {
        if (tween && !tween->Finished()) {
            tween->Step(uiStepSeconds(previous));
        }
    };
    ASSERT_TRUE(f.root.AddToRoot(view));
    std::vector<float> values;
    for (int tick = 0; tick < 25; ++tick) {
        clock.AdvanceMilliseconds(10);
        uiView::DispatchTick(&f.root.rootGroup);
        values.push_back(tween->value);
    }
    // 10 ms per tick of a 200 ms tween: 5 per tick, summed in float seconds.
    EXPECT_FLOAT_EQ(values[0], 5.0f);
    EXPECT_NEAR(values[9], 50.0f, 1e-3);
    EXPECT_NEAR(values[18], 95.0f, 1e-3);
    EXPECT_EQ(values[24], 100.0f);
    EXPECT_TRUE(tween->Finished());
}

TEST(TweenTest, StepSecondsNeverGoesBack)
{
    FakeClock clock;
    ScopedClock useClock(clock);
    clock.AdvanceMilliseconds(1000);
    int64_t previous = 400;
    EXPECT_FLOAT_EQ(uiStepSeconds(previous), 0.6f);
    EXPECT_EQ(previous, 1000);
    previous = 2000;  // a previous step later than now
    EXPECT_EQ(uiStepSeconds(previous), 0.0f);
    EXPECT_EQ(previous, 1000);
}

}  // namespace
}  // namespace Velkor
