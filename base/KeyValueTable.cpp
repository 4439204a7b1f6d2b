#include "base/KeyValueTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include <sqlite3.h>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"

namespace Velkor {

namespace {

// Fixed notation with six decimals, independent of the locale.
std::string FixedSixDecimals(double value)
{
    char buffer[400];  // the largest double has 309 integer digits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

// Creates the file, empty, when no file of that name exists; false when one did (or it could not be made). It has the
// access of its folder (MakeNewFile), which SQLite gives its journals too.
bool CreateEmptyFile(const std::string& path)
{
    const int descriptor = MakeNewFile(path, O_WRONLY);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

// Deletes the file when it holds no byte (no other connection has written a page to it).
void DeleteIfEmpty(const std::string& path)
{
    struct stat info {};
    if (stat(ToNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        DeletePath(Utf8ToWide(path));
    }
}

// The store at the path counts as new (see OpenFile): a regular file that holds no byte, whose header is not yet
// whole, or whose header's file change counter (4 bytes, big-endian, at byte 24; SQLite adds one at every commit)
// shows no commit but the one that made it. False when it cannot be read.
bool LooksNew(const std::string& path)
{
    const int descriptor = OpenFileRefusingLinks(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    unsigned char header[28];
    size_t got = 0;
    bool readable = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    while (readable && got < sizeof header) {
        const ssize_t chunk = pread(descriptor, header + got, sizeof header - got, static_cast<off_t>(got));
        if (chunk < 0 && errno == EINTR) {
            continue;
        }
        if (chunk <= 0) {
            readable = chunk == 0;
            break;
        }
        got += static_cast<size_t>(chunk);
    }
    close(descriptor);
    if (!readable) {
        return false;
    }
    if (got < sizeof header) {
        return true;
    }
    const uint32_t changes = uint32_t{header[24]} << 24 | uint32_t{header[25]} << 16 | uint32_t{header[26]} << 8 |
                             uint32_t{header[27]};
    return changes <= 1;
}

// Something that is neither a regular file nor a folder stands at the path, links followed: a pipe, a socket or a
// device, whose opening or reading may wait for ever.
bool HoldsNeitherFileNorFolder(const std::string& path)
{
    struct stat info {};
    return stat(ToNativePath(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// The folder holding the file can take new files: SQLite writes its journal beside the database.
bool FolderIsWritable(const std::string& path)
{
    const std::string native = ToNativePath(path);
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Why an existing file SQLite could not open was refused: its permissions, or what SQLite said.
StoreOpenError WhyNotOpened(const std::string& path, StoreOpenError sqliteError)
{
    const int descriptor = OpenFileRefusingLinks(path, O_RDONLY | O_NONBLOCK);
    if (descriptor >= 0) {
        close(descriptor);
        return sqliteError;
    }
    return errno == EACCES || errno == EPERM ? StoreOpenError::NoPermission : sqliteError;
}

// What a failed statement on the store means for it. Only SQLite's "corrupt" and "not a database", or a check that
// ran to its end and did not answer "ok" (its statements then leave no error), mean damage; a lock, an input or
// output error, no memory or no permission do not.
StoreOpenError FailureOf(const SqliteBase& store)
{
    switch (store.LastResultCode()) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return StoreOpenError::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreOpenError::Busy;
    case SQLITE_PERM:
    case SQLITE_AUTH: return StoreOpenError::NoPermission;
    default: return StoreOpenError::ReadFailed;
    }
}

// SQLite's rollback journal beside a store.
constexpr const char* kJournalSuffix = "-journal";

// The pause between two attempts on a locked store, beside SQLite's own busy timeout.
constexpr auto kLockRetryPause = std::chrono::milliseconds(100);
// How often SetTexts looks again at a locked store.
constexpr auto kLockPollPause = std::chrono::milliseconds(20);

// The busy handler of SetTexts' connection: waits for another connection's lock until the deadline, telling once as
// the wait begins.
struct LockWaiting {
    std::chrono::steady_clock::time_point deadline;
    const StoreLockWait* wait = nullptr;
    std::string path;
    bool told = false;
};

int WaitWhileLocked(void* context, int /*calls*/)
{
    auto& waiting = *static_cast<LockWaiting*>(context);
    if (!waiting.told) {
        waiting.told = true;
        if (waiting.wait->waiting) {
            waiting.wait->waiting(waiting.path, waiting.wait->limitMs);
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= waiting.deadline) {
        return 0;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockPollPause, waiting.deadline - now));
    return 1;
}

// Moves a journal SQLite left beside the store at path ("-journal", "-wal", "-shm") to the same ending of movedTo: it
// belongs to the file moved there, and must never be rolled back into a new store at the path. False when one stays.
bool MoveJournalsWith(const std::string& path, const std::string& movedTo)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string companion = ToNativePath(path) + suffix;
        if (FileExists(companion) && std::rename(companion.c_str(), (movedTo + suffix).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

// Nothing stands at the path, not even a link.
bool NothingAt(const std::string& path)
{
    struct stat info {};
    return lstat(ToNativePath(path).c_str(), &info) != 0 && errno == ENOENT;
}

// The suffix of the building file of a store made anew (BuildingFile), and of its journal.
constexpr std::string_view kRenewalSuffix = ".new";
constexpr std::string_view kRenewalJournalSuffix = "-journal";

// Copies every page of the connection's main database (SQLite's backup, which reads what the connection reads, also
// of a file no longer at its path) into the empty building file, closed again; the fault of a failure.
SqliteFault CopyDatabaseInto(const SqliteBase& source, const BuildingFile& building)
{
    SqliteBase copy;
    // No journal file beside the building file: it is published whole or never.
    if (!copy.OpenExisting(building.Path()) || !copy.Exec("PRAGMA journal_mode=MEMORY")) {
        return copy.IsOpen() ? LastSqliteFault(copy.Handle()) : SqliteFault::CannotOpen;
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.Handle(), "main", source.Handle(), "main");
    if (backup == nullptr) {
        return LastSqliteFault(copy.Handle());
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int systemError = sqlite3_system_errno(copy.Handle());
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        return SqliteFaultOfResult(stepped, systemError);
    }
    return SqliteFaultOfResult(finished, sqlite3_system_errno(copy.Handle()));
}

}  // namespace

KeyValueTable& KeyValueTable::Settings()
{
    static KeyValueTable settings;
    return settings;
}

bool KeyValueTable::Open(const std::string& path, const std::string& table)
{
    return Settings().OpenFile(path, table);
}

void KeyValueTable::CloseGlobal()
{
    Settings().Close();
}

bool KeyValueTable::OpenSettingAside(const std::string& path, const std::string& table, SettingsStoreOpening& opening,
                                     const StoreLockWait& wait)
{
    opening = SettingsStoreOpening{};
    opening.path = path;
    // A store another process holds locked (a backup, an SQLite shell) is waited for, never taken for damaged. A new
    // store that another process is making is waited for within the same limit.
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max<int64_t>(wait.limitMs, 0));
    const auto tell = [&] {
        if (!opening.waitedForLock) {
            opening.waitedForLock = true;
            if (wait.waiting) {
                wait.waiting(path, wait.limitMs);
            }
        }
    };
    KeyValueTable& settings = Settings();
    for (;;) {
        if (settings.OpenFileUntil(path, table, deadline, tell, &wait)) {
            return true;
        }
        if (settings.LastOpenError() != StoreOpenError::Busy) {
            break;
        }
        tell();
        const auto now = SteadyClock::now();
        if (wait.giveUp && wait.giveUp()) {
            opening.error = StoreOpenError::Busy;
            opening.givenUp = true;
            return false;
        }
        if (now >= deadline) {
            opening.error = StoreOpenError::Busy;
            return false;
        }
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(kLockRetryPause, deadline - now));
    }
    opening.error = settings.LastOpenError();
    // A link is never moved aside: the start fails, naming it, and its user removes it.
    if (opening.error == StoreOpenError::Link) {
        opening.link = LinkOnTheWay(path);
        if (opening.link.empty()) {
            opening.link = LinkOnTheWay(path + kJournalSuffix);
        }
        return false;
    }
    opening.folderInPlace = GetPathKind(Utf8ToWide(path)) == PathKind::Directory;
    if (opening.error != StoreOpenError::Damaged && !opening.folderInPlace) {
        return false;
    }
    opening.movedTo = SetPathAside(path, "damaged", CurrentClock().CalendarSeconds());
    if (opening.movedTo.empty()) {
        return false;
    }
    // A journal left beside the store belongs to it: it moves with it, so it is never rolled back into the new one.
    if (!MoveJournalsWith(path, opening.movedTo)) {
        return false;
    }
    return settings.OpenFileUntil(path, table, deadline, tell, &wait);
}

bool KeyValueTable::OpenFile(const std::string& path, const std::string& table)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettingsStoreLockWaitMs);
    return OpenFileUntil(path, table, deadline, nullptr);
}

bool KeyValueTable::OpenFileUntil(const std::string& path, const std::string& table, SteadyTime deadline,
                                  const std::function<void()>& onLocked, const StoreLockWait* wait)
{
    const bool mayGiveUp = wait != nullptr && wait->giveUp;
    const int busyTimeoutMs = mayGiveUp ? kGivenUpAttemptMs : SqliteBase::kDefaultBusyTimeoutMs;
    Close();
    auto binding = std::make_shared<Binding>();
    binding->table = table;
    StoreOpenError error = StoreOpenError::BadArgument;
    if (!path.empty() && !table.empty() && table.find('\0') == std::string::npos) {
        // Another process making the same store holds it locked until its first commit, which on a busy machine
        // may take longer than a connection waits for a lock.
        Creation creation;
        for (;;) {
            error = OpenBinding(*binding, path, creation, busyTimeoutMs);
            const auto now = std::chrono::steady_clock::now();
            if (error != StoreOpenError::Busy || !creation.isNew || now >= deadline || (mayGiveUp && wait->giveUp())) {
                break;
            }
            if (onLocked) {
                onLocked();
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockRetryPause, deadline - now));
        }
    }
    std::lock_guard lock(mutex_);
    openError_ = error;
    if (error != StoreOpenError::None) {
        return false;
    }
    binding_ = std::move(binding);
    return true;
}

StoreOpenError KeyValueTable::OpenBinding(Binding& binding, const std::string& path, Creation& creation,
                                          int busyTimeoutMs)
{
    binding.store = std::make_shared<SqliteBase>();
    binding.quotedTable = QuoteIdentifier(binding.table);
    SqliteBase& store = *binding.store;
    std::string create = "CREATE TABLE " + binding.quotedTable + "(key TEXT NOT NULL UNIQUE,val TEXT,PRIMARY KEY(key))";

    // Nothing is opened, made or written through a symbolic link at the store's name (base/WorkingFolderLinks.h),
    // whatever it leads to (another store of the user's, any database, a name where nothing is yet), nor opened with
    // one at its journal's name, which SQLite would neither write through nor roll back from: the store could be
    // neither read nor written while it stands there.
    if (!LinkOnTheWay(path).empty() || !LinkOnTheWay(path + kJournalSuffix).empty()) {
        return StoreOpenError::Link;
    }
    // Nothing here, nor SQLite, may open a pipe or the like: it is refused as a store that cannot be read. (Opening a
    // folder waits for nothing: it is refused below as SQLite finds it.)
    if (HoldsNeitherFileNorFolder(path)) {
        return StoreOpenError::ReadFailed;
    }
    // Another process may create the same file at the same moment: only the opening that made the file may delete
    // it again, and only while it holds nothing.
    const bool created = CreateEmptyFile(path);
    if (!creation.looked) {
        creation.looked = true;
        creation.isNew = created || LooksNew(path);
    }
    creation.madeFile = creation.madeFile || created;
    if (!store.Open(path)) {
        if (created) {
            DeleteIfEmpty(path);
            return store.LastOpenError();
        }
        return WhyNotOpened(path, store.LastOpenError());
    }
    store.SetBusyTimeout(busyTimeoutMs);
    // Open: the connection waits for locks as long as every connection does.
    const auto opened = [&store] {
        store.SetBusyTimeout(SqliteBase::kDefaultBusyTimeoutMs);
        return StoreOpenError::None;
    };
    if (!created) {
        // Settings that could not be saved, or a file that is no sound database, must not pass as an open store;
        // the file is left exactly as it is.
        if (store.IsReadOnly() || !FolderIsWritable(path)) {
            return StoreOpenError::ReadOnly;
        }
        if (!store.IsIntact(true)) {
            return FailureOf(store);
        }
    }
    if (store.TableExists("table", binding.table)) {
        return opened();
    }
    // A create that fails because another connection has just made the table has the table all the same.
    if (!store.Exec(create) && !store.TableExists("table", binding.table)) {
        const int code = store.LastResultCode();
        store.Close();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            return StoreOpenError::Busy;
        }
        if (creation.madeFile) {
            DeleteIfEmpty(path);
        }
        return StoreOpenError::CannotCreateTable;
    }
    return opened();
}

StoreOpenError KeyValueTable::LastOpenError() const
{
    std::lock_guard lock(mutex_);
    return openError_;
}

void KeyValueTable::SetRenewalReport(StoreRenewalReport report)
{
    std::lock_guard renewing(renewMutex_);
    renewalReport_ = std::move(report);
}

bool KeyValueTable::ChangeRenewingMoved(const std::function<bool(const Binding&)>& change)
{
    std::shared_ptr<const Binding> binding = Current();
    if (binding == nullptr) {
        return false;
    }
    if (change(*binding)) {
        return true;
    }
    // SQLite answers a write into a file no longer at its path with its code of a moved database (Moved); the file
    // is asked itself, since another thread's statement may have run on the connection since.
    if (!SqliteFileHasMoved(binding->store->Handle()) || !RenewMoved(binding)) {
        return false;
    }
    binding = Current();
    return binding != nullptr && change(*binding);
}

bool KeyValueTable::RenewMoved(const std::shared_ptr<const Binding>& moved)
{
    std::lock_guard renewing(renewMutex_);
    {
        std::lock_guard lock(mutex_);
        if (binding_ != moved) {
            // Renewed by another thread meanwhile, or closed.
            return binding_ != nullptr;
        }
    }
    const SqliteBase& old = *moved->store;
    if (!SqliteFileHasMoved(old.Handle())) {
        return false;
    }
    StoreRenewal renewal;
    renewal.path = old.Path();
    const std::string& path = renewal.path;
    // From the copy's read on, the old connection keeps its lock on the file it reads (exclusive locking mode), so
    // that it never looks for a journal at the path again: a read by an operation still under way on it would take
    // the new file's journal for one a crash left of its own, roll it back into the removed file and delete it under
    // the new file's commit.
    old.Exec("PRAGMA locking_mode=EXCLUSIVE");
    // The copy is built whole beside the path first, so that what the connection still reads is never lost, and a
    // crash leaves either nothing new at the path or the whole copy.
    RemoveDeadBuildingFiles(path, kRenewalSuffix, {kRenewalJournalSuffix});
    BuildingFile building;
    errno = 0;
    if (!building.Make(path, kRenewalSuffix)) {
        renewal.fault = SqliteFaultOfSystemError(errno);
    } else {
        renewal.fault = CopyDatabaseInto(old, building);
    }
    if (renewal.fault == SqliteFault::None && !NothingAt(path)) {
        renewal.replaced = true;
        errno = 0;
        renewal.replacementMovedTo = SetPathAside(path, "replaced", CurrentClock().CalendarSeconds());
        if (renewal.replacementMovedTo.empty()) {
            renewal.fault = SqliteFaultOfSystemError(errno);
        } else if (!MoveJournalsWith(path, renewal.replacementMovedTo)) {
            renewal.fault = SqliteFaultOfSystemError(errno);
        }
    }
    if (renewal.fault == SqliteFault::None) {
        errno = 0;
        if (!building.StillHere() || !PublishFile(building.Path(), path, PublishMode::KeepContent)) {
            // Another program put something at the path meanwhile, or the system refused.
            renewal.fault = errno != 0 ? SqliteFaultOfSystemError(errno) : SqliteFault::CannotOpen;
        }
    }
    building.Finish();
    if (renewal.fault == SqliteFault::None) {
        auto binding = std::make_shared<Binding>();
        binding->table = moved->table;
        Creation creation;
        const StoreOpenError error = OpenBinding(*binding, path, creation, SqliteBase::kDefaultBusyTimeoutMs);
        if (error == StoreOpenError::None) {
            renewal.madeAnew = true;
            std::lock_guard lock(mutex_);
            binding_ = std::move(binding);
        } else {
            renewal.fault = error == StoreOpenError::Busy ? SqliteFault::Busy : SqliteFault::CannotOpen;
        }
    }
    // A renewal that keeps failing is told once for the file.
    const bool tell = renewal.madeAnew || failureTold_.lock() != moved;
    if (!renewal.madeAnew) {
        failureTold_ = moved;
    }
    if (tell && renewalReport_) {
        renewalReport_(renewal);
    }
    return renewal.madeAnew;
}

void KeyValueTable::Close()
{
    // A file removed or replaced under the table is made anew first, so that nothing it held is lost with the
    // connection.
    if (const std::shared_ptr<const Binding> current = Current();
        current != nullptr && SqliteFileHasMoved(current->store->Handle())) {
        RenewMoved(current);
    }
    std::shared_ptr<const Binding> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(binding_);
    }
    // The connection closes here, or when the last operation still using it ends.
}

bool KeyValueTable::IsOpen() const
{
    return Current() != nullptr;
}

std::shared_ptr<const KeyValueTable::Binding> KeyValueTable::Current() const
{
    std::lock_guard lock(mutex_);
    return binding_;
}

std::shared_ptr<SqliteBase> KeyValueTable::GetStore() const
{
    if (auto binding = Current()) {
        return binding->store;
    }
    static const auto placeholder = std::make_shared<SqliteBase>();
    return placeholder;
}

std::string KeyValueTable::TableName() const
{
    auto binding = Current();
    return binding != nullptr ? binding->table : std::string();
}

std::string KeyValueTable::Get(std::string_view key, bool* found) const
{
    if (found != nullptr) {
        *found = false;
    }
    auto binding = Current();
    if (key.empty() || binding == nullptr) {
        return {};
    }
    SqlStatement statement;
    if (!SelectValue(*binding, key, statement)) {
        return {};
    }
    if (found != nullptr) {
        *found = true;
    }
    return std::string(statement.ColumnText(0));
}

bool KeyValueTable::SelectValue(const Binding& binding, std::string_view key, SqlStatement& statement)
{
    return statement.Prepare(*binding.store, "SELECT val FROM " + binding.quotedTable + " WHERE key=?") &&
           statement.BindText(1, key) && statement.Step() == kSqlRow;
}

bool KeyValueTable::WriteValue(std::string_view key, bool asBlob, const void* data, size_t size)
{
    if (key.empty()) {
        return false;
    }
    return ChangeRenewingMoved([&](const Binding& on) {
        SqlStatement statement(*on.store, "INSERT OR REPLACE INTO " + on.quotedTable + " (key,val) VALUES (?,?)");
        bool bound = asBlob ? statement.BindBlob(2, data, size)
                            : statement.BindText(2, std::string_view(static_cast<const char*>(data), size));
        return statement.BindText(1, key) && bound && statement.Run();
    });
}

bool KeyValueTable::Set(std::string_view key, std::string_view value)
{
    // A view of no characters may carry a null pointer; an empty text is stored all the same.
    return WriteValue(key, false, value.empty() ? "" : value.data(), value.size());
}

bool KeyValueTable::SetFloat(std::string_view key, float value)
{
    return Set(key, FixedSixDecimals(static_cast<double>(value)));
}

bool KeyValueTable::SetDouble(std::string_view key, double value)
{
    return Set(key, FixedSixDecimals(value));
}

std::string KeyValueTable::DoubleText(double value)
{
    return FixedSixDecimals(value);
}

SqliteFault KeyValueTable::SetTexts(std::span<const KeyText> values, const StoreLockWait& wait)
{
    auto binding = Current();
    if (binding == nullptr) {
        return SqliteFault::CannotOpen;
    }
    if (values.empty()) {
        return SqliteFault::None;
    }
    if (std::any_of(values.begin(), values.end(), [](const KeyText& value) { return value.key.empty(); })) {
        return SqliteFault::Refused;
    }
    // A file removed or replaced under the table is made anew first: the texts go there, with everything it held.
    if (SqliteFileHasMoved(binding->store->Handle()) && RenewMoved(binding)) {
        binding = Current();
        if (binding == nullptr) {
            return SqliteFault::CannotOpen;
        }
    }
    LockWaiting waiting;
    waiting.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(wait.limitMs, 0));
    waiting.wait = &wait;
    waiting.path = binding->store->Path();
    SqliteBase connection;
    if (!connection.OpenExisting(waiting.path)) {
        return SqliteFault::CannotOpen;
    }
    // Replaces the connection's own busy timeout.
    sqlite3_busy_handler(connection.Handle(), WaitWhileLocked, &waiting);
    // One statement is one transaction: every row or none.
    std::string text = "INSERT OR REPLACE INTO " + binding->quotedTable + " (key,val) VALUES ";
    for (size_t i = 0; i < values.size(); ++i) {
        text += i == 0 ? "(?,?)" : ",(?,?)";
    }
    SqlStatement statement(connection, text);
    if (!statement.IsValid()) {
        // Preparing reads the schema, which waits for a lock as a write does.
        return SqliteFaultOfResult(sqlite3_errcode(connection.Handle()), sqlite3_system_errno(connection.Handle()));
    }
    int parameter = 1;
    for (const KeyText& value : values) {
        // A view of no characters may carry a null pointer; an empty text is stored all the same.
        if (!statement.BindText(parameter, value.key) ||
            !statement.BindText(parameter + 1, value.text.empty() ? std::string_view("") : value.text)) {
            return SqliteFault::Refused;
        }
        parameter += 2;
    }
    int result = statement.Step();
    if (result == kSqlDone && !statement.Finalize()) {
        result = sqlite3_errcode(connection.Handle());
    }
    return SqliteFaultOfResult(result, sqlite3_system_errno(connection.Handle()));
}

bool KeyValueTable::SetBool(std::string_view key, bool value)
{
    return Set(key, value ? "1" : "0");
}

int32_t KeyValueTable::GetBinary(std::string_view key, std::vector<uint8_t>& bytes) const
{
    auto binding = Current();
    if (key.empty() || binding == nullptr) {
        return 0;
    }
    SqlStatement statement;
    if (!SelectValue(*binding, key, statement)) {
        return 0;
    }
    size_t size = 0;
    const uint8_t* data = statement.ColumnBlob(0, size);
    if (data == nullptr) {
        return 0;
    }
    bytes.insert(bytes.end(), data, data + size);
    return static_cast<int32_t>(size);  // SQLite's values hold fewer than 2^31 bytes
}

bool KeyValueTable::SetBinary(std::string_view key, const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    return WriteValue(key, true, data, size);
}

std::shared_ptr<FixedBuffer> KeyValueTable::GetBuffer(std::string_view key) const
{
    auto binding = Current();
    if (key.empty() || binding == nullptr) {
        return nullptr;
    }
    SqlStatement statement;
    if (!SelectValue(*binding, key, statement)) {
        return nullptr;
    }
    size_t size = 0;
    const uint8_t* data = statement.ColumnBlob(0, size);
    if (data == nullptr) {
        return nullptr;
    }
    auto buffer = std::make_shared<FixedBuffer>();
    if (!buffer->Assign(data, size)) {
        return nullptr;
    }
    return buffer;
}

bool KeyValueTable::SetBuffer(std::string_view key, std::shared_ptr<FixedBuffer> buffer)
{
    if (buffer == nullptr) {
        return Remove(key);
    }
    return SetBinary(key, buffer->Data(), static_cast<size_t>(buffer->Size()));
}

bool KeyValueTable::Remove(std::string_view key)
{
    if (key.empty()) {
        return false;
    }
    return ChangeRenewingMoved([key](const Binding& on) {
        SqlStatement statement(*on.store, "DELETE FROM " + on.quotedTable + " WHERE key=?");
        return statement.BindText(1, key) && statement.Run();
    });
}

bool KeyValueTable::RemoveByPrefix(std::string_view prefix, uint64_t limit)
{
    return ChangeRenewingMoved([prefix, limit](const Binding& on) {
        // The prefix is compared as bytes: a blob's length counts bytes, and blobs compare byte for byte.
        std::string text = "DELETE FROM " + on.quotedTable + " WHERE key IN (SELECT key FROM " + on.quotedTable;
        if (!prefix.empty()) {
            text += " WHERE substr(CAST(key AS BLOB),1,length(?1))=?1";
        }
        text += " ORDER BY key";
        if (limit != 0) {
            text += " LIMIT " + std::to_string(std::min<uint64_t>(limit, INT64_MAX));
        }
        text += ")";
        if (prefix.empty()) {
            return on.store->Exec(text);
        }
        SqlStatement statement(*on.store, text);
        return statement.BindBlob(1, prefix.data(), prefix.size()) && statement.Run();
    });
}

int64_t KeyValueTable::Count() const
{
    auto binding = Current();
    if (binding == nullptr) {
        return -1;
    }
    SqlStatement statement(*binding->store, "SELECT COUNT(*) FROM " + binding->quotedTable);
    if (!statement.IsValid() || statement.Step() != kSqlRow) {
        return -1;
    }
    return statement.ColumnInt64(0);
}

}  // namespace Velkor
