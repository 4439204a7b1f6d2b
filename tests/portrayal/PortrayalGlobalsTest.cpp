/*
 * Checks that the process-wide portrayal globals load and free as one unit. The fixture hands each
 * test a loaded state; tests that load again free it first, because a load on top of a loaded
 * state runs no hooks. Counters in the hooks tell a completed load (painters created, indices
 * cached) from one that was undone (globals freed, nothing cached), and the painter log shows what
 * freeing did to the painter.
 */
#include "portrayal/PortrayalGlobals.h"

#include <gtest/gtest.h>

#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "platform/Resources.h"
#include "portrayal/CsContext.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

using PortrayalGlobalsTest = PortrayalTest;

// The hooks hold the pointers, not copies of the counts, so the three ints must outlive any load
// that uses the returned hooks.
PresentationLibraryHooks RecordingHooks(int* created, int* cached, int* freed)
{
    PresentationLibraryHooks hooks;
    hooks.createPainters = [created](const PresentationLibrary& library) {
        ++*created;
        return InstallRecordingPainters(library) != nullptr;
    };
    hooks.cacheSymbolIndices = [cached] { ++*cached; };
    hooks.freeChartEngineGlobals = [freed] { ++*freed; };
    AddPortrayalHooks(hooks);
    return hooks;
}

TEST_F(PortrayalGlobalsTest, FreeingTwiceReleasesEverythingOnceAndTheNextStartLoadsAgain)
{
    ASSERT_TRUE(PortrayalGlobalsLoaded());
    ASSERT_NE(TheChartPainter(), nullptr);
    ASSERT_NE(TheChartTextPainter(), nullptr);
    // Dropping what the painter logged so far leaves the reset done by the free as the only line
    // to compare.
    Log().Clear();
    FreeChartEngineGlobals();
    EXPECT_FALSE(PortrayalGlobalsLoaded());
    EXPECT_EQ(TheChartPainter(), nullptr);
    EXPECT_EQ(TheChartTextPainter(), nullptr);
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
    EXPECT_EQ(CurrentS57Dictionary(), nullptr);
    // The painter was reset before it went.
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{"Reset"}));
    // With the painter already gone there is nothing to reset, so the log stays at one line.
    FreeChartEngineGlobals();
    EXPECT_FALSE(PortrayalGlobalsLoaded());
    EXPECT_EQ(Log().Lines().size(), 1u);
    // The procedures' context stays as the load left it.
    EXPECT_EQ(TheCsContext().Settings, &CurrentPortrayalSettings());
    EXPECT_GE(TheCsContext().SOUNDG30, 0);

    int created = 0, cached = 0, freed = 0;
    LoadPresentationLibrary(RecordingHooks(&created, &cached, &freed));
    EXPECT_TRUE(PortrayalGlobalsLoaded());
    EXPECT_EQ(created, 1);
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(freed, 0);
    // While loaded a load does nothing.
    LoadPresentationLibrary(RecordingHooks(&created, &cached, &freed));
    EXPECT_EQ(created, 1);
}

TEST_F(PortrayalGlobalsTest, AFailedLoadFreesEveryGlobalAndCachesNothing)
{
    // Without this the load would return early and created would stay 0.
    FreeChartEngineGlobals();
    // A palette key without a table: the painter cannot take a colour table and the load is undone.
    StorePainterSettings(PainterSettings{1.0f, 255});
    int created = 0, cached = 0, freed = 0;
    PresentationLibraryHooks hooks;
    hooks.createPainters = [&created](const PresentationLibrary& library) {
        // Counted before the attempt, so created reads 1 even when the painters cannot be
        // installed.
        ++created;
        const PainterSettings settings = CurrentPainterSettings();
        auto log = InstallRecordingPainters(library, 0.25f, settings.symbolScale, settings.paletteKey);
        return log != nullptr;
    };
    hooks.cacheSymbolIndices = [&cached] { ++cached; };
    hooks.freeChartEngineGlobals = [&freed] { ++freed; };
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(PortrayalGlobalsLoaded());
    EXPECT_FALSE(PresentationLibraryLoaded());
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
    EXPECT_EQ(CurrentS57Dictionary(), nullptr);
    EXPECT_EQ(TheChartPainter(), nullptr);
    // Back to default settings, so the next failure can only come from the dictionary.
    StorePainterSettings(PainterSettings{});

    // A dictionary that does not load undoes the load as well, painters and all.
    const std::vector<uint8_t> broken = {'N', 'O', 'T'};
    RegisterResource(kDictionaryResource, kChartResourceType, broken);
    // The counters carry on from the first failure, so one more undo takes freed from 1 to 2.
    LoadPresentationLibrary(RecordingHooks(&created, &cached, &freed));
    EXPECT_EQ(freed, 2);
    EXPECT_FALSE(PortrayalGlobalsLoaded());
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
    // Puts the fixture's good dictionary back for later loads.
    RegisterResource(kDictionaryResource, kChartResourceType, dictionaryBytes_);
}

TEST_F(PortrayalGlobalsTest, LoadedMeansAllFourAreThere)
{
    EXPECT_TRUE(PortrayalGlobalsLoaded());
    // Takes away the painters alone; the library stays, which is why the two queries below differ.
    FreeChartPainters();
    EXPECT_TRUE(PresentationLibraryLoaded());
    EXPECT_FALSE(PortrayalGlobalsLoaded());
}

}  // namespace
}  // namespace Velkor
