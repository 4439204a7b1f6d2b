#include "base/SqliteBase.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/FolderAccessVfs.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"

namespace Velkor {

int64_t SqliteMemoryInUse()
{
    return static_cast<int64_t>(sqlite3_memory_used());
}

std::string QuoteIdentifier(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '`';
    for (char c : name) {
        quoted += c;
        if (c == '`') {
            quoted += '`';
        }
    }
    quoted += '`';
    return quoted;
}

SqliteBase::~SqliteBase()
{
    path_.clear();
    CloseConnection();
}

bool SqliteBase::Open(const std::string& path)
{
    return OpenConnection(path, true);
}

bool SqliteBase::OpenExisting(const std::string& path)
{
    return OpenConnection(path, false);
}

bool SqliteBase::OpenConnection(const std::string& path, bool create)
{
    std::string wanted = path;  // the argument may be path_ itself, which Close clears
    Close();
    openError_ = StoreOpenError::None;
    if (wanted.find('\0') != std::string::npos) {
        openError_ = StoreOpenError::BadArgument;
        return false;
    }
    // SQLite reads a name that begins with "file:" as a URI; a relative file of such a name is meant literally.
    std::string native = ToNativePath(wanted);
    if (native.compare(0, 5, "file:") == 0) {
        native.insert(0, "./");
    }
    if (create) {
        // A new database is made here rather than by SQLite, with the access of its folder (MakeNewFile), which
        // SQLite gives the journals it makes beside it; SQLite opens it as the empty database it is. Where something
        // stands at the path already, SQLite opens that as before.
        const int made = MakeNewFile(native, O_RDWR);
        if (made >= 0) {
            ::close(made);
        }
    }
    sqlite3* connection = nullptr;
    // Never through a symbolic link at the file's name or at a folder below the working folder
    // (base/WorkingFolderLinks.h): SQLite refuses a link anywhere in the path it is given, which is the resolved one.
    // The files SQLite makes beside it are given the folder's access (base/FolderAccessVfs.h).
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW;
    int result = sqlite3_open_v2(PathRefusingLinks(native).c_str(), &connection, flags, FolderAccessVfsName());
    if (result != SQLITE_OK || connection == nullptr) {
        sqlite3_close_v2(connection);  // a failed open may still hand back a handle to release
        openError_ = StoreOpenError::CannotOpen;
        return false;
    }
    sqlite3_busy_timeout(connection, kDefaultBusyTimeoutMs);
    connection_ = connection;
    path_ = std::move(wanted);
    return true;
}

void SqliteBase::SetBusyTimeout(int milliseconds) const
{
    if (connection_ != nullptr) {
        sqlite3_busy_timeout(connection_, milliseconds);
    }
}

void SqliteBase::Close()
{
    path_.clear();
    CloseConnection();
}

void SqliteBase::CloseConnection()
{
    if (connection_ != nullptr) {
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
    }
}

bool SqliteBase::Exec(const std::string& text) const
{
    if (connection_ == nullptr) {
        return false;
    }
    // The text ends at its first NUL, as a C string would.
    SqlStatement statement(*this, std::string_view(text.c_str()));
    return statement.IsValid() && statement.Run();
}

bool SqliteBase::SetCacheSize() const
{
    return Exec("PRAGMA cache_size=" + std::to_string(6000) + ";");
}

bool SqliteBase::Begin() const
{
    return Exec("begin");
}

bool SqliteBase::Commit() const
{
    return Exec("commit");
}

bool SqliteBase::Rollback() const
{
    return Exec("rollback");
}

void SqliteBase::ReleaseMemory() const
{
    if (connection_ != nullptr) {
        sqlite3_db_release_memory(connection_);
    }
}

bool SqliteBase::InTransaction() const
{
    return connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0;
}

bool SqliteBase::TableExists(std::string_view type, std::string_view name) const
{
    if (connection_ == nullptr || name.empty()) {
        return false;
    }
    SqlStatement statement(*this, "SELECT count(*) FROM `sqlite_master` WHERE `type` = ?1 AND Lower(`name`) = ?2");
    if (!statement.IsValid() || !statement.BindText(1, type) || !statement.BindText(2, AsciiToLowerText(name))) {
        return false;
    }
    int64_t count = statement.Step() == kSqlRow ? statement.ColumnInt64(0) : 0;
    return statement.Finalize() && count > 0;
}

bool SqliteBase::IsReadOnly() const
{
    return connection_ == nullptr || sqlite3_db_readonly(connection_, "main") != 0;
}

bool SqliteBase::IsIntact(bool checkIndexes) const
{
    // The check first, so that a hot journal left by a crash has been rolled back before the size is compared.
    SqlStatement check(*this, checkIndexes ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
    if (!check.IsValid() || check.Step() != kSqlRow || check.ColumnText(0) != "ok" || !check.Finalize()) {
        return false;
    }
    // A file cut short inside pages that hold no rows passes the check, so its length is compared with the page
    // count. A database in write-ahead mode keeps recent pages in its log instead.
    SqlStatement mode(*this, "PRAGMA journal_mode");
    if (mode.Step() == kSqlRow && EqualsIgnoreAsciiCase(mode.ColumnText(0), "wal")) {
        return true;
    }
    SqlStatement pages(*this, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    sqlite3_file* file = nullptr;
    sqlite3_int64 fileSize = -1;
    if (pages.Step() != kSqlRow ||
        sqlite3_file_control(connection_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK) {
        return false;
    }
    return fileSize >= pages.ColumnInt64(0);
}

int SqliteBase::LastResultCode() const
{
    return connection_ != nullptr ? sqlite3_errcode(connection_) & 0xFF : SQLITE_MISUSE;
}

int SqliteBase::LastSystemError() const
{
    return connection_ != nullptr ? sqlite3_system_errno(connection_) : 0;
}

SqlStatement::SqlStatement(const SqliteBase& database, std::string_view text)
{
    Prepare(database, text);
}

SqlStatement::~SqlStatement()
{
    Finalize();
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept : statement_(other.statement_)
{
    other.statement_ = nullptr;
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept
{
    if (this != &other) {
        Finalize();
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

bool SqlStatement::Prepare(const SqliteBase& database, std::string_view text)
{
    Finalize();
    if (database.Handle() == nullptr || text.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(database.Handle(), text.data(), static_cast<int>(text.size()), &statement, nullptr);
    if (result != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return false;
    }
    statement_ = statement;
    return true;
}

bool SqlStatement::BindText(int index, std::string_view text)
{
    if (statement_ == nullptr || text.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool SqlStatement::BindBlob(int index, const void* data, size_t size)
{
    if (statement_ == nullptr || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    return sqlite3_bind_blob(statement_, index, data, static_cast<int>(size), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqlStatement::BindInt64(int index, int64_t value)
{
    return statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool SqlStatement::BindDouble(int index, double value)
{
    return statement_ != nullptr && sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

bool SqlStatement::BindNull(int index)
{
    return statement_ != nullptr && sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

int SqlStatement::Step()
{
    return statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_MISUSE;
}

bool SqlStatement::Run()
{
    int result = Step();
    while (result == SQLITE_ROW) {
        result = Step();
    }
    bool finalized = Finalize();
    return result == SQLITE_DONE && finalized;
}

bool SqlStatement::Reset()
{
    if (statement_ == nullptr) {
        return false;
    }
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return true;
}

bool SqlStatement::Finalize()
{
    if (statement_ == nullptr) {
        return false;
    }
    int result = sqlite3_finalize(statement_);
    statement_ = nullptr;
    return result == SQLITE_OK;
}

int SqlStatement::ColumnCount() const
{
    return statement_ != nullptr ? sqlite3_column_count(statement_) : 0;
}

bool SqlStatement::ColumnIsNull(int column) const
{
    return column < 0 || column >= ColumnCount() || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqlStatement::ColumnInt64(int column) const
{
    return column >= 0 && column < ColumnCount() ? sqlite3_column_int64(statement_, column) : 0;
}

double SqlStatement::ColumnDouble(int column) const
{
    return column >= 0 && column < ColumnCount() ? sqlite3_column_double(statement_, column) : 0.0;
}

std::string_view SqlStatement::ColumnText(int column) const
{
    if (column < 0 || column >= ColumnCount()) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr || size <= 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(size)};
}

const uint8_t* SqlStatement::ColumnBlob(int column, size_t& size) const
{
    size = 0;
    if (column < 0 || column >= ColumnCount()) {
        return nullptr;
    }
    const void* bytes = sqlite3_column_blob(statement_, column);
    int count = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || count <= 0) {
        return nullptr;
    }
    size = static_cast<size_t>(count);
    return static_cast<const uint8_t*>(bytes);
}

}  // namespace Velkor
