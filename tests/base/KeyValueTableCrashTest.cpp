// A writer process killed at random moments must leave a store that opens, with every value either the one it
// held before the interrupted write or the one being written; a process killed at any step of making a new store
// leaves nothing, an empty file or the whole store, never one that reads as damaged.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

constexpr int kKeys = 6;
constexpr int kRuns = 16;

struct Acknowledged {
    int32_t key;
    int64_t generation;
};

std::string KeyName(int key)
{
    return "setting/" + std::to_string(key);
}

// Values of varying length so that writes move rows between pages.
std::string ValueOf(int key, int64_t generation)
{
    std::string head = std::to_string(key) + ":" + std::to_string(generation) + ":";
    size_t length = 40 + static_cast<size_t>(generation % 9) * 700;
    std::string value = head;
    while (value.size() < length) {
        value += static_cast<char>('a' + (generation + static_cast<int64_t>(value.size())) % 26);
    }
    return value;
}

// The writer: sets every key in turn, generation after generation, and reports each completed write.
[[noreturn]] void RunWriter(const std::string& path, int64_t firstGeneration, int reportFd)
{
    KeyValueTable table;
    if (!table.OpenFile(path, "config")) {
        _exit(3);
    }
    for (int64_t generation = firstGeneration;; ++generation) {
        for (int key = 0; key < kKeys; ++key) {
            std::string value = ValueOf(key, generation);
            bool stored = key % 2 == 0 ? table.Set(KeyName(key), value)
                                       : table.SetBinary(KeyName(key), value.data(), value.size());
            if (!stored) {
                _exit(4);
            }
            Acknowledged record{key, generation};
            if (write(reportFd, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
                _exit(5);
            }
        }
    }
}

TEST(KeyValueTableCrashTest, KilledWriterLeavesOldOrNewValues)
{
    TestSupport::TempDir folder;
    std::string path = folder.Join(".velkor.cfg");
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    // What each key held after the previous run ("" with found false: never written).
    std::vector<std::string> before(kKeys);

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int64_t firstGeneration = int64_t{run} * 1000000;
        // The writer is killed a random time after its first completed write, so that the kill lands among
        // writes however slowly the machine runs.
        const TestSupport::KilledWriterRun writer =
            TestSupport::RunWriterUntilKilled([&](int reportFd) { RunWriter(path, firstGeneration, reportFd); },
                                              sizeof(Acknowledged), std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer wrote nothing";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        std::vector<int64_t> lastAcknowledged(kKeys, -1);
        for (const Acknowledged& record : writer.Records<Acknowledged>()) {
            lastAcknowledged[static_cast<size_t>(record.key)] = record.generation;
        }

        KeyValueTable table;
        ASSERT_TRUE(table.OpenFile(path, "config"));
        for (int key = 0; key < kKeys; ++key) {
            SCOPED_TRACE(KeyName(key));
            const auto slot = static_cast<size_t>(key);
            int64_t acknowledged = lastAcknowledged[slot];
            std::string old = acknowledged >= 0 ? ValueOf(key, acknowledged) : before[slot];
            std::string next = ValueOf(key, acknowledged >= 0 ? acknowledged + 1 : firstGeneration);
            std::string now = table.Get(KeyName(key));
            EXPECT_TRUE(now == old || now == next)
                << "found " << now.substr(0, 30) << ", expected " << old.substr(0, 30) << " or " << next.substr(0, 30);
            before[slot] = now;
        }
        EXPECT_LE(table.Count(), kKeys);
    }
}

// SQLite's file operations in a child process that is to die at its nth write, truncation, sync or deletion: the
// child ends just before that operation, as a kill then would, and every other call goes to the default file
// system unchanged. Registered as the default file system in the child only.
namespace crashing {

constexpr int kDied = 42;  // the child's exit status when it died at its step
sqlite3_vfs* real = nullptr;
int stepsLeft = 0;

void Step()
{
    if (--stepsLeft == 0) {
        _exit(kDied);
    }
}

struct File {
    sqlite3_file base;  // pMethods: the methods below
    sqlite3_file* inner;
};

sqlite3_file* Inner(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->inner;
}

int Close(sqlite3_file* file)
{
    return Inner(file)->pMethods->xClose(Inner(file));
}
int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return Inner(file)->pMethods->xRead(Inner(file), data, amount, offset);
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    Step();
    return Inner(file)->pMethods->xWrite(Inner(file), data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    Step();
    return Inner(file)->pMethods->xTruncate(Inner(file), size);
}
int Sync(sqlite3_file* file, int flags)
{
    Step();
    return Inner(file)->pMethods->xSync(Inner(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Inner(file)->pMethods->xFileSize(Inner(file), size);
}
int Lock(sqlite3_file* file, int level)
{
    return Inner(file)->pMethods->xLock(Inner(file), level);
}
int Unlock(sqlite3_file* file, int level)
{
    return Inner(file)->pMethods->xUnlock(Inner(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out)
{
    return Inner(file)->pMethods->xCheckReservedLock(Inner(file), out);
}
int FileControl(sqlite3_file* file, int op, void* argument)
{
    return Inner(file)->pMethods->xFileControl(Inner(file), op, argument);
}
int SectorSize(sqlite3_file* file)
{
    return Inner(file)->pMethods->xSectorSize(Inner(file));
}
int DeviceCharacteristics(sqlite3_file* file)
{
    return Inner(file)->pMethods->xDeviceCharacteristics(Inner(file));
}

// Version 1: no shared memory (so no write-ahead log) and no memory-mapped pages.
sqlite3_io_methods MakeMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 1;
    methods.xClose = Close;
    methods.xRead = Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = FileSize;
    methods.xLock = Lock;
    methods.xUnlock = Unlock;
    methods.xCheckReservedLock = CheckReservedLock;
    methods.xFileControl = FileControl;
    methods.xSectorSize = SectorSize;
    methods.xDeviceCharacteristics = DeviceCharacteristics;
    return methods;
}
const sqlite3_io_methods kMethods = MakeMethods();

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<File*>(file);
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int result = real->xOpen(real, name, wrapped->inner, flags, outFlags);
    wrapped->base.pMethods = wrapped->inner->pMethods != nullptr ? &kMethods : nullptr;
    return result;
}
int Delete(sqlite3_vfs*, const char* name, int syncFolder)
{
    Step();
    return real->xDelete(real, name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return real->xAccess(real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return real->xFullPathname(real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out)
{
    return real->xRandomness(real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds)
{
    return real->xSleep(real, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now)
{
    return real->xCurrentTime(real, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return real->xGetLastError(real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return real->xCurrentTimeInt64(real, now);
}

// Makes the file system that dies at the step the default one; false when it cannot.
bool Install(int step)
{
    real = sqlite3_vfs_find(nullptr);
    if (real == nullptr || real->iVersion < 2) {
        return false;
    }
    stepsLeft = step;
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "crashing";
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

}  // namespace crashing

// The making of a new store is cut short at each of its file operations in turn (the file made and opened, the
// journal written and synced, the pages written and synced, the journal deleted). Whatever is left at the path,
// nothing, an empty file or a store with a journal to roll back, opens afterwards as the settings store does it,
// nothing set aside, with its table and no row, and no journal stays behind.
TEST(KeyValueTableCrashTest, AStoreMadeAnewAndCutShortAtAnyStepOpensWhole)
{
    TestSupport::TempDir folder;
    int lastStep = 0;
    int hotJournals = 0;
    for (int step = 1; step <= 100; ++step) {
        SCOPED_TRACE("died before file operation " + std::to_string(step));
        const std::string path = folder.Join("made" + std::to_string(step) + ".cfg");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!crashing::Install(step)) {
                _exit(2);
            }
            KeyValueTable table;
            _exit(table.OpenFile(path, "config") ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == crashing::kDied || code == 0) << "exit status " << code;
        const bool journal = FileExists(path + "-journal");
        hotJournals += journal && RegularFileSize(path) > 0 ? 1 : 0;

        SettingsStoreOpening opening;
        ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening));
        EXPECT_EQ(opening.error, StoreOpenError::None);
        EXPECT_EQ(opening.movedTo, "");
        EXPECT_EQ(KeyValueTable::Settings().Count(), 0);
        EXPECT_TRUE(KeyValueTable::Settings().Set("after", "stored"));
        KeyValueTable::CloseGlobal();
        EXPECT_FALSE(FileExists(path + "-journal"));
        if (code == 0) {
            lastStep = step;
            break;
        }
    }
    // The making took several file operations, and some deaths came with a journal to roll back.
    EXPECT_GE(lastStep, 4);
    EXPECT_GE(hotJournals, 1);
}

}  // namespace
}  // namespace Velkor
