// The portrayal settings (defaults, groups, the posted changes), the colour of a token in the
// current palette, and what lower folders reach of the engine: forwarding, the pause guard and the abort signal.
#include "chart/PortrayalSettings.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/EngineServices.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {
namespace {

// An engine that records what it is asked.
class FakeEngine : public EngineServices {
public:
    bool RenderThreadActive() override { return active; }
    void PauseRenderThread() override { calls.push_back("pause"); }
    void WaitRenderThreadPaused() override { calls.push_back("wait"); }
    void ResumeRenderThread() override { calls.push_back("resume"); }
    // Runs both parts before returning, so a test can check the settings right after posting.
    // Either part may be empty and is then skipped, but the call is logged in any case.
    void ApplySettingChange(const std::function<void()>& change, const std::function<void()>& followUp) override
    {
        calls.push_back("apply");
        if (change) {
            change();
        }
        if (followUp) {
            followUp();
        }
    }
    void RequestDeferredRefresh() override { calls.push_back("refresh"); }
    bool RefreshPending() override { return true; }
    // Shows one made-up view whose id and width are easy to recognise on the other side of the
    // forwarding call.
    void ForEachRenderingView(const std::function<void(int32_t, const ViewTransform&)>& visit) override
    {
        ViewTransform transform;
        transform.width = 77;
        visit(10001, transform);
    }

    // Plain data that a test may switch at any moment, even while a pause guard is alive.
    bool active = false;
    std::vector<std::string> calls;
};

// A group present with true, and one present with false (absent is neither).
bool Shown(const std::map<int32_t, bool>& groups, int32_t group)
{
    // Looked up with find, since indexing would insert the group and is not possible on a const
    // map.
    auto found = groups.find(group);
    return found != groups.end() && found->second;
}

// Not the opposite of the function above: for an absent group both give false. This lets a test
// tell a group switched off from one never mentioned.
bool Hidden(const std::map<int32_t, bool>& groups, int32_t group)
{
    auto found = groups.find(group);
    return found != groups.end() && !found->second;
}

// The settings and the installed engine are global, so each test has to leave them as it found
// them: no engine, and the settings at their defaults.
class PortrayalSettingsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The fake engines are local variables of the tests, so the installed pointer must be
        // withdrawn before another test can call through it.
        InstallEngineServices(nullptr);
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
};

TEST_F(PortrayalSettingsTest, TheRecordStartsWithItsDefaultsAndInitialGroups)
{
    // This is the live global record, not a copy. The test changes nothing and relies on the
    // teardown of earlier tests having restored the defaults.
    const PortrayalSettings& s = CurrentPortrayalSettings();
    EXPECT_FALSE(s.TwoShades);
    EXPECT_EQ(s.SafetyDepth, 10.0);
    EXPECT_EQ(s.ShallowContour, 5.0);
    EXPECT_EQ(s.SafetyContour, 10.0);
    EXPECT_EQ(s.DeepContour, 20.0);
    EXPECT_FALSE(s.ShallowPattern);
    EXPECT_EQ(s.DisplayCategory, 2);
    EXPECT_EQ(s.PaletteKey, 0);
    EXPECT_TRUE(s.SimplifiedPoints);
    EXPECT_TRUE(s.SymbolizedBoundaries);
    EXPECT_TRUE(s.NationalTextsFirst);
    EXPECT_FALSE(s.ShowAllDates);
    EXPECT_EQ(s.DisplayDate, -1);
    EXPECT_TRUE(s.DeclutterSoundings);
    EXPECT_TRUE(s.DeclutterTexts);
    EXPECT_EQ(s.SymbolScale, 1.0f);
    EXPECT_EQ(s.TextScale, 1.0f);
    EXPECT_FALSE(s.ShallowWaterDangers);
    EXPECT_FALSE(s.DangersIgnoreScamin);
    EXPECT_EQ(s.MinLabelSizeMm, 15.0f);
    EXPECT_FALSE(s.ClipLabelsToView);
    EXPECT_TRUE(s.NoDataColor.ByToken());
    EXPECT_EQ(s.NoDataColor.Token(), "NODTA");
    EXPECT_TRUE(s.ScaleOverrides.empty());
    EXPECT_TRUE(s.SkippedCells.empty());
    EXPECT_EQ(s.TextWrapWidthMm, 50.0f);

    // The whole map is compared, so an extra group fails the test just as a missing one does.
    const std::map<int32_t, bool> texts = {{11, true}, {21, true}, {23, true}, {24, true}, {25, true}, {26, true},
                                           {27, true}, {28, true}, {29, true}, {31, true}, {50, true}, {71, true}};
    EXPECT_EQ(s.TextGroupMap, texts);
    // Group 31010 is present with false, which is not the same as being left out of the map.
    const std::map<int32_t, bool> viewing = {{31010, false}, {31011, true}, {33021, true}};
    EXPECT_EQ(s.ViewingGroupMap, viewing);
}

TEST_F(PortrayalSettingsTest, EachPostedChangeSetsItsField)
{
    // Pairs a posted change with a check of the field it should set. The check runs both before
    // and after the change.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool(const PortrayalSettings&)> applied;
    };
    // Each value differs from the default, or the check could not show that anything happened.
    // Switching off light descriptions must hide group 23 and leave its neighbour 24 shown.
    const Case cases[] = {
        {"two shades", SettingChange::TwoShades(true), [](auto& s) { return s.TwoShades; }},
        {"safety depth", SettingChange::SafetyDepth(7.5), [](auto& s) { return s.SafetyDepth == 7.5; }},
        {"shallow contour", SettingChange::ShallowContour(3.0), [](auto& s) { return s.ShallowContour == 3.0; }},
        {"safety contour", SettingChange::SafetyContour(12.0), [](auto& s) { return s.SafetyContour == 12.0; }},
        {"deep contour", SettingChange::DeepContour(30.0), [](auto& s) { return s.DeepContour == 30.0; }},
        {"simplified points", SettingChange::SimplifiedPoints(false), [](auto& s) { return !s.SimplifiedPoints; }},
        {"symbolized boundaries", SettingChange::SymbolizedBoundaries(false),
         [](auto& s) { return !s.SymbolizedBoundaries; }},
        {"symbol scale", SettingChange::SymbolScale(1.5f), [](auto& s) { return s.SymbolScale == 1.5f; }},
        {"text scale", SettingChange::TextScale(0.5f), [](auto& s) { return s.TextScale == 0.5f; }},
        {"palette", SettingChange::Palette(2), [](auto& s) { return s.PaletteKey == 2; }},
        {"display category", SettingChange::DisplayCategory(3), [](auto& s) { return s.DisplayCategory == 3; }},
        {"light descriptions", SettingChange::LightDescriptions(false),
         [](auto& s) { return Hidden(s.TextGroupMap, 23) && Shown(s.TextGroupMap, 24); }},
        {"important text", SettingChange::ImportantText(false), [](auto& s) { return Hidden(s.TextGroupMap, 11); }},
        {"other text", SettingChange::OtherText(false),
         [](auto& s) {
             // These ten groups are the initial text groups without 11 and 71. Those two must stay
             // shown, so the switch may not simply clear the whole map.
             for (int32_t group : {21, 23, 24, 25, 26, 27, 28, 29, 31, 50}) {
                 if (!Hidden(s.TextGroupMap, group)) {
                     return false;
                 }
             }
             return Shown(s.TextGroupMap, 11) && Shown(s.TextGroupMap, 71);
         }},
        {"text groups", SettingChange::TextGroups(true, 90, 3),
         [](auto& s) {
             // The arguments are a first group and a count: 90 and 3 cover 90, 91 and 92, so 93
             // must not appear. The viewing group case below works alike, with 26000 and 26001.
             return Shown(s.TextGroupMap, 90) && Shown(s.TextGroupMap, 92) && !s.TextGroupMap.contains(93);
         }},
        {"viewing groups", SettingChange::ViewingGroups(false, 26000, 2),
         [](auto& s) { return Hidden(s.ViewingGroupMap, 26000) && Hidden(s.ViewingGroupMap, 26001); }},
        {"viewing group 31011", SettingChange::ViewingGroup31011(false),
         [](auto& s) { return Hidden(s.ViewingGroupMap, 31011); }},
        {"viewing group 33021", SettingChange::ViewingGroup33021(false),
         [](auto& s) { return Hidden(s.ViewingGroupMap, 33021); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults for each case, so that no change from an earlier one can satisfy a
        // later check.
        InitPortrayalSettings(CurrentPortrayalSettings());
        // If the check held already, the expectation after the change would prove nothing.
        ASSERT_FALSE(c.applied(CurrentPortrayalSettings()));
        // No engine is installed in this test, so the change has run by the time the call returns.
        ApplySettingChange(c.change);
        EXPECT_TRUE(c.applied(CurrentPortrayalSettings()));
    }
}

TEST_F(PortrayalSettingsTest, TheDisplayCategoryIsPostedOnlyWhenItDiffersAndTheTextSwitchesAlways)
{
    FakeEngine engine;
    InstallEngineServices(&engine);
    PortrayalSettings& settings = CurrentPortrayalSettings();
    // Category 2 is the default, so nothing is posted and the engine sees no call.
    settings.SetDisplayCategory(2);
    EXPECT_TRUE(engine.calls.empty());
    settings.SetDisplayCategory(1);
    EXPECT_EQ(settings.DisplayCategory, 1);
    // Both kinds of text are shown already, yet each call posts a change. With the one for the
    // category that makes three.
    settings.SetImportantTextShown(true);
    settings.SetOtherTextShown(true);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"apply", "apply", "apply"}));
}

// Lower folders may call these functions before an engine exists or after it is gone. A change is
// then carried out directly, while queries and visits find nothing.
TEST_F(PortrayalSettingsTest, WithoutAnEngineAChangeAndItsFollowUpRunAtOnceInOrder)
{
    std::vector<std::string> order;
    ApplySettingChange([&] { order.push_back("change"); }, [&] { order.push_back("follow-up"); });
    // An empty change must be passed over rather than called, since calling an empty std::function
    // throws; the follow-up still runs.
    ApplySettingChange({}, [&] { order.push_back("follow-up alone"); });
    EXPECT_EQ(order, (std::vector<std::string>{"change", "follow-up", "follow-up alone"}));
    EXPECT_FALSE(RefreshPending());
    // With no engine there is nobody to ask, and the call simply has to return.
    RequestDeferredRefresh();
    int views = 0;
    ForEachRenderingView([&](int32_t, const ViewTransform&) { ++views; });
    EXPECT_EQ(views, 0);
}

TEST_F(PortrayalSettingsTest, TheCallsOfLowerFoldersReachTheInstalledEngine)
{
    FakeEngine engine;
    InstallEngineServices(&engine);
    RequestDeferredRefresh();
    EXPECT_TRUE(RefreshPending());
    int32_t width = 0;
    ForEachRenderingView([&](int32_t id, const ViewTransform& transform) {
        EXPECT_EQ(id, 10001);
        width = transform.width;
    });
    EXPECT_EQ(width, 77);
    // Only the refresh request is logged by the fake. The other two calls are proven by their
    // results: the answer true, which differs from the one without an engine, and the width 77.
    EXPECT_EQ(engine.calls, std::vector<std::string>{"refresh"});
}

TEST_F(PortrayalSettingsTest, ThePauseGuardPausesOnlyARunningRenderThreadAndResumesOnlyWhileItRuns)
{
    FakeEngine engine;
    InstallEngineServices(&engine);
    {
        // The inner braces end the guard's life at once, so its destructor has run before the
        // calls are checked.
        RenderPauseGuard idle;
    }
    EXPECT_TRUE(engine.calls.empty());

    engine.active = true;
    {
        RenderPauseGuard paused;
    }
    // The wait has to come between the two: pausing is only a request, and the guarded code may
    // start only once the thread has stopped.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"pause", "wait", "resume"}));

    // The thread stopped while paused: there is nothing to resume.
    engine.calls.clear();
    {
        RenderPauseGuard paused;
        // Changed while the guard is alive: the destructor has to ask the engine again instead of
        // relying on what the constructor saw.
        engine.active = false;
    }
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"pause", "wait"}));
}

TEST_F(PortrayalSettingsTest, TheAbortSignalHoldsOnlyInThreadedModeWithARedrawRequested)
{
    // Both flags are global and not covered by the fixture's teardown, so the test saves them here
    // and puts them back at the end.
    const int32_t mode = RenderThreadedMode().load();
    const bool requested = RedrawRequestedFlag().load();
    for (const int32_t threaded : {0, 1}) {
        for (const bool redraw : {false, true}) {
            RenderThreadedMode().store(threaded);
            RedrawRequestedFlag().store(redraw);
            // Of the four combinations only mode 1 with a redraw requested may abort. A redraw
            // alone must not, nor may the mode alone.
            EXPECT_EQ(RenderAbortRequested(), threaded == 1 && redraw) << threaded << " " << redraw;
        }
    }
    RenderThreadedMode().store(mode);
    RedrawRequestedFlag().store(requested);
}

TEST_F(PortrayalSettingsTest, ATokenColourFollowsThePaletteOfTheSettings)
{
    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    ASSERT_NE(library, nullptr);
    // Kept in a variable on purpose: the same object is asked again after the palette changes and
    // after the library is freed.
    ColorRef noData = ColorRef::FromToken("NODTA");
    const uint32_t day = noData.Get();
    // Get without arguments takes the current library and the palette key from the settings, here
    // the default 0. The explicit form names both and serves as the reference.
    EXPECT_EQ(day, ColorRef::FromToken("NODTA").Get(library, 0));
    ApplySettingChange(SettingChange::Palette(2));
    const uint32_t night = noData.Get();
    EXPECT_EQ(night, ColorRef::FromToken("NODTA").Get(library, 2));
    // Makes sure that the two palettes differ for this token; otherwise the check before it would
    // pass even if the palette were ignored.
    EXPECT_NE(day, night);
    // A reference made from a plain colour gives that value back, whatever the palette.
    EXPECT_EQ(ColorRef::FromColor(0x11223344).Get(), 0x11223344u);
    // The library pointer taken above must not be used from here on.
    FreePresentationLibraryGlobals();
    // Without a library the colour resolved last is kept.
    EXPECT_EQ(noData.Get(), night);
}

}  // namespace
}  // namespace Velkor
