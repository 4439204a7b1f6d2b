/*
 * Checks how the chart library and its dictionary are found, loaded and freed as a pair. Each test
 * puts fixture bytes into registered resources or into files at or above a temporary program
 * folder, calls LoadPresentationLibrary, then looks at the global state and the counted hook
 * calls. A resource wins over a file, and the two streams are looked up separately. Once both have
 * loaded, the painter hook runs, and symbol caching follows if it returns true. The globals and
 * registrations outlive a single test, so SetUp and TearDown both reset them.
 */
#include "chart/PresentationLibraryLoader.h"

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "platform/Resources.h"
#include "tests/chart/LibraryFixture.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// Builds the string from iterators, so zero bytes inside the binary fixture are kept instead of
// ending the text.
std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class PresentationLibraryLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading does nothing while a library is present, so one left by an earlier test would
        // make the next load a no-op.
        FreePresentationLibraryGlobals();
        // The program's own built-in library and dictionary would win over every file: empty registrations hide
        // them, and tests that need a resource register their own.
        RegisterResource(kPresentationLibraryResource, kChartResourceType, {});
        RegisterResource(kDictionaryResource, kChartResourceType, {});
        // The folder is this deep so that five steps up, to a/b/, still lie inside the temporary
        // directory.
        programFolder_ = dir_.MakeDir("a/b/c/d/e/f/program/");
        SetProgramFolder(programFolder_);
        hooks_.createPainters = [this](const PresentationLibrary& library) {
            ++painterCalls_;
            // The palette check shows that the library handed to the hook has already been read,
            // while painterResult_ lets a test force a failure.
            return painterResult_ && !library.colorTokens.Palettes().empty();
        };
        hooks_.cacheSymbolIndices = [this] { ++cacheCalls_; };
        hooks_.freeChartEngineGlobals = [this] { ++freeCalls_; };
    }

    void TearDown() override
    {
        FreePresentationLibraryGlobals();
        // The empty registrations must go too, or they would go on hiding the built-in data from
        // tests that run later in the same process.
        UnregisterResource(kPresentationLibraryResource, kChartResourceType);
        UnregisterResource(kDictionaryResource, kChartResourceType);
        SetProgramFolder("");
    }

    // Writes both files into the folder the relative path names (from the program folder).
    void WriteFiles(const std::string& relative)
    {
        // The relative part is either empty or ends in a slash, because the file name is appended
        // directly.
        std::string folder = "a/b/c/d/e/f/program/" + relative;
        dir_.WriteFile(folder + kPresentationLibraryFile, AsText(TestSupport::FixtureLibraryBytes()));
        dir_.WriteFile(folder + kDictionaryFile, AsText(TestSupport::FixtureDictionaryBytes()));
    }

    void ExpectLoaded()
    {
        EXPECT_TRUE(PresentationLibraryLoaded());
        // ASSERT leaves only this helper, which is enough to keep the lines below from
        // dereferencing a null pointer.
        ASSERT_NE(CurrentPresentationLibrary(), nullptr);
        ASSERT_NE(CurrentS57Dictionary(), nullptr);
        EXPECT_EQ(CurrentPresentationLibrary()->symbols.Count(), 3);
        EXPECT_EQ(CurrentS57Dictionary()->ObjectClassCode("DEPARE"), 42);
        // The counts are totals since SetUp, so a test that failed a load on purpose must reset
        // freeCalls_ before it calls this.
        EXPECT_EQ(cacheCalls_, 1);
        EXPECT_EQ(freeCalls_, 0);
    }

    // Leaves freeCalls_ to the caller, since it differs by case: 0 when neither stream was found,
    // 1 when something had been created and was freed again.
    void ExpectNothingLoaded()
    {
        EXPECT_FALSE(PresentationLibraryLoaded());
        EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
        EXPECT_EQ(CurrentS57Dictionary(), nullptr);
        EXPECT_EQ(cacheCalls_, 0);
    }

    TestSupport::TempDir dir_;
    std::string programFolder_;
    PresentationLibraryHooks hooks_;
    bool painterResult_ = true;
    int painterCalls_ = 0;
    int cacheCalls_ = 0;
    int freeCalls_ = 0;
};

TEST_F(PresentationLibraryLoaderTest, FilesInTheProgramFolderLoad)
{
    WriteFiles("");
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
    EXPECT_EQ(painterCalls_, 1);

    // While loaded, a second start does nothing.
    LoadPresentationLibrary(hooks_);
    EXPECT_EQ(painterCalls_, 1);
    EXPECT_EQ(cacheCalls_, 1);
}

TEST_F(PresentationLibraryLoaderTest, FilesTwoFoldersAboveAreFound)
{
    WriteFiles("../../");
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
}

TEST_F(PresentationLibraryLoaderTest, FilesFiveFoldersAboveAreNot)
{
    // From program/, five steps up is a/b/, which is out of reach; the second half uses four
    // steps, a/b/c/, the farthest folder searched.
    WriteFiles("../../../../../");
    LoadPresentationLibrary(hooks_);
    ExpectNothingLoaded();
    EXPECT_EQ(freeCalls_, 0);  // nothing was created, so a later start tries again

    WriteFiles("../../../../");
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
}

TEST_F(PresentationLibraryLoaderTest, AResourceBeatsAFile)
{
    // Static, so the bytes outlive the test body and still exist when TearDown unregisters the
    // resources.
    static const std::vector<uint8_t> library = TestSupport::FixtureLibraryBytes();
    static const std::vector<uint8_t> dictionary = TestSupport::FixtureDictionaryBytes();
    RegisterResource(kPresentationLibraryResource, kChartResourceType, library);
    RegisterResource(kDictionaryResource, kChartResourceType, dictionary);
    // Files that would fail to load.
    dir_.WriteFile("a/b/c/d/e/f/program/velkor.pslb", "not a library");
    dir_.WriteFile("a/b/c/d/e/f/program/velkor.dict", "not a dictionary");

    hooks_.moduleName = L"helmward";  // not loaded: the executable's resources are used
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
}

TEST_F(PresentationLibraryLoaderTest, EachStreamFallsBackToItsFileOnItsOwn)
{
    // The dictionary keeps its empty registration from SetUp, so the library comes from the
    // resource and the dictionary from the file.
    static const std::vector<uint8_t> library = TestSupport::FixtureLibraryBytes();
    RegisterResource(kPresentationLibraryResource, kChartResourceType, library);
    dir_.WriteFile("a/b/c/d/e/f/program/velkor.dict", AsText(TestSupport::FixtureDictionaryBytes()));
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
}

TEST_F(PresentationLibraryLoaderTest, AMissingDictionaryFreesEverything)
{
    dir_.WriteFile("a/b/c/d/e/f/program/velkor.pslb", AsText(TestSupport::FixtureLibraryBytes()));
    LoadPresentationLibrary(hooks_);
    ExpectNothingLoaded();
    EXPECT_EQ(freeCalls_, 1);
    // The painter hook is not reached, because the load gives up before it when either stream is
    // missing.
    EXPECT_EQ(painterCalls_, 0);
}

TEST_F(PresentationLibraryLoaderTest, MalformedStreamsFreeEverything)
{
    std::vector<uint8_t> badDictionary = TestSupport::FixtureDictionaryBytes();
    // One changed byte near the start is enough for the dictionary to be refused.
    badDictionary[1] = 'X';
    struct Case {
        const char* what;
        std::string library;
        std::string dictionary;
    };
    const Case cases[] = {
        {"library", "PSL", AsText(TestSupport::FixtureDictionaryBytes())},
        {"dictionary", AsText(TestSupport::FixtureLibraryBytes()), AsText(badDictionary)},
    };
    for (const Case& bad : cases) {
        dir_.WriteFile("a/b/c/d/e/f/program/velkor.pslb", bad.library);
        dir_.WriteFile("a/b/c/d/e/f/program/velkor.dict", bad.dictionary);
        // Reset on each pass so the count belongs to one case; the failed load before it left
        // nothing loaded, so this call really tries again.
        freeCalls_ = 0;
        LoadPresentationLibrary(hooks_);
        ExpectNothingLoaded();
        EXPECT_EQ(freeCalls_, 1) << bad.what;
    }
}

TEST_F(PresentationLibraryLoaderTest, NoColourTableForThePainterFreesEverything)
{
    WriteFiles("");
    painterResult_ = false;
    LoadPresentationLibrary(hooks_);
    ExpectNothingLoaded();
    EXPECT_EQ(painterCalls_, 1);
    EXPECT_EQ(freeCalls_, 1);

    // cacheCalls_ needs no reset: the failed load never reached the caching hook, so ExpectLoaded
    // still finds exactly 1.
    painterResult_ = true;
    freeCalls_ = 0;
    LoadPresentationLibrary(hooks_);
    ExpectLoaded();
}

TEST_F(PresentationLibraryLoaderTest, WorksWithoutHooks)
{
    WriteFiles("../");
    // With no hooks there is no painter to refuse the library, so loading and freeing must work on
    // the globals alone.
    LoadPresentationLibrary();
    EXPECT_TRUE(PresentationLibraryLoaded());
    FreePresentationLibraryGlobals();
    EXPECT_FALSE(PresentationLibraryLoaded());
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
}

}  // namespace
}  // namespace Velkor
