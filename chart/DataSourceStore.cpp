/*
 * Opens ".zde" files from one directory on demand and keeps them by name, so a repeated Open
 * returns the same object. The map owns the sources, while the use list orders the open ones for
 * eviction, oldest first. A name that fails to open stays in the map as null, outside the use
 * list, and is not tried again until CloseSource or CloseAll drops it.
 */
#include "base/Text.h"
#include "chart/CellStore.h"
#include "chart/ChartDirectory.h"
#include "chart/DataSource.h"

namespace Velkor {

DataSourceStore::DataSourceStore() = default;

DataSourceStore::~DataSourceStore()
{
    CloseAll();
}

void DataSourceStore::SetDirectory(std::string_view directory)
{
    CloseAll();
    directory_ = JoinPath(directory);
}

void DataSourceStore::CloseAll()
{
    // Destroying a source closes its database.
    sources_.clear();
    useList_.clear();
}

DataSource* DataSourceStore::Open(const std::string& name)
{
    const auto found = sources_.find(name);
    if (found != sources_.end()) {
        if (found->second) {
            RemoveFromUseList(useList_, name);
            AppendToUseList(useList_, name);
        }
        return found->second.get();
    }
    std::unique_ptr<DataSource> source = std::make_unique<DataSource>();
    const std::string path = FindChartFile(directory_, name + ".zde");
    if (path.empty() || !source->Open(path)) {
        sources_.emplace(name, nullptr);
        return nullptr;
    }
    if (useList_.size() >= kMaxOpenSources) {
        // Copied because removing the name destroys the front element. Erasing the source ends the
        // life of pointers Open returned for it.
        const std::string oldest = useList_.front();
        RemoveFromUseList(useList_, oldest);
        sources_.erase(oldest);
    }
    AppendToUseList(useList_, name);
    DataSource* opened = source.get();
    sources_.emplace(name, std::move(source));
    return opened;
}

void DataSourceStore::CloseSource(std::string_view name)
{
    const auto found = sources_.find(name);
    if (found == sources_.end()) {
        return;
    }
    RemoveFromUseList(useList_, name);
    sources_.erase(found);
}

}  // namespace Velkor
