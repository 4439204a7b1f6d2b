// One connection to an SQLite database file, the statement operations every database user needs, and a small
// owning prepared statement.
//
// SQLite runs in its serialized threading mode, so single calls on a shared connection are safe from any thread;
// sequences that must not interleave (a transaction, a statement being stepped) stay on one thread or are guarded
// by the caller. Values always travel as bound parameters; only identifiers are spliced into statement texts, and
// then through QuoteIdentifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Velkor {

// Step results worth naming (SQLite's own codes).
constexpr int kSqlOk = 0;
constexpr int kSqlRow = 100;
constexpr int kSqlDone = 101;

// Why the last open of a database or of a key-value table failed; None after a successful open.
enum class StoreOpenError : uint8_t {
    None = 0,
    BadArgument,        // an empty path or table name, or one holding a NUL byte
    CannotOpen,         // SQLite could not open or create the file (a missing folder, no permission)
    ReadOnly,           // the file can only be read, or its folder cannot be written
    Damaged,            // the file is no sound SQLite database
    CannotCreateTable,  // the table could not be created in the file
    Busy,               // another connection holds the file locked
    NoPermission,       // the file may not be read (its permissions)
    ReadFailed,         // reading the file failed (an input or output error, no memory)
    Link,               // a symbolic link stands at the file's name, or at a folder on its way below the working
                        // folder (base/WorkingFolderLinks.h): nothing is opened through it
};

// The bytes SQLite holds on the heap for the whole process (page caches, statements, schemas of every connection):
// for tests and soak runs.
int64_t SqliteMemoryInUse();

// The identifier between back-quotes, each back-quote inside it doubled: `name`, `a``b`.
std::string QuoteIdentifier(std::string_view name);

class SqliteBase {
public:
    // How long a statement waits for another connection's lock before it reports busy, unless set otherwise.
    static constexpr int kDefaultBusyTimeoutMs = 1000;

    SqliteBase() = default;
    virtual ~SqliteBase();
    SqliteBase(const SqliteBase&) = delete;
    SqliteBase& operator=(const SqliteBase&) = delete;

    // Opens (or creates) the database file, read-write. Closes an open connection first. False leaves the wrapper
    // closed with an empty path and the reason kept (LastOpenError). A path holding a NUL byte is refused.
    virtual bool Open(const std::string& path);
    // As Open, but only a file that exists is opened: a missing one is never made (CannotOpen).
    bool OpenExisting(const std::string& path);
    // Why the last Open failed; None after a successful one and before any.
    StoreOpenError LastOpenError() const { return openError_; }
    // Clears the path and closes the connection. A statement left unfinalized keeps the connection alive until it
    // is finalized; the wrapper forgets it either way.
    virtual void Close();

    bool IsOpen() const { return connection_ != nullptr; }
    // How long a statement waits for another connection's lock before it reports busy (kDefaultBusyTimeoutMs from
    // Open on); nothing when closed.
    void SetBusyTimeout(int milliseconds) const;
    const std::string& Path() const { return path_; }
    // The open connection, or null.
    sqlite3* Handle() const { return connection_; }

    // Runs the first statement of the text to completion, discarding rows; later statements of the text are
    // ignored. False when closed, when the text holds no statement, or when any step fails.
    bool Exec(const std::string& text) const;
    // A page cache of 6000 pages.
    bool SetCacheSize() const;
    bool Begin() const;
    bool Commit() const;
    bool Rollback() const;
    // A transaction begun on the connection is open (false when closed).
    bool InTransaction() const;
    // Frees the pages of the connection's page cache that no statement holds: what is read next comes from the file
    // again. For a connection that keeps writing a growing file and seldom reads back what it wrote, whose cache
    // would otherwise grow with the file up to its limit. Nothing when closed.
    void ReleaseMemory() const;

    // True when the schema holds an object of the type (such as "table") whose name equals the given one without
    // regard to ASCII letter case. Type and name are bound as values, so any text is safe.
    bool TableExists(std::string_view type, std::string_view name) const;
    // The connection could open the file for reading only (true also when closed).
    bool IsReadOnly() const;
    // The file holds every page its header counts and SQLite's quick structural check of it reports no damage;
    // with checkIndexes, also every index holds exactly its table's rows (SQLite's full integrity check). Reads
    // the whole file.
    bool IsIntact(bool checkIndexes = false) const;
    // SQLite's primary result code of the connection's most recent statement (0 when it succeeded), such as
    // SQLITE_BUSY (5) or SQLITE_CORRUPT (11); SQLITE_MISUSE (21) when closed. Meaningful on the thread that ran the
    // statement, before any other statement runs on the connection.
    int LastResultCode() const;
    // The errno SQLite met in the connection's most recent failed operation on a file (0 when none, or closed); with
    // LastResultCode for SqliteFaultOfResult.
    int LastSystemError() const;

protected:
    std::string path_;
    sqlite3* connection_ = nullptr;
    StoreOpenError openError_ = StoreOpenError::None;

private:
    bool OpenConnection(const std::string& path, bool create);
    void CloseConnection();
};

// A prepared statement owned by value; finalized on destruction. Every operation on an empty statement fails
// quietly.
class SqlStatement {
public:
    SqlStatement() = default;
    // Prepares the first statement of the text; see IsValid.
    SqlStatement(const SqliteBase& database, std::string_view text);
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Replaces the statement by the first statement of the text; false when closed, when preparing fails or when
    // the text holds no statement.
    bool Prepare(const SqliteBase& database, std::string_view text);
    bool IsValid() const { return statement_ != nullptr; }
    sqlite3_stmt* Handle() const { return statement_; }

    // Parameters are numbered from 1. Texts and blobs are copied into the statement.
    bool BindText(int index, std::string_view text);
    bool BindBlob(int index, const void* data, size_t size);
    bool BindInt64(int index, int64_t value);
    bool BindDouble(int index, double value);
    bool BindNull(int index);

    // One step: kSqlRow, kSqlDone or an error code; an empty statement gives an error code.
    int Step();
    // Steps past every row, then finalizes; true when the last step finished the statement and finalizing
    // reported no error.
    bool Run();
    // Finalizes now; true when SQLite reported no error for the statement's last evaluation.
    bool Finalize();
    // Makes the statement ready to be stepped again from its start, its parameters cleared, for a statement that is
    // run many times; false for an empty statement.
    bool Reset();

    // Column readers for the row the last step stood on; columns are numbered from 0. Pointers and views stay
    // valid until the next step or finalize. A column outside the row reads as NULL.
    int ColumnCount() const;
    bool ColumnIsNull(int column) const;
    int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    // The text of the column's reported byte length; empty for NULL.
    std::string_view ColumnText(int column) const;
    // The blob's bytes and count; null and 0 for NULL or an empty blob.
    const uint8_t* ColumnBlob(int column, size_t& size) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace Velkor
