// A write to a data source file that stands or falls as a whole: the file opened, a transaction begun, rolled back
// unless committed, and the file closed at the end. The list and tool stores of the overlays write through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chart/DataSource.h"

namespace Velkor {

class DataSourceLayer;

class DataSourceWrite {
public:
    // Opens the file at the path through file.Open (so a subclass checks its layout), checks that SQLite's
    // structural check finds no damage (a damaged file is never written) and begins a transaction. The file object
    // must outlive this write.
    DataSourceWrite(DataSource& file, const std::string& path);
    // Rolls back an uncommitted transaction, then closes the file.
    ~DataSourceWrite();
    DataSourceWrite(const DataSourceWrite&) = delete;
    DataSourceWrite& operator=(const DataSourceWrite&) = delete;

    // True once the file is open and the transaction begun.
    bool Ready() const { return guard_ != nullptr; }
    // False when not ready or when "commit" fails (the transaction is then rolled back).
    bool Commit();

private:
    DataSource& file_;
    std::unique_ptr<TransactionGuard> guard_;
};

// The index of the named field in the layer's field list (letter case ignored); -1 when absent.
int32_t FieldIndex(DataSourceLayer& layer, std::string_view name);

}  // namespace Velkor
