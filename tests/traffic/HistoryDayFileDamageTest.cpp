// Today's day file found unusable by the recorder: each kind of damage is named on standard error and in a toast,
// the file is moved aside whole with its companion, and the day is recorded in a new file; a file of 0 bytes is
// made anew without a word; a file that is locked (before the recorder opens it, or while it has it open), cannot be
// read for want of permission or meets a want of memory that passes is named with why, left as it is and tried
// again every 10 s, the day's rows kept meanwhile, so the whole track is in the file within 10 s of it coming free,
// each row in the file of its own day, and the end of the trouble is said once. Kept rows beyond the bound are given
// up oldest first and counted; those kept when the recorder stops are named. Files of other days and files set
// aside stay as they are.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/FileReports.h"
#include "base/SqliteBase.h"
#include "base/SqliteFault.h"
#include "base/WorkingFolderLinks.h"
#include "platform/TerminationSignals.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/LinkedEntries.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"

namespace Velkor {
namespace {

using DamageStrings = std::vector<std::string>;
using TestSupport::HistoryTest;
using TestSupport::LocalTime;
using TestSupport::MoveOwn;
using TestSupport::MoveTarget;
using TestSupport::OwnTimes;
using TestSupport::ReadWholeFile;
using TestSupport::TargetRows;
using TestSupport::WaitRecorderIdle;

constexpr const char* kLinePrefix = "Helmward - Corvane: the history day file ";
constexpr const char* kRetryWords =
    ", and the day's traffic is kept until it can be written (tried again every 10 s; at most 120000 rows are kept, "
    "the oldest given up first)";
constexpr const char* kRecordedOnWords = "; the day's traffic is recorded from now on";

std::string TargetAt(uint32_t mmsi, int64_t t)
{
    return std::to_string(mmsi) + "@" + std::to_string(t);
}

// The names in the folder, sorted.
DamageStrings EntriesOf(const std::string& folder)
{
    DamageStrings names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the bytes to the path, replacing what was there.
void PutBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Runs one statement that changes the schema of the database at the path.
void ChangeSchema(const std::string& path, const std::string& statement)
{
    SqliteBase database;
    ASSERT_TRUE(database.Open(path));
    ASSERT_TRUE(database.Exec(statement)) << statement;
}

// Pseudo-random bytes of a fixed seed.
std::string NoiseBytes(size_t size)
{
    std::mt19937 generator(104);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// The check of a day file on another thread than the test's waits until it is let go, the first time: the recorder's
// thread held up in its cycle, as a busy disk or a long-held store mutex would hold it. It is held for as long as the
// test feeds it (a minute at most: tens of thousands of fixes take seconds under the sanitizers).
class HeldCheck : public TestSupport::ThreadHold {
public:
    HeldCheck() : ThreadHold(std::chrono::minutes(1))
    {
        SetDayFileCheck([this](const std::string& path, bool forWriting, bool wholeCheck) {
            Pass();
            return CheckSqliteFile(path, forWriting, wholeCheck);
        });
    }
    ~HeldCheck()
    {
        Release();
        HistoryRecorder::Instance().Stop();
        SetDayFileCheck({});
    }
};

// The recorder's reading of the ship stores held (TestSupport::HoldRecorderReadingANamedTarget) until the test lets it
// go; let go, the recorder stopped and the hold taken out when the test ends, also early.
class HeldStoresReading : public TestSupport::ThreadHold {
public:
    ~HeldStoresReading()
    {
        Release();
        HistoryRecorder::Instance().Stop();
        HistoryRecorder::SetStaticReadingHook({});
    }
};

// The recorder on a temporary history folder, its lines and toasts recorded: today is 2024-03-09, China Standard
// Time, and every run starts at noon.
class HistoryDayFileDamageTest : public HistoryTest {
protected:
    HistoryDayFileDamageTest()
    {
        ForgetKeptFileReports();
        SetFileReportWriter([this](std::string_view line) {
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        });
    }

    ~HistoryDayFileDamageTest() override
    {
        // No report may come while the writer is put back.
        HistoryRecorder::Instance().Stop();
        SetFileReportWriter({});
        SetDayFileCheck({});
        ForgetKeptFileReports();
        // A test that noted a termination signal leaves none noted, and the handlers as they were.
        RemoveTerminationHandlers();
    }

    // The lines reported so far, forgotten.
    DamageStrings TakeLines()
    {
        std::lock_guard lock(linesMutex_);
        DamageStrings taken;
        taken.swap(lines_);
        return taken;
    }

    // The toast kept for the main window (none exists here), forgotten.
    static std::string TakeToast()
    {
        std::string text = KeptFileReportText();
        ForgetKeptFileReports();
        return text;
    }

    // A sound day file of many rows in the history folder (several pages of targets), and its bytes.
    std::string MakeSoundDayFile(const std::string& name, int targetRows = 3000) const
    {
        HistoryDb db;
        EXPECT_TRUE(db.Create(HistoryFilePath(name), true));
        db.Source().Begin();
        EXPECT_TRUE(db.AppendOwn(noon_ - 3600, std::vector<uint8_t>(15, 1)));
        for (int k = 0; k < targetRows; ++k) {
            db.AppendTarget(static_cast<uint32_t>(1000 + k % 50), noon_ - 3600 + k, std::vector<uint8_t>(19, 7));
        }
        db.Source().Commit();
        db.Close();
        return ReadWholeFile(HistoryFilePath(name));
    }

    // The recorder started: its thread opens today's file for the own fix of noon and is held there by the check
    // until held is released.
    void StartHeldAtNoon(HeldCheck& held)
    {
        AppCore::StartHistoryRecorder();
        clock_.SetCalendarSeconds(noon_);
        MoveOwn(noon_, 31.0, 122.0);
        ASSERT_TRUE(held.WaitHeld());
    }

    // Lets the held thread go on: the rows of today's file given up while it was held ("<count> rows of <span>") are
    // said once, as soon as it writes the day again, and not again at the stop; no toast.
    void ExpectGivenUpSaidOnce(HeldCheck& held, const std::string& rows)
    {
        held.Release();
        // Tens of thousands of rows take seconds to write, many under the sanitizers on a busy machine.
        ASSERT_TRUE(WaitRecorderIdle(std::chrono::minutes(1)));
        EXPECT_EQ(TakeLines(), DamageStrings{"Helmward - Corvane: the history recorder fell behind the traffic: the " +
                                             rows + " for the history day file " + HistoryFilePath(today_) +
                                             " were given up and are lost"});
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        EXPECT_TRUE(TakeLines().empty());
        EXPECT_EQ(TakeToast(), "");
    }

    // One own fix and then one target fix of today, each written before the next comes.
    void RecordTraffic(int64_t t)
    {
        clock_.SetCalendarSeconds(t);
        MoveOwn(t, 31.0, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
        // The target moves on, or it would not be told of again.
        clock_.SetCalendarSeconds(t + 1);
        MoveTarget(100, t + 1, 31.01 + static_cast<double>((t - noon_) % 1000) * 1e-4, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
    }

    // Another program's connection to a day file that holds it as the statements leave it.
    static std::unique_ptr<SqliteBase> HoldLock(const std::string& path, const std::vector<const char*>& statements)
    {
        auto holder = std::make_unique<SqliteBase>();
        EXPECT_TRUE(holder->Open(path));
        for (const char* statement : statements) {
            EXPECT_TRUE(holder->Exec(statement)) << statement;
        }
        return holder;
    }

    // The lines of a day file's trouble: when it starts, and when it ends with the rows kept meanwhile.
    static std::string LockedLine(const std::string& path)
    {
        return kLinePrefix + path + " is locked by another program; it is left as it is" + kRetryWords;
    }
    static std::string WrittenAgainLine(const std::string& path, const std::string& rows)
    {
        return kLinePrefix + path + " can be written again; the " + rows + " kept meanwhile are written into it" +
               kRecordedOnWords;
    }
    // Written by the recorder's last tries as it stops: nothing is said of recording on.
    static std::string WrittenAtTheStopLine(const std::string& path, const std::string& rows)
    {
        return kLinePrefix + path + " could be written at the recorder's stop; the " + rows +
               " kept meanwhile are written into it";
    }
    // Written again once its day is over (yesterday's file after midnight): nothing is said of recording on.
    static std::string WrittenAfterItsDayLine(const std::string& path, const std::string& rows)
    {
        return kLinePrefix + path + " can be written again; the " + rows + " kept meanwhile are written into it";
    }

    // A day file left as it is for a fault of the moment (why, and the toast's words): told once, and written at
    // the next try, 10 s on, with the rows kept meanwhile after its earlier ones; nothing is moved aside.
    void ExpectLeftAndWrittenAtTheNextTry(const std::string& why, const std::string& words, const std::string& before,
                                          const std::string& companion)
    {
        const std::string path = HistoryFilePath(today_);
        EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path + " " + why + "; it is left as it is" + kRetryWords});
        EXPECT_EQ(TakeToast(), today_ + ".hdb " + words + "，航迹暂存，稍后写入");
        EXPECT_EQ(ReadWholeFile(path), before);

        clock_.AdvanceSeconds(10);
        RecordTraffic(noon_ + 10);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "3 rows of 12:00:00 to 12:00:10")});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 已恢复记录");
        EXPECT_EQ(EntriesOf(folder_), (DamageStrings{yesterday_ + ".hdb", today_ + ".hdb", today_ + ".hdb.txt"}));
        EXPECT_EQ(ReadWholeFile(HistoryCompanionPath(today_)), companion);
        // The day's earlier track is still there, and the fixes of the run follow it.
        EXPECT_EQ(OwnTimes(today_),
                  (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)}));
        const DamageStrings targets = TargetRows(today_);
        ASSERT_EQ(targets.size(), 3002u);
        EXPECT_EQ(DamageStrings(targets.end() - 2, targets.end()),
                  (DamageStrings{TargetAt(100, noon_ + 1), TargetAt(100, noon_ + 11)}));
    }

    // Today's file made by MakeSoundDayFile(today_, 10) holds, after its earlier rows, the own fix of every second
    // from noon to noon + last and the target's fix of a second later each (RecordTraffic).
    void ExpectEverySecondInTodaysFile(int last)
    {
        DamageStrings own{std::to_string(noon_ - 3600)};
        DamageStrings targets;
        for (int second = 0; second <= last; ++second) {
            own.push_back(std::to_string(noon_ + second));
            targets.push_back(TargetAt(100, noon_ + second + 1));
        }
        EXPECT_EQ(OwnTimes(today_), own);
        const DamageStrings written = TargetRows(today_);
        ASSERT_EQ(written.size(), 10 + targets.size());
        EXPECT_EQ(DamageStrings(written.begin() + 10, written.end()), targets);
    }

    // Empties the history folder of everything a row left, and the reports.
    void EmptyFolder()
    {
        HistoryRecorder::Instance().Stop();
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
            std::filesystem::remove_all(entry.path());
        }
        TakeLines();
        TakeToast();
        TestSupport::ResetTrafficState();
    }

    const int64_t noon_ = LocalTime(2024, 3, 9, 12, 0, 0);
    const std::string today_ = "20240309";
    const std::string yesterday_ = "20240308";
    const std::string stamp_ = ".damaged-20240309120000";

private:
    std::mutex linesMutex_;
    DamageStrings lines_;
};

// The next check of a day file runs out of memory, once: SQLite may take no more of the heap than it holds (a limit
// of one byte) for the length of that check, as on a machine whose memory another program has taken for a moment.
std::atomic<bool> g_dayFileCheckFailsAhead{false};

void FailNextDayFileCheckForWantOfMemory()
{
    g_dayFileCheckFailsAhead.store(true);
    SetDayFileCheck([](const std::string& path, bool forWriting, bool wholeCheck) {
        if (!g_dayFileCheckFailsAhead.exchange(false)) {
            return CheckSqliteFile(path, forWriting, wholeCheck);
        }
        // A hard limit lowers the soft one with it (to 1 byte, which would make every later connection of the
        // process write its pages out as it goes): both are put back.
        const sqlite3_int64 softLimit = sqlite3_soft_heap_limit64(-1);
        const sqlite3_int64 limit = sqlite3_hard_heap_limit64(1);
        const SqliteFault fault = CheckSqliteFile(path, forWriting, wholeCheck);
        sqlite3_hard_heap_limit64(limit);
        sqlite3_soft_heap_limit64(softLimit);
        return fault;
    });
}

// What stands at the day file's path: its bytes, or for a folder the bytes of its one file.
std::string ContentAt(const std::string& path)
{
    if (std::filesystem::is_directory(path)) {
        return "folder:" + ReadWholeFile(path + "/inside");
    }
    return ReadWholeFile(path);
}

TEST_F(HistoryDayFileDamageTest, AFileThatIsNoDayFileIsMovedAsideAndTheDayRecordedInANewOne)
{
    const struct Row {
        const char* name;
        // Puts the unusable file at the path; sound holds the bytes of a sound day file with rows.
        void (*make)(const std::string& path, const std::string& sound);
        const char* why;
        const char* words;
        // A fault of the moment, not damage: the file is left as it is, and written at the next try.
        bool passing = false;
    } rows[] = {
        {"cut short",
         [](const std::string& path, const std::string& sound) {
             std::filesystem::remove(path);
             PutBytes(path, sound.substr(0, sound.size() / 2));
         },
         "is damaged", "已损坏"},
        {"a damaged page",
         [](const std::string&, const std::string&) {
             // The file keeps its length and its schema: only SQLite's check of every page finds it.
             ASSERT_TRUE(TestSupport::DamageTargetPage("20240309"));
         },
         "is damaged", "已损坏"},
        {"random bytes", [](const std::string& path, const std::string&) { PutBytes(path, NoiseBytes(8192)); },
         "is not a database", "不是数据库文件"},
        {"a folder",
         [](const std::string& path, const std::string&) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
             PutBytes(path + "/inside", "kept");
         },
         "is not a file", "不是文件"},
        {"a schema record whose length SQLite cannot allocate",
         [](const std::string& path, const std::string&) {
             ASSERT_TRUE(TestSupport::DamageSchemaRecordLength(path));
             // SQLite itself calls it a want of memory, every time it reads the schema.
             ASSERT_EQ(CheckSqliteFile(path, true, false), SqliteFault::NoMemory);
         },
         "is damaged", "已损坏"},
        {"a sound file that SQLite runs out of memory for, once",
         [](const std::string&, const std::string&) { FailNextDayFileCheckForWantOfMemory(); },
         "cannot be read: out of memory", "内存不足", true},
        {"a table without the column its layer names",
         [](const std::string& path, const std::string&) {
             ChangeSchema(path, "ALTER TABLE own RENAME COLUMN d TO e");
         },
         "lacks the tables a day file must have", "不是历史轨迹文件"},
        {"a table without its identity column",
         [](const std::string& path, const std::string&) {
             ChangeSchema(path, "ALTER TABLE oth RENAME COLUMN VELKOR_ID TO VELKOR_IX");
         },
         "lacks the tables a day file must have", "不是历史轨迹文件"},
        {"a database of other tables",
         [](const std::string& path, const std::string&) {
             std::filesystem::remove(path);
             SqliteBase other;
             ASSERT_TRUE(other.Open(path));
             ASSERT_TRUE(other.Exec("CREATE TABLE notes(text)"));
             ASSERT_TRUE(other.Exec("INSERT INTO notes VALUES('the pilot''s own')"));
         },
         "lacks the tables a day file must have", "不是历史轨迹文件"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmptyFolder();
        const std::string path = HistoryFilePath(today_);
        const std::string sound = MakeSoundDayFile(today_);
        row.make(path, sound);
        const std::string companion = R"([413000001,"EARLIER"])";
        PutBytes(HistoryCompanionPath(today_), companion);
        const std::string before = ContentAt(path);
        ASSERT_FALSE(before.empty());
        // Yesterday's file is damaged too, but no row of yesterday comes.
        const std::string yesterdayBytes = NoiseBytes(4096);
        PutBytes(HistoryFilePath(yesterday_), yesterdayBytes);

        AppCore::StartHistoryRecorder();
        RecordTraffic(noon_);
        if (row.passing) {
            ExpectLeftAndWrittenAtTheNextTry(row.why, row.words, before, companion);
            continue;
        }
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());

        const std::string aside = path + stamp_;
        EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path + " " + row.why + "; it was moved to " + aside +
                                             " and the day's traffic is recorded in a new day file"});
        EXPECT_EQ(TakeToast(),
                  today_ + ".hdb " + row.words + "，已另存为 " + today_ + ".hdb" + stamp_ + "，当天航迹记入新文件");
        // Moved aside whole, the companion with it; nothing else of it is left at the path.
        EXPECT_EQ(ContentAt(aside), before);
        EXPECT_EQ(ReadWholeFile(aside + ".txt"), companion);
        EXPECT_FALSE(FileExists(HistoryCompanionPath(today_)));
        EXPECT_EQ(EntriesOf(folder_), (DamageStrings{yesterday_ + ".hdb", today_ + ".hdb", today_ + ".hdb" + stamp_,
                                                     today_ + ".hdb" + stamp_ + ".txt"}));
        // The day goes on in a new day file.
        EXPECT_EQ(OwnTimes(today_), DamageStrings{std::to_string(noon_)});
        EXPECT_EQ(TargetRows(today_), DamageStrings{TargetAt(100, noon_ + 1)});
        EXPECT_EQ(ReadWholeFile(HistoryFilePath(yesterday_)), yesterdayBytes);
    }
}

using TestSupport::ContentsBelow;
using TestSupport::PutColleaguesLink;

// A day file of the pilot's own with one row, at the path.
void MakeOwnDayFile(const std::string& path)
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(path, true));
    ASSERT_TRUE(db.AppendOwn(1, std::vector<uint8_t>(15, 1)));
}

// A colleague who may write the pilot's history folder puts a link at a day file's name, to a file of the pilot's
// that the colleague cannot reach (his private folder, 0700): the recorder, at its start or when it opens that day's
// file, moves the link itself aside, says where it led and whose it is, and records the day in a new file; nothing it
// leads to is read, changed or made.
TEST_F(HistoryDayFileDamageTest, ALinkAtADayFilesNameIsMovedAsideSaidAndTheDayRecordedInANewFile)
{
    const TestSupport::ScopedWorkingFolderOnDisk working(temp_.Path());
    const std::string hidden = temp_.Join("private");
    const std::string tomorrow = "20240310";
    const struct Row {
        const char* name;
        // The target in the private folder, made by the row where it is to be there.
        const char* target;
        void (*make)(const std::string& target);
        // The link is put there while the recorder runs, at the next day's file, before its first fix.
        bool whileRunning;
    } rows[] = {
        {"a link to a sound day file of the pilot's", "day.hdb", &MakeOwnDayFile, false},
        {"a link to an SQLite database of the pilot's", "notes.db",
         [](const std::string& target) {
             SqliteBase other;
             ASSERT_TRUE(other.Open(target));
             ASSERT_TRUE(other.Exec("CREATE TABLE notes(text)"));
         },
         false},
        {"a link to a name where nothing stands", "new.hdb", [](const std::string&) {}, false},
        {"a link to a sound day file, put there while the recorder runs", "day.hdb", &MakeOwnDayFile, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmptyFolder();
        std::filesystem::remove_all(hidden);
        std::filesystem::create_directory(hidden);
        std::filesystem::permissions(hidden, std::filesystem::perms::owner_all);
        const std::string target = hidden + "/" + row.target;
        row.make(target);
        const DamageStrings before = ContentsBelow(hidden);
        const std::string name = row.whileRunning ? tomorrow : today_;
        const std::string path = HistoryFilePath(name);
        const int64_t fix = row.whileRunning ? noon_ + 86400 : noon_;
        const std::string stamp = row.whileRunning ? ".link-20240310120000" : ".link-20240309120000";

        clock_.SetCalendarSeconds(noon_);
        std::string owner;
        if (!row.whileRunning) {
            owner = PutColleaguesLink(target, path);
        }
        AppCore::StartHistoryRecorder();
        RecordTraffic(noon_);
        if (row.whileRunning) {
            owner = PutColleaguesLink(target, path);
            RecordTraffic(fix);
        }
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());

        const std::string aside = path + stamp;
        EXPECT_EQ(TakeLines(),
                  DamageStrings{kLinePrefix + path + " is a symbolic link to " + target + ", owned by " + owner +
                                ": nothing is read or written through it; it was moved to " + aside +
                                " (what it leads to is left as it is), and the day's traffic is recorded "
                                "in a new day file"});
        EXPECT_EQ(TakeToast(), name + ".hdb 是符号链接（属于" + TestSupport::LinkOwnerToastWords(aside) + "，指向 " +
                                   target + "），已另存为 " + name + ".hdb" + stamp + "，当天航迹记入新文件");
        EXPECT_EQ(std::filesystem::read_symlink(aside), target);
        EXPECT_EQ(ContentsBelow(hidden), before);
        // The day goes on in a new day file.
        EXPECT_EQ(OwnTimes(name), DamageStrings{std::to_string(fix)});
        EXPECT_EQ(TargetRows(name), DamageStrings{TargetAt(100, fix + 1)});
        std::filesystem::remove(aside);
    }
}

// Links at day files' names are moved aside as the recorder starts, though no fix comes: each is said once.
TEST_F(HistoryDayFileDamageTest, LinksAtDayFilesNamesAreMovedAsideAsTheRecorderStarts)
{
    const TestSupport::ScopedWorkingFolderOnDisk working(temp_.Path());
    const std::string hidden = temp_.MakeDir("private");
    const std::string target = temp_.WriteFile("private/notes", "the pilot's own");
    clock_.SetCalendarSeconds(noon_);
    DamageStrings expected;
    for (const std::string& name : {yesterday_, today_}) {
        const std::string path = HistoryFilePath(name);
        const std::string owner = PutColleaguesLink(target, path);
        expected.push_back(kLinePrefix + path + " is a symbolic link to " + target + ", owned by " + owner +
                           ": nothing is read or written through it; it was moved to " + path +
                           ".link-20240309120000 (what it leads to is left as it is), and the day's traffic is "
                           "recorded in a new day file");
    }
    AppCore::StartHistoryRecorder();
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_EQ(TakeLines(), expected);
    EXPECT_EQ(EntriesOf(folder_),
              (DamageStrings{yesterday_ + ".hdb.link-20240309120000", today_ + ".hdb.link-20240309120000"}));
    EXPECT_EQ(ReadWholeFile(target), "the pilot's own");
    TakeToast();
}

// The history folder replaced by a link while the recorder runs: the next day's file is neither made nor opened
// through it (the day's rows are kept, and the link is said with where it leads and whose it is), and nothing in the
// folder it leads to changes.
TEST_F(HistoryDayFileDamageTest, ADayFileInALinkedHistoryFolderIsNeverMadeThroughIt)
{
    const TestSupport::ScopedWorkingFolderOnDisk working(temp_.Path());
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    // The colleague moves the history folder away and puts a link to a private folder of the pilot's in its place.
    const std::string history = temp_.Join("hisdb");
    const std::string moved = temp_.Join("moved");
    const std::string hidden = temp_.MakeDir("private");
    std::filesystem::permissions(hidden, std::filesystem::perms::owner_all);
    {
        HistoryDb own;
        ASSERT_TRUE(own.Create(hidden + "/20240310.hdb", true));
        ASSERT_TRUE(own.AppendOwn(noon_ + 86000, std::vector<uint8_t>(15, 1)));
    }
    temp_.WriteFile("private/20240310.hdb.txt", R"([413000001,"PRIVATE"])");
    std::filesystem::rename(history, moved);
    const std::string owner = PutColleaguesLink(hidden, history);
    const DamageStrings before = ContentsBelow(hidden);
    TakeLines();
    TakeToast();

    RecordTraffic(noon_ + 86400);
    const std::string path = HistoryFilePath("20240310");
    const DamageStrings lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kLinePrefix + path + " lies in a folder that is a symbolic link: " + history +
                            " is a symbolic link to " + hidden + ", owned by " + owner + "; it is left as it is" +
                            kRetryWords);
    EXPECT_EQ(TakeToast(), "20240310.hdb 所在文件夹是符号链接，航迹暂存，稍后写入");
    EXPECT_EQ(ContentsBelow(hidden), before);
    HistoryRecorder::Instance().Stop();
    TakeLines();
    EXPECT_EQ(ContentsBelow(hidden), before);
    // The history folder put back for the fixture's end.
    std::filesystem::remove(history);
    std::filesystem::rename(moved, history);
}

TEST_F(HistoryDayFileDamageTest, AnEmptyDayFileIsMadeAnewWithoutAWord)
{
    PutBytes(HistoryFilePath(today_), "");
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(TakeToast(), "");
    EXPECT_EQ(EntriesOf(folder_), DamageStrings{today_ + ".hdb"});
    EXPECT_EQ(OwnTimes(today_), DamageStrings{std::to_string(noon_)});
    EXPECT_EQ(TargetRows(today_), DamageStrings{TargetAt(100, noon_ + 1)});
}

TEST_F(HistoryDayFileDamageTest, ASoundDayFileIsWrittenOnWithoutAWord)
{
    const std::string sound = MakeSoundDayFile(today_, 10);
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(TakeToast(), "");
    EXPECT_EQ(EntriesOf(folder_), DamageStrings{today_ + ".hdb"});
    EXPECT_EQ(OwnTimes(today_), (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_)}));
    EXPECT_EQ(TargetRows(today_).back(), TargetAt(100, noon_ + 1));
}

TEST_F(HistoryDayFileDamageTest, ALockedDayFileIsTriedEvery10sAndRecordedOnWithin10sOfItsRelease)
{
    const std::string path = HistoryFilePath(today_);
    // How long another program (a backup, an SQLite shell) holds the file's exclusive lock from noon on, and the
    // second whose cycle writes the rows kept meanwhile: the first try 10 s after another, however long the lock was
    // held. (Each try of the locked file waits out SQLite's busy time-out, 1 s of real time.)
    const struct {
        int held;
        int writtenAt;
    } cases[] = {{5, 10}, {41, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE("locked for " + std::to_string(c.held) + " s");
        EmptyFolder();
        MakeSoundDayFile(today_, 10);
        auto holder = std::make_unique<SqliteBase>();
        ASSERT_TRUE(holder->Open(path));
        ASSERT_TRUE(holder->Exec("BEGIN EXCLUSIVE"));

        // An own fix and a target fix every second, on the recorder's clock.
        AppCore::StartHistoryRecorder();
        const int last = c.held + 10;
        for (int second = 0; second <= last; ++second) {
            if (second == c.held) {
                holder.reset();
            }
            RecordTraffic(noon_ + second);
            if (second == 0) {
                EXPECT_EQ(TakeLines(),
                          DamageStrings{kLinePrefix + path + " is locked by another program; it is left as it is" +
                                        kRetryWords});
                EXPECT_EQ(TakeToast(), today_ + ".hdb 被其他程序占用，航迹暂存，稍后写入");
            }
            if (second == c.writtenAt) {
                // Said once more, when it could be written again, with the rows kept meanwhile (the own fixes of
                // noon to now, the target's of a second later); nothing further while it stayed locked.
                EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path + " can be written again; the " +
                                                     std::to_string(2 * c.writtenAt + 1) +
                                                     " rows of 12:00:00 to 12:00:" + std::to_string(c.writtenAt) +
                                                     " kept meanwhile are written into it" + kRecordedOnWords});
                EXPECT_EQ(TakeToast(), today_ + ".hdb 已恢复记录");
            }
            clock_.AdvanceSeconds(1);
        }
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        EXPECT_TRUE(TakeLines().empty());

        // Nothing was moved, and every second of the track is in the same file, the locked time's too, written
        // within 10 s of the lock going.
        EXPECT_LE(c.writtenAt, c.held + 10);
        EXPECT_EQ(EntriesOf(folder_), DamageStrings{today_ + ".hdb"});
        ExpectEverySecondInTodaysFile(last);
    }
}

TEST_F(HistoryDayFileDamageTest, AnUnreadableDayFileIsLeftAndRecordedOnOnceItCanBeRead)
{
    const std::string path = HistoryFilePath(today_);
    const std::string sound = MakeSoundDayFile(today_, 10);
    TestSupport::FilePermissionsEnforced permissions(folder_);
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process reads files of mode 000 whatever their permissions (it runs as root and cannot "
                        "give up CAP_DAC_OVERRIDE), so an unreadable day file cannot be made here";
    }
    ASSERT_EQ(chmod(path.c_str(), 0000), 0);

    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    EXPECT_EQ(TakeLines(),
              DamageStrings{kLinePrefix + path +
                            " cannot be read or written for want of permission; it is left as it is" + kRetryWords});
    EXPECT_EQ(TakeToast(), today_ + ".hdb 没有读写权限，航迹暂存，稍后写入");
    EXPECT_EQ(EntriesOf(folder_), DamageStrings{today_ + ".hdb"});

    // Readable again: the next try records on in the same file.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadWholeFile(path), sound);
    clock_.AdvanceSeconds(10);
    RecordTraffic(noon_ + 10);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path +
                                         " can be written again; the 3 rows of 12:00:00 to 12:00:10 kept meanwhile are "
                                         "written into it" +
                                         kRecordedOnWords});
    // The fixes of the unreadable time too.
    EXPECT_EQ(OwnTimes(today_),
              (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)}));
    EXPECT_EQ(TargetRows(today_).back(), TargetAt(100, noon_ + 11));
    EXPECT_EQ(TargetRows(today_).size(), 12u);
}

TEST_F(HistoryDayFileDamageTest, ADamagedDayFileThatCannotBeMovedIsSaidAndMovedOnceItCanBe)
{
    const std::string path = HistoryFilePath(today_);
    const std::string noise = NoiseBytes(8192);
    PutBytes(path, noise);
    TestSupport::FilePermissionsEnforced permissions(folder_);
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process writes into folders of mode 555 whatever their permissions (it runs as root and "
                        "cannot give up CAP_DAC_OVERRIDE), so a history folder that takes no new name cannot be made";
    }
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);

    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    EXPECT_EQ(TakeLines(),
              DamageStrings{kLinePrefix + path + " is not a database and cannot be moved aside" + kRetryWords});
    EXPECT_EQ(TakeToast(), today_ + ".hdb 不是数据库文件，航迹暂存，稍后写入");
    EXPECT_EQ(ReadWholeFile(path), noise);

    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    clock_.AdvanceSeconds(10);
    RecordTraffic(noon_ + 10);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    const std::string aside = path + ".damaged-20240309120010";
    EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path + " is not a database; it was moved to " + aside +
                                         " and the day's traffic is recorded in a new day file"});
    EXPECT_EQ(ReadWholeFile(aside), noise);
    // The new file holds the fixes kept while the damaged one stood in the way.
    EXPECT_EQ(OwnTimes(today_), (DamageStrings{std::to_string(noon_), std::to_string(noon_ + 10)}));
    EXPECT_EQ(TargetRows(today_), (DamageStrings{TargetAt(100, noon_ + 1), TargetAt(100, noon_ + 11)}));
}

TEST_F(HistoryDayFileDamageTest, FilesSetAsideOutliveTheCleanupOfOldDayFiles)
{
    // Set aside long ago, older than any day file kept; and 90 kept day files, so that today's makes one too many.
    const std::string oldAside = "20231001.hdb.damaged-20231001120000";
    PutBytes(folder_ + oldAside, "old");
    PutBytes(folder_ + oldAside + ".txt", "[]");
    for (int i = 1; i <= 90; ++i) {
        PutBytes(HistoryFilePath(TestSupport::DayOf(noon_ - i * 86400)), "");
    }
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_FALSE(FileExists(HistoryFilePath(TestSupport::DayOf(noon_ - 90 * 86400))));
    EXPECT_EQ(ReadWholeFile(folder_ + oldAside), "old");
    EXPECT_EQ(ReadWholeFile(folder_ + oldAside + ".txt"), "[]");
}

TEST_F(HistoryDayFileDamageTest, ADayFileLockedWhileItIsOpenLosesNoSecondOfTheTrack)
{
    const std::string path = HistoryFilePath(today_);
    // Another program holds the open day file for 41 s from the fifth second of the run on: all of it (an SQLite
    // shell's "BEGIN EXCLUSIVE"), its right to write (a transaction of its own that writes), or a read that does not
    // end (a backup reading it through). The recorder's next row, or its commit, waits out SQLite's busy time-out
    // (1 s of real time) and fails; so does each try, 10 s apart, until the lock is gone.
    const struct {
        const char* name;
        std::vector<const char*> statements;
    } locks[] = {
        {"an exclusive lock", {"BEGIN EXCLUSIVE"}},
        {"a write under way", {"BEGIN IMMEDIATE"}},
        {"a read under way", {"BEGIN", "SELECT count(*) FROM oth"}},
    };
    constexpr int kLockedFrom = 5;
    constexpr int kLockedUntil = kLockedFrom + 41;
    constexpr int kWrittenAt = 55;  // the first try after the lock went: 10 s after one at 45, 35, 25, 15 and 5
    constexpr int kLast = 60;
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.name);
        EmptyFolder();
        MakeSoundDayFile(today_, 10);
        AppCore::StartHistoryRecorder();
        std::unique_ptr<SqliteBase> holder;
        for (int second = 0; second <= kLast; ++second) {
            if (second == kLockedFrom) {
                holder = HoldLock(path, lock.statements);
            }
            if (second == kLockedUntil) {
                holder.reset();
            }
            RecordTraffic(noon_ + second);
            if (second == kLockedFrom) {
                EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
                EXPECT_EQ(TakeToast(), today_ + ".hdb 被其他程序占用，航迹暂存，稍后写入");
            }
            if (second == kWrittenAt) {
                // The own fixes of 12:00:05 to 12:00:55 and the target's of a second later each.
                EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "101 rows of 12:00:05 to 12:00:55")});
                EXPECT_EQ(TakeToast(), today_ + ".hdb 已恢复记录");
            }
            clock_.AdvanceSeconds(1);
        }
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        // Nothing further was said while it stayed locked, nor after.
        EXPECT_TRUE(TakeLines().empty());
        EXPECT_EQ(TakeToast(), "");

        // Every second of the own track and of the target's is in the file, after its earlier rows.
        EXPECT_EQ(EntriesOf(folder_), DamageStrings{today_ + ".hdb"});
        ExpectEverySecondInTodaysFile(kLast);
        EXPECT_EQ(TestSupport::DayRows(today_, "PRAGMA integrity_check"), DamageStrings{"ok"});
    }
}

TEST_F(HistoryDayFileDamageTest, ADayFileRemovedOrReplacedWhileItIsOpenIsMadeAnewAndLosesNoRowAfter)
{
    const std::string path = HistoryFilePath(today_);
    // Today's file, open for recording since noon, is taken away after the fifth second: SQLite writes nothing more
    // into it, though nobody's permission changed. The next write makes the day file anew at its path at once (or
    // opens the one put there) and writes into it every row from then on.
    const struct {
        const char* name;
        void (*takeAway)(const std::string& file, const std::string& stick);
        const char* said;
        const char* words;
        bool earlierRowsStay;    // the file at the path still holds the rows written before
        bool movedAway = false;  // the file taken away is on the stick, holding what it had
    } cases[] = {
        {"removed", [](const std::string& file, const std::string&) { ASSERT_TRUE(std::filesystem::remove(file)); },
         " was removed while the program ran; it was made anew, and the 1 row of 12:00:05 to 12:00:05 kept since was "
         "written into it (what was recorded before is not in the new file)",
         "在程序运行中被删除，已新建，继续记录", false},
        {"moved to a stick with its companion",
         [](const std::string& file, const std::string& stick) {
             std::filesystem::rename(file, stick + "/20240309.hdb");
             std::filesystem::rename(file + ".txt", stick + "/20240309.hdb.txt");
         },
         " was removed while the program ran; it was made anew, and the 1 row of 12:00:05 to 12:00:05 kept since was "
         "written into it (what was recorded before is not in the new file)",
         "在程序运行中被删除，已新建，继续记录", false, true},
        {"replaced by a copy of itself",
         [](const std::string& file, const std::string& stick) {
             std::filesystem::copy_file(file, stick + "/copy.hdb");
             std::filesystem::rename(stick + "/copy.hdb", file);
         },
         " was replaced by another file while the program ran; that file, a day file, was opened, and the 1 row of "
         "12:00:05 to 12:00:05 kept since was written into it",
         "在程序运行中被替换，改记入新放入的文件，继续记录", true},
        {"replaced by a file of 0 bytes",
         [](const std::string& file, const std::string& stick) {
             PutBytes(stick + "/empty", "");
             std::filesystem::rename(stick + "/empty", file);
         },
         " was replaced by another file while the program ran; a new day file was made at its path, and the 1 row of "
         "12:00:05 to 12:00:05 kept since was written into it (what was recorded before is not in the new file)",
         "在程序运行中被替换，已新建，继续记录", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyFolder();
        const std::string stick = temp_.MakeDir(std::string("stick ") + c.name);
        MakeSoundDayFile(today_, 10);
        PutBytes(HistoryCompanionPath(today_), R"([413000001,"EARLIER"])");
        AppCore::StartHistoryRecorder();
        constexpr int kLast = 40;
        for (int second = 0; second <= kLast; ++second) {
            if (second == 5) {
                c.takeAway(path, stick);
            }
            RecordTraffic(noon_ + second);
            if (second == 5) {
                // Said once, at the write that found it gone, with what was done; no word of a permission.
                EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path + c.said + kRecordedOnWords});
                EXPECT_EQ(TakeToast(), today_ + ".hdb " + c.words);
            }
            clock_.AdvanceSeconds(1);
        }
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        EXPECT_TRUE(TakeLines().empty());
        EXPECT_EQ(TakeToast(), "");

        // Every row from the removal on is in the file at the path: the own fixes of 12:00:05 to 12:00:40, the
        // target's of a second later each; and before them those of the file put there, if any.
        if (c.earlierRowsStay) {
            ExpectEverySecondInTodaysFile(kLast);
        } else {
            DamageStrings own;
            DamageStrings targets;
            for (int second = 5; second <= kLast; ++second) {
                own.push_back(std::to_string(noon_ + second));
                targets.push_back(TargetAt(100, noon_ + second + 1));
            }
            EXPECT_EQ(OwnTimes(today_), own);
            EXPECT_EQ(TargetRows(today_), targets);
        }
        EXPECT_EQ(TestSupport::DayRows(today_, "PRAGMA integrity_check"), DamageStrings{"ok"});
        if (c.movedAway) {
            // Nothing more went into the file taken away: its own rows end with the fifth second.
            SqliteBase moved;
            ASSERT_TRUE(moved.Open(stick + "/20240309.hdb"));
            SqlStatement times(moved, "SELECT t FROM own ORDER BY VELKOR_ID");
            DamageStrings movedOwn;
            while (times.Step() == kSqlRow) {
                movedOwn.emplace_back(times.ColumnText(0));
            }
            DamageStrings expected{std::to_string(noon_ - 3600)};
            for (int second = 0; second < 5; ++second) {
                expected.push_back(std::to_string(noon_ + second));
            }
            EXPECT_EQ(movedOwn, expected);
            EXPECT_EQ(ReadWholeFile(stick + "/20240309.hdb.txt"), R"([413000001,"EARLIER"])");
        }
    }
}

TEST_F(HistoryDayFileDamageTest, ADayFileReplacedByOneAnotherProgramHoldsIsSaidAndWrittenOnceItComesFree)
{
    const std::string path = HistoryFilePath(today_);
    const std::string stick = temp_.MakeDir("stick");
    MakeSoundDayFile(today_, 10);
    AppCore::StartHistoryRecorder();
    // A copy of today's file is put in its place after the fifth second, another program holding it until the
    // twelfth: the recorder finds its file replaced, the file in its place locked, keeps the rows and tries again
    // every 10 s.
    std::unique_ptr<SqliteBase> holder;
    constexpr int kLast = 20;
    for (int second = 0; second <= kLast; ++second) {
        if (second == 5) {
            std::filesystem::copy_file(path, stick + "/copy.hdb");
            holder = HoldLock(stick + "/copy.hdb", {"BEGIN EXCLUSIVE"});
            std::filesystem::rename(stick + "/copy.hdb", path);
        }
        if (second == 12) {
            holder.reset();
        }
        RecordTraffic(noon_ + second);
        if (second == 5) {
            EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path +
                                                 " was replaced by another file while the program ran, and that file "
                                                 "is locked by another program; it is left as it is" +
                                                 kRetryWords});
            EXPECT_EQ(TakeToast(), today_ + ".hdb 在程序运行中被替换，被其他程序占用，航迹暂存，稍后写入");
        }
        if (second == 15) {
            EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "21 rows of 12:00:05 to 12:00:15")});
            EXPECT_EQ(TakeToast(), today_ + ".hdb 已恢复记录");
        }
        clock_.AdvanceSeconds(1);
    }
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_TRUE(TakeLines().empty());
    ExpectEverySecondInTodaysFile(kLast);
}

TEST_F(HistoryDayFileDamageTest, AnOwnFixOfASecondWhoseRowIsKeptTakesThatRowsPlace)
{
    // While the day file is locked, a second's own fix is kept; a later fix of the same second takes its place, so
    // the file gets one row for the second, with the later fix (the sound file's own row has a block of ones).
    const std::string path = HistoryFilePath(today_);
    MakeSoundDayFile(today_, 10);
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    {
        std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
        clock_.SetCalendarSeconds(noon_ + 2);
        MoveOwn(noon_ + 2, 31.1, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
        EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
        MoveOwn(noon_ + 2, 31.2, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());
    }
    clock_.AdvanceSeconds(10);
    RecordTraffic(noon_ + 12);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "2 rows of 12:00:02 to 12:00:12")});
    EXPECT_EQ(TestSupport::OwnTimesAndLatitudes(today_),
              (DamageStrings{std::to_string(noon_ - 3600) + ":16843009", std::to_string(noon_) + ":31000000",
                             std::to_string(noon_ + 2) + ":31200000", std::to_string(noon_ + 12) + ":31000000"}));
}

TEST_F(HistoryDayFileDamageTest, ATargetFixOfASecondWhoseRowIsKeptTakesThatRowsPlace)
{
    // While the day file is locked, the target's fixes of one second (each moving her further north) are kept as one
    // row with the last of them; so are those of a second whose row the file had before the lock.
    const std::string path = HistoryFilePath(today_);
    MakeSoundDayFile(today_, 10);
    AppCore::StartHistoryRecorder();
    clock_.SetCalendarSeconds(noon_);
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, noon_ + 1, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    {
        std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
        // The second the file has a row of, then a new one, each fix written (and failing) before the next.
        for (int64_t t : {noon_ + 1, noon_ + 2}) {
            for (int fix = 1; fix <= 3; ++fix) {
                MoveTarget(100, t, 31.01 + static_cast<double>(t - noon_) * 1e-3 + fix * 1e-5, 122.0);
                ASSERT_TRUE(WaitRecorderIdle());
            }
        }
        EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
    }
    clock_.AdvanceSeconds(10);
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_EQ(TakeLines(), DamageStrings{WrittenAtTheStopLine(path, "2 rows of 12:00:01 to 12:00:02")});
    const DamageStrings rows = TestSupport::TargetRowsAndLatitudes(today_);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(DamageStrings(rows.begin() + 10, rows.end()),
              (DamageStrings{TargetAt(100, noon_ + 1) + ":31011030", TargetAt(100, noon_ + 2) + ":31012030"}));
}

TEST_F(HistoryDayFileDamageTest, ADayFileThatCameFreeBeforeTheStopIsWrittenAtTheStop)
{
    // Another program holds the open day file from the fifth second of the run on: the recorder's write at 12:00:05
    // fails and the file is tried again 10 s later (and fails again at 12:00:15), due next at 12:00:25. The recorder
    // stops after the traffic of 12:00:23. Its last cycle tries the file once more at once, and again and again while
    // another program holds it, for 3 s of the clock (which runs with real time here): a file that has come free, or
    // comes free within those 3 s, gets every row kept for it, and the line says so and nothing of recording on; only
    // rows that still cannot be written are lost, told with why the file failed at the last try.
    const std::string path = HistoryFilePath(today_);
    constexpr int kLockedFrom = 5;
    constexpr int kStopAfter = 23;
    // The own fixes of 12:00:05 to 12:00:23 and the target's of a second later each.
    const std::string kept = "38 rows of 12:00:05 to 12:00:24";
    const std::string lost = ": the " + kept + " kept for it were never written and are lost";
    const std::string written = WrittenAtTheStopLine(path, kept);
    const std::string writtenToast = today_ + ".hdb 暂存航迹已写入";
    const struct {
        const char* what;
        int freeAt;               // the second before whose traffic the lock goes (-1: held into the stop)
        int freeIntoTheStop;      // held into the stop: milliseconds of real time after the stop began that it goes
                                  // (0: held through it)
        SqliteFault lastCheck;    // what the check of the file says from 12:00:21 on (None: the real check)
        DamageStrings stopLines;  // said at the stop
        std::string stopToast;
        bool written;
    } cases[] = {
        {"free 3 s before the stop", 20, 0, SqliteFault::None, {written}, writtenToast, true},
        {"free at the stop's second", kStopAfter, 0, SqliteFault::None, {written}, writtenToast, true},
        {"free 1.5 s into the stop", -1, 1500, SqliteFault::None, {written}, writtenToast, true},
        {"still locked at the stop",
         -1,
         0,
         SqliteFault::None,
         {kLinePrefix + path + " is locked by another program" + lost},
         "",
         false},
        {"free, then failing for another reason",
         20,
         0,
         SqliteFault::IoError,
         {kLinePrefix + path + " cannot be read or written (input/output error)" + lost},
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        SetDayFileCheck({});
        MakeSoundDayFile(today_, 10);
        AppCore::StartHistoryRecorder();
        std::unique_ptr<SqliteBase> holder;
        for (int second = 0; second <= kStopAfter; ++second) {
            if (second == kLockedFrom) {
                holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
            }
            if (second == c.freeAt) {
                holder.reset();
            }
            if (second == 21 && c.lastCheck != SqliteFault::None) {
                const SqliteFault said = c.lastCheck;
                SetDayFileCheck([said](const std::string&, bool, bool) { return said; });
            }
            RecordTraffic(noon_ + second);
            if (second == kLockedFrom) {
                EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
            }
            clock_.AdvanceSeconds(1);
        }
        // Nothing was said between the lock's first line and the stop.
        EXPECT_TRUE(TakeLines().empty());
        TakeToast();
        {
            TestSupport::ClockFollowingRealTime running(clock_);
            std::thread freeing;
            if (c.freeIntoTheStop > 0) {
                freeing = std::thread([&holder, after = c.freeIntoTheStop] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(after));
                    holder.reset();
                });
            }
            const bool stopped = HistoryRecorder::Instance().Stop();
            if (freeing.joinable()) {
                freeing.join();
            }
            ASSERT_TRUE(stopped);
        }
        EXPECT_EQ(TakeLines(), c.stopLines);
        EXPECT_EQ(TakeToast(), c.stopToast);
        holder.reset();
        SetDayFileCheck({});
        if (c.written) {
            ExpectEverySecondInTodaysFile(kStopAfter);
        } else {
            ExpectEverySecondInTodaysFile(kLockedFrom - 1);
        }
        EXPECT_EQ(TestSupport::DayRows(today_, "PRAGMA integrity_check"), DamageStrings{"ok"});
    }
}

TEST_F(HistoryDayFileDamageTest, OwnFixesGivenUpWhileTheThreadIsHeldUpAreSaid)
{
    // The thread opens the day file for the fix of noon and is held there while 700 s of own fixes come, one a
    // second: 600 wait for it, and the 100 oldest (12:00:01 to 12:01:40) are given up. The file has no trouble: the
    // loss is said once, as soon as the thread writes the day again, with the rows' count and span.
    MakeSoundDayFile(today_, 10);
    HeldCheck held;
    ASSERT_NO_FATAL_FAILURE(StartHeldAtNoon(held));
    for (int second = 1; second <= 700; ++second) {
        clock_.SetCalendarSeconds(noon_ + second);
        MoveOwn(noon_ + second, 31.0 + second * 1e-5, 122.0);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGivenUpSaidOnce(held, "100 rows of 12:00:01 to 12:01:40"));
    DamageStrings own{std::to_string(noon_ - 3600), std::to_string(noon_)};
    for (int second = 101; second <= 700; ++second) {
        own.push_back(std::to_string(noon_ + second));
    }
    EXPECT_EQ(OwnTimes(today_), own);
}

TEST_F(HistoryDayFileDamageTest, EverySecondOfATargetHasItsRowWhileTheThreadIsHeldUp)
{
    // The thread opens the day file for the own fix of noon and is held there while two targets report three seconds
    // each, twice a second, the second report of a second a metre (1e-5 degrees) north of the first: by the time the
    // thread runs again the target table holds only their last reports, yet every second keeps its row with its own
    // last report, in the order the targets' seconds first came.
    MakeSoundDayFile(today_, 10);
    HeldCheck held;
    ASSERT_NO_FATAL_FAILURE(StartHeldAtNoon(held));
    DamageStrings expected;
    for (int second = 1; second <= 3; ++second) {
        const int64_t t = noon_ + second;
        clock_.SetCalendarSeconds(t);
        for (uint32_t mmsi : {100u, 200u}) {
            const double latitude = 31.0 + mmsi * 1e-4 + second * 1e-3;
            MoveTarget(mmsi, t, latitude, 122.0);
            MoveTarget(mmsi, t, latitude + 1e-5, 122.0);
            expected.push_back(TargetAt(mmsi, t) + ":" + std::to_string(TestSupport::Micro(latitude + 1e-5)));
        }
    }
    held.Release();
    ASSERT_TRUE(WaitRecorderIdle());
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_TRUE(TakeLines().empty());
    const DamageStrings rows = TestSupport::TargetRowsAndLatitudes(today_);
    ASSERT_GE(rows.size(), 10u);  // the file's ten rows of 11:00 first
    EXPECT_EQ(DamageStrings(rows.begin() + 10, rows.end()), expected);
}

TEST_F(HistoryDayFileDamageTest, TargetFixesGivenUpWhileTheThreadIsHeldUpAreSaid)
{
    // The thread is held as above while 1,000 targets report second after second, 1,500 fixes more than wait for it:
    // the oldest 1,500 (all of 12:00:01 and the first 500 targets' of 12:00:02) are given up. The file has no trouble:
    // the loss is said once, as soon as the thread writes the day again, with the rows' count and span, and every
    // fix that waited has its row.
    constexpr uint32_t kTargets = 1000;
    constexpr uint32_t kFirstMmsi = 10000;
    constexpr size_t kGivenUp = 1500;
    const size_t fixes = HistoryRecorder::kNotedTargetFixes + kGivenUp;
    const auto fixTime = [this](size_t fix) { return noon_ + 1 + static_cast<int64_t>(fix / kTargets); };
    const auto fixMmsi = [](size_t fix) { return kFirstMmsi + static_cast<uint32_t>(fix % kTargets); };
    MakeSoundDayFile(today_, 10);
    HeldCheck held;
    ASSERT_NO_FATAL_FAILURE(StartHeldAtNoon(held));
    clock_.SetCalendarSeconds(noon_ + 1);  // the own ship is not silent for the recorder
    for (size_t fix = 0; fix < fixes; ++fix) {
        const double north = static_cast<double>(fix % kTargets) * 1e-5 + static_cast<double>(fix / kTargets) * 1e-4;
        MoveTarget(fixMmsi(fix), fixTime(fix), 31.01 + north, 122.0);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGivenUpSaidOnce(held, "1500 rows of 12:00:01 to 12:00:02"));
    const DamageStrings rows = TargetRows(today_);
    ASSERT_EQ(rows.size(), 10 + HistoryRecorder::kNotedTargetFixes);
    DamageStrings expected;
    for (size_t fix = kGivenUp; fix < fixes; ++fix) {
        expected.push_back(TargetAt(fixMmsi(fix), fixTime(fix)));
    }
    EXPECT_EQ(DamageStrings(rows.begin() + 10, rows.end()), expected);
    EXPECT_EQ(expected.front(), TargetAt(10500, noon_ + 2));
}

TEST_F(HistoryDayFileDamageTest, TheStopsLastTriesGoOnWithinTheirBound)
{
    // The day files of one or three days fail at every try (their check says another program holds them), each with a
    // row kept for it. At the stop each try takes some seconds of the recorder's clock, and the files are tried in
    // date order, again and again, as long as the bound of 3 s lasts: no try begins after it, and the rows of a file
    // still held are given up with the fault of its last try.
    const DamageStrings allDays{"20240307", "20240308", today_};
    const std::vector<int64_t> allTimes{LocalTime(2024, 3, 7, 12), LocalTime(2024, 3, 8, 12), noon_};
    const struct {
        const char* what;
        size_t firstDay;         // the days from this one of allDays on are recorded
        int secondsPerTry;       // of the recorder's clock
        std::vector<int> tries;  // of each day recorded
    } cases[] = {
        // The 7th's file is tried at once, the 8th's 2 s on; the 9th's would begin 4 s on, past the bound.
        {"three days, 2 s a try", 0, 2, {1, 1, 0}},
        // Today's file is tried at once, 1 s on and 2 s on; a fourth try would begin at the bound.
        {"one day, 1 s a try", 2, 1, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        const DamageStrings days(allDays.begin() + static_cast<std::ptrdiff_t>(c.firstDay), allDays.end());
        const std::vector<int64_t> times(allTimes.begin() + static_cast<std::ptrdiff_t>(c.firstDay), allTimes.end());
        for (const std::string& day : days) {
            MakeSoundDayFile(day, 10);
        }
        std::mutex triesMutex;
        std::map<std::string, int> tries;
        std::atomic<bool> stopping{false};
        SetDayFileCheck([&](const std::string& path, bool, bool) {
            if (stopping.load()) {
                std::lock_guard lock(triesMutex);
                ++tries[path];
                clock_.AdvanceSeconds(static_cast<uint64_t>(c.secondsPerTry));
            }
            return SqliteFault::Busy;
        });
        AppCore::StartHistoryRecorder();
        clock_.SetCalendarSeconds(noon_);
        for (int64_t t : times) {
            MoveOwn(t, 31.0, 122.0);
            ASSERT_TRUE(WaitRecorderIdle());
        }
        DamageStrings locked;
        DamageStrings lost;
        std::map<std::string, int> expectedTries;
        // The check says the files are locked, and nobody holds them: the system's list of file locks says so.
        const std::string nobodyHolds = "; the system's list of file locks names no process holding it now";
        for (size_t day = 0; day < days.size(); ++day) {
            locked.push_back(LockedLine(HistoryFilePath(days[day])) + nobodyHolds);
            lost.push_back(kLinePrefix + HistoryFilePath(days[day]) +
                           " is locked by another program: the 1 row of 12:00:00 to 12:00:00 kept for it was never "
                           "written and is lost" +
                           nobodyHolds);
            if (c.tries[day] > 0) {
                expectedTries[HistoryFilePath(days[day])] = c.tries[day];
            }
        }
        EXPECT_EQ(TakeLines(), locked);

        stopping.store(true);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        SetDayFileCheck({});
        EXPECT_EQ(TakeLines(), lost);
        EXPECT_EQ(tries, expectedTries);
    }
}

TEST_F(HistoryDayFileDamageTest, AStopWithoutWaitingEndsOnItsThreadAndTheNextStartWaitsForIt)
{
    // The recorder's thread is held as it opens today's day file for the own fix of noon (as another program's lock
    // on the file would hold it) while a target reports and her static data (a name) is noted. Asked to stop without
    // waiting, the recorder returns with the thread still held, having made the target's static data from the target
    // table, which is then emptied (as entering playback does). A new start (as leaving playback makes) notes the own
    // fix of 12:00:01 meanwhile, and its thread touches no file while the held one has not ended: it is still waiting
    // for that one once it has had its chance to write (a thread that did not wait would have written the fix and
    // gone idle by then). Once the held one has written its rows and ended, the new one writes its own, and every
    // row is in the file, in order, with the static data.
    MakeSoundDayFile(today_, 10);
    HeldCheck held;
    ASSERT_NO_FATAL_FAILURE(StartHeldAtNoon(held));
    MoveTarget(100, noon_, 31.01, 122.0);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        std::strcpy(table.Find(100)->name, "NAMED");
        RecordTargetStatic(100);
    }
    HistoryRecorder& recorder = HistoryRecorder::Instance();
    recorder.StopWithoutWaiting();
    EXPECT_FALSE(recorder.IsRunning());
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 1);
    TargetTable::Instance().Clear();

    EXPECT_FALSE(AppCore::StartHistoryRecorder());
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 2);
    clock_.SetCalendarSeconds(noon_ + 1);
    MoveOwn(noon_ + 1, 31.0, 122.001);
    ASSERT_TRUE(TestSupport::WaitFor([&recorder] { return recorder.WaitsForEarlierThreads() || recorder.IsIdle(); }));
    EXPECT_TRUE(recorder.WaitsForEarlierThreads());
    EXPECT_EQ(OwnTimes(today_), DamageStrings{std::to_string(noon_ - 3600)});

    held.Release();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 1; }));
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_FALSE(recorder.WaitsForEarlierThreads());
    EXPECT_EQ(OwnTimes(today_),
              (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 1)}));
    EXPECT_EQ(TargetRows(today_).back(), TargetAt(100, noon_));
    EXPECT_EQ(TestSupport::StaticMmsis(today_), DamageStrings{"100"});
    const DamageStrings names = TestSupport::DayRows(today_, "SELECT hex(substr(d, 22, 5)) FROM sta");
    EXPECT_EQ(names, DamageStrings{"4E414D4544"});  // "NAMED", after 21 bytes of dimensions, IMO and call sign
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 0);
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(HistoryDayFileDamageTest, ADayFileOnAFullDiskIsSaidWithWhy)
{
    // The disk is full: every write SQLite makes is answered as the system answers one that finds no room. Today's
    // file cannot be made, or the file with the day's earlier track cannot be written on; either is said with why,
    // the rows are kept, and once there is room again the next try, 10 s on, writes them.
    TestSupport::FillableDisk disk;
    ASSERT_TRUE(disk.Installed());
    const std::string path = HistoryFilePath(today_);
    const struct {
        const char* what;
        bool earlierTrack;  // the file is there with the day's earlier rows
    } cases[] = {{"today's file still to be made", false}, {"today's file with the day's earlier track", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        if (c.earlierTrack) {
            MakeSoundDayFile(today_, 10);
        }
        AppCore::StartHistoryRecorder();
        disk.SetFull(true);
        RecordTraffic(noon_);
        EXPECT_EQ(TakeLines(),
                  DamageStrings{kLinePrefix + path + " cannot be written: the disk is full; it is left as it is" +
                                kRetryWords});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 磁盘已满，航迹暂存，稍后写入");
        EXPECT_EQ(FileExists(path), c.earlierTrack);

        disk.SetFull(false);
        clock_.AdvanceSeconds(10);
        RecordTraffic(noon_ + 10);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "3 rows of 12:00:00 to 12:00:10")});
        DamageStrings own{std::to_string(noon_), std::to_string(noon_ + 10)};
        if (c.earlierTrack) {
            own.insert(own.begin(), std::to_string(noon_ - 3600));
        }
        EXPECT_EQ(OwnTimes(today_), own);
        const DamageStrings targets = TargetRows(today_);
        ASSERT_EQ(targets.size(), c.earlierTrack ? 12u : 2u);
        EXPECT_EQ(DamageStrings(targets.end() - 2, targets.end()),
                  (DamageStrings{TargetAt(100, noon_ + 1), TargetAt(100, noon_ + 11)}));
    }
}

TEST_F(HistoryDayFileDamageTest, RowsKeptOverMidnightGoEachIntoTheFileOfItsOwnDay)
{
    // Both days' files are locked from 23:59:50 to 00:00:20 while an own fix and a target fix come every second:
    // the rows of each day are kept, and each goes into the file of its own day once that file comes free.
    const int64_t start = LocalTime(2024, 3, 9, 23, 59, 40);
    const std::string tomorrow = "20240310";
    MakeSoundDayFile(today_, 10);
    {
        HistoryDb made;
        ASSERT_TRUE(made.Create(HistoryFilePath(tomorrow), true));
    }
    AppCore::StartHistoryRecorder();
    std::unique_ptr<SqliteBase> todayHolder;
    std::unique_ptr<SqliteBase> tomorrowHolder;
    constexpr int kLast = 60;
    for (int second = 0; second <= kLast; ++second) {
        if (second == 10) {
            todayHolder = HoldLock(HistoryFilePath(today_), {"BEGIN EXCLUSIVE"});
            tomorrowHolder = HoldLock(HistoryFilePath(tomorrow), {"BEGIN EXCLUSIVE"});
        }
        if (second == 40) {
            todayHolder.reset();
            tomorrowHolder.reset();
        }
        RecordTraffic(start + second);
        clock_.AdvanceSeconds(1);
    }
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());

    // Today's file fails first at 23:59:50, tomorrow's at the target fix of 00:00:00; each is tried every 10 s from
    // then on, and written at its first try after the lock went. Today's day is over by then: its file got its last
    // rows, and nothing is said of recording on in it; tomorrow's is recorded on.
    EXPECT_EQ(TakeLines(),
              (DamageStrings{LockedLine(HistoryFilePath(today_)), LockedLine(HistoryFilePath(tomorrow)),
                             WrittenAfterItsDayLine(HistoryFilePath(today_), "19 rows of 23:59:50 to 23:59:59"),
                             WrittenAgainLine(HistoryFilePath(tomorrow), "60 rows of 00:00:00 to 00:00:29")}));
    EXPECT_EQ(TakeToast(), today_ + ".hdb、" + tomorrow + ".hdb 被其他程序占用，航迹暂存，稍后写入；" + today_ +
                               ".hdb 暂存航迹已写入；" + tomorrow + ".hdb 已恢复记录");
    DamageStrings ownToday{std::to_string(noon_ - 3600)};
    DamageStrings ownTomorrow;
    DamageStrings targetsToday;
    DamageStrings targetsTomorrow;
    for (int second = 0; second <= kLast; ++second) {
        const int64_t t = start + second;
        (t < start + 20 ? ownToday : ownTomorrow).push_back(std::to_string(t));
        (t + 1 < start + 20 ? targetsToday : targetsTomorrow).push_back(TargetAt(100, t + 1));
    }
    EXPECT_EQ(OwnTimes(today_), ownToday);
    EXPECT_EQ(OwnTimes(tomorrow), ownTomorrow);
    const DamageStrings writtenToday = TargetRows(today_);
    ASSERT_EQ(writtenToday.size(), 10 + targetsToday.size());
    EXPECT_EQ(DamageStrings(writtenToday.begin() + 10, writtenToday.end()), targetsToday);
    EXPECT_EQ(TargetRows(tomorrow), targetsTomorrow);
}

TEST_F(HistoryDayFileDamageTest, RowsBeyondTheBoundAreGivenUpOldestFirstAndThoseKeptAtTheStopAreNamed)
{
    // 4,000 ships report every second for 31 s while the day file is locked: with the own fixes 124,031 rows, 4,031
    // more than are kept.
    constexpr uint32_t kShips = 4000;
    constexpr int kSeconds = 31;
    const std::string path = HistoryFilePath(today_);
    const std::string sound = MakeSoundDayFile(today_, 10);
    std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
    AppCore::StartHistoryRecorder();
    for (int second = 0; second < kSeconds; ++second) {
        const int64_t t = noon_ + second;
        clock_.SetCalendarSeconds(t);
        MoveOwn(t, 31.0, 122.0 + second * 1e-4);
        ASSERT_TRUE(WaitRecorderIdle());
        for (uint32_t ship = 0; ship < kShips; ++ship) {
            MoveTarget(1000 + ship, t, 31.01 + ship * 1e-5, 122.0 + second * 1e-4);
        }
        ASSERT_TRUE(WaitRecorderIdle());
        clock_.AdvanceSeconds(1);
    }
    {
        // The stop tries the held file for 3 s of the clock, which runs with real time meanwhile.
        TestSupport::ClockFollowingRealTime running(clock_);
        ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    }
    ASSERT_EQ(kSeconds * (kShips + 1) - HistoryRecorder::kKeptRows, 4031u);

    // The oldest went: the own fix and the ships of noon, the own fix of 12:00:01 and 29 of its ships. Those kept at
    // the stop are named with their count and span on standard error (the toast of the lock was shown already).
    EXPECT_EQ(TakeLines(),
              (DamageStrings{LockedLine(path),
                             kLinePrefix + path +
                                 " is locked by another program: the 120000 rows of 12:00:01 to 12:00:30 kept for it "
                                 "were never written and are lost, as are 4031 older rows of 12:00:00 to 12:00:01 "
                                 "given up before"}));
    EXPECT_EQ(TakeToast(), today_ + ".hdb 被其他程序占用，航迹暂存，稍后写入");
    holder.reset();
    EXPECT_EQ(ReadWholeFile(path), sound);
}

TEST_F(HistoryDayFileDamageTest, StaticDataAndOwnShipsOfALockedTimeAreWrittenWithItsRows)
{
    // Locked from before the first row: the own ship (AIS, with her name) and a named target report, and their
    // static data changes; once the lock has gone, the next try writes their static rows and the companion's entry
    // with the kept rows, and the line says so.
    const std::string path = HistoryFilePath(today_);
    MakeSoundDayFile(today_, 10);
    std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        std::strcpy(own.ownShip.name, "PILOT ONE");
    }
    AppCore::StartHistoryRecorder();
    clock_.SetCalendarSeconds(noon_);
    MoveOwn(noon_, 31.0, 122.0, SourceMode::OwnAis, 413000001);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, noon_, 31.01, 122.0);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        std::strcpy(table.Find(100)->name, "NAMED");
        RecordTargetStatic(100);
    }
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
    EXPECT_TRUE(TestSupport::StaticMmsis(today_).empty());

    holder.reset();
    clock_.AdvanceSeconds(10);
    clock_.SetCalendarSeconds(noon_ + 10);
    MoveOwn(noon_ + 10, 31.0, 122.001, SourceMode::OwnAis, 413000001);
    ASSERT_TRUE(WaitRecorderIdle());
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    // The line that says the kept rows are written counts the ships whose static data went with them.
    EXPECT_EQ(TakeLines(), DamageStrings{kLinePrefix + path +
                                         " can be written again; the 3 rows of 12:00:00 to 12:00:10 kept meanwhile are "
                                         "written into it, with the static data of 2 ships" +
                                         kRecordedOnWords});
    EXPECT_EQ(TestSupport::StaticMmsis(today_), (DamageStrings{"100", "413000001"}));
    EXPECT_EQ(TestSupport::DayRows(today_, "SELECT length(d) FROM sta"), (DamageStrings{"67", "67"}));
    EXPECT_EQ(ReadWholeFile(HistoryCompanionPath(today_)), R"([413000001,"PILOT ONE"])");
    EXPECT_EQ(OwnTimes(today_),
              (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)}));
    EXPECT_EQ(TargetRows(today_).back(), TargetAt(100, noon_));
}

TEST_F(HistoryDayFileDamageTest, OnceTheStopIsAskedADayFileWrittenAgainSaysNothingOfRecordingOn)
{
    // Another program holds today's file at noon and lets go at once: the file is due to be tried again at 12:00:10.
    // The stop is asked just before that try, which an ordinary cycle makes (the own fix of 12:00:10): the
    // program's shutdown announcing it (it stops the recorder only after the services that feed it), a termination
    // signal asking the program to end (before its shutdown has begun), or playback entered while that try is under
    // way (held in the file's check). Whichever try writes the kept rows, the line is the stop's, and the toast says
    // the kept rows are written, nothing of recording on.
    const std::string path = HistoryFilePath(today_);
    enum class Asked { Announced, Signalled, PlaybackDuringTheTry };
    const struct {
        const char* what;
        Asked asked;
    } cases[] = {{"the program's shutdown announced", Asked::Announced},
                 {"a termination signal", Asked::Signalled},
                 {"playback entered during the try", Asked::PlaybackDuringTheTry}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        SetDayFileCheck({});
        MakeSoundDayFile(today_, 10);
        std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
        AppCore::StartHistoryRecorder();
        RecordTraffic(noon_);
        EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
        holder.reset();
        TakeToast();

        HistoryRecorder& recorder = HistoryRecorder::Instance();
        clock_.AdvanceSeconds(10);
        clock_.SetCalendarSeconds(noon_ + 10);
        TestSupport::ThreadHold retry;
        if (c.asked != Asked::PlaybackDuringTheTry) {
            if (c.asked == Asked::Announced) {
                AnnounceHistoryRecorderStop();
            } else {
                ASSERT_TRUE(InstallTerminationHandlers());
                ASSERT_EQ(::raise(SIGTERM), 0);
            }
            MoveOwn(noon_ + 10, 31.0, 122.0);
            ASSERT_TRUE(WaitRecorderIdle());
            // The recorder records on until it is stopped.
            EXPECT_TRUE(recorder.IsRunning());
            RecordTraffic(noon_ + 11);
            ASSERT_TRUE(recorder.Stop());
            RemoveTerminationHandlers();
        } else {
            SetDayFileCheck([&retry](const std::string& checked, bool forWriting, bool wholeCheck) {
                retry.Pass();
                return CheckSqliteFile(checked, forWriting, wholeCheck);
            });
            MoveOwn(noon_ + 10, 31.0, 122.0);
            ASSERT_TRUE(retry.WaitHeld());
            recorder.StopWithoutWaiting();
            retry.Release();
            ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
            SetDayFileCheck({});
        }
        EXPECT_EQ(TakeLines(), DamageStrings{WrittenAtTheStopLine(path, "3 rows of 12:00:00 to 12:00:10")});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 暂存航迹已写入");
        DamageStrings own{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 10)};
        if (c.asked != Asked::PlaybackDuringTheTry) {
            own.push_back(std::to_string(noon_ + 11));
        }
        EXPECT_EQ(OwnTimes(today_), own);

        // Started again (as leaving playback starts it), the recorder records on: the stop asked of the run before
        // is not this run's, and the file held again and written at its next try is said to be recorded from now on.
        holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
        AppCore::StartHistoryRecorder();
        RecordTraffic(noon_ + 20);
        EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
        holder.reset();
        TakeToast();
        clock_.AdvanceSeconds(10);
        RecordTraffic(noon_ + 30);
        ASSERT_TRUE(recorder.Stop());
        EXPECT_EQ(TakeLines(), DamageStrings{WrittenAgainLine(path, "3 rows of 12:00:20 to 12:00:30")});
        EXPECT_EQ(TakeToast(), today_ + ".hdb 已恢复记录");
        own.insert(own.end(), {std::to_string(noon_ + 20), std::to_string(noon_ + 30)});
        EXPECT_EQ(OwnTimes(today_), own);
    }
}

TEST_F(HistoryDayFileDamageTest, TheRowsKeptForAHeldDayFileAreCountedForAnEndAtOnce)
{
    // Another program holds today's file: the own fix of noon and the target's of a second later are kept, and the
    // own fix of 12:00:02 joins them (in an ordinary cycle or the stop's last one). Entering playback stops the
    // recorder; its last try of the file is held in the file's check. A signal that ended the process at once then
    // would lose those 3 rows: the process's count of kept rows not yet written says 3 (it was 0 before anything was
    // kept). The lock goes, the try writes them, and the count is 0 again.
    const std::string path = HistoryFilePath(today_);
    ASSERT_EQ(KeptRowsNotWritten(), 0);
    MakeSoundDayFile(today_, 10);
    std::unique_ptr<SqliteBase> holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
    AppCore::StartHistoryRecorder();
    RecordTraffic(noon_);
    EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
    EXPECT_EQ(KeptRowsNotWritten(), 2);

    TestSupport::ThreadHold lastTry;
    SetDayFileCheck([&lastTry](const std::string& checked, bool forWriting, bool wholeCheck) {
        lastTry.Pass();
        return CheckSqliteFile(checked, forWriting, wholeCheck);
    });
    clock_.SetCalendarSeconds(noon_ + 2);
    MoveOwn(noon_ + 2, 31.0, 122.0);
    HistoryRecorder::Instance().StopWithoutWaiting();
    ASSERT_TRUE(lastTry.WaitHeld());
    EXPECT_EQ(KeptRowsNotWritten(), 3);
    holder.reset();
    lastTry.Release();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    SetDayFileCheck({});
    EXPECT_EQ(KeptRowsNotWritten(), 0);
    EXPECT_EQ(TakeLines(), DamageStrings{WrittenAtTheStopLine(path, "3 rows of 12:00:00 to 12:00:02")});
    EXPECT_EQ(OwnTimes(today_),
              (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_), std::to_string(noon_ + 2)}));
}

TEST_F(HistoryDayFileDamageTest, TheStaticDataKeptForAHeldDayFileIsCountedWithItsRowsAtTheStop)
{
    // Another program holds today's file from before the first row. At noon the own ship and three targets report,
    // and the own ship again at 12:00:01: 5 rows kept, as every case but the last has them. The static data of some
    // of the ships comes meanwhile (the targets named "SHIP 100", "SHIP 101" on their first fix of the day; the own
    // ship, boarded with her AIS as "PILOT ONE", on hers); a target without a name or both dimensions has none to
    // record. While the file is held, the process's counts for an end at once say the 5 rows and the ships. Held
    // through the stop (its last tries, 3 s of the clock running with real time), the stop's line names the rows as
    // before and then the ships whose static data is lost with them, and the file has no static row; let go before
    // the stop, the line that says the rows are written says the ships' static data went with them, and the file has
    // their rows. Without static data both lines read as they always have. In the last case the file is taken only
    // once those rows are written, and then the targets are named: only their static data is kept, and lost.
    const std::string path = HistoryFilePath(today_);
    const std::string rows = "5 rows of 12:00:00 to 12:00:01";
    const std::string heldPrefix = kLinePrefix + path + " is locked by another program: ";
    const std::string lost = heldPrefix + "the " + rows + " kept for it were never written and are lost";
    const std::string written = WrittenAtTheStopLine(path, rows);
    const struct {
        const char* what;
        int namedTargets;  // of the targets 100, 101, 102, those named, in that order
        bool ownAis;       // the own ship boarded with her AIS, named
        bool freed;        // the lock goes before the stop
        bool namedLater;   // the file is taken, and the targets named, once the rows are written
        int64_t ships;     // the ships whose static data is kept, counted for an end at once
        std::string stopLine;
        DamageStrings statics;  // the file's static rows after the stop
    } cases[] = {
        {"3 ships, held through the stop",
         2,
         true,
         false,
         false,
         3,
         lost + ", and so is the static data of 3 ships kept for it",
         {}},
        {"1 ship, held through the stop",
         1,
         false,
         false,
         false,
         1,
         lost + ", and so is the static data of 1 ship kept for it",
         {}},
        {"no static data, held through the stop", 0, false, false, false, 0, lost, {}},
        {"3 ships, let go before the stop",
         2,
         true,
         true,
         false,
         3,
         written + ", with the static data of 3 ships",
         {"100", "101", "413000001"}},
        {"no static data, let go before the stop", 0, false, true, false, 0, written, {}},
        {"2 ships without rows, held through the stop",
         2,
         false,
         false,
         true,
         2,
         heldPrefix + "the static data of 2 ships kept for it was never written and is lost",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder();
        ASSERT_EQ(KeptRowsNotWritten(), 0);
        ASSERT_EQ(KeptStaticDataNotWritten(), 0);
        MakeSoundDayFile(today_, 10);
        std::unique_ptr<SqliteBase> holder;
        if (!c.namedLater) {
            holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
        }
        const SourceMode mode = c.ownAis ? SourceMode::OwnAis : SourceMode::OwnGps;
        const uint32_t ownMmsi = c.ownAis ? 413000001 : 0;
        if (c.ownAis) {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            std::strcpy(own.ownShip.name, "PILOT ONE");
        }
        const auto nameTargets = [&c](bool tell) {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            for (uint32_t mmsi = 100; mmsi < 100 + static_cast<uint32_t>(c.namedTargets); ++mmsi) {
                std::strcpy(table.FindOrAdd(mmsi)->name, ("SHIP " + std::to_string(mmsi)).c_str());
                if (tell) {
                    RecordTargetStatic(mmsi);
                }
            }
        };
        AppCore::StartHistoryRecorder();
        clock_.SetCalendarSeconds(noon_);
        MoveOwn(noon_, 31.0, 122.0, mode, ownMmsi);
        ASSERT_TRUE(WaitRecorderIdle());
        if (!c.namedLater) {
            nameTargets(false);
        }
        for (uint32_t mmsi = 100; mmsi < 103; ++mmsi) {
            MoveTarget(mmsi, noon_, 31.01, 122.0 + (mmsi - 100) * 1e-3);
        }
        ASSERT_TRUE(WaitRecorderIdle());
        clock_.SetCalendarSeconds(noon_ + 1);
        MoveOwn(noon_ + 1, 31.0, 122.001, mode, ownMmsi);
        ASSERT_TRUE(WaitRecorderIdle());
        if (c.namedLater) {
            EXPECT_TRUE(TakeLines().empty());
            holder = HoldLock(path, {"BEGIN EXCLUSIVE"});
            nameTargets(true);
            ASSERT_TRUE(WaitRecorderIdle());
        }
        EXPECT_EQ(TakeLines(), DamageStrings{LockedLine(path)});
        TakeToast();
        EXPECT_EQ(KeptRowsNotWritten(), c.namedLater ? 0 : 5);
        EXPECT_EQ(KeptStaticDataNotWritten(), c.ships);

        if (c.freed) {
            holder.reset();
        }
        {
            TestSupport::ClockFollowingRealTime running(clock_);
            ASSERT_TRUE(HistoryRecorder::Instance().Stop());
        }
        EXPECT_EQ(TakeLines(), DamageStrings{c.stopLine});
        // Said, or written: nothing is counted for an end at once any more.
        EXPECT_EQ(KeptRowsNotWritten(), 0);
        EXPECT_EQ(KeptStaticDataNotWritten(), 0);
        holder.reset();
        EXPECT_EQ(TestSupport::StaticMmsis(today_), c.statics);
        // The sound file's own row, and the run's two when they were written.
        EXPECT_EQ(OwnTimes(today_).size(), c.freed || c.namedLater ? 3u : 1u);
    }
}

TEST_F(HistoryDayFileDamageTest, AStoresReadingThatAStopWithoutWaitingCannotWaitForIsNotKept)
{
    // The recorder's thread begins to read the target table for the static data of a target (her name "LIVE") and is
    // held there, as another thread holding the table's mutex would hold it. Asked to stop without waiting, the
    // recorder waits for that reading at most the bound it is given (here 100 ms) and goes on; the caller empties the
    // stores and a replay fills them with a ship of the same MMSI named "REPLAYED" (as entering playback and playing a
    // day do). Let go, the thread reads the replayed ship: what it read is not written, and that is said.
    MakeSoundDayFile(today_, 10);
    AppCore::StartHistoryRecorder();
    clock_.SetCalendarSeconds(noon_);
    HeldStoresReading reading;
    ASSERT_NO_FATAL_FAILURE(TestSupport::HoldRecorderReadingANamedTarget(reading, 100, noon_, "LIVE"));
    HistoryRecorder::Instance().StopWithoutWaiting(std::chrono::milliseconds(100));
    TargetTable::Instance().Clear();
    ASSERT_NO_FATAL_FAILURE(TestSupport::PutReplayedShip(100, "REPLAYED"));
    reading.Release();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    EXPECT_FALSE(reading.WaitedOut());
    EXPECT_TRUE(TestSupport::StaticMmsis(today_).empty());
    EXPECT_EQ(TakeLines(),
              DamageStrings{"Helmward - Corvane: the history recorder's stop went on before the recorder had read the "
                            "static data of 1 ship from the ship stores (another thread held them for more than 100 "
                            "ms); the stores may have been emptied or filled by a playback since, so that static data "
                            "is not recorded"});
    // The rows of the live time are written.
    EXPECT_EQ(OwnTimes(today_), (DamageStrings{std::to_string(noon_ - 3600), std::to_string(noon_)}));
    EXPECT_EQ(TargetRows(today_).back(), TargetAt(100, noon_));

    // Started again (as leaving playback starts it), the recorder reads the stores for the static data it notes: the
    // stores the run before left are this run's. The target, named "AGAIN" (41 47 41 49 4E), is recorded with it.
    HistoryRecorder::SetStaticReadingHook({});
    AppCore::StartHistoryRecorder();
    clock_.SetCalendarSeconds(noon_ + 5);
    MoveOwn(noon_ + 5, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, noon_ + 5, 31.02, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        std::strncpy(table.Find(100)->name, "AGAIN", sizeof(ShipRecord::name) - 1);
        RecordTargetStatic(100);
    }
    ASSERT_TRUE(WaitRecorderIdle());
    ASSERT_TRUE(HistoryRecorder::Instance().Stop());
    EXPECT_EQ(TestSupport::StaticMmsis(today_), DamageStrings{"100"});
    EXPECT_EQ(TestSupport::DayRows(today_, "SELECT hex(substr(d, 22, 5)) FROM sta"), DamageStrings{"414741494E"});
    EXPECT_TRUE(TakeLines().empty());
}

}  // namespace
}  // namespace Velkor
