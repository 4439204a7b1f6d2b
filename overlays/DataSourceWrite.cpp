#include "overlays/DataSourceWrite.h"

#include "chart/DataSourceLayer.h"

namespace Velkor {

DataSourceWrite::DataSourceWrite(DataSource& file, const std::string& path) : file_(file)
{
    // A file that SQLite's structural check finds damaged is never written: it is kept as it is.
    if (!path.empty() && file_.Open(path) && file_.IsIntact() && file_.Begin()) {
        guard_ = std::make_unique<TransactionGuard>(file_);
    }
}

DataSourceWrite::~DataSourceWrite()
{
    guard_.reset();
    file_.Close();
}

bool DataSourceWrite::Commit()
{
    return guard_ != nullptr && guard_->Commit();
}

int32_t FieldIndex(DataSourceLayer& layer, std::string_view name)
{
    const FieldList* fields = layer.Fields();
    return fields != nullptr ? fields->IndexOf(name) : -1;
}

}  // namespace Velkor
