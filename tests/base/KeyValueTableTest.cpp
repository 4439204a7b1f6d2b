#include "base/KeyValueTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/SocketFile.h"
#include "tests/support/StoreLockHolder.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;

// The stored value and its SQLite type, read straight from the table.
std::string Raw(const KeyValueTable& table, const std::string& key)
{
    auto store = table.GetStore();
    SqlStatement statement(
        *store, "SELECT typeof(val) || ':' || val FROM " + QuoteIdentifier(table.TableName()) + " WHERE key=?");
    statement.BindText(1, key);
    return statement.Step() == kSqlRow ? std::string(statement.ColumnText(0)) : "<none>";
}

std::string Keys(const KeyValueTable& table)
{
    auto store = table.GetStore();
    SqlStatement statement(*store, "SELECT group_concat(key, ',') FROM (SELECT key FROM " +
                                       QuoteIdentifier(table.TableName()) + " ORDER BY key)");
    return statement.Step() == kSqlRow ? std::string(statement.ColumnText(0)) : "<none>";
}

class KeyValueTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.OpenFile(folder.Join(".velkor.cfg"), "config")); }

    TempDir folder;
    KeyValueTable table;
};

TEST_F(KeyValueTableTest, StoredTextForms)
{
    struct Case {
        const char* key;
        bool (*set)(KeyValueTable&, const char*);
        const char* stored;
    };
    const Case cases[] = {
        {"f", [](KeyValueTable& t, const char* k) { return t.SetFloat(k, 0.6f); }, "text:0.600000"},
        {"f2", [](KeyValueTable& t, const char* k) { return t.SetFloat(k, -1.5f); }, "text:-1.500000"},
        {"d", [](KeyValueTable& t, const char* k) { return t.SetDouble(k, 122.0); }, "text:122.000000"},
        {"d2", [](KeyValueTable& t, const char* k) { return t.SetDouble(k, 30000000.0); }, "text:30000000.000000"},
        {"d3", [](KeyValueTable& t, const char* k) { return t.SetDouble(k, 0.0000004); }, "text:0.000000"},
        {"b1", [](KeyValueTable& t, const char* k) { return t.SetBool(k, true); }, "text:1"},
        {"b0", [](KeyValueTable& t, const char* k) { return t.SetBool(k, false); }, "text:0"},
        {"s", [](KeyValueTable& t, const char* k) { return t.Set(k, "\xE6\xB8\xAF it's"); }, "text:\xE6\xB8\xAF it's"},
        {"i", [](KeyValueTable& t, const char* k) { return t.Set(k, std::to_string(-12)); }, "text:-12"},
        {"bin", [](KeyValueTable& t, const char* k) { return t.SetBinary(k, "\x01\x02", 2); }, "blob:\x01\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(c.set(table, c.key));
        EXPECT_EQ(Raw(table, c.key), c.stored);
    }
    EXPECT_EQ(table.Get("f"), "0.600000");
    EXPECT_EQ(table.Count(), static_cast<int64_t>(std::size(cases)));
}

TEST_F(KeyValueTableTest, GetTellsAnEmptyValueFromAMissingKey)
{
    bool found = true;
    EXPECT_EQ(table.Get("missing", &found), "");
    EXPECT_FALSE(found);
    ASSERT_TRUE(table.Set("empty", ""));
    EXPECT_EQ(table.Get("empty", &found), "");
    EXPECT_TRUE(found);
    ASSERT_TRUE(table.GetStore()->Exec("INSERT INTO config VALUES ('null', NULL)"));
    EXPECT_EQ(table.Get("null", &found), "");
    EXPECT_TRUE(found);
    EXPECT_EQ(table.Get("", &found), "");
    EXPECT_FALSE(found);
    EXPECT_FALSE(table.Set("", "x"));
}

TEST_F(KeyValueTableTest, KeysAreCaseSensitiveAndSetReplaces)
{
    ASSERT_TRUE(table.Set("Key", "1"));
    ASSERT_TRUE(table.Set("key", "2"));
    ASSERT_TRUE(table.Set("Key", "3"));
    EXPECT_EQ(table.Get("Key"), "3");
    EXPECT_EQ(table.Get("key"), "2");
    EXPECT_EQ(table.Count(), 2);
    std::string withNul("a\0b", 3);
    ASSERT_TRUE(table.Set(withNul, "nul"));
    EXPECT_EQ(table.Get(withNul), "nul");
    EXPECT_EQ(table.Get("a"), "");
}

TEST_F(KeyValueTableTest, BinaryValuesAndBuffers)
{
    std::vector<uint8_t> bytes = {9, 9};
    EXPECT_EQ(table.GetBinary("bin", bytes), 0);
    ASSERT_TRUE(table.SetBinary("bin", "\x00\x01\x02", 3));
    EXPECT_EQ(table.GetBinary("bin", bytes), 3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 9, 0, 1, 2}));

    EXPECT_FALSE(table.SetBinary("bin", nullptr, 3));
    EXPECT_FALSE(table.SetBinary("bin", "x", 0));
    EXPECT_FALSE(table.SetBinary("", "x", 1));

    auto buffer = table.GetBuffer("bin");
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Size(), 3);
    EXPECT_EQ(buffer->Data()[2], 2);
    EXPECT_EQ(table.GetBuffer("missing"), nullptr);
    ASSERT_TRUE(table.Set("empty", ""));
    EXPECT_EQ(table.GetBuffer("empty"), nullptr);

    EXPECT_FALSE(table.SetBuffer("bin", std::make_shared<FixedBuffer>()));  // empty: nothing changes
    EXPECT_EQ(table.GetBuffer("bin")->Size(), 3);
    auto other = std::make_shared<FixedBuffer>();
    ASSERT_TRUE(other->Assign("xyz!", 4));
    EXPECT_TRUE(table.SetBuffer("bin", other));
    EXPECT_EQ(Raw(table, "bin"), "blob:xyz!");
    EXPECT_TRUE(table.SetBuffer("bin", nullptr));  // removes
    EXPECT_EQ(Raw(table, "bin"), "<none>");
}

TEST_F(KeyValueTableTest, RemoveAndCount)
{
    EXPECT_EQ(table.Count(), 0);
    ASSERT_TRUE(table.Set("a", "1"));
    EXPECT_TRUE(table.Remove("a"));
    EXPECT_TRUE(table.Remove("a"));  // no row: still true
    EXPECT_FALSE(table.Remove(""));
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(KeyValueTableTest, RemoveByPrefixIsLiteralAndCaseSensitive)
{
    struct Case {
        std::string prefix;
        uint64_t limit;
        const char* left;
    };
    const char* const keys[] = {"a1", "a2", "a3", "b1", "A1", "a_1", "ab", "a%x", "abc", "\xE6\xB8\xAF"};
    const Case cases[] = {
        {"a", 2, "A1,a2,a3,a_1,ab,abc,b1,\xE6\xB8\xAF"},  // "%" sorts before "1": a%x and a1 go
        {"a_", 0, "A1,a%x,a1,a2,a3,ab,abc,b1,\xE6\xB8\xAF"},
        {"a%", 0, "A1,a1,a2,a3,a_1,ab,abc,b1,\xE6\xB8\xAF"},
        {"A", 0, "a%x,a1,a2,a3,a_1,ab,abc,b1,\xE6\xB8\xAF"},
        {"ab", 1, "A1,a%x,a1,a2,a3,a_1,abc,b1,\xE6\xB8\xAF"},
        {"\xE6", 0, "A1,a%x,a1,a2,a3,a_1,ab,abc,b1"},  // a prefix that ends inside a character
        {"zz", 0, "A1,a%x,a1,a2,a3,a_1,ab,abc,b1,\xE6\xB8\xAF"},
        {"", 3, "a2,a3,a_1,ab,abc,b1,\xE6\xB8\xAF"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + "/" + std::to_string(c.limit));
        ASSERT_TRUE(table.RemoveByPrefix("", 0));
        for (const char* key : keys) {
            ASSERT_TRUE(table.Set(key, "v"));
        }
        EXPECT_TRUE(table.RemoveByPrefix(c.prefix, c.limit));
        EXPECT_EQ(Keys(table), c.left);
    }
}

TEST(KeyValueTableOpenTest, ClosedTableFailsEveryOperation)
{
    KeyValueTable table;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.Get("a"), "");
    EXPECT_FALSE(table.Set("a", "b"));
    EXPECT_FALSE(table.SetFloat("a", 1.0f));
    EXPECT_EQ(table.GetBinary("a", bytes), 0);
    EXPECT_EQ(table.GetBuffer("a"), nullptr);
    EXPECT_FALSE(table.Remove("a"));
    EXPECT_FALSE(table.RemoveByPrefix("", 0));
    EXPECT_EQ(table.Count(), -1);
    auto store = table.GetStore();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->IsOpen());
    EXPECT_EQ(store, table.GetStore());  // one placeholder
}

TEST(KeyValueTableOpenTest, SettingsStoreOpensAndCloses)
{
    TempDir folder;
    EXPECT_FALSE(KeyValueTable::Open(folder.Join(".velkor.cfg"), ""));
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(KeyValueTable::Settings().LastOpenError(), StoreOpenError::BadArgument);
    EXPECT_FALSE(KeyValueTable::Open("", "config"));
    EXPECT_EQ(KeyValueTable::Settings().LastOpenError(), StoreOpenError::BadArgument);
    EXPECT_FALSE(KeyValueTable::Open(folder.Join(".velkor.cfg"), std::string("con\0fig", 7)));
    EXPECT_EQ(KeyValueTable::Settings().LastOpenError(), StoreOpenError::BadArgument);
    EXPECT_FALSE(FileExists(folder.Join(".velkor.cfg")));

    ASSERT_TRUE(KeyValueTable::Open(folder.Join(".velkor.cfg"), "config"));
    EXPECT_EQ(KeyValueTable::Settings().LastOpenError(), StoreOpenError::None);
    EXPECT_EQ(KeyValueTable::Settings().TableName(), "config");
    EXPECT_TRUE(KeyValueTable::Settings().SetBool("shown", true));
    KeyValueTable::CloseGlobal();
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(KeyValueTable::Settings().Get("shown"), "");

    ASSERT_TRUE(KeyValueTable::Open(folder.Join(".velkor.cfg"), "config"));
    EXPECT_EQ(KeyValueTable::Settings().Get("shown"), "1");
    // A failed open leaves the store closed.
    EXPECT_FALSE(KeyValueTable::Open(folder.Join("missing/.velkor.cfg"), "config"));
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(KeyValueTable::Settings().LastOpenError(), StoreOpenError::CannotOpen);
    KeyValueTable::CloseGlobal();
}

TEST(KeyValueTableOpenTest, ExistingFileKeepsItsOtherTables)
{
    TempDir folder;
    std::string path = folder.Join("shared.db");
    {
        SqliteBase other;
        ASSERT_TRUE(other.Open(path));
        ASSERT_TRUE(other.Exec("CREATE TABLE ships(mmsi INTEGER, name TEXT)"));
        ASSERT_TRUE(other.Exec("INSERT INTO ships VALUES (412000001, 'Hai Xing')"));
    }
    KeyValueTable table;
    ASSERT_TRUE(table.OpenFile(path, "it's `odd`"));
    ASSERT_TRUE(table.Set("k", "v"));
    table.Close();

    SqliteBase check;
    ASSERT_TRUE(check.Open(path));
    EXPECT_TRUE(check.TableExists("table", "ships"));
    EXPECT_TRUE(check.TableExists("table", "IT'S `ODD`"));
    SqlStatement rows(check, "SELECT name FROM ships");
    ASSERT_EQ(rows.Step(), kSqlRow);
    EXPECT_EQ(rows.ColumnText(0), "Hai Xing");
    rows.Finalize();

    // Reopening finds the table again, in any letter case.
    ASSERT_TRUE(table.OpenFile(path, "IT'S `ODD`"));
    EXPECT_EQ(table.Get("k"), "v");
}

TEST(KeyValueTableOpenTest, NewFileWhoseTableCannotBeCreatedIsDeleted)
{
    TempDir folder;
    std::string path = folder.Join("new.cfg");
    KeyValueTable table;
    EXPECT_FALSE(table.OpenFile(path, "sqlite_reserved"));  // SQLite keeps these names for itself
    EXPECT_EQ(table.LastOpenError(), StoreOpenError::CannotCreateTable);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(table.IsOpen());
}

TEST(KeyValueTableOpenTest, ExistingFileWhoseTableCannotBeCreatedStays)
{
    TempDir folder;
    std::string path = folder.Join("mine.db");
    {
        SqliteBase other;
        ASSERT_TRUE(other.Open(path));
        ASSERT_TRUE(other.Exec("CREATE TABLE keep(a)"));
    }
    std::string before = ReadWholeFile(path);
    KeyValueTable table;
    EXPECT_FALSE(table.OpenFile(path, "sqlite_reserved"));
    EXPECT_EQ(table.LastOpenError(), StoreOpenError::CannotCreateTable);
    EXPECT_EQ(ReadWholeFile(path), before);
}

// Builds a store holding enough rows to span several pages and returns its bytes.
std::string MakeStoreBytes(const TempDir& folder)
{
    std::string path = folder.Join("source.cfg");
    KeyValueTable table;
    EXPECT_TRUE(table.OpenFile(path, "config"));
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(table.Set("key" + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26))));
    }
    table.Close();
    return ReadWholeFile(path);
}

TEST(KeyValueTableOpenTest, DamagedFilesAreRefusedAndKept)
{
    TempDir folder;
    std::string good = MakeStoreBytes(folder);
    ASSERT_GT(good.size(), 8192u);
    std::string garbage(good.size(), '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    }
    std::string damagedPage = good;
    for (size_t i = 4096; i < 4096 + 12; ++i) {
        damagedPage[i] = static_cast<char>(0xA5);  // the header of the second page
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut inside the header", good.substr(0, 60)},
        {"cut after the first page", good.substr(0, 4096)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut by one byte", good.substr(0, good.size() - 1)},
        {"garbage", garbage},
        {"text file", "[settings]\nshown=1\n"},
        {"damaged second page", damagedPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.WriteFile("damaged.cfg", c.bytes);
        KeyValueTable table;
        EXPECT_FALSE(table.OpenFile(path, "config"));
        EXPECT_FALSE(table.IsOpen());
        EXPECT_EQ(table.LastOpenError(), StoreOpenError::Damaged);
        EXPECT_EQ(ReadWholeFile(path), c.bytes);  // never wiped or repaired behind the user's back
    }
    // The intact bytes open.
    KeyValueTable table;
    EXPECT_TRUE(table.OpenFile(folder.WriteFile("intact.cfg", good), "config"));
    EXPECT_EQ(table.Get("key27"), std::string(100, 'b'));
}

TEST(KeyValueTableOpenTest, TheSettingsStoreSetsADamagedFileAsideWithItsJournalAndStartsAnew)
{
    TempDir folder;
    const std::string good = MakeStoreBytes(folder);
    const std::string path = folder.Join(".velkor.cfg");
    const std::string damaged = good.substr(0, good.size() / 2);
    folder.WriteFile(".velkor.cfg", damaged);
    // A journal that is not hot (its first byte is zero), so that SQLite leaves it as it is.
    const std::string journal = std::string(1, '\0') + "the journal of the damaged store";
    folder.WriteFile(".velkor.cfg-journal", journal);
    SettingsStoreOpening opening;
    ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening));
    EXPECT_EQ(opening.path, path);
    EXPECT_EQ(opening.error, StoreOpenError::Damaged);
    EXPECT_FALSE(opening.folderInPlace);
    ASSERT_EQ(opening.movedTo.rfind(path + ".damaged-", 0), 0u) << opening.movedTo;
    // Both moved whole, side by side; a new, empty store at the path.
    EXPECT_EQ(ReadWholeFile(opening.movedTo), damaged);
    EXPECT_EQ(ReadWholeFile(opening.movedTo + "-journal"), journal);
    EXPECT_FALSE(FileExists(path + "-journal"));
    EXPECT_TRUE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(KeyValueTable::Settings().Count(), 0);
    EXPECT_TRUE(KeyValueTable::Settings().Set("shown", "1"));
    KeyValueTable::CloseGlobal();

    // A sound store opens as it is; nothing is moved.
    ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening));
    EXPECT_EQ(opening.error, StoreOpenError::None);
    EXPECT_EQ(opening.movedTo, "");
    EXPECT_EQ(KeyValueTable::Settings().Get("shown"), "1");
    KeyValueTable::CloseGlobal();

    // A store that cannot be made is not moved: there is nothing there.
    EXPECT_FALSE(KeyValueTable::OpenSettingAside(folder.Join("missing/.velkor.cfg"), "config", opening));
    EXPECT_EQ(opening.error, StoreOpenError::CannotOpen);
    EXPECT_EQ(opening.movedTo, "");
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
}

TEST(KeyValueTableOpenTest, StoreThatCannotBeWrittenIsRefused)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir folder(reachable);
    MakeStoreBytes(folder);
    std::string path = folder.Join("source.cfg");
    std::string before = ReadWholeFile(path);
    namespace fs = std::filesystem;
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Root may write any file, so the check runs in a child that gives up root when it has it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        SqliteBase plain;
        if (!plain.Open(path) || !plain.IsReadOnly()) {
            _exit(11);  // the file must open, read-only, for the check below to mean anything
        }
        plain.Close();
        KeyValueTable table;
        if (table.OpenFile(path, "config")) {
            _exit(12);
        }
        _exit(table.LastOpenError() == StoreOpenError::ReadOnly ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(path), before);
}

// Runs the body in a child process that gives up root when it has it (root may write anything); the child's exit
// code, or -1 when it did not exit normally.
template <typename Body>
int RunWithoutRoot(Body body)
{
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(KeyValueTableOpenTest, WritableStoreInAFolderThatCannotBeWrittenIsRefused)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir folder(reachable);
    MakeStoreBytes(folder);
    std::string path = folder.Join("source.cfg");
    std::string before = ReadWholeFile(path);
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::all);  // the file itself may be written by anyone ...
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);  // ... its folder not
    int code = RunWithoutRoot([&] {
        SqliteBase plain;
        if (!plain.Open(path) || plain.IsReadOnly()) {
            return 11;  // SQLite itself opens the file for writing: only the folder stands in the way
        }
        plain.Close();
        KeyValueTable table;
        if (table.OpenFile(path, "config")) {
            return 12;
        }
        return table.LastOpenError() == StoreOpenError::ReadOnly ? 0 : 13;
    });
    fs::permissions(folder.Path(), fs::perms::owner_all);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(path), before);
}

// The rows of the store's key index, changed in place: the key "k0020" reads "k0019" in the index only. The b-tree
// stays in order, so only a check of the index against the table finds it.
std::string StoreWithDamagedKeyIndex(const TempDir& folder)
{
    std::string path = folder.Join("index.cfg");
    {
        KeyValueTable table;
        EXPECT_TRUE(table.OpenFile(path, "config"));
        for (int i = 0; i < 60; i += 2) {
            char key[8];
            std::snprintf(key, sizeof key, "k%04d", i);
            EXPECT_TRUE(table.Set(key, "value"));
        }
    }
    int64_t pageSize = 0;
    std::vector<int64_t> indexPages;
    {
        SqliteBase plain;
        EXPECT_TRUE(plain.Open(path));
        SqlStatement size(plain, "PRAGMA page_size");
        EXPECT_EQ(size.Step(), kSqlRow);
        pageSize = size.ColumnInt64(0);
        SqlStatement roots(plain, "SELECT rootpage FROM sqlite_master WHERE type='index'");
        while (roots.Step() == kSqlRow) {
            indexPages.push_back(roots.ColumnInt64(0));
        }
    }
    EXPECT_FALSE(indexPages.empty());
    std::string bytes = ReadWholeFile(path);
    int changed = 0;
    for (int64_t page : indexPages) {
        const size_t begin = static_cast<size_t>((page - 1) * pageSize);
        const size_t at = bytes.find("k0020", begin);
        if (at != std::string::npos && at + 5 <= begin + static_cast<size_t>(pageSize)) {
            bytes.replace(at, 5, "k0019");
            ++changed;
        }
    }
    EXPECT_GT(changed, 0);
    return folder.WriteFile("index.cfg", bytes);
}

TEST(KeyValueTableOpenTest, StoreWithADamagedKeyIndexIsRefusedAndKept)
{
    TempDir folder;
    std::string path = StoreWithDamagedKeyIndex(folder);
    std::string before = ReadWholeFile(path);
    {
        // The damage is of the kind SQLite's quick structural check passes, and a lookup by key then misses.
        SqliteBase plain;
        ASSERT_TRUE(plain.Open(path));
        EXPECT_TRUE(plain.IsIntact());
        SqlStatement lookup(plain, "SELECT count(*) FROM config WHERE key='k0020'");
        ASSERT_EQ(lookup.Step(), kSqlRow);
        EXPECT_EQ(lookup.ColumnInt64(0), 0);
    }
    KeyValueTable table;
    EXPECT_FALSE(table.OpenFile(path, "config"));
    EXPECT_EQ(table.LastOpenError(), StoreOpenError::Damaged);
    EXPECT_EQ(ReadWholeFile(path), before);
}

// Two processes open the same new store at the same moment and each stores a key: both opens succeed and both
// acknowledged keys are there afterwards, whichever of them created the file and the table.
TEST(KeyValueTableOpenTest, TwoProcessesCreatingOneStoreLoseNothing)
{
    TempDir folder;
    constexpr int kRounds = 60;
    int lost = 0;
    int failedOpens = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string path = folder.Join("race" + std::to_string(round) + ".cfg");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                close(gate[1]);
                char byte = 0;
                (void)!read(gate[0], &byte, 1);  // both start when the parent closes the gate
                KeyValueTable table;
                if (!table.OpenFile(path, "config")) {
                    _exit(20 + static_cast<int>(table.LastOpenError()));
                }
                _exit(table.Set("child" + std::to_string(c), "stored") ? 0 : 1);
            }
        }
        close(gate[0]);
        close(gate[1]);
        bool acknowledged[2] = {false, false};
        for (int c = 0; c < 2; ++c) {
            int status = 0;
            ASSERT_EQ(waitpid(children[c], &status, 0), children[c]);
            ASSERT_TRUE(WIFEXITED(status));
            acknowledged[c] = WEXITSTATUS(status) == 0;
            failedOpens += WEXITSTATUS(status) >= 20 ? 1 : 0;
        }
        KeyValueTable table;
        ASSERT_TRUE(table.OpenFile(path, "config"));
        for (int c = 0; c < 2; ++c) {
            if (acknowledged[c] && table.Get("child" + std::to_string(c)) != "stored") {
                ++lost;
            }
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failedOpens, 0);
}

// The names in the folder that were set aside as damaged.
std::vector<std::string> SetAsideNames(const TempDir& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Another process making a new store: it opens the file (creating it when there is none), locks it at once
// ("BEGIN EXCLUSIVE"), runs its first statements in that transaction, holds all that for 2 s, then commits and ends.
class CreatorHoldingANewStore {
public:
    CreatorHoldingANewStore(const std::string& path, const std::vector<std::string>& statements)
    {
        int report[2];
        if (pipe(report) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(report[0]);
            SqliteBase store;
            bool locked = store.Open(path) && store.Exec("BEGIN EXCLUSIVE");
            for (const std::string& statement : statements) {
                locked = locked && store.Exec(statement);
            }
            const char said = locked ? 'L' : 'F';
            (void)!write(report[1], &said, 1);
            if (!locked) {
                _exit(1);
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            _exit(store.Exec("COMMIT") ? 0 : 2);
        }
        close(report[1]);
        char said = 0;
        pollfd ready{report[0], POLLIN, 0};
        held_ = child_ > 0 && poll(&ready, 1, 120000) == 1 && read(report[0], &said, 1) == 1 && said == 'L';
        close(report[0]);
    }
    ~CreatorHoldingANewStore() { Finish(); }
    CreatorHoldingANewStore(const CreatorHoldingANewStore&) = delete;
    CreatorHoldingANewStore& operator=(const CreatorHoldingANewStore&) = delete;

    bool Held() const { return held_; }
    // Waits for the creator to end; true when it committed.
    bool Finish()
    {
        if (child_ > 0) {
            int status = 0;
            committed_ = waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            child_ = -1;
        }
        return committed_;
    }

private:
    pid_t child_ = -1;
    bool held_ = false;
    bool committed_ = false;
};

// A store that another process is making is new: while it holds the freshly made file locked, or its first write,
// for longer than a connection's own wait for a lock, the opening goes on trying, opens the store once the other
// process has committed, and nothing either of them wrote is lost. Nothing is set aside.
TEST(KeyValueTableOpenTest, AStoreAnotherProcessIsMakingIsWaitedFor)
{
    const std::string makeTable = "CREATE TABLE `config`(key TEXT NOT NULL UNIQUE,val TEXT,PRIMARY KEY(key))";
    const std::string storeKey = "INSERT INTO config VALUES('creator','made')";
    struct Case {
        const char* name;
        bool madeBefore;                      // the store and its table were made (one commit) before the other
                                              // process took the lock
        std::vector<std::string> statements;  // what the other process holds uncommitted
        bool settingsStore;                   // opened as the settings store is (OpenSettingAside), not with OpenFile
    };
    const Case cases[] = {
        {"a lock on the freshly made file", false, {}, false},
        {"the first write, the table and a key", false, {makeTable, storeKey}, false},
        {"the first write after the table was made", true, {storeKey}, false},
        {"the settings store, the first write", false, {makeTable, storeKey}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.Join(".velkor.cfg");
        if (c.madeBefore) {
            KeyValueTable maker;
            ASSERT_TRUE(maker.OpenFile(path, "config"));
        }
        CreatorHoldingANewStore creator(path, c.statements);
        ASSERT_TRUE(creator.Held());
        KeyValueTable own;
        KeyValueTable& table = c.settingsStore ? KeyValueTable::Settings() : own;
        bool opened = false;
        if (c.settingsStore) {
            int told = 0;
            StoreLockWait wait;
            wait.waiting = [&](const std::string&, int64_t) { ++told; };
            SettingsStoreOpening opening;
            opened = KeyValueTable::OpenSettingAside(path, "config", opening, wait);
            EXPECT_EQ(opening.error, StoreOpenError::None);
            EXPECT_EQ(opening.movedTo, "");
            EXPECT_TRUE(opening.waitedForLock);
            EXPECT_EQ(told, 1);
        } else {
            opened = own.OpenFile(path, "config");
            EXPECT_EQ(own.LastOpenError(), StoreOpenError::None);
        }
        EXPECT_TRUE(opened);
        if (!opened) {
            continue;
        }
        EXPECT_TRUE(table.Set("opener", "stored"));
        EXPECT_TRUE(creator.Finish());
        const bool keyHeld = !c.statements.empty();
        if (keyHeld) {
            EXPECT_EQ(table.Get("creator"), "made");
        }
        EXPECT_EQ(table.Get("opener"), "stored");
        EXPECT_EQ(table.Count(), keyHeld ? 2 : 1);
        table.Close();
        EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
    }
}

// A settings store of a few keys, closed.
std::string WriteSettingsStore(const TempDir& folder)
{
    const std::string path = folder.Join(".velkor.cfg");
    KeyValueTable table;
    EXPECT_TRUE(table.OpenFile(path, "config"));
    EXPECT_TRUE(table.Set("ScreenSize", "21.500000"));
    EXPECT_TRUE(table.Set("RouteName", "east"));
    return path;
}

// Another process (a backup, an SQLite shell) holds the store in an exclusive transaction at the start: the opening
// waits for it, says so once, and opens the store as it is when the lock goes. Nothing is set aside.
TEST(KeyValueTableLockTest, AStoreLockedByAnotherProcessIsWaitedForAndOpensAsItIs)
{
    TempDir folder;
    const std::string path = WriteSettingsStore(folder);
    const std::string before = ReadWholeFile(path);
    TestSupport::StoreLockHolder holder(path);
    ASSERT_TRUE(holder.Held());

    // Each connection's own attempt meets the lock and says busy, never damaged.
    {
        KeyValueTable table;
        EXPECT_FALSE(table.OpenFile(path, "config"));
        EXPECT_EQ(table.LastOpenError(), StoreOpenError::Busy);
    }
    // The wait is told when it begins; the holder lets go then (a backup that ends), and the store opens.
    std::vector<std::string> told;
    StoreLockWait wait;
    wait.limitMs = 120000;  // only bounds a failure
    wait.waiting = [&](const std::string& waitingFor, int64_t limitMs) {
        told.push_back(waitingFor + " " + std::to_string(limitMs));
        EXPECT_TRUE(holder.Release());
    };
    SettingsStoreOpening opening;
    ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening, wait));
    EXPECT_EQ(told, std::vector<std::string>{path + " 120000"});
    EXPECT_TRUE(opening.waitedForLock);
    EXPECT_EQ(opening.error, StoreOpenError::None);
    EXPECT_EQ(opening.movedTo, "");
    EXPECT_EQ(KeyValueTable::Settings().Get("ScreenSize"), "21.500000");
    EXPECT_EQ(KeyValueTable::Settings().Get("RouteName"), "east");
    KeyValueTable::CloseGlobal();
    EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(path), before);
}

// A lock that outlasts the wait: the store is refused as locked, left where and as it is, and the settings store
// stays closed.
TEST(KeyValueTableLockTest, AStoreStillLockedAfterTheWaitIsRefusedAndKept)
{
    TempDir folder;
    const std::string path = WriteSettingsStore(folder);
    const std::string before = ReadWholeFile(path);
    TestSupport::StoreLockHolder holder(path);
    ASSERT_TRUE(holder.Held());
    int told = 0;
    StoreLockWait wait;
    wait.limitMs = 300;
    wait.waiting = [&](const std::string&, int64_t) { ++told; };
    SettingsStoreOpening opening;
    EXPECT_FALSE(KeyValueTable::OpenSettingAside(path, "config", opening, wait));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(opening.waitedForLock);
    EXPECT_EQ(opening.error, StoreOpenError::Busy);
    EXPECT_EQ(opening.movedTo, "");
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_TRUE(holder.Release());
    EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(path), before);
    // Once the other process is gone the store opens with its settings.
    ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening, wait));
    EXPECT_FALSE(opening.waitedForLock);
    EXPECT_EQ(KeyValueTable::Settings().Get("ScreenSize"), "21.500000");
    KeyValueTable::CloseGlobal();
}

// How the store stands when several texts are stored at once.
enum class StoreForTexts { Free, LockedPastTheWait, DiskFull, FileGone, FolderGone, Closed };

struct SetTextsCase {
    const char* name;
    StoreForTexts store;
    std::vector<KeyText> values;
    SqliteFault fault;
    // The wait was told of, naming the store and the 300 ms.
    bool told;
};

// Several texts stored at once, either all of them or none, with the reason of a failure: a store another process
// holds locked past the wait (told once as the wait begins), a full disk, a file whose folder went away (so it cannot
// be made again), a closed table, an empty key. A failure leaves the rows as they were. A file that went away while
// the table had it open is made anew with what it held, and the texts are stored in it.
TEST(KeyValueTableSetTextsTest, StoresEveryTextOrNoneAndSaysWhy)
{
    const std::vector<KeyText> view = {{"ChartCenterX", "4.500000"}, {"ChartScale", "25000.000000"}};
    const SetTextsCase cases[] = {
        {"free", StoreForTexts::Free, view, SqliteFault::None, false},
        {"nothing to store", StoreForTexts::Free, {}, SqliteFault::None, false},
        {"locked past the wait", StoreForTexts::LockedPastTheWait, view, SqliteFault::Busy, true},
        {"disk full", StoreForTexts::DiskFull, view, SqliteFault::DiskFull, false},
        {"file gone", StoreForTexts::FileGone, view, SqliteFault::None, false},
        {"folder gone", StoreForTexts::FolderGone, view, SqliteFault::CannotOpen, false},
        {"closed", StoreForTexts::Closed, view, SqliteFault::CannotOpen, false},
        {"an empty key", StoreForTexts::Free, {{"ChartCenterX", "4.500000"}, {"", "1"}}, SqliteFault::Refused, false},
    };
    TempDir folder;
    for (const SetTextsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.MakeDir(c.name) + "/.velkor.cfg";
        KeyValueTable table;
        ASSERT_TRUE(table.OpenFile(path, "config"));
        ASSERT_TRUE(table.Set("ChartScale", "60000.000000"));
        table.Close();
        std::optional<TestSupport::StoreLockHolder> holder;
        if (c.store == StoreForTexts::LockedPastTheWait) {
            holder.emplace(path, TestSupport::StoreLockHolder::StartIdle{});
        }
        std::optional<TestSupport::FullDisk> fullDisk;
        if (c.store == StoreForTexts::DiskFull) {
            fullDisk.emplace();
            ASSERT_TRUE(fullDisk->Installed());
        }
        ASSERT_TRUE(table.OpenFile(path, "config"));
        if (holder.has_value()) {
            ASSERT_TRUE(holder->Take());
        }
        if (c.store == StoreForTexts::FileGone) {
            ASSERT_EQ(std::remove(path.c_str()), 0);
        }
        if (c.store == StoreForTexts::FolderGone) {
            ASSERT_GT(std::filesystem::remove_all(folder.Join(c.name)), 0u);
        }
        if (c.store == StoreForTexts::Closed) {
            table.Close();
        }
        std::vector<std::string> told;
        StoreLockWait wait;
        wait.limitMs = 300;
        wait.waiting = [&](const std::string& waitingFor, int64_t limitMs) {
            told.push_back(waitingFor + " " + std::to_string(limitMs));
        };
        EXPECT_EQ(table.SetTexts(c.values, wait), c.fault);
        fullDisk.reset();
        if (holder.has_value()) {
            EXPECT_TRUE(holder->Release());
        }
        EXPECT_EQ(told, c.told ? std::vector<std::string>{path + " 300"} : std::vector<std::string>{});
        if (c.store == StoreForTexts::FolderGone) {
            EXPECT_FALSE(FileExists(path));
            continue;
        }
        ASSERT_TRUE(table.OpenFile(path, "config"));
        const bool stored = c.fault == SqliteFault::None && !c.values.empty();
        EXPECT_EQ(table.Get("ChartCenterX"), stored ? "4.500000" : "");
        EXPECT_EQ(table.Get("ChartScale"), stored ? "25000.000000" : "60000.000000");
        EXPECT_EQ(table.Count(), stored ? 2 : 1);
    }
}

// The text of SetDouble, for callers that store doubles with SetTexts.
TEST(KeyValueTableSetTextsTest, DoubleTextIsFixedWithSixDecimals)
{
    EXPECT_EQ(KeyValueTable::DoubleText(122.0), "122.000000");
    EXPECT_EQ(KeyValueTable::DoubleText(-5.0671234567), "-5.067123");
    EXPECT_EQ(KeyValueTable::DoubleText(30000000.0), "30000000.000000");
}

// A wait for a locked store given up (the program asked to end) while it waits: it ends within two short attempts of
// 100 ms, well inside the 10-s wait (one attempt of the connection's own wait would take 1 s), refused as locked and
// given up, the store left where and as it is.
TEST(KeyValueTableLockTest, AWaitForALockedStoreGivenUpEndsAtOnce)
{
    TempDir folder;
    const std::string path = WriteSettingsStore(folder);
    const std::string before = ReadWholeFile(path);
    TestSupport::StoreLockHolder holder(path);
    ASSERT_TRUE(holder.Held());
    std::atomic<bool> waiting{false};
    std::atomic<bool> asked{false};
    std::chrono::steady_clock::time_point askedAt;
    // Asks 300 ms into the wait.
    std::thread asker([&] {
        while (!waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        askedAt = std::chrono::steady_clock::now();
        asked = true;
    });
    StoreLockWait wait;
    wait.limitMs = 120000;  // only bounds a failure
    wait.waiting = [&](const std::string&, int64_t) { waiting = true; };
    wait.giveUp = [&asked] { return asked.load(); };
    SettingsStoreOpening opening;
    EXPECT_FALSE(KeyValueTable::OpenSettingAside(path, "config", opening, wait));
    const auto ended = std::chrono::steady_clock::now();
    asker.join();
    EXPECT_LT(ended - askedAt, std::chrono::milliseconds(500));
    EXPECT_TRUE(opening.givenUp);
    EXPECT_EQ(opening.error, StoreOpenError::Busy);
    EXPECT_EQ(opening.movedTo, "");
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    EXPECT_TRUE(holder.Release());
    EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(path), before);

    // Not given up, it opens as ever.
    asked = false;
    ASSERT_TRUE(KeyValueTable::OpenSettingAside(path, "config", opening, wait));
    EXPECT_FALSE(opening.givenUp);
    EXPECT_EQ(KeyValueTable::Settings().Get("ScreenSize"), "21.500000");
    KeyValueTable::CloseGlobal();
}

// A store of mode 000, opened without the capabilities that let root read any file: refused as one that may not be
// read, never moved or changed.
TEST(KeyValueTableLockTest, AStoreThatMayNotBeReadIsRefusedAndKept)
{
    TempDir folder;
    const std::string path = WriteSettingsStore(folder);
    const std::string before = ReadWholeFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const int code = TestSupport::RunWithoutReadOverride([&] {
        const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            close(probe);
            return TestSupport::kNoReadOverrideUnavailable;  // the file can be read all the same
        }
        KeyValueTable table;
        if (table.OpenFile(path, "config")) {
            return 11;
        }
        if (table.LastOpenError() != StoreOpenError::NoPermission) {
            return 20 + static_cast<int>(table.LastOpenError());
        }
        SettingsStoreOpening opening;
        if (KeyValueTable::OpenSettingAside(path, "config", opening)) {
            return 12;
        }
        if (opening.error != StoreOpenError::NoPermission || opening.waitedForLock) {
            return 40 + static_cast<int>(opening.error);
        }
        return opening.movedTo.empty() ? 0 : 13;
    });
    if (code == TestSupport::kNoReadOverrideUnavailable) {
        GTEST_SKIP() << "this process cannot give up reading files of mode 000";
    }
    EXPECT_EQ(code, 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
}

// Runs opening in a child process and returns its exit code, or 100 + the signal that ended it: an opening that waits
// for ever is ended there by an alarm after 30 s, so that the test fails instead of hanging.
int ExitCodeOfOpeningInAChild(const std::function<int()>& opening)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        _exit(opening());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A store path where no regular file stands (a pipe, a socket) is refused at once as a store that cannot be read, and
// a link to one (to a pipe, a device) as a link: never opened, never waited on (a pipe without a writer would keep an
// open or a read waiting for ever), never set aside, and left as it is.
TEST(KeyValueTableOpenTest, AStorePathThatIsNoRegularFileIsRefusedAsUnreadableAtOnce)
{
    struct Case {
        const char* what;
        std::function<bool(const TempDir& folder, const std::string& path)> place;
        StoreOpenError refused;
    };
    const auto makeFifo = [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; };
    const Case cases[] = {
        {"a pipe", [&](const TempDir&, const std::string& path) { return makeFifo(path); }, StoreOpenError::ReadFailed},
        {"a link to a pipe",
         [&](const TempDir& folder, const std::string& path) {
             return makeFifo(folder.Join("pipe")) && symlink(folder.Join("pipe").c_str(), path.c_str()) == 0;
         },
         StoreOpenError::Link},
        // Bound and closed: the socket's entry stays (through its folder's descriptor where the path is long).
        {"a socket", [](const TempDir&, const std::string& path) { return TestSupport::MakeSocketFile(path); },
         StoreOpenError::ReadFailed},
        {"a link to a device",
         [](const TempDir&, const std::string& path) { return symlink("/dev/null", path.c_str()) == 0; },
         StoreOpenError::Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = folder.Join(".velkor.cfg");
        ASSERT_TRUE(c.place(folder, path));
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const int code = ExitCodeOfOpeningInAChild([&] {
            KeyValueTable table;
            if (table.OpenFile(path, "config")) {
                return 1;
            }
            if (table.LastOpenError() != c.refused) {
                return 10 + static_cast<int>(table.LastOpenError());
            }
            SettingsStoreOpening opening;
            if (KeyValueTable::OpenSettingAside(path, "config", opening)) {
                return 2;
            }
            if (opening.error != c.refused) {
                return 30 + static_cast<int>(opening.error);
            }
            if (opening.waitedForLock || opening.folderInPlace || !opening.movedTo.empty()) {
                return 3;
            }
            return KeyValueTable::Settings().IsOpen() ? 4 : 0;
        });
        EXPECT_EQ(code, 0) << "10 + error, 30 + error: the reason given; 100 + signal: the opening did not end";
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(SetAsideNames(folder), std::vector<std::string>{});
    }
}

TEST(KeyValueTableOpenTest, ThreadsReadingAndWritingSingleKeysLoseNothing)
{
    TempDir folder;
    KeyValueTable table;
    ASSERT_TRUE(table.OpenFile(folder.Join(".velkor.cfg"), "config"));
    ASSERT_TRUE(table.Set("shared", "start"));
    constexpr int kThreads = 6;
    constexpr int kWrites = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                std::string key = "t" + std::to_string(t) + "/" + std::to_string(i % 10);
                std::string value = std::to_string(i);
                bool found = false;
                if (!table.Set(key, value) || table.Get(key, &found) != value || !found) {
                    ++failures;
                }
                if (table.Get("shared").empty()) {
                    ++failures;
                }
                if (i % 25 == 0 && !table.Set("shared", key)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(table.Count(), kThreads * 10 + 1);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < 10; ++k) {
            // The last write of key k was the largest i with i % 10 == k.
            EXPECT_EQ(table.Get("t" + std::to_string(t) + "/" + std::to_string(k)), std::to_string(140 + k));
        }
    }
}

TEST(KeyValueTableOpenTest, CloseWhileAnotherThreadReads)
{
    TempDir folder;
    KeyValueTable table;
    ASSERT_TRUE(table.OpenFile(folder.Join(".velkor.cfg"), "config"));
    ASSERT_TRUE(table.Set("k", "v"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            std::string value = table.Get("k");
            if (value != "v" && !value.empty()) {
                ++wrong;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        table.Close();
        ASSERT_TRUE(table.OpenFile(folder.Join(".velkor.cfg"), "config"));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FixedBufferTest, ResizeAndAssign)
{
    FixedBuffer buffer;
    EXPECT_EQ(buffer.Data(), nullptr);
    ASSERT_TRUE(buffer.Assign("abcd", 4));
    EXPECT_TRUE(buffer.Resize(4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), 4), "abcd");  // same size keeps contents
    EXPECT_TRUE(buffer.Resize(2));
    EXPECT_EQ(buffer.Size(), 2);
    EXPECT_TRUE(buffer.Resize(-1));
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Data(), nullptr);

    ASSERT_TRUE(buffer.Assign("abcdef", 6));
    ASSERT_TRUE(buffer.Assign(buffer.Data() + 2, 3));  // from its own bytes
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), 3), "cde");
    EXPECT_TRUE(buffer.Assign(nullptr, 5));
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_FALSE(buffer.Assign("x", size_t{1} << 31));
}

// A new settings store is made with the access of its folder, whatever the umask, and SQLite gives its journal the
// same: in a folder others may only read (a home left 0755) it is its owner's alone, so that another account can
// neither read it nor hold a transaction on it; in one every account may write, every account's.
TEST(KeyValueTableMadeTest, ANewStoreAndItsJournalHaveTheAccessOfTheirFolder)
{
    struct Case {
        const char* name;
        mode_t folder;
        mode_t file;
    };
    const Case cases[] = {
        {"a folder others may read", 0755, 0600},
        {"a folder of its owner's alone", 0700, 0600},
        {"a folder every account may write, without a group of its own", 0707, 0606},
    };
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.folder), 0);
        const std::string path = dir.Join(".velkor.cfg");
        // A umask that would leave it readable by all: the folder's rule decides.
        const mode_t umask = ::umask(022);
        KeyValueTable store;
        const bool opened = store.OpenFile(path, "config");
        ::umask(umask);
        ASSERT_TRUE(opened);
        EXPECT_EQ(modeOf(path), c.file);
        ASSERT_TRUE(store.Set("a", "1"));
        auto connection = store.GetStore();
        ASSERT_TRUE(connection->Begin());
        ASSERT_TRUE(connection->Exec("INSERT OR REPLACE INTO config(key, val) VALUES ('b', '2')"));
        // The rollback journal, made by SQLite while the transaction writes.
        EXPECT_EQ(modeOf(path + "-journal"), c.file);
        ASSERT_TRUE(connection->Commit());
    }
}

}  // namespace
}  // namespace Velkor
