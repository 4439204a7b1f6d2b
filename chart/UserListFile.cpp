/*
 * Decides whether a path holds a usable list file and opens it, turning each kind of failure into
 * a ListFileError. The path is judged by its directory entry first; then the data source opens it,
 * and after that come structure and layout. UserListFile::Open and Create both drop whatever was
 * open before they start, and the default layer pointer is held only while the file is open. Two
 * function-local statics, the registry of callbacks per file name and the download notifier, are
 * filled by the registering functions and read when the space reports changed files.
 */
#include "chart/UserListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "base/FieldInfo.h"
#include "base/FileSystem.h"
#include "base/WorkingFolderLinks.h"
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

// Open hands in Layer(0) unchecked, so a null layer has to be answered here before Kind() is
// called on it.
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

// The file begins with SQLite's header text: a database, whatever state the rest of it is in.
bool HasDatabaseHeader(const std::string& path)
{
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
    // O_NONBLOCK keeps the open from waiting for a writer when a FIFO stands at the path; it does
    // not alter reading a regular file.
    const int descriptor = OpenFileRefusingLinks(path, O_RDONLY | O_NONBLOCK);
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        // When fdopen fails it leaves the descriptor open, so it is closed by hand; after a
        // success fclose closes both.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    char start[sizeof kHeader] = {};
    // A file shorter than 16 bytes gives a short read and so counts as having no header.
    const bool read = std::fread(start, 1, sizeof start, file) == sizeof start;
    std::fclose(file);
    return read && std::memcmp(start, kHeader, sizeof kHeader) == 0;
}

// Why a data source did not open, from its open error.
ListFileError ErrorOfOpen(DataSourceOpenError error, const std::string& path)
{
    switch (error) {
    // No error from the data source itself means that an overriding Open refused the file
    // afterwards, as UserListFile::Open does for a layout it rejects.
    case DataSourceOpenError::None: return ListFileError::WrongLayout;
    case DataSourceOpenError::NoFile: return ListFileError::Missing;
    case DataSourceOpenError::CannotOpen: return ListFileError::CannotOpen;
    case DataSourceOpenError::NotADatabase:
        return HasDatabaseHeader(path) ? ListFileError::Damaged : ListFileError::NotADatabase;
    case DataSourceOpenError::NoRegistry:
    case DataSourceOpenError::UnnamedLayer:
    case DataSourceOpenError::DuplicateLayer: return ListFileError::WrongLayout;
    case DataSourceOpenError::RegistryUnreadable: return ListFileError::Damaged;
    }
    return ListFileError::CannotOpen;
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
    // A count of 3,000,000,000 becomes 2,147,483,647 instead of turning negative in the cast.
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
}

}  // namespace

std::string_view ListFileErrorText(ListFileError error)
{
    switch (error) {
    case ListFileError::None: return "can be used";
    case ListFileError::Missing: return "is missing";
    case ListFileError::Empty: return "is empty";
    case ListFileError::NotAFile: return "is not a file";
    case ListFileError::CannotOpen: return "cannot be opened";
    case ListFileError::NotADatabase: return "is not a database";
    case ListFileError::Damaged: return "is damaged";
    case ListFileError::WrongLayout: return "lacks the tables it must have";
    case ListFileError::CannotCreate: return "cannot be made";
    case ListFileError::Link: return "is a symbolic link";
    case ListFileError::InLinkedFolder: return "lies in a folder that is a symbolic link";
    }
    return "cannot be used";
}

ListFileError ListFilePresence(const std::string& path)
{
    std::string native = ToNativePath(path);
    // "lists/a.lst/" is cut to "lists/a.lst", so that a link at the path itself compares equal to
    // native below. The size test keeps a lone "/" whole.
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    if (const std::string link = LinkOnTheWay(native); !link.empty()) {
        return link == native ? ListFileError::Link : ListFileError::InLinkedFolder;
    }
    // stat follows symbolic links, so it may run only after the link check above has returned
    // nothing.
    struct stat info {};
    if (path.empty() || ::stat(native.c_str(), &info) != 0) {
        return ListFileError::Missing;
    }
    if (!S_ISREG(info.st_mode)) {
        return ListFileError::NotAFile;
    }
    return info.st_size == 0 ? ListFileError::Empty : ListFileError::None;
}

ListFileError OpenCheckedDataSource(DataSource& file, const std::string& path,
                                    const std::function<bool(const DataSource& file)>& hasLayout)
{
    file.Close();
    // Done before Open because SQLite takes a file of 0 bytes for a valid empty database; here it
    // is reported as Empty instead of failing later on its layout.
    const ListFileError presence = ListFilePresence(path);
    if (presence != ListFileError::None) {
        return presence;
    }
    if (!file.Open(path)) {
        return ErrorOfOpen(file.LastOpenError(), path);
    }
    ListFileError error = ListFileError::None;
    // The structural check comes first, so hasLayout is called only on a file that passed it.
    if (!file.IsIntact()) {
        error = ListFileError::Damaged;
    } else if (hasLayout && !hasLayout(file)) {
        error = ListFileError::WrongLayout;
    }
    if (error != ListFileError::None) {
        file.Close();
    }
    return error;
}

UserListFile::~UserListFile()
{
    Close();
}

void UserListFile::Close()
{
    // The layer belongs to the open data source, so the pointer is dropped before the source
    // closes. listError_ is left alone, which keeps the reason of a failed Open readable
    // afterwards.
    defaultLayer_ = nullptr;
    DataSource::Close();
}

bool UserListFile::Open(const std::string& path)
{
    const std::string wanted = path;  // the argument may be Path() itself, which Close clears
    Close();
    if (!DataSource::Open(wanted)) {
        listError_ = ErrorOfOpen(LastOpenError(), wanted);
        return false;
    }
    DataSourceLayer* layer = Layer(0);
    if (!HasListLayout(layer)) {
        Close();
        listError_ = ListFileError::WrongLayout;
        return false;
    }
    listError_ = ListFileError::None;
    defaultLayer_ = layer;
    return true;
}

bool UserListFile::Create(const std::string& path, PublishMode mode)
{
    const std::string wanted = path;
    Close();
    // The callback builds the layer in the file it is given, with the fields in the order of
    // kListFields, and a null layer makes it report failure. defaultLayer_ is not set here: Open
    // is the one place that fills it.
    return CreateWhole(wanted, mode, [](DataSource& file) {
        FieldList fields;
        for (const ListField& field : kListFields) {
            fields.AddField(field.name, field.kind);
        }
        return file.CreateLayer(kLayerName, fields) != nullptr;
    });
}

void RegisterUserListFile(const std::string& fileName, std::function<void()> onRemoved, std::function<void()> onUpdated)
{
    // Registering a name again replaces both of its callbacks. Either may be empty and is then
    // skipped when changes are reported.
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
        // The callback runs through a reference into the registry, so it must not register its own
        // name again while it runs: that would replace the function being executed.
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
            // Entries of other kinds are not looked up, yet they are part of the total passed to
            // the notifier, so present can stay below the total.
            continue;
        }
        SpaceFileEntry entry;
        // Without an installed space service nothing is found, and the notifier still runs, with 0
        // present.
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
