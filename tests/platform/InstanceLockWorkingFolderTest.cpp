// The working folder's lock: a file in it that records its holder, taken first and deciding for two starts of one
// user from two environments (also one in a process namespace of its own), another user's put aside unless one who may
// write the folder holds it, and held alone where no per-user folder can hold one.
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
#include <sched.h>

#include "platform/FolderAccess.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "platform/instance/SocketLife.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

// The folder's path without the trailing separator a TempDir gives it.
std::string Bare(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// This machine's name as the system gives it (a record names it so).
std::string MachineName()
{
    utsname machine{};
    EXPECT_EQ(::uname(&machine), 0);
    return machine.nodename;
}

// This machine as a copy's record names it: its name, and on a line of its own what a new name leaves as it was, the
// boot's identifier and the number of the process namespace, as the system gives them.
std::string RecordedMachine()
{
    std::string boot = ReadWholeFile("/proc/sys/kernel/random/boot_id");
    EXPECT_EQ(boot.size(), 37u);
    boot = boot.substr(0, 36);
    struct stat names;
    EXPECT_EQ(::stat("/proc/self/ns/pid", &names), 0);
    return MachineName() + "\nmachine " + boot + " " + std::to_string(names.st_ino);
}

// This user's name in the user database.
std::string OwnUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    EXPECT_EQ(::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    return found != nullptr ? std::string(found->pw_name) : std::string();
}

// The places one start of the user lists, as the program lists them from its environment: its runtime folder where
// it has one, "helmward-<uid>" in its temporary folder (made when tried), ".cache/helmward-<host>" in its home folder
// (".cache" made with it).
struct StartPlaces {
    std::string runtime;
    std::string temporary;
    std::string home;
    std::string host = "bridge";

    std::string InTemporary() const { return temporary + "/helmward-" + std::to_string(::geteuid()); }
    std::vector<InstanceFolder> Folders() const
    {
        std::vector<InstanceFolder> folders;
        if (!runtime.empty()) {
            folders.emplace_back(runtime);
        }
        folders.emplace_back(InTemporary(), 1);
        folders.emplace_back(home + "/.cache/helmward-" + host, 2);
        return folders;
    }
};

// Two starts of one user on one working folder from two environments: a desktop start, then one from "su" without
// "-l" (the calling user's runtime folder, another user's), from "sudo -u", cron or a console login (none); a TMPDIR
// that a login sets and a service does not; a home folder or a host name that changed while the name of the user's
// folder in the temporary folder is taken; the first copy's lock file removed by the cleaning of an aged temporary
// folder; "~/.cache" (or the lock's folder in it) left root's by a "sudo" that kept HOME while another user held the
// name in the temporary folder, freed before the second start. The second start lists no place where the first copy
// holds its per-user lock (or finds its file gone); the working folder's lock keeps them to one copy all the same:
// the second start finds the first, brings it to the front, makes and touches nothing at its own places, and the
// first copy's socket stays where it was.
TEST(InstanceLockTest, TwoStartsOfOneUserFromTwoEnvironmentsOnOneWorkingFolderGiveOneCopy)
{
    // Another user's folder made or removed at the path (by a child that gives up root); nullopt where this process
    // cannot play another user.
    const auto byAnotherUser = [](const std::function<bool()>& act) -> std::optional<bool> {
        const int result = TestSupport::RunAsAnotherUser([&act] { return act() ? 0 : 1; });
        return result == TestSupport::kCannotBecomeAnotherUser ? std::nullopt : std::optional<bool>(result == 0);
    };
    const auto othersFolder = [&](const std::string& path) {
        return byAnotherUser([&path] { return ::mkdir(path.c_str(), 0700) == 0; });
    };
    const auto othersRemoval = [&](const std::string& path) {
        return byAnotherUser([&path] { return ::rmdir(path.c_str()) == 0; });
    };
    const auto privateFolder = [](const std::string& path) {
        return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0700) == 0;
    };
    using Arrange = std::function<std::optional<bool>(const std::string& shared, const std::string& own,
                                                      StartPlaces& first, StartPlaces& second)>;
    struct Case {
        const char* name;
        // Sets the two starts' places up: `shared` is like /tmp (anyone may make a name in it), `own` is the test's
        // private folder. Nullopt where this process cannot play the case.
        Arrange arrange;
        // Done once the first copy runs; nullopt where this process cannot.
        std::function<std::optional<bool>(const StartPlaces& first)> between = {};
        // No per-user folder of the first start's can hold the lock: it holds the working folder's alone.
        bool firstAlone = false;
    };
    const Case cases[] = {
        {"a desktop start, then one without a runtime folder (sudo -u, cron, a console login)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {own + "/run", shared, own + "/home"};
             second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.runtime) && privateFolder(first.home));
         }},
        {"a desktop start, then one whose runtime folder is another user's (su without -l)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {own + "/run", shared, own + "/home"};
             second = {shared + "/run-of-another-user", shared, own + "/home"};
             if (!privateFolder(first.runtime) || !privateFolder(first.home)) {
                 return std::optional<bool>(false);
             }
             return othersFolder(second.runtime);
         }},
        {"both without a runtime folder, the first with a login's own TMPDIR, the second without (a service)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", own + "/tmp", own + "/home"};
             second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.temporary) && privateFolder(first.home));
         }},
        {"another home folder, the name in the temporary folder taken by a file of the user's own",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", shared, own + "/home-a"};
             second = {"", shared, own + "/home-b"};
             return std::optional<bool>(privateFolder(first.home) && privateFolder(second.home) &&
                                        WriteFileAt(first.InTemporary(), "in the way"));
         }},
        {"another host name, the name in the temporary folder taken by another user",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", shared, own + "/home", "bridge"};
             second = {"", shared, own + "/home", "bridge-2"};
             if (!privateFolder(first.home)) {
                 return std::optional<bool>(false);
             }
             return othersFolder(first.InTemporary());
         }},
        {"the first copy's lock file in the temporary folder removed (the aged temporary folder cleaned)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.home));
         },
         [](const StartPlaces& first) {
             return std::optional<bool>(::unlink((first.InTemporary() + "/copy.lock").c_str()) == 0);
         }},
        {"~/.cache another user's, the name in the temporary folder another user's until the first copy runs",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             const std::string cache = first.home + "/.cache";
             if (!privateFolder(first.home) || ::mkdir(cache.c_str(), 0755) != 0 || !GiveAway(cache)) {
                 return std::optional<bool>();
             }
             return othersFolder(first.InTemporary());
         },
         [&](const StartPlaces& first) { return othersRemoval(first.InTemporary()); },
         true},
        {"~/.cache/helmward-<host> another user's, the name in the temporary folder likewise",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             const std::string inHome = first.home + "/.cache/helmward-bridge";
             if (!privateFolder(first.home) || !privateFolder(first.home + "/.cache") || !privateFolder(inHome) ||
                 !GiveAway(inHome)) {
                 return std::optional<bool>();
             }
             return othersFolder(first.InTemporary());
         },
         [&](const StartPlaces& first) { return othersRemoval(first.InTemporary()); },
         true},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir sharedDir(reachable);
        // Like /tmp: anyone may make a name in it, and only its owner remove it.
        ASSERT_EQ(::chmod(sharedDir.Path().c_str(), 01777), 0);
        TempDir temp;
        StartPlaces first;
        StartPlaces second;
        const std::optional<bool> arranged = c.arrange(Bare(sharedDir.Path()), Bare(temp.Path()), first, second);
        if (!arranged) {
            skipped.emplace_back(c.name);
            continue;
        }
        ASSERT_TRUE(*arranged);
        const std::string working = temp.MakeDir("program") + "Velkor.Pilot";

        // Each case says for itself whether it gives one copy.
        FileInstanceLock one(first.Folders(), "copy", working);
        const InstanceLockResult firstResult = one.Create();
        EXPECT_EQ(firstResult, InstanceLockResult::Owned);
        if (firstResult != InstanceLockResult::Owned) {
            continue;
        }
        EXPECT_TRUE(one.HoldsWorkingFolder());
        EXPECT_EQ(one.Held(), !c.firstAlone);
        ASSERT_TRUE(one.Listen());
        // Its main dialog's loop runs.
        EXPECT_EQ(one.TakeActivationRequests({}), 0);
        const std::string socket = one.SocketFile();
        // Beside its per-user lock file, or in the working folder where it holds that lock alone.
        const std::string lockFile = one.LockFile();
        EXPECT_EQ(socket, c.firstAlone ? working + "/copy.sock" : lockFile.substr(0, lockFile.size() - 4) + "sock");
        if (c.between) {
            const std::optional<bool> done = c.between(first);
            if (!done) {
                skipped.emplace_back(c.name);
                continue;
            }
            ASSERT_TRUE(*done);
        }
        std::map<std::string, std::map<std::string, Snapshot>> before;
        for (const InstanceFolder& folder : second.Folders()) {
            before[folder.path] = TreeSnapshotOf(folder.path);
        }

        FileInstanceLock two(second.Folders(), "copy", working);
        const InstanceLockResult secondResult = two.Create();
        EXPECT_EQ(secondResult, InstanceLockResult::AlreadyHeld);
        if (secondResult != InstanceLockResult::AlreadyHeld) {
            continue;
        }
        EXPECT_FALSE(two.Held());
        EXPECT_FALSE(two.HoldsWorkingFolder());
        const InstanceHolder seen = two.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.pid, kSelf);
        EXPECT_EQ(seen.outOfReach, HolderOutOfReach::None);
        EXPECT_EQ(seen.socket, socket);
        const auto [answer, shown] = AskWhileServing(
            two, [&one](const std::function<void()>& activate) { return one.TakeActivationRequests(activate); });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
        two.Close();
        EXPECT_TRUE(SocketAt(socket));
        for (const InstanceFolder& folder : second.Folders()) {
            EXPECT_EQ(TreeSnapshotOf(folder.path), before[folder.path]) << folder.path;
        }
        EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Held);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

// The working folder's lock is a plain file in it, "<name>.lock", made where missing (the working folder too, where
// nothing stands at its place: before anything else of it is made), readable and writable by the owner alone where
// only he may write the folder (mode 0600). Its holder records its process and state, user and machine, its per-user lock file
// and its socket there, from the moment it takes the lock (its socket not yet known then), and clears the record when
// it lets go; the file stays.
TEST(InstanceLockTest, TheWorkingFoldersLockIsAFileInItThatRecordsItsHolder)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = temp.MakeDir("program") + "Velkor.Pilot";
    FileInstanceLock holder({run}, "copy", working);
    EXPECT_EQ(holder.WorkingLockFile(), working + "/copy.lock");
    EXPECT_EQ(ModeAt(working), -1);
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(holder.Held());
    EXPECT_TRUE(holder.HoldsWorkingFolder());
    EXPECT_FALSE(holder.WorkingFolderProblem().has_value());
    struct stat info;
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(ModeAt(working + "/copy.lock"), 0600);
    EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
    const uid_t uid = ::geteuid();
    const std::string user = OwnUserName();
    const std::string host = RecordedMachine();
    const std::string lock = run + "/copy.lock";
    const std::string socket = "socket " + run + "/copy.sock\n";
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "starting", uid, user, host, lock, socket));
    ASSERT_TRUE(holder.Listen());
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "running", uid, user, host, lock, socket));
    ASSERT_TRUE(holder.Announce(InstanceState::Failed, "the settings store is locked\nby another process"));
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "failed", uid, user, host, lock, socket,
                                "the settings store is locked by another process"));
    holder.Close();
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"), "");
    EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Free);

    // Which process holds it is the lock's to say, never the file's: a record left by a copy that crashed holds
    // nothing, and the next start takes the lock.
    {
        const int fd = ::open((working + "/copy.lock").c_str(), O_WRONLY | O_CLOEXEC);
        const std::string left = WorkingRecordText(kSelf, "running", uid, user, host, lock, socket);
        ASSERT_EQ(::write(fd, left.data(), left.size()), static_cast<ssize_t>(left.size()));
        ::close(fd);
    }
    FileInstanceLock next({run}, "copy", working);
    EXPECT_EQ(next.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(next.HoldsWorkingFolder());
}

// Nothing the working folder's lock does follows a link at its file's place or goes into a pipe there: that lock
// cannot be made, the problem is kept, the start goes on with the per-user lock, and what stands there is left as
// it was. A link at the working folder's own place (to a data disk) is followed, as the program uses the folder.
TEST(InstanceLockTest, AWorkingFolderLockFileThatIsALinkOrNoPlainFileIsNotUsed)
{
    using Kind = InstanceLockProblem::Kind;
    struct Case {
        const char* name;
        std::function<bool(TempDir&, const std::string& lockFile)> spoil;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to a file",
         [](TempDir& t, const std::string& lockFile) {
             return ::symlink(t.WriteFile("elsewhere.txt", "kept as it was").c_str(), lockFile.c_str()) == 0;
         },
         Kind::Link, "is a symbolic link"},
        {"a link to nothing",
         [](TempDir& t, const std::string& lockFile) {
             return ::symlink(t.Join("nowhere").c_str(), lockFile.c_str()) == 0;
         },
         Kind::Link, "is a symbolic link"},
        {"a pipe", [](TempDir&, const std::string& lockFile) { return ::mkfifo(lockFile.c_str(), 0600) == 0; },
         Kind::NotPlainFile, "is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = PrivateFolder(temp, "run");
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        ASSERT_TRUE(c.spoil(temp, working + "/copy.lock"));
        const auto before = TreeSnapshotOf(working);
        const Snapshot target = SnapshotOf(temp.Join("elsewhere.txt"));
        FileInstanceLock lock({run}, "copy", working);
        EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(lock.Held());
        EXPECT_FALSE(lock.HoldsWorkingFolder());
        const std::optional<InstanceLockProblem> problem = lock.WorkingFolderProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->path, working + "/copy.lock");
        EXPECT_EQ(problem->kind, c.kind);
        EXPECT_EQ(problem->reason, c.reason);
        lock.Close();
        EXPECT_EQ(TreeSnapshotOf(working), before);
        EXPECT_EQ(SnapshotOf(temp.Join("elsewhere.txt")), target);
    }
    // The working folder a link to a folder elsewhere: the lock file is made there, and holds.
    TempDir temp;
    const std::string disk = PrivateFolder(temp, "disk");
    const std::string working = temp.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink(disk.c_str(), working.c_str()), 0);
    FileInstanceLock lock({PrivateFolder(temp, "run")}, "copy", working);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(lock.HoldsWorkingFolder());
    EXPECT_EQ(LockFileState(disk + "/copy.lock"), LockFileIs::Held);
}

// Where no folder stands at the working folder's place (a file, which the start moves aside before it makes the
// folder; a link to nothing, on which it fails), the lock is not taken there and nothing is said of it (the start
// says what it finds); once the start has made the folder, TakeWorkingFolder takes it and records this copy with its
// socket (made in the working folder where no per-user folder could hold the lock), or finds that another process
// took it meanwhile. Where the lock was taken at the start, nothing is left to take.
TEST(InstanceLockTest, TheWorkingFoldersLockIsTakenOnceTheStartHasMadeTheFolder)
{
    struct Case {
        const char* name;
        bool linkToFile;
        // Another process takes the lock before this start does.
        bool takenMeanwhile;
        InstanceLockResult late;
        // No per-user folder can hold the lock.
        bool perUserGone = false;
    };
    const Case cases[] = {
        {"a file", false, false, InstanceLockResult::Owned},
        {"a link to a file", true, false, InstanceLockResult::Owned},
        {"a file, the lock taken by another process meanwhile", false, true, InstanceLockResult::AlreadyHeld},
        {"a file, no per-user folder", false, false, InstanceLockResult::Owned, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = c.perUserGone ? temp.Join("gone") : PrivateFolder(temp, "run");
        const std::string working = temp.Join("Velkor.Pilot");
        const std::string file = temp.WriteFile("elsewhere.txt", "a file");
        if (c.linkToFile) {
            ASSERT_EQ(::symlink(file.c_str(), working.c_str()), 0);
        } else {
            ASSERT_EQ(::rename(file.c_str(), working.c_str()), 0);
        }
        FileInstanceLock lock({run}, "copy", working);
        ASSERT_EQ(lock.Create(), c.perUserGone ? InstanceLockResult::Failed : InstanceLockResult::Owned);
        EXPECT_EQ(lock.Held(), !c.perUserGone);
        EXPECT_FALSE(lock.HoldsWorkingFolder());
        EXPECT_FALSE(lock.WorkingFolderProblem().has_value());
        // The start moves it aside and makes the folder.
        ASSERT_EQ(::rename(working.c_str(), (working + ".file-20260101000000").c_str()), 0);
        ASSERT_EQ(::mkdir(working.c_str(), 0755), 0);
        std::optional<HandWrittenHolder> other;
        if (c.takenMeanwhile) {
            other.emplace(working + "/copy.lock", "");
            ASSERT_TRUE(other->Locked());
        }
        EXPECT_EQ(lock.TakeWorkingFolder(), c.late);
        EXPECT_EQ(lock.HoldsWorkingFolder(), c.late == InstanceLockResult::Owned);
        if (c.late == InstanceLockResult::Owned) {
            const std::string socket = (c.perUserGone ? working : run) + "/copy.sock";
            EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
                      WorkingRecordText(kSelf, "starting", ::geteuid(), OwnUserName(), RecordedMachine(),
                                        c.perUserGone ? std::string() : run + "/copy.lock", "socket " + socket + "\n"));
            EXPECT_TRUE(SocketAt(socket));
            EXPECT_TRUE(lock.Listen());
        }
        if (c.takenMeanwhile) {
            // The per-user lock is let go with its socket, and the holder is met from then on, as by a start that
            // found it holding the lock at once: once it lets go, this start takes both locks.
            EXPECT_FALSE(lock.Held());
            EXPECT_EQ(LockFileState(run + "/copy.lock"), LockFileIs::Free);
            EXPECT_FALSE(SocketAt(run + "/copy.sock"));
            EXPECT_EQ(lock.Holder().pid, kSelf);
            EXPECT_EQ(lock.Wait(0), InstanceWaitResult::TimedOut);
            other.reset();
            EXPECT_EQ(lock.Wait(5000), InstanceWaitResult::Acquired);
            EXPECT_TRUE(lock.Held());
            EXPECT_TRUE(lock.HoldsWorkingFolder());
        }
        // Asked again, there is nothing more to take.
        EXPECT_EQ(lock.TakeWorkingFolder(), InstanceLockResult::Owned);
    }
}

// A working folder not there yet is made by the lock's start readable and writable only by those who may write the
// program folder, whatever the umask (as the start's other folders are): the owner's alone in a home readable by all,
// the group's too, with the set-group bit, on a shared install. The umask is set to let everything through, so that
// only the rule can narrow it. The shared cases give the folder to another group, which only root can.
TEST(InstanceLockTest, AWorkingFolderTheLockMakesHasTheAccessOfTheProgramFoldersWriters)
{
    struct Case {
        const char* name;
        mode_t programMode;
        bool groupOfAnother;
        mode_t expected;
    };
    const Case cases[] = {
        {"a program folder every account may read", 0755, false, 0700},
        {"a program folder only its owner may use", 0700, false, 0700},
        {"a shared install with the set-group bit", 02770, true, 02770},
        {"a folder its group may write, without the set-group bit", 0770, true, 02770},
    };
    // Put back however the test ends.
    struct UmaskKept {
        mode_t before = ::umask(0);
        ~UmaskKept() { ::umask(before); }
        UmaskKept() = default;
        UmaskKept(const UmaskKept&) = delete;
        UmaskKept& operator=(const UmaskKept&) = delete;
    } const umaskKept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.groupOfAnother && ::geteuid() != 0) {
            std::printf("skipped: %s: only root can give a folder of its own to another group\n", c.name);
            continue;
        }
        TempDir temp;
        const std::string run = PrivateFolder(temp, "run");
        const std::string program = temp.Join("program");
        ASSERT_EQ(::mkdir(program.c_str(), 0700), 0);
        if (c.groupOfAnother) {
            ASSERT_EQ(::chown(program.c_str(), ::geteuid(), TestSupport::kAnotherUserId), 0);
        }
        ASSERT_EQ(::chmod(program.c_str(), c.programMode), 0);
        const std::string working = program + "/Velkor.Pilot";
        FileInstanceLock lock({run}, "copy", working);
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(lock.HoldsWorkingFolder());
        struct stat info {};
        ASSERT_EQ(::lstat(working.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_EQ(info.st_uid, ::geteuid());
        if (c.groupOfAnother) {
            EXPECT_EQ(info.st_gid, TestSupport::kAnotherUserId);
        }
        lock.Close();
    }
}

// On a file system that keeps no access lists, the owner of a shared install who is not in its group (here the other
// user, outside group 100) cannot give the working folder the lock makes the program folder's group where the program
// folder lacks the set-group bit, nor the group an entry of its access list: the folder is made all the same, his
// alone, and the start says so, naming it and the group. Where the set-group bit gives it the group, nothing is said.
// Each row in a ramfs of its own.
TEST(InstanceLockTest, AWorkingFolderTheLockMakesThatTheProgramFoldersGroupCannotUseIsToldOf)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    constexpr gid_t kProgramGroup = 100;
    struct Case {
        const char* name;
        mode_t programMode;
        mode_t mode;
        gid_t group;
        bool told;
    };
    const Case cases[] = {
        {"its group may write the program folder, without the set-group bit", 0770, 0700, TestSupport::kAnotherUserId,
         true},
        // The set-group bit gives the folder the group; the system keeps it only for a member of the group.
        {"a shared install with the set-group bit", 02770, 0770, kProgramGroup, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp(reachable);
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        const std::string mountPoint = temp.MakeDir("without lists");
        const std::string working = mountPoint + "/program/Velkor.Pilot";
        std::vector<std::string> lines;
        const int result = TestSupport::RunWithoutAccessLists(mountPoint, lines, [&](int reportFd) {
            const std::string program = mountPoint + "/program";
            const std::string run = mountPoint + "/run";
            if (::mkdir(program.c_str(), 0700) != 0 ||
                ::chown(program.c_str(), TestSupport::kAnotherUserId, kProgramGroup) != 0 ||
                ::chmod(program.c_str(), c.programMode) != 0 || ::mkdir(run.c_str(), 0700) != 0 ||
                ::chown(run.c_str(), TestSupport::kAnotherUserId, TestSupport::kAnotherUserId) != 0) {
                return 20;
            }
            return TestSupport::RunAsAnotherUser([&] {
                SetLeftOutReport([reportFd](std::string_view line) { TestSupport::WriteLineTo(reportFd, line); });
                FileInstanceLock lock({run}, "copy", working);
                const InstanceLockResult taken = lock.Create();
                lock.Close();
                struct stat info {};
                if (taken != InstanceLockResult::Owned || ::stat(working.c_str(), &info) != 0) {
                    return 1;
                }
                TestSupport::WriteLineTo(
                    reportFd, "fact: " + std::to_string(info.st_mode & 07777) + " " + std::to_string(info.st_gid));
                return 0;
            });
        });
        if (result == TestSupport::kCannotMountWithoutLists) {
            GTEST_SKIP() << TestSupport::kNoFileSystemWithoutLists;
        }
        ASSERT_EQ(result, 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "fact: " + std::to_string(c.mode) + " " + std::to_string(c.group))
            << "the working folder's mode and group";
        lines.pop_back();
        ASSERT_EQ(lines.size(), c.told ? 1u : 0u);
        if (c.told) {
            const group* named = ::getgrgid(kProgramGroup);
            const std::string groupText = named != nullptr ? "group " + std::string(named->gr_name) + " (gid 100)"
                                                           : std::string("group gid 100");
            EXPECT_EQ(
                lines[0].rfind(working + " cannot be read or written by " + groupText +
                                   ", which may write its folder: user " +
                                   TestSupport::UserDatabaseName(TestSupport::kAnotherUserId) + " (uid " +
                                   std::to_string(TestSupport::kAnotherUserId) + "), who made it, is not in that group",
                               0),
                0u)
                << lines[0];
            EXPECT_NE(lines[0].find("the file system keeps no access lists"), std::string::npos) << lines[0];
        }
    }
}

// What a start finds of the working folder's holder is what the holder recorded there, where that can be trusted: a
// copy of the user's own (brought to the front), another user's, another machine's (its process not looked at here:
// it runs elsewhere), one without a socket, one still starting whose socket is not yet made, one whose start failed.
// Where nothing recorded can be trusted (a record of a process that has ended, one not whole, none), the holder is
// named as the system names the lock's holder (here this process, which plays it), never as the file says.
TEST(InstanceLockTest, TheWorkingFoldersHolderIsMetAsItRecordedItself)
{
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const uid_t uid = ::geteuid();
    const uid_t other = uid == 0 ? 1001 : 0;
    const std::string host = MachineName();
    const std::string socket = "socket /run/user/1000/copy.sock\n";
    struct Case {
        const char* name;
        std::string content;
        InstanceState state;
        int32_t pid;
        HolderOutOfReach outOfReach;
        std::string user = {};
        std::string machine = {};
        std::string socket = {};
        std::string reason = {};
    };
    const Case cases[] = {
        {"a copy of the user's own", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", socket),
         InstanceState::Running, kSelf, HolderOutOfReach::None, "", "", "/run/user/1000/copy.sock"},
        {"another user's copy", WorkingRecordText(kSelf, "running", other, "pilot2", host, "", socket),
         InstanceState::Running, kSelf, HolderOutOfReach::OtherUser, "pilot2", "", "/run/user/1000/copy.sock"},
        {"another machine's copy, its process unknown here",
         WorkingRecordText(ended, "asking", uid, "pilot", "bridge-2.example", "", socket), InstanceState::Asking,
         static_cast<int32_t>(ended), HolderOutOfReach::OtherMachine, "", "bridge-2.example",
         "/run/user/1000/copy.sock"},
        {"a copy without a socket", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", "socket\n"),
         InstanceState::Running, kSelf, HolderOutOfReach::NoSocket},
        {"a copy still starting, its socket not yet made",
         WorkingRecordText(kSelf, "starting", uid, "pilot", host, "", ""), InstanceState::Starting, kSelf,
         HolderOutOfReach::None},
        {"a copy whose start failed",
         WorkingRecordText(kSelf, "failed", uid, "pilot", host, "", socket, "the settings store is locked"),
         InstanceState::Failed, kSelf, HolderOutOfReach::None, "", "", "/run/user/1000/copy.sock",
         "the settings store is locked"},
        {"a record of a process that has ended",
         WorkingRecordText(ended, "running", uid, "pilot", host, "", socket), InstanceState::Unknown, kSelf,
         HolderOutOfReach::NothingRecorded},
        {"a record not yet whole", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", socket).substr(0, 60),
         InstanceState::Unknown, kSelf, HolderOutOfReach::NothingRecorded},
        {"a failed start's record without its reason",
         WorkingRecordText(kSelf, "failed", uid, "pilot", host, "", socket), InstanceState::Unknown, kSelf,
         HolderOutOfReach::NothingRecorded},
        {"nothing", "", InstanceState::Unknown, kSelf, HolderOutOfReach::NothingRecorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        HandWrittenHolder holder(working + "/copy.lock", c.content);
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock start({PrivateFolder(temp, "run")}, "copy", working);
        ASSERT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = start.Holder();
        EXPECT_EQ(seen.state, c.state);
        EXPECT_EQ(seen.pid, c.pid);
        EXPECT_EQ(seen.outOfReach, c.outOfReach);
        EXPECT_EQ(seen.user, c.user);
        EXPECT_EQ(seen.host, c.machine);
        EXPECT_EQ(seen.socket, c.socket);
        EXPECT_EQ(seen.reason, c.reason);
        // Nothing of the start's own places was made.
        EXPECT_EQ(FolderEntries(temp.Join("run")), std::vector<std::string>{});
    }
}

// Holds a lock file as another user's process does: a child that gives up root for the other user, opens the file
// read-only and locks it, until the object goes.
class AnotherUsersLockHolder {
public:
    explicit AnotherUsersLockHolder(const std::string& path)
    {
        int ready[2];
        int done[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            char told = 0;
            if (::setgroups(0, nullptr) == 0 && ::setgid(TestSupport::kAnotherUserId) == 0 &&
                ::setuid(TestSupport::kAnotherUserId) == 0) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                told = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            }
            (void)::write(ready[1], &told, 1);
            // Until the test lets it end (its end of the pipe closed).
            (void)::read(done[0], &told, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        pollfd entry{ready[0], POLLIN, 0};
        char told = 0;
        locked_ = child_ > 0 && ::poll(&entry, 1, 20000) == 1 && ::read(ready[0], &told, 1) == 1 && told == 1;
        ::close(ready[0]);
    }
    ~AnotherUsersLockHolder()
    {
        if (done_ >= 0) {
            ::close(done_);
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
    }
    AnotherUsersLockHolder(const AnotherUsersLockHolder&) = delete;
    AnotherUsersLockHolder& operator=(const AnotherUsersLockHolder&) = delete;

    bool Locked() const { return locked_; }
    pid_t Pid() const { return child_; }

private:
    pid_t child_ = -1;
    int done_ = -1;
    bool locked_ = false;
};

// A working folder's lock file of another user's (one his start made: on a shared install he may write the folder;
// elsewhere he may not, as where an earlier version of the program left it to him) that nobody holds is put aside for
// a file of this user's own, in which this user's copy records itself, so that his next start, from another
// environment, meets that copy (never a box about it); one held only by a process of a user who may not write the
// folder likewise. One that its user holds where he may write the folder keeps this start off, its holder named as
// the system names it (its process and its user), and is left as it is, never written, also by root.
TEST(InstanceLockTest, AnotherUsersWorkingFolderLockIsPutAsideUnlessAUserWhoMayWriteTheFolderHoldsIt)
{
    struct Case {
        const char* name;
        // The folder is a shared install's, whose group (his) may write it.
        bool heMayWrite;
        bool heHoldsIt;
        bool putAside;
    };
    const Case cases[] = {
        {"his file in a folder he may not write, nobody holding it", false, false, true},
        {"his file in a folder he may not write, he holding it", false, true, true},
        {"a shared install: his file, nobody holding it", true, false, true},
        {"a shared install: his file, he holding it", true, true, false},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir shared(reachable);
        ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
        const std::string working = shared.MakeDir("Velkor.Pilot");
        const std::string lockFile = working + "/copy.lock";
        const std::string theirs = "their last record\n";
        ASSERT_TRUE(WriteFileAt(lockFile, theirs));
        if (!GiveAway(lockFile) ||
            (c.heMayWrite && ::chown(working.c_str(), static_cast<uid_t>(-1), TestSupport::kAnotherUserId) != 0)) {
            GTEST_SKIP() << "only root can give a file to another user";
        }
        ASSERT_EQ(::chmod(working.c_str(), c.heMayWrite ? 0775 : 0755), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), c.heMayWrite ? 0660 : 0644), 0);
        struct stat before;
        ASSERT_EQ(::stat(lockFile.c_str(), &before), 0);
        std::optional<AnotherUsersLockHolder> holder;
        if (c.heHoldsIt) {
            holder.emplace(lockFile);
            if (!holder->Locked()) {
                GTEST_SKIP() << TestSupport::kNoAnotherUser;
            }
        }
        TempDir temp;
        const std::string run2 = PrivateFolder(temp, "run2");
        FileInstanceLock first({PrivateFolder(temp, "run1")}, "copy", working);
        struct stat after;
        if (!c.putAside) {
            const auto before2 = TreeSnapshotOf(run2);
            ASSERT_EQ(first.Create(), InstanceLockResult::AlreadyHeld);
            const InstanceHolder seen = first.Holder();
            EXPECT_EQ(seen.state, InstanceState::Unknown);
            EXPECT_EQ(seen.pid, static_cast<int32_t>(holder->Pid()));
            EXPECT_EQ(seen.outOfReach, HolderOutOfReach::OtherUser);
            // The user database's name of the other user ("nobody" on most systems).
            std::vector<char> buffer(16384);
            passwd entry{};
            passwd* found = nullptr;
            ASSERT_EQ(::getpwuid_r(TestSupport::kAnotherUserId, &entry, buffer.data(), buffer.size(), &found), 0);
            EXPECT_EQ(seen.user, found != nullptr ? std::string(found->pw_name)
                                                  : "uid " + std::to_string(TestSupport::kAnotherUserId));
            ASSERT_EQ(::stat(lockFile.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(ReadWholeFile(lockFile), theirs);
            EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
            // Nothing of the start's own places was made or touched.
            EXPECT_EQ(TreeSnapshotOf(run2), before2);
            continue;
        }
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(first.HoldsWorkingFolder());
        ASSERT_TRUE(first.Listen());
        EXPECT_EQ(first.TakeActivationRequests({}), 0);
        ASSERT_EQ(::stat(lockFile.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(static_cast<int>(after.st_mode & 07777), c.heMayWrite ? 0660 : 0600);
        EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), RecordText(kSelf, "running"));
        EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
        // This user's next start, from another environment, meets his copy.
        FileInstanceLock second({run2}, "copy", working);
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = second.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.pid, kSelf);
        EXPECT_EQ(seen.outOfReach, HolderOutOfReach::None);
        const auto [answer, shown] = AskWhileServing(
            second, [&first](const std::function<void()>& activate) { return first.TakeActivationRequests(activate); });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
    }
}

// A start whose per-user folders all fail holds the working folder's lock alone, with its socket in the working
// folder: a second start on that folder finds it there and brings it to the front. Where not even the working folder
// can hold the socket (a file of the user's own at its name, left as it is), the copy runs without one, and a second
// start learns that it takes no requests.
TEST(InstanceLockTest, AStartWhoseUserFoldersAllFailHoldsTheWorkingFoldersLockAlone)
{
    for (const bool socketTaken : {false, true}) {
        SCOPED_TRACE(socketTaken ? "a file at the socket's name in the working folder" : "the socket made");
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        if (socketTaken) {
            ASSERT_TRUE(WriteFileAt(working + "/copy.sock", "mine"));
        }
        const std::vector<InstanceFolder> gone{temp.Join("run/user/1000"), {temp.Join("tmp/helmward-1000"), 1}};
        FileInstanceLock first(gone, "copy", working);
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        EXPECT_FALSE(first.Held());
        EXPECT_TRUE(first.HoldsWorkingFolder());
        EXPECT_EQ(first.SocketFile(), working + "/copy.sock");
        EXPECT_EQ(first.Problems().size(), socketTaken ? 3u : 2u);
        EXPECT_EQ(first.Listen(), !socketTaken);
        EXPECT_EQ(first.TakeActivationRequests({}), 0);
        EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
                  WorkingRecordText(kSelf, "running", ::geteuid(), OwnUserName(), RecordedMachine(), "",
                                    socketTaken ? "socket\n" : "socket " + working + "/copy.sock\n"));

        FileInstanceLock second({PrivateFolder(temp, "run2")}, "copy", working);
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = second.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.outOfReach, socketTaken ? HolderOutOfReach::NoSocket : HolderOutOfReach::None);
        if (!socketTaken) {
            const auto [answer, shown] =
                AskWhileServing(second, [&first](const std::function<void()>& activate) {
                    return first.TakeActivationRequests(activate);
                });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_EQ(shown, 1);
        }
        second.Close();
        first.Close();
        // Its socket goes with it; a file of the user's at its name stays.
        EXPECT_EQ(ReadWholeFile(working + "/copy.sock"), socketTaken ? "mine" : "");
        EXPECT_EQ(SocketAt(working + "/copy.sock"), false);
    }
}

// Where the file system cannot lock at all (the system refuses every lock, as a file system without locks does),
// neither lock can be made: each problem is kept (the working folder's apart), nothing is held, and the start runs.
TEST(InstanceLockTest, WhereNothingCanBeLockedBothProblemsAreKept)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = PrivateFolder(temp, "Velkor.Pilot");
    FileInstanceLock lock({run}, "copy", working);
    InstanceLockResult result = InstanceLockResult::Owned;
    if (!RunWhereCallIsRefused(__NR_flock, ENOLCK, [&] { result = lock.Create(); })) {
        GTEST_SKIP() << "no thread on which the system refuses to lock can be had here";
    }
    EXPECT_EQ(result, InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HoldsWorkingFolder());
    const std::optional<InstanceLockProblem> problem = lock.WorkingFolderProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->path, working + "/copy.lock");
    EXPECT_EQ(problem->kind, InstanceLockProblem::Kind::CannotUse);
    EXPECT_EQ(problem->reason, "cannot be locked: No locks available");
    ASSERT_EQ(lock.Problems().size(), 1u);
    EXPECT_EQ(lock.Problems()[0].path, run + "/copy.lock");
    EXPECT_EQ(lock.Problems()[0].reason, "cannot be locked: No locks available");
}

// A process that has taken the per-user lock as it waited, and finds the working folder's lock held by another
// process, lets go of the per-user one before anything of its folder is touched, and waits for that process; a
// process that took the working folder's lock as it waited, and finds the per-user lock held by another copy, lets
// go of the working folder's and waits for that copy. Neither waits for the other in a circle: once both let go, the
// waiting start takes both.
TEST(InstanceLockTest, AWaitThatTakesOneLockWhileTheOtherIsHeldWaitsForItsHolder)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = PrivateFolder(temp, "Velkor.Pilot");
    // A copy of the user's on another working folder holds the per-user lock; a process holds this working folder's.
    FileInstanceLock perUser(run, "copy");
    ASSERT_EQ(perUser.Create(), InstanceLockResult::Owned);
    FileInstanceLock start({run}, "copy", working);
    // The working folder's lock taken, the per-user one held by the other copy: the working folder's is let go.
    ASSERT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(start.HoldsWorkingFolder());
    EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Free);
    EXPECT_EQ(start.Holder().state, InstanceState::Starting);
    std::optional<HandWrittenHolder> workingHolder;
    workingHolder.emplace(working + "/copy.lock",
                          WorkingRecordText(kSelf, "starting", ::geteuid(), "pilot", MachineName(), "", ""));
    ASSERT_TRUE(workingHolder->Locked());
    // The per-user copy ends: the start takes the per-user lock, finds the working folder's held, lets go and waits
    // for its holder, touching nothing of the per-user folder (no socket made).
    perUser.Close();
    EXPECT_EQ(start.Wait(200), InstanceWaitResult::TimedOut);
    EXPECT_FALSE(start.Held());
    EXPECT_EQ(LockFileState(run + "/copy.lock"), LockFileIs::Free);
    EXPECT_FALSE(SocketAt(run + "/copy.sock"));
    EXPECT_EQ(start.Holder().state, InstanceState::Starting);
    // It lets go too: the start takes both.
    workingHolder.reset();
    EXPECT_EQ(start.Wait(1000), InstanceWaitResult::Acquired);
    EXPECT_TRUE(start.Held());
    EXPECT_TRUE(start.HoldsWorkingFolder());
    EXPECT_TRUE(SocketAt(run + "/copy.sock"));
}


// The text with its first `from` replaced by `to` (the test fails where it has none).
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Writes the content over the whole file, as its holder would (the holder keeps its lock).
void Rewrite(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// Whether the holder runs on this machine is not judged by the host name alone: a copy that recorded this machine is
// met whatever host name it recorded (the name changed since it started), and so is one whose socket answers as its
// process of this user's (an earlier copy's record, without its machine, or one that recorded another), and where
// nothing answers at its socket its machine alone decides; another machine's copy is one that is neither, named with
// its host. Here this process plays the copy, its record edited.
TEST(InstanceLockTest, AHolderOfThisMachineIsMetWhateverHostNameItRecorded)
{
    const std::string host = "host " + MachineName() + "\n";
    const std::string machine = RecordedMachine().substr(MachineName().size() + 1) + "\n";
    const std::string otherMachine = "machine 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 4026531836\n";
    struct Case {
        const char* name;
        std::function<std::string(const std::string& record, const std::string& folder)> edit;
        HolderOutOfReach outOfReach;
        std::string host;
        // Its socket answers as its process (else nothing listens at the socket it recorded).
        bool answers = true;
    };
    const Case cases[] = {
        {"the host name changed since the copy started",
         [&](const std::string& record, const std::string&) { return Replaced(record, host, "host bridge-old\n"); },
         HolderOutOfReach::None, ""},
        {"the host name changed since the copy started, nothing at its socket: its machine alone says it is here",
         [&](const std::string& record, const std::string& folder) {
             return Replaced(Replaced(record, host, "host bridge-old\n"), "socket " + folder + "run1/copy.sock",
                             "socket " + folder + "run1/none.sock");
         },
         HolderOutOfReach::None, "", false},
        {"an earlier copy's record, without its machine, of another host name, its socket answering as its process",
         [&](const std::string& record, const std::string&) {
             return Replaced(Replaced(record, machine, ""), host, "host bridge-old\n");
         },
         HolderOutOfReach::None, ""},
        {"another machine recorded, its socket answering as its process all the same",
         [&](const std::string& record, const std::string&) {
             return Replaced(Replaced(record, machine, otherMachine), host, "host bridge-2.example\n");
         },
         HolderOutOfReach::None, ""},
        {"another machine recorded, nothing at its socket",
         [&](const std::string& record, const std::string& folder) {
             return Replaced(Replaced(Replaced(record, machine, otherMachine), host, "host bridge-2.example\n"),
                             "socket " + folder + "run1/copy.sock", "socket " + folder + "run1/none.sock");
         },
         HolderOutOfReach::OtherMachine, "bridge-2.example"},
        {"another machine recorded, its socket answering as another process",
         [&](const std::string& record, const std::string&) {
             return Replaced(Replaced(Replaced(record, machine, otherMachine), host, "host bridge-2.example\n"),
                             RecordText(kSelf, "running"), RecordText(::getppid(), "running"));
         },
         HolderOutOfReach::OtherMachine, "bridge-2.example"},
        {"an earlier copy's record of another host name, nothing at its socket",
         [&](const std::string& record, const std::string& folder) {
             return Replaced(Replaced(Replaced(record, machine, ""), host, "host bridge-2.example\n"),
                             "socket " + folder + "run1/copy.sock", "socket " + folder + "run1/none.sock");
         },
         HolderOutOfReach::OtherMachine, "bridge-2.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        FileInstanceLock first({PrivateFolder(temp, "run1")}, "copy", working);
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(first.Listen());
        EXPECT_EQ(first.TakeActivationRequests({}), 0);
        const std::string record = ReadWholeFile(working + "/copy.lock");
        ASSERT_NE(record.find("\n" + machine), std::string::npos) << record;
        Rewrite(working + "/copy.lock", c.edit(record, temp.Path()));

        FileInstanceLock second({PrivateFolder(temp, "run2")}, "copy", working);
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = second.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.outOfReach, c.outOfReach);
        EXPECT_EQ(seen.host, c.host);
        if (c.outOfReach == HolderOutOfReach::None) {
            EXPECT_EQ(seen.pid, kSelf);
        }
        if (c.outOfReach == HolderOutOfReach::None && c.answers) {
            const auto [answer, shown] = AskWhileServing(
                second, [&first](const std::function<void()>& activate) { return first.TakeActivationRequests(activate); });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_GE(shown, 1);
        }
    }
}

// The copy runs, the host name changes (here in a namespace of the second start's own), and the user starts again:
// the second start meets the copy and brings it to the front, as on a machine whose name stayed.
TEST(InstanceLockTest, AStartAfterTheHostNameChangedMeetsTheCopyStartedBefore)
{
    TempDir temp;
    const std::string working = PrivateFolder(temp, "Velkor.Pilot");
    const std::string run2 = PrivateFolder(temp, "run2");
    FileInstanceLock first({PrivateFolder(temp, "run1")}, "copy", working);
    ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(first.Listen());
    EXPECT_EQ(first.TakeActivationRequests({}), 0);
    int told[2];
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // What the second start found: 's' where the host name could not be changed, else whether it met a holder,
        // why that holder is out of reach, how the request ended, and the host name it ran under.
        char found[4] = {'s', 0, 0, 0};
        if (::unshare(CLONE_NEWUTS) == 0 && ::sethostname("renamed-bridge", 14) == 0) {
            utsname names{};
            FileInstanceLock second({run2}, "copy", working);
            found[0] = second.Create() == InstanceLockResult::AlreadyHeld ? 'h' : 'n';
            found[1] = static_cast<char>(second.Holder().outOfReach);
            found[2] = static_cast<char>(second.ActivateOther());
            found[3] = ::uname(&names) == 0 && std::string_view(names.nodename) == "renamed-bridge" ? 'r' : '-';
        }
        (void)!::write(told[1], found, sizeof(found));
        ::_exit(0);
    }
    ::close(told[1]);
    // The copy serves requests until the second start has told what it found.
    int shown = 0;
    pollfd answer{told[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::poll(&answer, 1, 2) == 0 && std::chrono::steady_clock::now() < deadline) {
        first.TakeActivationRequests([&shown] { ++shown; });
    }
    char found[4] = {};
    EXPECT_EQ(::read(told[0], found, sizeof(found)), static_cast<ssize_t>(sizeof(found)));
    ::close(told[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (found[0] == 's') {
        GTEST_SKIP() << "this process may not make a host name namespace of its own (unshare, sethostname)";
    }
    EXPECT_EQ(found[3], 'r');
    EXPECT_EQ(found[0], 'h');
    EXPECT_EQ(static_cast<HolderOutOfReach>(found[1]), HolderOutOfReach::None);
    EXPECT_EQ(static_cast<ActivationAnswer>(found[2]), ActivationAnswer::Shown);
    EXPECT_EQ(shown, 1);
    // Nothing of the second start's own places was made or touched.
    EXPECT_EQ(FolderEntries(run2), std::vector<std::string>{});
}

// Runs the body in the first process of a process namespace of its own (as "unshare -p -f" starts a program), made by
// a child of the test's; the body's result is the child's status. The child's pid, or -1 where it could not be forked;
// whether the namespace could be made is the first byte on `statusPipe` (NamespaceMade).
pid_t RunInProcessNamespace(const std::function<int()>& body, int& statusPipe)
{
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        char made = 0;
        if (::unshare(CLONE_NEWPID) != 0) {
            (void)!::write(told[1], &made, 1);
            ::_exit(0);
        }
        const pid_t first = ::fork();
        if (first == 0) {
            made = 1;
            (void)!::write(told[1], &made, 1);
            ::_exit(body());
        }
        // Only the first process there keeps the test's pipes.
        (void)::close_range(3, ~0U, 0);
        int status = 0;
        ::_exit(first > 0 && ::waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 99);
    }
    ::close(told[1]);
    statusPipe = told[0];
    return child;
}

// Whether the process namespace was made (its first byte), waiting at most 30 s.
bool NamespaceMade(int statusPipe)
{
    pollfd entry{statusPipe, POLLIN, 0};
    char made = 0;
    return ::poll(&entry, 1, 30000) == 1 && ::read(statusPipe, &made, 1) == 1 && made == 1;
}

// The status of the child, once it has ended.
int ChildStatus(pid_t child)
{
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kNoProcessNamespace = "this process may not make a process namespace of its own (unshare)";

// A start in a process namespace of its own (as a sandbox starts a program, "unshare -p -f"), of this user on this
// machine, meets the copy started outside it and brings it to the front; and a start outside meets a copy started in
// such a namespace. This machine is judged by its boot; the namespace decides only whether the process recorded can be
// looked at, and the socket that answers as a process of this user is met.
TEST(InstanceLockTest, AStartInAProcessNamespaceOfItsOwnMeetsTheCopy)
{
    {
        SCOPED_TRACE("the copy outside, the start in a namespace of its own");
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        const std::string run2 = PrivateFolder(temp, "run2");
        FileInstanceLock first({PrivateFolder(temp, "run1")}, "copy", working);
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(first.Listen());
        EXPECT_EQ(first.TakeActivationRequests({}), 0);
        // Its status: 10 times whether it met a holder, its state, why it is out of reach and how the request ended,
        // each a digit.
        int statusPipe = -1;
        const pid_t child = RunInProcessNamespace(
            [&] {
                FileInstanceLock second({run2}, "copy", working);
                if (second.Create() != InstanceLockResult::AlreadyHeld) {
                    return 1;
                }
                const InstanceHolder holder = second.Holder();
                if (holder.state != InstanceState::Running) {
                    return 2;
                }
                if (holder.outOfReach != HolderOutOfReach::None) {
                    return 10 + static_cast<int>(holder.outOfReach);
                }
                return 20 + static_cast<int>(second.ActivateOther());
            },
            statusPipe);
        ASSERT_GT(child, 0);
        if (!NamespaceMade(statusPipe)) {
            ::close(statusPipe);
            ChildStatus(child);
            GTEST_SKIP() << kNoProcessNamespace;
        }
        ::close(statusPipe);
        // The copy serves requests until the start has ended.
        int shown = 0;
        std::atomic<bool> ended{false};
        int status = -1;
        std::thread waiter([&] {
            status = ChildStatus(child);
            ended = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            first.TakeActivationRequests([&shown] { ++shown; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        waiter.join();
        EXPECT_EQ(status, 20 + static_cast<int>(ActivationAnswer::Shown));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(FolderEntries(run2), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("the copy in a namespace of its own, the start outside");
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        const std::string run1 = PrivateFolder(temp, "run1");
        int stop[2];
        ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        // The copy runs until told to stop (a byte on `stop`); its status is how many requests it took (50 where it
        // did not start).
        int statusPipe = -1;
        const pid_t child = RunInProcessNamespace(
            [&] {
                ::close(stop[1]);
                ::close(ready[0]);
                FileInstanceLock copy({run1}, "copy", working);
                if (copy.Create() != InstanceLockResult::Owned || !copy.Listen()) {
                    return 50;
                }
                int taken = copy.TakeActivationRequests({});
                const char running = 1;
                (void)!::write(ready[1], &running, 1);
                for (;;) {
                    pollfd entry{stop[0], POLLIN, 0};
                    if (::poll(&entry, 1, 2) != 0) {
                        break;
                    }
                    taken += copy.TakeActivationRequests({});
                }
                return taken;
            },
            statusPipe);
        ASSERT_GT(child, 0);
        ::close(stop[0]);
        ::close(ready[1]);
        if (!NamespaceMade(statusPipe)) {
            ::close(statusPipe);
            ::close(stop[1]);
            ::close(ready[0]);
            ChildStatus(child);
            GTEST_SKIP() << kNoProcessNamespace;
        }
        ::close(statusPipe);
        pollfd entry{ready[0], POLLIN, 0};
        char running = 0;
        const bool started = ::poll(&entry, 1, 30000) == 1 && ::read(ready[0], &running, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(started);
        if (started) {
            FileInstanceLock second({PrivateFolder(temp, "run2")}, "copy", working);
            EXPECT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
            const InstanceHolder holder = second.Holder();
            EXPECT_EQ(holder.state, InstanceState::Running);
            EXPECT_EQ(holder.outOfReach, HolderOutOfReach::None);
            EXPECT_EQ(second.ActivateOther(), ActivationAnswer::Shown);
        }
        const char done = 1;
        EXPECT_EQ(::write(stop[1], &done, 1), 1);
        ::close(stop[1]);
        EXPECT_EQ(ChildStatus(child), started ? 1 : 0);
    }
}

}  // namespace
}  // namespace Velkor
