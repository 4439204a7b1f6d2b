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
#include "tests/support/SqliteFileHook.h"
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

// The exit status of a child that died at its step: SQLite's file operations there end the child just before its
// nth write, truncation, sync or deletion, as a kill then would (tests/support/SqliteFileHook.h).
constexpr int kDiedAtStep = 42;

bool InstallDeathAtStep(int step)
{
    return TestSupport::InstallSqliteFileHook([stepsLeft = step](TestSupport::SqliteFileStep) mutable {
        if (--stepsLeft == 0) {
            _exit(kDiedAtStep);
        }
        return SQLITE_OK;
    });
}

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
            if (!InstallDeathAtStep(step)) {
                _exit(2);
            }
            KeyValueTable table;
            _exit(table.OpenFile(path, "config") ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == kDiedAtStep || code == 0) << "exit status " << code;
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
