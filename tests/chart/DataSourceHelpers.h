// Helpers of the data-source tests: the statements a connection runs, and raw reads of a file's rows.
#pragma once

#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/SqliteBase.h"

namespace Velkor::DataSourceTesting {

// Records the text of every statement the connection starts, in order, while it lives.
class StatementLog {
public:
    explicit StatementLog(const SqliteBase& database) : handle_(database.Handle())
    {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementLog::OnTrace, this);
    }
    ~StatementLog() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }
    void Clear() { texts_.clear(); }
    // The recorded texts without the savepoint statements that frame a feature's writes and without the R*Tree
    // module's own statements on its shadow tables.
    std::vector<std::string> Writes() const
    {
        std::vector<std::string> writes;
        for (const auto& text : texts_) {
            if (text.rfind("SAVEPOINT", 0) != 0 && text.rfind("RELEASE", 0) != 0 && text.rfind("ROLLBACK TO", 0) != 0 &&
                text.rfind("--", 0) != 0 && text.find("'main'.") == std::string::npos) {
                writes.push_back(text);
            }
        }
        return writes;
    }

private:
    static int OnTrace(unsigned kind, void* context, void* statement, void* text)
    {
        if (kind == SQLITE_TRACE_STMT && text != nullptr) {
            static_cast<StatementLog*>(context)->texts_.emplace_back(static_cast<const char*>(text));
        }
        return 0;
    }

    sqlite3* handle_;
    std::vector<std::string> texts_;
};

// Every row of a query, each row its columns as text joined by "|" (NULL as "NULL", blobs as hex).
inline std::vector<std::string> Rows(const SqliteBase& database, const std::string& query)
{
    std::vector<std::string> rows;
    SqlStatement statement(database, query);
    while (statement.Step() == kSqlRow) {
        std::string row;
        for (int column = 0; column < statement.ColumnCount(); ++column) {
            if (column > 0) {
                row += "|";
            }
            sqlite3_stmt* handle = statement.Handle();
            switch (sqlite3_column_type(handle, column)) {
            case SQLITE_NULL: row += "NULL"; break;
            case SQLITE_BLOB: {
                size_t size = 0;
                const uint8_t* bytes = statement.ColumnBlob(column, size);
                static const char kHex[] = "0123456789ABCDEF";
                row += "x'";
                for (size_t i = 0; i < size; ++i) {
                    row += kHex[bytes[i] >> 4];
                    row += kHex[bytes[i] & 15];
                }
                row += "'";
                break;
            }
            default: row += std::string(statement.ColumnText(column));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// The one value of a query as text ("" when there is no row).
inline std::string One(const SqliteBase& database, const std::string& query)
{
    std::vector<std::string> rows = Rows(database, query);
    return rows.empty() ? std::string() : rows.front();
}

}  // namespace Velkor::DataSourceTesting
