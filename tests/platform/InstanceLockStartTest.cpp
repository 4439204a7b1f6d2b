// The start's decision across the per-user folders: a second start finds the holder wherever the first took the lock,
// two starts at once give one copy, and the waits that take the lock go on to the next folder or to another holder.
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "platform/instance/SocketLife.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

// A copy that waits for the holder and takes the lock when it lets go makes its socket then: where it cannot (a file
// at the socket's name), the folder is passed over as Create would, and the lock is taken in the next folder, found
// held by another copy there, or not taken at all.
TEST(InstanceLockTest, AWaitThatTakesTheLockWhereItsSocketCannotBeMadeGoesOnToTheNextFolder)
{
    struct Case {
        const char* name;
        // Another copy holds the lock in the next folder; the next folder is gone.
        bool nextHeld;
        bool nextGone;
        InstanceWaitResult result;
    };
    const Case cases[] = {
        {"the next folder holds it", false, false, InstanceWaitResult::Acquired},
        {"another copy holds it in the next folder", true, false, InstanceWaitResult::TimedOut},
        {"no folder can hold it", false, true, InstanceWaitResult::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string first = PrivateFolder(temp, "first");
        const std::string next = c.nextGone ? temp.Join("gone") : PrivateFolder(temp, "next");
        FileInstanceLock holder(first, "copy");
        ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
        FileInstanceLock waiting({first, next}, "copy");
        ASSERT_EQ(waiting.Create(), InstanceLockResult::AlreadyHeld);
        std::optional<FileInstanceLock> nextHolder;
        if (c.nextHeld) {
            nextHolder.emplace(next, "copy");
            ASSERT_EQ(nextHolder->Create(), InstanceLockResult::Owned);
        }
        holder.Close();
        temp.WriteFile("first/copy.sock", "a file");
        EXPECT_EQ(waiting.Wait(1000), c.result);
        EXPECT_EQ(waiting.Held(), c.result == InstanceWaitResult::Acquired);
        ASSERT_FALSE(waiting.Problems().empty());
        EXPECT_EQ(waiting.Problems()[0].path, first + "/copy.sock");
        EXPECT_EQ(waiting.Problems()[0].kind, InstanceLockProblem::Kind::NotASocket);
        EXPECT_EQ(ReadWholeFile(first + "/copy.sock"), "a file");
        if (c.result == InstanceWaitResult::Acquired) {
            EXPECT_EQ(waiting.LockPath(), next + "/copy.lock");
            EXPECT_TRUE(waiting.Listen());
        }
        if (c.nextHeld) {
            EXPECT_EQ(waiting.Holder().state, InstanceState::Starting);
        }
        // The first folder's lock was let go.
        EXPECT_EQ(LockFileState(first + "/copy.lock"), LockFileIs::Free);
    }
}

// A wait given up (the program asked to end) ends within a step of 50 ms: the wait for the holder to let go, and the
// wait for its answer.
TEST(InstanceLockTest, AWaitGivenUpEndsAtOnce)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    FileInstanceLock other(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(holder.Listen());
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    std::atomic<bool> asked{false};
    other.SetGiveUp([&asked] { return asked.load(); });
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "the wait for an answer" : "the wait for the lock");
        asked = false;
        auto waiting = std::async(std::launch::async, [&other, request] {
            if (request) {
                return other.ActivateOther() == ActivationAnswer::Silent;
            }
            return other.Wait(60000) == InstanceWaitResult::TimedOut;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        asked = true;
        const auto told = std::chrono::steady_clock::now();
        // Bounded by the lock's own waits (60 s, 2 s); this limit only ends a test that hangs.
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(90)), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - told, std::chrono::milliseconds(500));
        EXPECT_TRUE(waiting.get());
    }
}

// The places a start tries, as the program lists them without a runtime folder or with one that is gone: the user's
// own folder in the shared temporary folder (made when tried), then the one in the home folder (".cache" made with it).
struct LockPlaces {
    std::string runtime;
    std::string inTemporary;
    std::string inHome;
    bool withRuntime = true;

    std::vector<InstanceFolder> Folders() const
    {
        std::vector<InstanceFolder> folders;
        if (withRuntime) {
            folders.emplace_back(runtime);
        }
        folders.emplace_back(inTemporary, 1);
        folders.emplace_back(inHome, 2);
        return folders;
    }
};

// Which folder can hold the lock changed between two starts: another user had taken the name of the user's folder in
// the shared temporary folder at the first start (a folder or a plain file of theirs, played by a child that gives up
// root; or a file of the user's own) and freed it before the second, with the runtime folder gone or not set; or the
// runtime folder was gone at the first start and is back at the second. The first copy took the lock at a later
// place; the second takes it at an earlier one, looks at every other place, finds the first copy there, lets go and
// reaches it, and leaves the lock it made held by nobody.
TEST(InstanceLockTest, ASecondStartFindsTheHolderWhereverTheFirstTookTheLock)
{
    const auto byAnotherUser = [](const std::function<bool(const std::string&)>& act) {
        return [act](const std::string& place) {
            const int result = TestSupport::RunAsAnotherUser([&] { return act(place) ? 0 : 1; });
            return result == TestSupport::kCannotBecomeAnotherUser ? std::optional<bool>() : result == 0;
        };
    };
    const auto byTheUser = [](const std::function<bool(const std::string&)>& act) {
        return [act](const std::string& place) { return std::optional<bool>(act(place)); };
    };
    const auto makeFolder = [](const std::string& place) {
        return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), 0777) == 0;
    };
    const auto makeFile = [](const std::string& place) { return WriteFileAt(place, "taken"); };
    const auto removeFolder = [](const std::string& place) { return ::rmdir(place.c_str()) == 0; };
    const auto removeFile = [](const std::string& place) { return ::unlink(place.c_str()) == 0; };
    struct Case {
        const char* name;
        // Takes the place of the user's folder in the shared temporary folder before the first start (nullopt: this
        // process cannot play it), and frees it before the second; none: the runtime folder comes back instead.
        std::function<std::optional<bool>(const std::string&)> take;
        std::function<std::optional<bool>(const std::string&)> free;
        bool withRuntime;
    };
    const Case cases[] = {
        {"another user's folder, freed; the runtime folder gone", byAnotherUser(makeFolder),
         byAnotherUser(removeFolder), true},
        {"another user's file, freed; the runtime folder gone", byAnotherUser(makeFile), byAnotherUser(removeFile),
         true},
        {"another user's folder, freed; no runtime folder set", byAnotherUser(makeFolder), byAnotherUser(removeFolder),
         false},
        {"another user's file, freed; no runtime folder set", byAnotherUser(makeFile), byAnotherUser(removeFile),
         false},
        {"a file of the user's own, removed; no runtime folder set", byTheUser(makeFile), byTheUser(removeFile), false},
        {"the runtime folder gone at the first start and back at the second", {}, {}, true},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir shared(reachable);
        // Like /tmp: anyone may make a name in it, and only its owner remove it.
        ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
        TempDir temp;
        const std::string home = PrivateFolder(temp, "home");
        LockPlaces places;
        places.runtime = temp.Join("run");
        places.inTemporary = shared.Path() + "helmward-" + std::to_string(::geteuid());
        places.inHome = home + "/.cache/helmward-bridge";
        places.withRuntime = c.withRuntime;
        if (c.take) {
            const std::optional<bool> taken = c.take(places.inTemporary);
            if (!taken) {
                skipped.emplace_back(c.name);
                continue;
            }
            ASSERT_TRUE(*taken);
        }
        FileInstanceLock first(places.Folders(), "copy");
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        const std::string held = (c.take ? places.inHome : places.inTemporary) + "/copy.lock";
        ASSERT_EQ(first.LockPath(), held);
        ASSERT_TRUE(first.Listen());

        if (c.take) {
            ASSERT_EQ(c.free(places.inTemporary), std::optional<bool>(true));
        } else {
            ASSERT_EQ(::mkdir(places.runtime.c_str(), 0700), 0);
        }
        FileInstanceLock second(places.Folders(), "copy");
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.LockPath(), held);
        EXPECT_EQ(second.Holder().pid, static_cast<int32_t>(::getpid()));
        const auto [answer, shown] = AskWhileServing(
            second, [&first](const std::function<void()>& activate) { return first.TakeActivationRequests(activate); });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
        // The place the second start took and let go: its lock file held by nobody, with nothing recorded, and no
        // socket left.
        const std::string taken = (c.take ? places.inTemporary : places.runtime) + "/copy";
        EXPECT_EQ(LockFileState(taken + ".lock"), LockFileIs::Free);
        EXPECT_EQ(ReadWholeFile(taken + ".lock"), "");
        EXPECT_EQ(ModeAt(taken + ".sock"), -1);
        // Still held by the first copy.
        EXPECT_EQ(LockFileState(held), LockFileIs::Held);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

// Two starts at once that see the folders differently, so that each may take the lock in a folder of its own at the
// same moment: the same list while a file at the place of the first folder (made when tried) goes away as they start,
// or the two folders listed in two orders. One copy goes on and the other waits for it, over and over.
TEST(InstanceLockTest, TwoStartsAtOnceThatSeeTheFoldersDifferentlyGiveOneCopy)
{
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const bool vanishing = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + (vanishing ? ", a file vanishing" : ", two orders"));
        TempDir temp;
        const std::string x = temp.Join("x");
        const std::string y = PrivateFolder(temp, "y");
        if (vanishing) {
            ASSERT_TRUE(WriteFileAt(x, "in the way"));
        } else {
            ASSERT_EQ(::mkdir(x.c_str(), 0700), 0);
        }
        const std::vector<InstanceFolder> inOrder{{x, 1}, {y, 0}};
        FileInstanceLock one(inOrder, "copy");
        FileInstanceLock other(vanishing ? inOrder : std::vector<InstanceFolder>{{y, 0}, {x, 1}}, "copy");
        std::atomic<int> ready{0};
        const auto together = [&ready](std::function<InstanceLockResult()> act) {
            return std::async(std::launch::async, [&ready, act] {
                ++ready;
                while (ready.load() < 3) {
                    std::this_thread::yield();
                }
                return act();
            });
        };
        auto oneResult = together([&one] { return one.Create(); });
        auto otherResult = together([&other] { return other.Create(); });
        auto removed = together([&x, vanishing] {
            return vanishing && ::unlink(x.c_str()) != 0 ? InstanceLockResult::Failed : InstanceLockResult::Owned;
        });
        ASSERT_EQ(removed.get(), InstanceLockResult::Owned);
        const InstanceLockResult results[] = {oneResult.get(), otherResult.get()};
        ASSERT_EQ(std::count(std::begin(results), std::end(results), InstanceLockResult::Owned), 1);
        ASSERT_EQ(std::count(std::begin(results), std::end(results), InstanceLockResult::AlreadyHeld), 1);
        FileInstanceLock& owner = results[0] == InstanceLockResult::Owned ? one : other;
        FileInstanceLock& waiting = results[0] == InstanceLockResult::Owned ? other : one;
        // The waiting one finds the owner (where it lost a race only to a look at its folder, once it has looked
        // again) and does not take the lock while the owner holds it.
        EXPECT_EQ(waiting.Wait(100), InstanceWaitResult::TimedOut);
        EXPECT_EQ(waiting.LockPath(), owner.LockPath());
        EXPECT_EQ(waiting.Holder().state, InstanceState::Starting);
        EXPECT_TRUE(owner.Held());
    }
}

// Two lock files of the test in two folders, told apart by the order the lock puts them in when two processes find
// each other (device and file number): the one that comes first, and the one after it.
struct OrderedLockFolders {
    std::string first;
    std::string after;
};

OrderedLockFolders OrderedLockFoldersIn(TempDir& temp)
{
    std::string a = PrivateFolder(temp, "a");
    std::string b = PrivateFolder(temp, "b");
    struct stat infoA;
    struct stat infoB;
    EXPECT_TRUE(WriteFileAt(a + "/copy.lock", ""));
    EXPECT_TRUE(WriteFileAt(b + "/copy.lock", ""));
    EXPECT_EQ(::stat((a + "/copy.lock").c_str(), &infoA), 0);
    EXPECT_EQ(::stat((b + "/copy.lock").c_str(), &infoB), 0);
    if (std::make_pair(infoB.st_dev, infoB.st_ino) < std::make_pair(infoA.st_dev, infoA.st_ino)) {
        std::swap(a, b);
    }
    return {a, b};
}

// A process that has taken the lock and finds another one holding it in another folder lets go and waits for that
// one, unless that one has recorded nothing yet and its lock file comes after this one's: it may be another start
// that took the lock this moment and lets go as soon as it sees this one's. Such a holder is waited for until it lets
// go (then this process goes on) or records itself; one that records nothing for half a second (an earlier copy of
// the program) is held to be running.
TEST(InstanceLockTest, AProcessThatTookTheLockElsewhereThisMomentIsWaitedForOnlyWhenItsLockFileComesAfter)
{
    struct Case {
        const char* name;
        // The other holder's lock file comes after this process's.
        bool holderAfter;
        // What it recorded.
        bool recorded;
        // It lets go after 100 ms.
        bool letsGo;
        InstanceLockResult result;
    };
    const Case cases[] = {
        {"after, nothing recorded, lets go", true, false, true, InstanceLockResult::Owned},
        {"after, nothing recorded, holds on", true, false, false, InstanceLockResult::AlreadyHeld},
        {"after, starting", true, true, true, InstanceLockResult::AlreadyHeld},
        {"first, nothing recorded, lets go", false, false, true, InstanceLockResult::AlreadyHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const OrderedLockFolders folders = OrderedLockFoldersIn(temp);
        const std::string own = c.holderAfter ? folders.first : folders.after;
        const std::string others = c.holderAfter ? folders.after : folders.first;
        std::optional<HandWrittenHolder> holder;
        holder.emplace(others + "/copy.lock", c.recorded ? RecordText(::getpid(), "starting") : "");
        ASSERT_TRUE(holder->Locked());
        std::future<void> lettingGo;
        if (c.letsGo) {
            lettingGo = std::async(std::launch::async, [&holder] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                holder.reset();
            });
        }
        FileInstanceLock lock({own, others}, "copy");
        EXPECT_EQ(lock.Create(), c.result);
        if (lettingGo.valid()) {
            lettingGo.get();
        }
        if (c.result == InstanceLockResult::Owned) {
            EXPECT_EQ(lock.LockPath(), own + "/copy.lock");
            EXPECT_EQ(lock.Checked(), std::vector<std::string>{others + "/copy.lock"});
            EXPECT_EQ(ReadWholeFile(own + "/copy.lock"), RecordText(::getpid(), "starting"));
        } else {
            EXPECT_EQ(lock.LockPath(), others + "/copy.lock");
            EXPECT_EQ(LockFileState(own + "/copy.lock"), LockFileIs::Free);
            EXPECT_EQ(ModeAt(own + "/copy.sock"), -1);
        }
    }
}

// A start that waits for the holder and takes the lock when it lets go looks at the other folders as Create does:
// where another copy has taken the lock in another folder meanwhile, it lets go of its own (nothing recorded, no
// socket left) and waits for that one, and takes the lock once that one lets go too.
TEST(InstanceLockTest, AWaitThatTakesTheLockAndFindsAnotherCopyElsewhereWaitsForThatOne)
{
    TempDir temp;
    const std::string x = PrivateFolder(temp, "x");
    const std::string y = PrivateFolder(temp, "y");
    FileInstanceLock holder(x, "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    FileInstanceLock waiting({x, y}, "copy");
    ASSERT_EQ(waiting.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(waiting.LockPath(), x + "/copy.lock");
    // Another copy, which lists the second folder alone, takes the lock there; then the first lets go.
    FileInstanceLock elsewhere(y, "copy");
    ASSERT_EQ(elsewhere.Create(), InstanceLockResult::Owned);
    holder.Close();
    EXPECT_EQ(waiting.Wait(200), InstanceWaitResult::TimedOut);
    EXPECT_FALSE(waiting.Held());
    EXPECT_EQ(waiting.LockPath(), y + "/copy.lock");
    const InstanceHolder seen = waiting.Holder();
    EXPECT_EQ(seen.state, InstanceState::Starting);
    EXPECT_EQ(seen.pid, kSelf);
    EXPECT_EQ(LockFileState(x + "/copy.lock"), LockFileIs::Free);
    EXPECT_EQ(ReadWholeFile(x + "/copy.lock"), "");
    EXPECT_FALSE(SocketAt(x + "/copy.sock"));
    EXPECT_TRUE(elsewhere.Held());

    elsewhere.Close();
    EXPECT_EQ(waiting.Wait(1000), InstanceWaitResult::Acquired);
    EXPECT_TRUE(waiting.Held());
    EXPECT_EQ(waiting.LockPath(), y + "/copy.lock");
    EXPECT_EQ(ReadWholeFile(y + "/copy.lock"), RecordText(kSelf, "starting"));
}

}  // namespace
}  // namespace Velkor
