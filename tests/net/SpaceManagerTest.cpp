// The space manager against a loopback storage server: the sync table (added, changed, removed and unchanged
// files), downloads on request with their refusals, the XXH64 mismatch and the server's code 1 during a download,
// clearing the space, a space changed while a task ran, the chart set's view of the manager, and the engine's start
// and stop driving the configuration and the manager through the hooks.
#include "net/SpaceManager.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/DeviceIdentity.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "net/CloudServices.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/OnlineEndpoints.h"
#include "net/StorageClient.h"
#include "render/ChartEngine.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/ScriptedNameQuery.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::ContentHash;
using TestSupport::FakeStorageServer;
using TestSupport::PollUntil;

constexpr const char* kSpace = "Pilots-North";
constexpr const char* kDevice = "00112233aabbccdd";

// Leaves info64 at 0 and the text empty, so comparisons of whole lists turn on name, hash, info32
// and status. The order of the parameters is not that of the struct: here status comes before
// info32.
SpaceFile Listed(std::string name, uint64_t hash, int32_t status, uint32_t info32 = 0)
{
    return {std::move(name), hash, info32, 0, "", status};
}

class SpaceManagerTest : public ::testing::Test {
protected:
    // Gives each test its own settings file and data folder, points the process-wide endpoint at
    // the fake server and records what the manager reports. No space name is stored yet: a test
    // stores one first and then calls Load, which makes the space active and starts a sync.
    void SetUp() override
    {
        ASSERT_TRUE(store.OpenFile(temp.Join("settings.cfg"), "config"));
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", storage.Port()});
        SetDeviceId(kDevice);
        manager.pool = &pool;
        manager.dataFolder = temp.MakeDir("data");
        // The kinds seen in these tests are 1 for joining a space, 3 for the file list and 4 for a
        // download.
        manager.eventListeners.Add([this](int32_t code, int32_t kind) { events.emplace_back(code, kind); });
        // The flag is true for a file that arrived by download and false for names whose local
        // copies a sync gave up.
        manager.fileListeners.Add([this](const std::set<std::string>& changed, bool downloaded) {
            fileEvents.emplace_back(changed, downloaded);
        });
        manager.listSyncedListeners.Add([this](bool newFiles) { syncs.push_back(newFiles); });
    }

    // The tasks are shut down first, so that none is still running when the endpoint and the
    // device identifier it may use are reset. The last step waits for name lookups before the
    // members behind them are destroyed.
    void TearDown() override
    {
        EXPECT_TRUE(tasks.Shutdown());
        OnlineEndpoints::Instance().Reset();
        SetDeviceId({});
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // Leaves the store as an earlier run would have, so it takes effect at the next Load. A failed
    // ASSERT in here returns from this helper only, and the test goes on.
    void StoreSpace(const std::vector<SpaceFile>& list, const SpaceListValues& values = {})
    {
        ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
        std::vector<uint8_t> bytes;
        WriteFileList(list, nullptr, values, bytes);
        ASSERT_TRUE(store.SetBinary(kFileListKey, bytes.data(), bytes.size()));
    }

    // Reads what was written to the store and not what the manager holds in memory, so that a test
    // can compare the two.
    std::vector<SpaceFile> StoredList()
    {
        std::vector<uint8_t> bytes;
        store.GetBinary(kFileListKey, bytes);
        std::vector<SpaceFile> list;
        SpaceListValues values;
        EXPECT_TRUE(ReadFileList(bytes.data(), bytes.size(), list, values));
        return list;
    }

    // Polls until no storage task waits or runs.
    void Settle()
    {
        // The tests rely on task completions being handled from this poll: whatever a test does
        // between a request and Settle happens before the manager deals with the answer.
        ASSERT_TRUE(PollUntil(tasks, [&] { return tasks.IsIdle(); }));
    }

    // DataFolder() has to end in a separator for this to give a path inside the folder.
    std::string Local(const std::string& name) { return manager.DataFolder() + name; }
    void MakeLocal(const std::string& name) { temp.WriteFile("data/" + name, "local copy of " + name); }

    size_t ListRequests()
    {
        size_t count = 0;
        for (const std::string& path : storage.Paths()) {
            count += path == kStorageListPath ? size_t{1} : size_t{0};
        }
        return count;
    }

    // The order of these members matters, as they are destroyed in reverse: the manager goes
    // before the store, the tasks and the pool it uses, and the pool goes before the cache it
    // refers to.
    TestSupport::TempDir temp;
    FakeStorageServer storage{kSpace};
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    TaskManager tasks;
    KeyValueTable store;
    SpaceManager manager{tasks, store};
    std::vector<std::pair<int32_t, int32_t>> events;
    std::vector<std::pair<std::set<std::string>, bool>> fileEvents;
    std::vector<bool> syncs;
};

// The stored names tell their status: 0 is not local, 1 local, 2 outdated and 3 unlisted. The sync
// matches stored and served entries by name without regard to case, then derives the new status
// from the old one and from whether the hash or info32 differs.
TEST_F(SpaceManagerTest, TheSyncTableOfAddedChangedRemovedAndUnchangedFiles)
{
    StoreSpace({Listed("keep.znc", 1, 1), Listed("changed-local.znc", 2, 1), Listed("changed-unlisted.znc", 3, 3),
                Listed("changed-notlocal.znc", 4, 0), Listed("changed-outdated.znc", 5, 2),
                Listed("info-changed.znc", 6, 1, 7), Listed("gone-local.znc", 10, 1),
                Listed("gone-outdated.znc", 11, 2), Listed("gone-unlisted.znc", 12, 3),
                Listed("gone-notlocal.znc", 13, 0), Listed("sub/../../outside.txt", 14, 1)},
               {true, 99, "kept", 98});
    for (const char* name : {"keep.znc", "changed-local.znc", "changed-unlisted.znc", "changed-outdated.znc",
                             "info-changed.znc", "gone-local.znc", "gone-outdated.znc", "gone-unlisted.znc"}) {
        MakeLocal(name);
    }
    // A listed name that points outside the data folder never deletes anything there.
    temp.MakeDir("data/sub");
    // The folder data/sub has to exist, because the system resolves sub/../../outside.txt step by
    // step; with it, the listed name really leads to this file beside the data folder, and a
    // careless delete would remove it.
    temp.WriteFile("outside.txt", "not the space's");

    // Announces a file with a chosen hash and no content, which is enough for a list, as nothing
    // is downloaded in this test.
    auto put = [&](const std::string& name, uint64_t hash, uint32_t info32 = 0) {
        FakeStorageServer::File file;
        file.hash = hash;
        file.info32 = info32;
        storage.PutFile(name, file);
    };
    put("new.znc", 20);
    put("keep.znc", 1);
    put("CHANGED-LOCAL.znc", 21);  // the case of the name may change with the content
    put("changed-unlisted.znc", 22);
    put("changed-notlocal.znc", 23);
    put("changed-outdated.znc", 24);
    put("info-changed.znc", 6, 8);
    put("NEW.ZNC", 25);  // the same name as "new.znc" but for case: the first one wins

    manager.Load();
    EXPECT_EQ(manager.State(), kSpaceStateActiveValue);
    EXPECT_TRUE(manager.SyncPending());
    Settle();

    // The server's entries come first in its order, then the unlisted ones that are kept.
    // CHANGED-LOCAL goes from hash 2 to 21 and from status 1 to 0, as its copy is deleted. The
    // unlisted file that is listed again goes from 3 to 2, and its old copy stays. The hash 6 of
    // info-changed is the same, but info32 goes from 7 to 8, which counts as a change. Of the
    // files no longer listed, those with status 2 or 3 end as 3, while those with 0 or 1 leave the
    // list.
    const std::vector<SpaceFile> expected = {
        Listed("new.znc", 20, 0),
        Listed("keep.znc", 1, 1),
        Listed("CHANGED-LOCAL.znc", 21, 0),
        Listed("changed-unlisted.znc", 22, 2),
        Listed("changed-notlocal.znc", 23, 0),
        Listed("changed-outdated.znc", 24, 2),
        Listed("info-changed.znc", 6, 0, 8),
        Listed("gone-outdated.znc", 11, 3),
        Listed("gone-unlisted.znc", 12, 3),
    };
    EXPECT_EQ(manager.Files(), expected);
    EXPECT_EQ(StoredList(), expected);
    EXPECT_EQ(manager.ListValues(), (SpaceListValues{true, 99, "kept", 98}));
    EXPECT_FALSE(manager.SyncPending());
    EXPECT_EQ(syncs, (std::vector<bool>{true}));
    ASSERT_EQ(fileEvents.size(), 1u);
    // A changed file is reported in the server's new spelling, a removed one as it was stored. The
    // name leading outside the folder is reported too, although its file is left alone.
    EXPECT_EQ(fileEvents[0].first, (std::set<std::string>{"CHANGED-LOCAL.znc", "gone-local.znc", "info-changed.znc",
                                                          "sub/../../outside.txt"}));
    EXPECT_FALSE(fileEvents[0].second);
    EXPECT_TRUE(events.empty());

    // The copies of dropped and changed local files are gone; every other local copy stays.
    for (const char* gone : {"changed-local.znc", "gone-local.znc", "info-changed.znc"}) {
        // The copy on disk has the spelling of the stored list, so the delete has to use that one:
        // on a file system that tells case apart, CHANGED-LOCAL.znc would miss it.
        EXPECT_FALSE(FileExists(Local(gone))) << gone;
    }
    for (const char* kept :
         {"keep.znc", "changed-unlisted.znc", "changed-outdated.znc", "gone-outdated.znc", "gone-unlisted.znc"}) {
        EXPECT_TRUE(FileExists(Local(kept))) << kept;
    }
    EXPECT_TRUE(FileExists(temp.Join("outside.txt")));

    // The same list again: nothing changes and the sync reports no new files.
    manager.SyncFileList();
    Settle();
    // The two entries with status 3 are absent from the server's list a second time and still have
    // to stay.
    EXPECT_EQ(manager.Files(), expected);
    EXPECT_EQ(syncs, (std::vector<bool>{true, false}));
    EXPECT_EQ(fileEvents.size(), 1u);
}

TEST_F(SpaceManagerTest, DownloadsWaitForTheSyncAndRunOncePerFile)
{
    storage.Put("cells.cat", "the catalogue");
    storage.Put("route.lst", "routes");
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    EXPECT_TRUE(manager.Files().empty());
    EXPECT_FALSE(manager.DownloadFile("cells.cat", 0));  // nothing listed yet, and a sync is pending
    Settle();
    ASSERT_EQ(manager.Files().size(), 2u);

    // The name is matched without regard to case, while the file is written under the listed
    // spelling, as the checks below show.
    EXPECT_TRUE(manager.DownloadFile("CELLS.CAT", 10000));
    EXPECT_FALSE(manager.DownloadFile("cells.cat", 0));  // an equal task waits or runs
    // The number given to DownloadFile goes with its task, and HasTask finds the task by it.
    EXPECT_TRUE(tasks.HasTask(kStorageDownloadTaskType, 10000));
    Settle();
    EXPECT_EQ(TestSupport::ReadWholeFile(Local("cells.cat")), "the catalogue");
    SpaceFile file;
    ASSERT_TRUE(manager.FindFile("Cells.Cat", file));
    EXPECT_EQ(file.status, static_cast<int32_t>(SpaceFileStatus::Local));
    ASSERT_EQ(fileEvents.size(), 1u);
    EXPECT_EQ(fileEvents[0], (std::pair<std::set<std::string>, bool>{{"cells.cat"}, true}));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(manager.DownloadFile("cells.cat", 0));  // present now
    // The refused calls before and after the download never reached the server.
    EXPECT_EQ(storage.Downloads("cells.cat"), 1u);

    // The stored list carries the new status: a fresh manager loads it.
    SpaceManager reloaded(tasks, store);
    reloaded.pool = &pool;
    reloaded.dataFolder = manager.DataFolder();
    reloaded.Load();
    ASSERT_TRUE(reloaded.FindFile("cells.cat", file));
    EXPECT_EQ(file.status, 1);
    ASSERT_TRUE(reloaded.FindFile("route.lst", file));
    EXPECT_EQ(file.status, 0);
    // The second manager started a sync of its own on Load. It is finished here, so that the steps
    // below meet only tasks of the first one.
    Settle();

    // A sync that starts drops the downloads: refused while it is pending.
    manager.SyncFileList();
    EXPECT_FALSE(manager.DownloadFile("route.lst", 0));
    Settle();
    EXPECT_TRUE(manager.DownloadFile("route.lst", 0));
    Settle();
}

TEST_F(SpaceManagerTest, AHashMismatchReportsFifteenAndACodeOneAsksForTheListAgain)
{
    // The announced hash belongs to another text, so the download arrives whole and fails only
    // when the content is compared.
    FakeStorageServer::File wrong;
    wrong.content = "real content";
    wrong.hash = ContentHash("what the list announced");
    storage.PutFile("notice.lst", wrong);
    storage.Put("correct.lst", "corrections");
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();

    ASSERT_TRUE(manager.DownloadFile("notice.lst", 0));
    Settle();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{kStorageHashMismatch, 4}}));
    // Content that fails the comparison must not appear under the file's name, and the status
    // stays at not local.
    EXPECT_FALSE(FileExists(Local("notice.lst")));
    SpaceFile file;
    ASSERT_TRUE(manager.FindFile("notice.lst", file));
    EXPECT_EQ(file.status, 0);
    EXPECT_TRUE(fileEvents.empty());

    events.clear();
    // Taken after the first sync, so that the difference further down counts only the list request
    // caused by the code 1.
    const size_t listsBefore = ListRequests();
    storage.SetDownloadResult(kStorageSpaceChanged);
    ASSERT_TRUE(manager.DownloadFile("correct.lst", 0));
    // Stops at the event and not when the tasks are idle: the new sync has been asked for but not
    // completed at this point, and Settle would run past the pending state checked below.
    ASSERT_TRUE(PollUntil(tasks, [&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{kStorageSpaceChanged, 4}}));
    EXPECT_TRUE(manager.SyncPending());
    EXPECT_FALSE(FileExists(Local("correct.lst")));
    Settle();
    EXPECT_EQ(ListRequests(), listsBefore + 1);
    EXPECT_FALSE(manager.SyncPending());
}

// Failed downloads and their pauses, on a fake clock (the tasks and the server run in real time).
class SpaceManagerRetryTest : public SpaceManagerTest {
protected:
    void SetUp() override
    {
        SpaceManagerTest::SetUp();
        clock_.AdvanceMilliseconds(3600000);
    }

    // Counts only events of kind 4, so that a failed list with the same code is not taken for a
    // download.
    size_t DownloadEvents(int32_t code) const
    {
        size_t count = 0;
        for (const auto& [eventCode, kind] : events) {
            count += eventCode == code && kind == 4 ? size_t{1} : size_t{0};
        }
        return count;
    }

    // Has to be declared before scopedClock_, which is built from it and must be destroyed first.
    FakeClock clock_;
    ScopedClock scopedClock_{clock_};
};

TEST_F(SpaceManagerRetryTest, AFailedDownloadWaitsAPauseThatDoublesUpToTenMinutes)
{
    // Bytes that compression cannot shrink: an answer packed into fewer than 64 bytes would get
    // past the cut unharmed.
    const std::string content = TestSupport::IncompressibleBytes(2048);
    storage.Put("route.lst", content);
    storage.SetDownloadCut(64);
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();

    ASSERT_TRUE(manager.DownloadFile("route.lst", 0));
    Settle();
    // The pause after each failure from the first to the seventh: 30 seconds doubled each time,
    // until 480 would become 960 and is held at 600.
    const uint64_t pauses[] = {30000, 60000, 120000, 240000, 480000, 600000, 600000};
    for (const uint64_t pause : pauses) {
        SCOPED_TRACE(pause);
        // The other spelling meets the same pause, so a change of case is no way round it.
        EXPECT_FALSE(manager.DownloadFile("ROUTE.LST", 0));
        // One millisecond before the end the file is still refused, and one later it is accepted,
        // which fixes the length of the pause exactly.
        clock_.AdvanceMilliseconds(pause - 1);
        EXPECT_FALSE(manager.DownloadFile("route.lst", 0));
        clock_.AdvanceMilliseconds(1);
        ASSERT_TRUE(manager.DownloadFile("route.lst", 0));
        Settle();
    }
    // One download before the loop and seven in it; the two refused calls in each round cause no
    // request.
    EXPECT_EQ(storage.Downloads("route.lst"), 8u);
    EXPECT_EQ(DownloadEvents(kStorageNoAnswer), 8u);
    SpaceFile file;
    ASSERT_TRUE(manager.FindFile("route.lst", file));
    EXPECT_EQ(file.status, 0);

    // A list sync asked for after the failures lifts the pause, and the count starts again.
    manager.SyncFileList();
    Settle();
    ASSERT_TRUE(manager.DownloadFile("route.lst", 0));
    Settle();
    // The failure after the sync is followed by the first pause of 30000 ms again and not by the
    // 600000 ms reached before.
    clock_.AdvanceMilliseconds(29999);
    EXPECT_FALSE(manager.DownloadFile("route.lst", 0));
    clock_.AdvanceMilliseconds(1);
    storage.SetDownloadCut(std::nullopt);
    ASSERT_TRUE(manager.DownloadFile("route.lst", 0));
    Settle();
    EXPECT_EQ(TestSupport::ReadWholeFile(Local("route.lst")), content);
    // Eight from before the sync, one cut short after it and the one that succeeds.
    EXPECT_EQ(storage.Downloads("route.lst"), 10u);
}

TEST_F(SpaceManagerRetryTest, AHashThatDidNotMatchIsNotAskedForAgainUntilTheListNamesOtherContent)
{
    FakeStorageServer::File wrong;
    wrong.content = "real content";
    wrong.hash = ContentHash("what the list announced");
    storage.PutFile("notice.lst", wrong);
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();

    ASSERT_TRUE(manager.DownloadFile("notice.lst", 0));
    Settle();
    EXPECT_EQ(DownloadEvents(kStorageHashMismatch), 1u);
    // Six times the longest pause, so the refusal that follows cannot be a pause still running.
    clock_.AdvanceMilliseconds(3600000);
    EXPECT_FALSE(manager.DownloadFile("notice.lst", 0));
    manager.SyncFileList();  // the same hash listed again
    Settle();
    // This refusal is tied to the announced hash. A sync lifts the pause after a broken download,
    // but here it must not, or the same mismatch would be fetched after each sync.
    EXPECT_FALSE(manager.DownloadFile("notice.lst", 0));
    EXPECT_EQ(storage.Downloads("notice.lst"), 1u);

    // The server lists the content it has: another hash, downloaded at once.
    storage.Put("notice.lst", "real content");
    manager.SyncFileList();
    Settle();
    ASSERT_TRUE(manager.DownloadFile("notice.lst", 0));
    Settle();
    EXPECT_EQ(TestSupport::ReadWholeFile(Local("notice.lst")), "real content");
}

TEST_F(SpaceManagerRetryTest, TheSyncThatACodeOneAsksForDoesNotLiftItsOwnPause)
{
    storage.Put("correct.lst", "corrections");
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();
    const size_t listsBefore = ListRequests();
    storage.SetDownloadResult(kStorageSpaceChanged);

    // The code 1 leads to a new sync and also starts a pause for the file. A sync asked for later
    // lifts a pause, so the manager has to tell that one from the sync started by the failure
    // itself.
    ASSERT_TRUE(manager.DownloadFile("correct.lst", 0));
    Settle();
    EXPECT_EQ(ListRequests(), listsBefore + 1);
    EXPECT_FALSE(manager.SyncPending());
    // The list came back the same: without the pause this would be a loop of lists and downloads.
    EXPECT_FALSE(manager.DownloadFile("correct.lst", 0));
    clock_.AdvanceMilliseconds(30000);
    storage.SetDownloadResult(0);
    ASSERT_TRUE(manager.DownloadFile("correct.lst", 0));
    Settle();
    EXPECT_EQ(TestSupport::ReadWholeFile(Local("correct.lst")), "corrections");
    // The one answered with code 1 and the one after the pause; the refused call in between sent
    // nothing.
    EXPECT_EQ(storage.Downloads("correct.lst"), 2u);
}

TEST_F(SpaceManagerTest, ADownloadHoldsAtMostTheSizeItsListAnnouncesWithALittleRoom)
{
    const std::string content(200 * 1024, 'c');
    // The announced size is the entry's info64. For 200 KiB of content, an announced 190 KiB
    // leaves enough room and 100 KiB does not. Zero counts as no size given, and the file is
    // fetched.
    const struct {
        const char* what;
        uint64_t announced;
        bool fetched;
    } cases[] = {
        {"announced as half its size", 100 * 1024, false},
        {"announced a little short", 190 * 1024, true},
        {"announced exactly", content.size(), true},
        {"no size announced", 0, true},
    };
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        FakeStorageServer::File file;
        file.content = content;
        // The hash is right in each case, so only the size can make a download fail.
        file.hash = ContentHash(content);
        file.info64 = cases[i].announced;
        // A new name for each case, so that a pause left by a failed download cannot affect the
        // next one.
        const std::string name = "chart" + std::to_string(i) + ".znc";
        storage.PutFile(name, file);
        events.clear();
        // The manager downloads only what its list names, so the new file has to be synced in
        // first.
        manager.SyncFileList();
        Settle();
        ASSERT_TRUE(manager.DownloadFile(name, 0));
        Settle();
        EXPECT_EQ(FileExists(Local(name)), cases[i].fetched);
        const std::vector<std::pair<int32_t, int32_t>> failed{{kStorageNoAnswer, 4}};
        EXPECT_EQ(events, cases[i].fetched ? decltype(events){} : failed);
    }
}

TEST_F(SpaceManagerTest, ADownloadThatAStartingSyncCancelsRunsNoCompletionAndCanBeAskedForAgain)
{
    storage.Put("cells.cat", "the catalogue");
    ASSERT_TRUE(store.Set(kSpaceNameKey, kSpace));
    manager.Load();
    Settle();
    storage.SetDownloadDelay(3000ms);
    ASSERT_TRUE(manager.DownloadFile("cells.cat", 10000));
    // The first request was the list and the second is the download. Waiting for both makes sure
    // the server is already working on the download when the sync cancels it.
    ASSERT_TRUE(storage.Http().WaitForRequests(2));

    // The server would stall for 3 seconds: a completion within them comes from the cancel.
    const auto begin = std::chrono::steady_clock::now();
    manager.SyncFileList();
    Settle();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2500ms);
    // A cancelled download has to leave no trace: no event, no file, and the status as it was.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fileEvents.empty());
    EXPECT_FALSE(FileExists(Local("cells.cat")));
    SpaceFile file;
    ASSERT_TRUE(manager.FindFile("cells.cat", file));
    EXPECT_EQ(file.status, 0);

    storage.SetDownloadDelay(0ms);
    ASSERT_TRUE(manager.DownloadFile("cells.cat", 10000));
    Settle();
    EXPECT_EQ(TestSupport::ReadWholeFile(Local("cells.cat")), "the catalogue");
}

TEST_F(SpaceManagerTest, AFailedSyncKeepsTheListAndStaysPending)
{
    StoreSpace({Listed("a.znc", 1, 1)});
    // The server's own code is passed on to the listeners unchanged, together with kind 3.
    storage.SetListResult(5);
    storage.Put("b.znc", "b");
    manager.Load();
    Settle();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{5, 3}}));
    EXPECT_TRUE(manager.SyncPending());
    // b.znc is on the server but must not show up, as a list that failed adds nothing.
    EXPECT_EQ(manager.Files(), (std::vector<SpaceFile>{Listed("a.znc", 1, 1)}));

    // The space changed while the list task ran: 17, and the new space's list is asked for next.
    events.clear();
    storage.SetListResult(0);
    manager.SyncFileList();
    // Called before Settle, so the answer to the first space's list request is handled when the
    // name has already changed. Taking it over would put that space's files into the new one.
    manager.JoinSpace("Pilots-South");
    EXPECT_EQ(manager.SpaceName(), "Pilots-South");
    Settle();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{kSpaceChangedMeanwhile, 3}}));
    EXPECT_TRUE(manager.SyncPending());
    EXPECT_EQ(store.Get(kSpaceNameKey), "Pilots-South");
}

TEST_F(SpaceManagerTest, AStoreThatFailsReportsSixteenAndChangesNothingInMemory)
{
    StoreSpace({Listed("a.znc", 1, 1)});
    MakeLocal("a.znc");
    manager.Load();
    // The settings store goes away while the list task runs: the new list (a.znc gone) cannot be stored.
    store.Close();
    Settle();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{kSpaceStoreFailed, 3}}));
    // The new list has to be stored before memory is changed and before local copies are deleted.
    // With that order a failed store leaves the old list, the file on disk and the pending sync as
    // they were, and the sync can be repeated.
    EXPECT_EQ(manager.Files(), (std::vector<SpaceFile>{Listed("a.znc", 1, 1)}));
    EXPECT_TRUE(manager.SyncPending());
    EXPECT_TRUE(FileExists(Local("a.znc")));
    EXPECT_TRUE(fileEvents.empty());

    events.clear();
    manager.JoinSpace("Pilots-South");
    // Joining follows the same order and keeps the old name when the new one cannot be stored. The
    // report comes within the call, so no Settle is needed.
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{kSpaceStoreFailed, 1}}));
    EXPECT_EQ(manager.SpaceName(), kSpace);
}

TEST_F(SpaceManagerTest, ClearingTheSpaceEmptiesTheDataFolderAndForgettingItEndsTheSpace)
{
    // The stored hash is that of the content put on the server, so the content gives the sync no
    // reason to drop the local copy.
    StoreSpace({Listed("a.znc", ContentHash("a"), 1)});
    storage.Put("a.znc", "a");
    MakeLocal("a.znc");
    // A file that the list does not know: clearing has to empty the whole folder and not just
    // remove the listed names.
    temp.WriteFile("data/folder/inner.bin", "x");
    int cleared = 0;
    manager.listClearedListeners.Add([&] { ++cleared; });
    manager.Load();
    Settle();

    // With false the space itself stays: its list and folder are emptied, the state remains active
    // and a new sync is pending.
    EXPECT_TRUE(manager.ResetSpace(false));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(manager.State(), kSpaceStateActiveValue);
    EXPECT_TRUE(manager.Files().empty());
    EXPECT_TRUE(manager.SyncPending());
    EXPECT_FALSE(FileExists(Local("a.znc")));
    EXPECT_FALSE(FileExists(temp.Join("data/folder")));
    EXPECT_TRUE(FileExists(temp.Join("data")));
    Settle();

    // With true the space is forgotten as well: the stored name becomes empty and the state none,
    // after which a download is refused.
    EXPECT_TRUE(manager.ClearSpace(true));
    EXPECT_EQ(manager.State(), kSpaceStateNone);
    EXPECT_TRUE(manager.SpaceName().empty());
    EXPECT_EQ(store.Get(kSpaceNameKey), "");
    EXPECT_FALSE(manager.DownloadFile("a.znc", 0));
}

TEST_F(SpaceManagerTest, AStoredListThatFailsItsChecksumIsDiscarded)
{
    StoreSpace({Listed("a.znc", 1, 1)});
    std::vector<uint8_t> bytes;
    store.GetBinary(kFileListKey, bytes);
    // Byte 5 is the high byte of the first name's length, which follows the 4 bytes of the count.
    // The flipped bit turns the length 5 into 0x4005, or 16389, and the checksum no longer
    // matches.
    bytes[5] ^= 0x40;
    ASSERT_TRUE(store.SetBinary(kFileListKey, bytes.data(), bytes.size()));
    int loaded = 0;
    manager.listLoadedListeners.Add([&] { ++loaded; });
    manager.Load();
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(manager.Files().empty());
    bool found = false;
    // The key stays in the store with an empty value and is not removed, which is why found comes
    // back true.
    EXPECT_EQ(store.Get(kFileListKey, &found), "");
    EXPECT_TRUE(found);
    Settle();
}

TEST_F(SpaceManagerTest, TheChartSetsViewOfTheManager)
{
    StoreSpace({Listed("cells.cat", 1, 1), Listed("a.znc", 2, 0)});
    SpaceManagerService service(manager);
    std::vector<std::string> signals;
    service.AddSignalListener(SpaceSignal::StateChanged, [&] { signals.push_back("state"); });
    service.AddSignalListener(SpaceSignal::ListRestored, [&] { signals.push_back("restored"); });
    service.AddSignalListener(SpaceSignal::ListCleared, [&] { signals.push_back("cleared"); });
    std::vector<bool> lists;
    service.AddListListener([&](bool changed) { lists.push_back(changed); });

    manager.Load();
    // The state is reported before the list, so a listener that hears of the restored list can
    // already count on an active space.
    EXPECT_EQ(signals, (std::vector<std::string>{"state", "restored"}));
    EXPECT_EQ(service.State(), kSpaceStateActive);
    EXPECT_FALSE(service.FileListEmpty());
    EXPECT_TRUE(service.ListRefreshPending());
    SpaceFileEntry entry;
    ASSERT_TRUE(service.FindFile("CELLS.cat", entry));
    EXPECT_EQ(entry.name, "cells.cat");
    EXPECT_TRUE(entry.IsPresentLocally());
    EXPECT_FALSE(service.FindFile("missing", entry));
    EXPECT_FALSE(service.DownloadFile("a.znc", 10000));  // the sync is pending
    Settle();
    EXPECT_EQ(lists, (std::vector<bool>{false}));  // the server lists nothing: both entries dropped, no new files

    signals.clear();
    // Stored again because the sync above dropped both entries.
    StoreSpace({Listed("a.znc", 2, 0)});
    manager.Load();
    manager.Reset();
    // Loading over a space that is already active reports the state twice before the list is
    // restored; Reset then adds one more state and the cleared list.
    EXPECT_EQ(signals, (std::vector<std::string>{"state", "state", "restored", "state", "cleared"}));
    Settle();
}

TEST_F(SpaceManagerTest, TheEngineStartLoadsTheCachedConfigurationAndTheSpaceAndItsStopResetsTheSpace)
{
    // What an earlier run left in the settings store.
    const std::string working = temp.MakeDir("Velkor.Pilot") + "/";
    {
        // Lives in a block of its own, so that this table is gone before the engine start works
        // with the same settings file.
        KeyValueTable earlier;
        ASSERT_TRUE(earlier.OpenFile(working + ".velkor.cfg", "config"));
        // This section is kept as enciphered text inside the JSON document, while the cloud
        // endpoint next to it is plain.
        const std::string lbs = TestSupport::EncipherServerSection(
            kServerSectionKey, nlohmann::json{{"host", "127.0.0.1"}, {"port", 47002}}.dump());
        const std::string document =
            nlohmann::json{{"cloud", {{"host", "127.0.0.1"}, {"port", storage.Port()}}}, {"lbs", lbs}}.dump();
        std::vector<uint8_t> record;
        WriteCloudConfigRecord({"\"r\"", "", document}, record);
        ASSERT_TRUE(earlier.SetBinary(kCloudConfigKey, record.data(), record.size()));
        ASSERT_TRUE(earlier.Set(kSpaceNameKey, kSpace));
        std::vector<uint8_t> list;
        WriteFileList({Listed("cells.cat", 1, 0)}, nullptr, {}, list);
        ASSERT_TRUE(earlier.SetBinary(kFileListKey, list.data(), list.size()));
    }
    // SetUp has pointed the endpoint at the fake server. Without this reset, the endpoint checks
    // below would pass even if the stored configuration were never read.
    OnlineEndpoints::Instance().Reset();
    storage.Put("cells.cat", "catalogue");

    CloudConfig config(tasks, KeyValueTable::Settings(), OnlineEndpoints::Instance());
    SpaceManager space(tasks, KeyValueTable::Settings());
    space.pool = &pool;
    // The chart set's own hooks: its listeners registered with the space, its prefetch of chart files.
    const EngineHooks defaults = DefaultEngineHooks();
    // Starts empty and takes over just two of the default hooks before the configuration and the
    // space add theirs. The whole set has to be in place before StartChartEngine, which works
    // through it.
    EngineHooks hooks;
    hooks.registerSpaceListeners = defaults.registerSpaceListeners;
    hooks.prefetchStep = defaults.prefetchStep;
    AddCloudServiceHooks(hooks, config, space);
    SetEngineHooks(hooks);
    SpaceManagerService service(space);
    InstallSpaceService(&service);
    // Emptied so that the identifier found after the start must have been set by the start itself.
    SetDeviceId({});
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));

    EXPECT_TRUE(IsDeviceIdText(DeviceId()));
    EXPECT_EQ(OnlineEndpoints::Instance().CloudEndpoint(), (Endpoint{"127.0.0.1", storage.Port()}));
    EXPECT_EQ(OnlineEndpoints::Instance().AisServiceEndpoint(), (Endpoint{"127.0.0.1", 47002}));
    EXPECT_EQ(space.State(), kSpaceStateActiveValue);
    EXPECT_EQ(space.SpaceName(), kSpace);
    ASSERT_EQ(space.Files().size(), 1u);
    // No data folder was given to this manager, unlike the one in SetUp, so the path shows that
    // the start set it below the working folder.
    EXPECT_EQ(space.LocalFilePath("cells.cat"), working + "data/cells.cat");
    EXPECT_TRUE(CurrentEngineHooks().spaceListSyncRequested());
    Settle();
    EXPECT_FALSE(CurrentEngineHooks().spaceListSyncRequested());
    // The chart set asks the real manager for its catalogue, and hears of its arrival.
    int arrivals = 0;
    space.AddFileListener([&](const std::set<std::string>& arrived, bool downloaded) {
        // Counts only the download of the catalogue; a sync that merely reports the name as
        // changed has the flag false.
        arrivals += downloaded && arrived.count("cells.cat") != 0 ? 1 : 0;
    });
    ChartSet::Instance().SetDownloadMode(ChartDownloadMode::CurrentViews);
    // The test runs the step by hand. It reaches the space through the installed service and asks
    // for the catalogue with the number 10000, which the next line looks for.
    CurrentEngineHooks().prefetchStep();
    EXPECT_TRUE(tasks.HasTask(kStorageDownloadTaskType, 10000));
    Settle();
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(storage.Downloads("cells.cat"), 1u);
    EXPECT_EQ(TestSupport::ReadWholeFile(working + "data/cells.cat"), "catalogue");
    // The storage requests carried the derived identifier.
    EXPECT_EQ(storage.Bodies().back().value("hwid", std::string()), DeviceId());

    // The order counts: prefetching goes off first, then the engine stops while the hooks and the
    // service are still installed, because the stop resets the space through them. Only then are
    // the defaults put back and the pointer to the local service cleared.
    ChartSet::Instance().SetDownloadMode(ChartDownloadMode::Off);
    StopChartEngine();
    SetEngineHooks(DefaultEngineHooks());
    InstallSpaceService(nullptr);
    EXPECT_EQ(space.State(), kSpaceStateNone);
    EXPECT_TRUE(space.Files().empty());
}

}  // namespace
}  // namespace Velkor
