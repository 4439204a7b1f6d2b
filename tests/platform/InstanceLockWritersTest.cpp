// Who may hold the working folder's lock: those who may write the folder, by its modes or its access list. Its file is
// readable and writable by them alone, and one left wider is put aside, never re-moded in place; another user who may
// not write the folder, whatever he does with the file (also through a process that has gone), keeps no start of the
// owner's from running, and two starts of the owner still give one copy; a file put aside is put back where one who
// may write the folder took it meanwhile. A start that may not open the lock file never runs beside its holder. A lock
// file with more than one name is not used.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

// A process of another user (a child that gives up root for kAnotherUserId) that takes its steps one at a time when
// told, keeping what it opened or locked until the test ends. The steps run in the child only and make system calls.
class OtherUsersProcess {
public:
    using Step = std::function<bool()>;

    explicit OtherUsersProcess(std::vector<Step> steps)
    {
        int commands[2];
        int answers[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            char answer = 0;
            if (::setgroups(0, nullptr) == 0 && ::setgid(TestSupport::kAnotherUserId) == 0 &&
                ::setuid(TestSupport::kAnotherUserId) == 0) {
                answer = 1;
            }
            (void)::write(answers[1], &answer, 1);
            // Each byte that comes takes the next step; the test's end of the pipe closed ends the child.
            char told = 0;
            for (size_t step = 0; answer == 1 && ::read(commands[0], &told, 1) == 1; ++step) {
                const char done = step < steps.size() && steps[step]() ? 1 : 0;
                (void)::write(answers[1], &done, 1);
            }
            // Until the test ends it.
            while (::read(commands[0], &told, 1) == 1) {
            }
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
        becameOtherUser_ = child_ > 0 && Answer();
    }
    ~OtherUsersProcess()
    {
        if (commands_ >= 0) {
            ::close(commands_);
        }
        if (answers_ >= 0) {
            ::close(answers_);
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
    }
    OtherUsersProcess(const OtherUsersProcess&) = delete;
    OtherUsersProcess& operator=(const OtherUsersProcess&) = delete;

    bool BecameOtherUser() const { return becameOtherUser_; }
    pid_t Pid() const { return child_; }
    // Takes the next step: whether it did what it was to do.
    bool Next()
    {
        const char go = 1;
        return becameOtherUser_ && ::write(commands_, &go, 1) == 1 && Answer();
    }

private:
    bool Answer()
    {
        pollfd entry{answers_, POLLIN, 0};
        char answer = 0;
        return ::poll(&entry, 1, 20000) == 1 && ::read(answers_, &answer, 1) == 1 && answer == 1;
    }

    pid_t child_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    bool becameOtherUser_ = false;
};

struct FileInfo {
    bool operator==(const FileInfo&) const = default;
    int mode = -1;
    uid_t owner = 0;
    gid_t group = 0;
};

FileInfo InfoAt(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return {static_cast<int>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

// Makes a folder of the mode, whatever the mask.
bool MakeFolder(const std::string& path, mode_t mode)
{
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// Writes a file of the mode, whatever the mask.
bool WriteFileOfMode(const std::string& path, std::string_view content, mode_t mode)
{
    return WriteFileAt(path, content) && ::chmod(path.c_str(), mode) == 0;
}

// The access list as the system keeps it ("system.posix_acl_access"): a version, then a tag, rights and id for each
// entry, little-endian, in the kernel's order.
struct ListEntry {
    uint32_t tag;
    uint32_t rights;
    uint32_t id;
};
constexpr uint32_t kNoId = 0xFFFFFFFF;

std::string AccessListBytes(const std::vector<ListEntry>& entries)
{
    std::string value;
    const auto put = [&value](uint32_t number, int bytes) {
        for (int byte = 0; byte < bytes; ++byte) {
            value.push_back(static_cast<char>((number >> (8 * byte)) & 0xFF));
        }
    };
    put(2, 4);
    for (const ListEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.rights, 2);
        put(entry.id, 4);
    }
    return value;
}

// Gives the file or folder an access list that lets the other user in with the rights, as "setfacl -m u:<him>:..."
// does without a default list: the owner's, the group's and the others' entries as its mode has them, an entry of his,
// and the mask those rights and the group's (the group bits of the mode show the mask from then on). False where the
// file system keeps no access lists (errno says why).
bool LetAnotherUserIn(const std::string& path, uint32_t rights)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    const std::string value = AccessListBytes({{0x01, (info.st_mode >> 6) & 7, kNoId},
                                               {0x02, rights, TestSupport::kAnotherUserId},
                                               {0x04, (info.st_mode >> 3) & 7, kNoId},
                                               {0x10, rights | ((info.st_mode >> 3) & 7), kNoId},
                                               {0x20, info.st_mode & 7, kNoId}});
    return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// Lets the other user write the folder (all rights), as "setfacl -m u:<him>:rwX" does.
bool LetAnotherUserWriteByAccessList(const std::string& folder)
{
    return LetAnotherUserIn(folder, 7);
}

// The file's access list as the system keeps it; empty where it has none of its own.
std::string AccessListAt(const std::string& path)
{
    std::string value(1024, '\0');
    const ssize_t length = ::getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
    value.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return value;
}

// The working folder's lock file is readable and writable by those who may write the folder alone: the owner where
// only he may, the folder's group too where it may (the file given the folder's group), all where all may. A file of
// the user's own left with wider modes by an earlier version is never given fewer in place, where a process that
// opened it meanwhile would keep using it: a new file is put in its place (the one left, at no name, keeps its modes
// for whoever has it open); one left with fewer is given those. The lock works as before.
TEST(InstanceLockTest, TheWorkingFoldersLockFileIsReadableAndWritableByTheFoldersWritersAlone)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        // The mode of a file left there by an earlier start (none where 0).
        mode_t leftMode;
        mode_t expected;
        // The file left is put aside for a new one.
        bool putAside = false;
        // The file left has an entry of its access list that lets the other user read and write it.
        bool leftWithAnotherUsersEntry = false;
    };
    const Case cases[] = {
        {"a folder of the owner's alone", 0700, 0, 0600},
        {"a folder that others may read", 0755, 0, 0600},
        {"a folder that others may read, a file left readable by all", 0755, 0644, 0600, true},
        {"a folder that others may read, a file left writable by all", 0755, 0666, 0600, true},
        {"a folder of the owner's alone, a file left readable by its group", 0700, 0640, 0600, true},
        {"a folder of a shared install, its group may write", 0775, 0, 0660},
        {"a folder of a shared install, a file left readable by all", 0770, 0644, 0660, true},
        {"a folder of a shared install, a file left the owner's alone", 0770, 0600, 0660},
        {"a folder that all may write", 0777, 0, 0666},
        // Its mode no wider than the folder's writers' (the mask within the group's bits), its list gives one who may
        // not write the folder its own entry.
        {"a folder of a shared install, a file left with an entry for another user", 0770, 0660, 0660, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = PrivateFolder(temp, "run");
        const std::string working = temp.Path() + "Velkor.Pilot";
        ASSERT_TRUE(MakeFolder(working, c.folderMode));
        const std::string lockFile = working + "/copy.lock";
        // Opened while it has the modes it was left with, as any process may have opened it.
        int left = -1;
        struct stat before {};
        if (c.leftMode != 0) {
            ASSERT_TRUE(WriteFileOfMode(lockFile, "", c.leftMode));
            if (c.leftWithAnotherUsersEntry && !LetAnotherUserIn(lockFile, 6)) {
                GTEST_SKIP() << "the file system here keeps no access lists (" << std::strerror(errno) << ")";
            }
            left = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::fstat(left, &before), 0);
        }
        struct stat folder;
        ASSERT_EQ(::stat(working.c_str(), &folder), 0);
        FileInstanceLock lock({run}, "copy", working);
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(lock.HoldsWorkingFolder());
        EXPECT_FALSE(lock.WorkingFolderProblem().has_value());
        EXPECT_EQ(InfoAt(lockFile), (FileInfo{static_cast<int>(c.expected), ::geteuid(), folder.st_gid}));
        // No entry of anybody's beside the mode: the folder has no access list.
        EXPECT_EQ(AccessListAt(lockFile), "");
        EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
        if (left >= 0) {
            struct stat named;
            struct stat kept;
            ASSERT_EQ(::stat(lockFile.c_str(), &named), 0);
            ASSERT_EQ(::fstat(left, &kept), 0);
            EXPECT_EQ(named.st_ino != before.st_ino, c.putAside);
            EXPECT_EQ(kept.st_nlink, c.putAside ? 0u : 1u);
            EXPECT_EQ(static_cast<int>(kept.st_mode & 07777), static_cast<int>(c.putAside ? c.leftMode : c.expected));
            ::close(left);
        }
        EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), TestSupport::RecordText(kSelf, "starting"));
        lock.Close();
        EXPECT_EQ(InfoAt(lockFile).mode, static_cast<int>(c.expected));
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Free);
    }
}

// On a shared install whose owner is not in the folder's group (which may write the folder), the lock file he makes
// cannot be given that group: it keeps his own group, which gets nothing, as its users may not write the folder; the
// folder's group reads and writes it by a named entry of its access list. Another user plays the owner (a child that
// gives up root), the folder his and root's group's.
TEST(InstanceLockTest, ALockFileThatCannotHaveTheFoldersGroupIsTheOwnersAlone)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir shared(reachable);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
    const std::string working = shared.Path() + "Velkor.Pilot";
    ASSERT_TRUE(MakeFolder(working, 0775));
    const std::string run = shared.Path() + "run-of-another-user";
    ASSERT_TRUE(MakeFolder(run, 0700));
    if (::chown(working.c_str(), TestSupport::kAnotherUserId, 0) != 0 || ::chmod(working.c_str(), 0775) != 0 ||
        !GiveAway(run)) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const int result = TestSupport::RunAsAnotherUser([&] {
        FileInstanceLock lock({run}, "copy", working);
        return lock.Create() == InstanceLockResult::Owned && lock.HoldsWorkingFolder() ? 0 : 1;
    });
    if (result == TestSupport::kCannotBecomeAnotherUser) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    EXPECT_EQ(result, 0);
    const std::string lockFile = working + "/copy.lock";
    if (!TestSupport::AccessListToolsInstalled() || !TestSupport::FileSystemKeepsAccessLists(shared.Path())) {
        EXPECT_EQ(InfoAt(lockFile), (FileInfo{0600, TestSupport::kAnotherUserId, TestSupport::kAnotherUserId}));
        return;
    }
    // The mode's group bits are the list's mask.
    EXPECT_EQ(InfoAt(lockFile), (FileInfo{0660, TestSupport::kAnotherUserId, TestSupport::kAnotherUserId}));
    EXPECT_EQ(TestSupport::Getfacl(lockFile),
              (std::vector<std::string>{"user::rw-", "group::---", "group:0:rw-", "mask::rw-", "other::---"}));
}

// Another local user who may not write the working folder (it and its lock file the owner's, readable by all as homes
// and the folder beside the program often are) and holds its lock all the same, in each of his ways (also through a
// process that has gone, as the shell's way leaves it): the owner's start runs, on a lock file of its own put in that
// one's place; and with that lock still held, two starts of the owner at once (from two environments: two per-user
// folders) give one copy, round after round. The other user's own start takes no lock on a folder he may not write.
// Nothing is left beside the lock file.
TEST(InstanceLockTest, AnotherUserWhoMayNotWriteTheWorkingFolderKeepsNoStartOfTheOwnersFromRunning)
{
    using Step = OtherUsersProcess::Step;
    struct Way {
        const char* name;
        // The lock file an earlier start left, readable by all (its mode before it was corrected).
        bool fileLeft;
        // The other user's steps before the owner's starts.
        std::function<std::vector<Step>(const std::string& working, const std::string& lockFile,
                                        const std::string& otherRun)>
            steps;
        // How many of them come before an earlier start of the owner's, which corrects the file's mode and ends, and
        // the rest after it; -1 where there is no such start.
        int earlierStartAfter = -1;
    };
    // The descriptors the child opens; each child has its own copy.
    static int otherFd = -1;
    const auto openFile = [](const std::string& lockFile) {
        return Step([lockFile] {
            otherFd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            return otherFd >= 0;
        });
    };
    const auto lockOpened = [](int how) { return Step([how] { return ::flock(otherFd, how | LOCK_NB) == 0; }); };
    // As the shell's "exec 9<file; flock -x 9" does: a child that inherits the descriptor locks it and ends, and the
    // lock stays with the descriptor, the system's list naming a process that is gone.
    const Step lockedByAChildThatEnds = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(::flock(otherFd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const Way ways[] = {
        {"flock -x on the file left readable by all", true,
         [&](const std::string&, const std::string& lockFile, const std::string&) {
             return std::vector<Step>{openFile(lockFile), lockOpened(LOCK_EX)};
         }},
        {"flock -s on the file left readable by all", true,
         [&](const std::string&, const std::string& lockFile, const std::string&) {
             return std::vector<Step>{openFile(lockFile), lockOpened(LOCK_SH)};
         }},
        {"the shell's way: the file opened, a child that locks it and ends", true,
         [&](const std::string&, const std::string& lockFile, const std::string&) {
             return std::vector<Step>{openFile(lockFile), lockedByAChildThatEnds};
         }},
        {"his start of the program, which stays open (its failure box)", true,
         [](const std::string& working, const std::string&, const std::string& otherRun) {
             return std::vector<Step>{[working, otherRun] {
                 // Kept until the child ends.
                 auto* his = new FileInstanceLock({otherRun}, "copy", working);
                 return his->Create() == InstanceLockResult::Owned && !his->HoldsWorkingFolder() &&
                        !his->WorkingFolderProblem().has_value();
             }};
         }},
        {"the file opened while readable by all, locked once its mode was corrected", true,
         [&](const std::string&, const std::string& lockFile, const std::string&) {
             return std::vector<Step>{openFile(lockFile), lockOpened(LOCK_EX)};
         },
         1},
        {"the file left readable by all, nobody holding it: it cannot be opened once corrected", true,
         [](const std::string&, const std::string& lockFile, const std::string&) {
             return std::vector<Step>{[lockFile] {
                 return ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) < 0 && errno == EACCES;
             }};
         },
         0},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    // Each round from the start: the other user does his part, then two starts of the owner's come at once.
    constexpr int kRounds = 6;
    std::vector<std::string> skipped;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            TempDir shared(reachable);
            ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
            const std::string working = shared.Path() + "Velkor.Pilot";
            ASSERT_TRUE(MakeFolder(working, 0755));
            const std::string lockFile = working + "/copy.lock";
            if (way.fileLeft) {
                ASSERT_TRUE(WriteFileOfMode(lockFile, "", 0644));
            }
            const std::string otherRun = shared.Path() + "run-of-another-user";
            ASSERT_TRUE(MakeFolder(otherRun, 0700));
            TempDir own;
            const std::string run = PrivateFolder(own, "run");
            const std::string runA = PrivateFolder(own, "run-a");
            const std::string runB = PrivateFolder(own, "run-b");
            const std::vector<Step> steps = way.steps(working, lockFile, otherRun);
            std::optional<OtherUsersProcess> other;
            if (GiveAway(otherRun)) {
                other.emplace(steps);
            }
            if (!other || !other->BecameOtherUser()) {
                skipped.emplace_back(way.name);
                break;
            }
            const size_t before =
                way.earlierStartAfter < 0 ? steps.size() : static_cast<size_t>(way.earlierStartAfter);
            for (size_t step = 0; step < before; ++step) {
                EXPECT_TRUE(other->Next()) << "step " << step;
            }
            if (way.earlierStartAfter >= 0) {
                // An earlier start of the owner's, which ends.
                FileInstanceLock earlier({run}, "copy", working);
                ASSERT_EQ(earlier.Create(), InstanceLockResult::Owned);
                earlier.Close();
                for (size_t step = before; step < steps.size(); ++step) {
                    EXPECT_TRUE(other->Next()) << "step " << step;
                }
            }

            // Two starts at once from two environments (two per-user folders), each thread let go at the same moment.
            FileInstanceLock first({runA}, "copy", working);
            FileInstanceLock second({runB}, "copy", working);
            std::atomic<int> ready{0};
            InstanceLockResult results[2] = {InstanceLockResult::Failed, InstanceLockResult::Failed};
            const auto start = [&ready, &results](FileInstanceLock& lock, int index) {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                results[index] = lock.Create();
            };
            std::thread one(start, std::ref(first), 0);
            std::thread two(start, std::ref(second), 1);
            one.join();
            two.join();
            const int owned = (results[0] == InstanceLockResult::Owned) + (results[1] == InstanceLockResult::Owned);
            const int met =
                (results[0] == InstanceLockResult::AlreadyHeld) + (results[1] == InstanceLockResult::AlreadyHeld);
            EXPECT_EQ(owned, 1);
            EXPECT_EQ(met, 1);
            if (owned != 1 || met != 1) {
                continue;
            }
            FileInstanceLock& running = results[0] == InstanceLockResult::Owned ? first : second;
            FileInstanceLock& meeting = results[0] == InstanceLockResult::Owned ? second : first;
            EXPECT_TRUE(running.Held());
            EXPECT_TRUE(running.HoldsWorkingFolder());
            EXPECT_FALSE(running.WorkingFolderProblem().has_value());
            EXPECT_FALSE(meeting.HoldsWorkingFolder());
            EXPECT_FALSE(meeting.Held());
            // The one that runs holds the lock file at the lock's name, the owner's alone, and records itself there;
            // the other meets it as a copy of its own.
            EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
            EXPECT_EQ(InfoAt(lockFile).mode, 0600);
            EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
            ASSERT_TRUE(running.Listen());
            EXPECT_EQ(running.TakeActivationRequests({}), 0);
            EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), TestSupport::RecordText(kSelf, "running"));
            const InstanceHolder holder = meeting.Holder();
            EXPECT_EQ(holder.pid, kSelf);
            EXPECT_EQ(holder.state, InstanceState::Running);
            EXPECT_EQ(holder.outOfReach, HolderOutOfReach::None);
            const auto [answer, shown] = AskWhileServing(
                meeting, [&running](const std::function<void()>& activate) {
                    return running.TakeActivationRequests(activate);
                });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_EQ(shown, 1);
            meeting.Close();
            running.Close();
            EXPECT_EQ(LockFileState(lockFile), LockFileIs::Free);
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " ways not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

// Between the owner's start's judging of the lock file (held by another user who may not write the folder alone) and
// its exchange for a new one, that user lets go and a start of a user who may write the folder takes its lock (here
// this process, which may): the file judged is put back at the lock's name, with its holder, and the start meets it;
// nothing is left beside it.
TEST(InstanceLockTest, AFileTakenByAWriterBeforeItsExchangeIsPutBack)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir shared(reachable);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
    const std::string working = shared.Path() + "Velkor.Pilot";
    ASSERT_TRUE(MakeFolder(working, 0755));
    const std::string lockFile = working + "/copy.lock";
    // Left readable by all by an earlier version.
    ASSERT_TRUE(WriteFileOfMode(lockFile, "", 0644));
    struct stat judged;
    ASSERT_EQ(::stat(lockFile.c_str(), &judged), 0);
    static int otherFd = -1;
    OtherUsersProcess other({[lockFile] {
                                 otherFd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                                 return otherFd >= 0 && ::flock(otherFd, LOCK_EX | LOCK_NB) == 0;
                             },
                             [] { return ::flock(otherFd, LOCK_UN) == 0; }});
    if (!other.BecameOtherUser()) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    ASSERT_TRUE(other.Next());
    TempDir own;
    FileInstanceLock start({PrivateFolder(own, "run")}, "copy", working);
    int writer = -1;
    int exchanges = 0;
    start.SetBeforeExchange([&] {
        if (exchanges++ > 0) {
            return;
        }
        EXPECT_TRUE(other.Next());
        writer = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        EXPECT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    });
    EXPECT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(exchanges, 1);
    EXPECT_FALSE(start.HoldsWorkingFolder());
    EXPECT_EQ(start.Holder().pid, kSelf);
    struct stat after;
    ASSERT_EQ(::stat(lockFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, judged.st_ino);
    EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
    EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
    start.Close();
    ::close(writer);
}

// A user who may write the working folder (its group's, on a shared install) holds its lock as before: the owner's
// start keeps off, names that user's copy, and leaves the lock file where it is. The file is the folder's group's, so
// that the group's users can open it.
TEST(InstanceLockTest, AUserWhoMayWriteTheWorkingFolderHoldsItsLockAsBefore)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir shared(reachable);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
    const std::string working = shared.Path() + "Velkor.Pilot";
    ASSERT_TRUE(MakeFolder(working, 0775));
    // The other user's group is the folder's.
    if (::chown(working.c_str(), static_cast<uid_t>(-1), TestSupport::kAnotherUserId) != 0) {
        GTEST_SKIP() << "only root can give a folder to another user's group";
    }
    ASSERT_EQ(::chmod(working.c_str(), 0775), 0);
    const std::string lockFile = working + "/copy.lock";
    TempDir own;
    const std::string run = PrivateFolder(own, "run");
    {
        FileInstanceLock earlier({run}, "copy", working);
        ASSERT_EQ(earlier.Create(), InstanceLockResult::Owned);
        earlier.Close();
    }
    EXPECT_EQ(InfoAt(lockFile), (FileInfo{0660, ::geteuid(), TestSupport::kAnotherUserId}));
    struct stat before;
    ASSERT_EQ(::stat(lockFile.c_str(), &before), 0);
    static int otherFd = -1;
    OtherUsersProcess other({[lockFile] {
        otherFd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        return otherFd >= 0 && ::flock(otherFd, LOCK_EX | LOCK_NB) == 0;
    }});
    if (!other.BecameOtherUser()) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    ASSERT_TRUE(other.Next());
    FileInstanceLock lock({run}, "copy", working);
    ASSERT_EQ(lock.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(lock.HoldsWorkingFolder());
    const InstanceHolder holder = lock.Holder();
    EXPECT_EQ(holder.pid, static_cast<int32_t>(other.Pid()));
    EXPECT_EQ(holder.outOfReach, HolderOutOfReach::OtherUser);
    struct stat after;
    ASSERT_EQ(::stat(lockFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
    EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
}

// A folder shared through an access list (another user may write it by an entry of his own, as "setfacl -m u:<him>:rwX"
// gives it, without a default list, so that no entry of his comes onto the files made in it by the system): the lock
// file the owner makes has an entry of its own for him, so that whoever may write the folder can open it, and whichever
// of the two starts second never runs beside the first. The other user meets the owner's copy, named as another user's;
// where the owner's copy holds a file an earlier version made without his entry, which he may not open, he meets it all
// the same; the owner meets the other user's copy, which may write the folder by its entry, and keeps off the file that
// copy put in the place of the owner's (nobody held that one).
TEST(InstanceLockTest, AUserWhomAnAccessListLetsWriteTheFolderNeverRunsBesideItsHolder)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir shared(reachable);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
    const std::string working = shared.Path() + "Velkor.Pilot";
    ASSERT_TRUE(MakeFolder(working, 0755));
    if (!LetAnotherUserWriteByAccessList(working)) {
        GTEST_SKIP() << "the file system here keeps no access lists (" << std::strerror(errno) << ")";
    }
    const std::string otherRun = shared.Path() + "run-of-another-user";
    ASSERT_TRUE(MakeFolder(otherRun, 0700));
    if (!GiveAway(otherRun)) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const std::string lockFile = working + "/copy.lock";
    TempDir own;
    const std::string run = PrivateFolder(own, "run");
    {
        SCOPED_TRACE("the owner's copy runs, then the other user starts");
        FileInstanceLock owner({run}, "copy", working);
        ASSERT_EQ(owner.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(owner.HoldsWorkingFolder());
        // The folder's group, whose entry in the list may not write it, gets nothing of the lock file; the other user
        // reads and writes it by an entry of his own (the group bits of the mode are the list's mask).
        EXPECT_EQ(InfoAt(lockFile).mode, 0660);
        EXPECT_EQ(AccessListAt(lockFile), AccessListBytes({{0x01, 6, kNoId},
                                                           {0x02, 6, TestSupport::kAnotherUserId},
                                                           {0x04, 0, kNoId},
                                                           {0x10, 6, kNoId},
                                                           {0x20, 0, kNoId}}));
        // His start in a child that gives up root: 1 where it runs, 2 where it meets a holder it does not name so, 3
        // where it cannot open the lock file for writing.
        const auto hisStart = [&] {
            return TestSupport::RunAsAnotherUser([&] {
                FileInstanceLock his({otherRun}, "copy", working);
                if (his.Create() != InstanceLockResult::AlreadyHeld) {
                    return 1;
                }
                const InstanceHolder holder = his.Holder();
                return holder.pid == kSelf && holder.outOfReach == HolderOutOfReach::OtherUser ? 0 : 2;
            });
        };
        const int opens = TestSupport::RunAsAnotherUser([&] {
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            return fd >= 0 && ::close(fd) == 0 ? 0 : 3;
        });
        if (opens == TestSupport::kCannotBecomeAnotherUser) {
            GTEST_SKIP() << TestSupport::kNoAnotherUser;
        }
        EXPECT_EQ(opens, 0);
        EXPECT_EQ(hisStart(), 0);
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);

        // The file the owner's copy holds as an earlier version made it: without his entry, the owner's alone.
        ASSERT_EQ(::removexattr(lockFile.c_str(), "system.posix_acl_access"), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
        EXPECT_EQ(hisStart(), 0);
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
        EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
        owner.Close();
    }
    {
        SCOPED_TRACE("the other user's copy runs, then the owner starts");
        OtherUsersProcess other({[&] {
            // Kept until the child ends.
            auto* his = new FileInstanceLock({otherRun}, "copy", working);
            return his->Create() == InstanceLockResult::Owned && his->HoldsWorkingFolder();
        }});
        ASSERT_TRUE(other.BecameOtherUser());
        ASSERT_TRUE(other.Next());
        EXPECT_EQ(InfoAt(lockFile).owner, TestSupport::kAnotherUserId);
        FileInstanceLock owner({run}, "copy", working);
        EXPECT_EQ(owner.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_FALSE(owner.HoldsWorkingFolder());
        const InstanceHolder holder = owner.Holder();
        EXPECT_EQ(holder.pid, static_cast<int32_t>(other.Pid()));
        EXPECT_EQ(holder.outOfReach, HolderOutOfReach::OtherUser);
        EXPECT_EQ(InfoAt(lockFile).owner, TestSupport::kAnotherUserId);
        EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
    }
}

// A lock file with more than one name (a hard link at its place to another file of the user's, as any user could make
// where the system lets links to others' files be made) is neither used nor written: the problem is kept, the start
// goes on with the other lock, and the file linked keeps what it held, also once the copy has ended.
TEST(InstanceLockTest, ALockFileWithMoreThanOneLinkIsNotUsed)
{
    struct Case {
        const char* name;
        // The lock file linked: the working folder's, else the per-user one in the first folder.
        bool working;
    };
    const Case cases[] = {
        {"the working folder's lock file", true},
        {"the per-user lock file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = PrivateFolder(temp, "run");
        const std::string fallback = PrivateFolder(temp, "fallback");
        const std::string working = temp.Path() + "Velkor.Pilot";
        ASSERT_TRUE(MakeFolder(working, 0755));
        const std::string notes = (c.working ? working : run) + "/notes.txt";
        const std::string content = "the user's own notes\n";
        ASSERT_TRUE(WriteFileOfMode(notes, content, 0600));
        const std::string linked = (c.working ? working : run) + "/copy.lock";
        ASSERT_EQ(::link(notes.c_str(), linked.c_str()), 0);

        FileInstanceLock lock({run, fallback}, "copy", working);
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(lock.Listen());
        EXPECT_EQ(lock.TakeActivationRequests({}), 0);
        ASSERT_TRUE(lock.Announce(InstanceState::Failed, "the settings store is locked"));
        if (c.working) {
            EXPECT_FALSE(lock.HoldsWorkingFolder());
            EXPECT_TRUE(lock.Held());
            EXPECT_EQ(lock.LockFile(), run + "/copy.lock");
            const std::optional<InstanceLockProblem> problem = lock.WorkingFolderProblem();
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(problem->path, linked);
            EXPECT_EQ(problem->kind, InstanceLockProblem::Kind::HardLinked);
            EXPECT_EQ(problem->reason, "has more than one link");
        } else {
            EXPECT_TRUE(lock.HoldsWorkingFolder());
            EXPECT_EQ(lock.LockFile(), fallback + "/copy.lock");
            const std::vector<InstanceLockProblem> problems = lock.Problems();
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].path, linked);
            EXPECT_EQ(problems[0].kind, InstanceLockProblem::Kind::HardLinked);
            EXPECT_EQ(problems[0].reason, "has more than one link");
        }
        EXPECT_EQ(ReadWholeFile(notes), content);
        EXPECT_EQ(LockFileState(notes), LockFileIs::Free);
        lock.Close();
        EXPECT_EQ(ReadWholeFile(notes), content);
    }
}

}  // namespace
}  // namespace Velkor
