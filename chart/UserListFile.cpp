#include "chart/UserListFile.h"

#include <unistd.h>

#include <map>
#include <utility>

#include "base/FieldInfo.h"
#include "base/FileSystem.h"
#include "chart/ChartSet.h"
#include "chart/DataSourceLayer.h"
#include "chart/SpaceServices.h"

namespace Velkor {

namespace {

struct ListField {
    const char* name;
    uint8_t kind;
};

// The layout's fields in column order.
constexpr ListField kListFields[] = {
    {"OrderNumber", kFieldInt}, {"Name", kFieldText}, {"PRIM", kFieldInt},       {"GEOM", kFieldBlob},
    {"Last", kFieldInt64},      {"Json", kFieldText}, {"Reserved1", kFieldText}, {"Reserved2", kFieldBlob},
};

bool HasListLayout(DataSourceLayer* layer)
{
    if (layer == nullptr || layer->Kind() != LayerKind::AttributesOnly) {
        return false;
    }
    const FieldList* fields = layer->Fields();
    if (fields == nullptr) {
        return false;
    }
    for (const ListField& field : kListFields) {
        if (fields->IndexOf(field.name) < 0) {
            return false;
        }
    }
    return true;
}

void DeleteFile(const std::string& path)
{
    if (!path.empty()) {
        ::unlink(ToNativePath(path).c_str());
    }
}

struct RegistryEntry {
    std::function<void()> onRemoved;
    std::function<void()> onUpdated;
};

std::map<std::string, RegistryEntry>& Registry()
{
    static std::map<std::string, RegistryEntry> registry;
    return registry;
}

std::function<void(int32_t, int32_t)>& Notifier()
{
    static std::function<void(int32_t, int32_t)> notifier;
    return notifier;
}

int32_t ClampCount(size_t count)
{
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
}

}  // namespace

UserListFile::~UserListFile()
{
    Close();
}

void UserListFile::Close()
{
    defaultLayer_ = nullptr;
    DataSource::Close();
}

bool UserListFile::Open(const std::string& path)
{
    const std::string wanted = path;  // the argument may be Path() itself, which Close clears
    Close();
    if (!DataSource::Open(wanted)) {
        return false;
    }
    DataSourceLayer* layer = Layer(0);
    if (!HasListLayout(layer)) {
        Close();
        return false;
    }
    defaultLayer_ = layer;
    return true;
}

bool UserListFile::Create(const std::string& path)
{
    const std::string wanted = path;
    Close();
    if (!DataSource::Create(wanted)) {
        DeleteFile(wanted);
        return false;
    }
    FieldList fields;
    for (const ListField& field : kListFields) {
        fields.AddField(field.name, field.kind);
    }
    DataSourceLayer* layer = CreateLayer(kLayerName, fields);
    if (layer == nullptr) {
        Close();
        DeleteFile(wanted);
        return false;
    }
    defaultLayer_ = layer;
    return true;
}

void RegisterUserListFile(const std::string& fileName, std::function<void()> onRemoved, std::function<void()> onUpdated)
{
    RegistryEntry& entry = Registry()[fileName];
    entry.onRemoved = std::move(onRemoved);
    entry.onUpdated = std::move(onUpdated);
}

void UserListFilesChanged(const std::set<std::string>& names, bool updated)
{
    const std::map<std::string, RegistryEntry>& registry = Registry();
    for (const std::string& name : names) {
        const auto found = registry.find(name);
        if (found == registry.end()) {
            continue;
        }
        const std::function<void()>& callback = updated ? found->second.onUpdated : found->second.onRemoved;
        if (callback) {
            callback();
        }
    }
    if (!updated) {
        return;
    }
    const ChartSet& chartSet = ChartSet::Instance();
    if (chartSet.DownloadMode() != ChartDownloadMode::AllFiles) {
        return;
    }
    SpaceService* space = InstalledSpaceService();
    int32_t present = 0;
    for (const auto& [name, cell] : chartSet.Cells()) {
        std::string file;
        if (cell->Kind == CatalogEntryKind::Cell) {
            file = name + ".znc";
        } else if (cell->Kind == CatalogEntryKind::DataSource) {
            file = name + ".zde";
        } else {
            continue;
        }
        SpaceFileEntry entry;
        if (space != nullptr && space->FindFile(file, entry) && entry.IsPresentLocally()) {
            ++present;
        }
    }
    if (const std::function<void(int32_t, int32_t)>& notifier = Notifier()) {
        notifier(present, ClampCount(chartSet.Cells().size()));
    }
}

void SetChartDownloadNotifier(std::function<void(int32_t present, int32_t total)> notifier)
{
    Notifier() = std::move(notifier);
}

}  // namespace Velkor
