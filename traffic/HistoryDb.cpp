#include "traffic/HistoryDb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/FileSystem.h"
#include "base/SqliteBase.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

constexpr std::string_view kDayFileExtension = ".hdb";
constexpr std::string_view kCompanionExtension = ".txt";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int Decimal(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The index of a named field of the layer, or -1.
int32_t FieldIndex(DataSourceLayer* layer, std::string_view name)
{
    const FieldList* fields = layer != nullptr ? layer->Fields() : nullptr;
    return fields != nullptr ? fields->IndexOf(name) : -1;
}

int64_t BlobLength(const std::vector<uint8_t>& block)
{
    return static_cast<int64_t>(block.size());
}

// The native path without trailing separators.
std::string NativeWithoutSeparators(const std::string& path)
{
    std::string native = ToNativePath(path);
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

// What stands at the path before anything opens it: None for a file with content. A symbolic link at the path, or at
// a folder on its way below the working folder, is never followed.
DayFileFault Presence(const std::string& path)
{
    const std::string native = ToNativePath(path);
    const std::string linked = LinkOnTheWay(native);
    if (!linked.empty()) {
        return linked == NativeWithoutSeparators(native) ? DayFileFault::Link : DayFileFault::InLinkedFolder;
    }
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && lstat(native.c_str(), &link) == 0) {
            return DayFileFault::NotAFile;  // a link to nothing
        }
        if (error == ENOENT || error == ENOTDIR) {
            return DayFileFault::Missing;
        }
        return error == EACCES ? DayFileFault::NoPermission : DayFileFault::IoError;
    }
    if (!S_ISREG(info.st_mode)) {
        return DayFileFault::NotAFile;
    }
    return info.st_size == 0 ? DayFileFault::Empty : DayFileFault::None;
}

// The layer has every named field.
bool HasFields(DataSourceLayer* layer, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names) {
        if (FieldIndex(layer, name) < 0) {
            return false;
        }
    }
    return true;
}

// The table has the columns (back-quoted, comma-separated), as a statement that reads them finds them. result gets
// SQLite's answer when it does not.
bool TableHasColumns(const SqliteBase& source, std::string_view table, std::string_view columns, int& result)
{
    SqlStatement read(source, "SELECT " + std::string(columns) + " FROM `" + std::string(table) + "` LIMIT 0");
    if (read.IsValid()) {
        return true;
    }
    result = source.LastResultCode();
    return false;
}

DayFileCheck& DayFileCheckSlot()
{
    static DayFileCheck check;
    return check;
}

SqliteFault CheckDayFile(const std::string& path, bool forWriting, bool wholeCheck)
{
    const DayFileCheck& check = DayFileCheckSlot();
    return check ? check(path, forWriting, wholeCheck) : CheckSqliteFile(path, forWriting, wholeCheck);
}

// Renames the entry without replacing one that stands at the new name; false when it could not be moved.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: the name is checked first.
    struct stat info {};
    return lstat(to.c_str(), &info) != 0 && std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool IsDayFileDamage(DayFileFault fault)
{
    return fault == DayFileFault::NotAFile || fault == DayFileFault::NotADatabase || fault == DayFileFault::Damaged ||
           fault == DayFileFault::WrongLayout || fault == DayFileFault::Link;
}

DayFileFault DayFileFaultOf(SqliteFault fault)
{
    switch (fault) {
    case SqliteFault::None: return DayFileFault::None;
    case SqliteFault::Damaged: return DayFileFault::Damaged;
    case SqliteFault::NotADatabase: return DayFileFault::NotADatabase;
    case SqliteFault::Busy: return DayFileFault::Busy;
    case SqliteFault::NoPermission: return DayFileFault::NoPermission;
    case SqliteFault::IoError: return DayFileFault::IoError;
    case SqliteFault::DiskFull: return DayFileFault::DiskFull;
    case SqliteFault::NoMemory: return DayFileFault::NoMemory;
    case SqliteFault::CannotOpen: return DayFileFault::CannotOpen;
    case SqliteFault::ReadOnly: return DayFileFault::ReadOnly;
    case SqliteFault::Refused: return DayFileFault::CannotOpen;
    case SqliteFault::Moved: return DayFileFault::Moved;
    }
    return DayFileFault::CannotOpen;
}

DayFileFault DayFileFaultOfFile(SqliteFault fault, const std::string& path, bool wholeCheck)
{
    const DayFileFault said = DayFileFaultOf(fault);
    if (said != DayFileFault::NoMemory) {
        return said;
    }
    // A damaged record that asks for more memory than SQLite ever allocates says so at every open; a shortage of the
    // moment has passed by the next one (or is still there, and the file is tried again later all the same).
    const SqliteFault again = CheckDayFile(path, false, wholeCheck);
    if (again == SqliteFault::NoMemory) {
        return DayFileFault::Damaged;
    }
    return IsSqliteDamage(again) ? DayFileFaultOf(again) : DayFileFault::NoMemory;
}

void SetDayFileCheck(DayFileCheck check)
{
    DayFileCheckSlot() = std::move(check);
}

std::string_view DayFileFaultText(DayFileFault fault)
{
    switch (fault) {
    case DayFileFault::None: return "can be used";
    case DayFileFault::Missing: return "is missing";
    case DayFileFault::Empty: return "is empty";
    case DayFileFault::NotAFile: return "is not a file";
    case DayFileFault::NotADatabase: return SqliteFaultText(SqliteFault::NotADatabase);
    case DayFileFault::Damaged: return SqliteFaultText(SqliteFault::Damaged);
    case DayFileFault::WrongLayout: return "lacks the tables a day file must have";
    case DayFileFault::Busy: return SqliteFaultText(SqliteFault::Busy);
    case DayFileFault::NoPermission: return SqliteFaultText(SqliteFault::NoPermission);
    case DayFileFault::IoError: return SqliteFaultText(SqliteFault::IoError);
    case DayFileFault::DiskFull: return SqliteFaultText(SqliteFault::DiskFull);
    case DayFileFault::NoMemory: return SqliteFaultText(SqliteFault::NoMemory);
    case DayFileFault::CannotOpen: return SqliteFaultText(SqliteFault::CannotOpen);
    case DayFileFault::CannotCreate: return "cannot be made";
    case DayFileFault::ReadOnly: return SqliteFaultText(SqliteFault::ReadOnly);
    case DayFileFault::Moved: return SqliteFaultText(SqliteFault::Moved);
    case DayFileFault::Link: return "is a symbolic link";
    case DayFileFault::InLinkedFolder: return "lies in a folder that is a symbolic link";
    }
    return "cannot be used";
}

const std::string* HistoryCompanion::Find(uint32_t mmsi) const
{
    for (const auto& entry : entries) {
        if (entry.first == mmsi) {
            return &entry.second;
        }
    }
    return nullptr;
}

void HistoryCompanion::Clear()
{
    path.clear();
    entries.clear();
}

bool ReadJsonFile(const std::string& path, nlohmann::json& value)
{
    value = nullptr;
    const int descriptor = OpenFileRefusingLinks(path, O_RDONLY | O_NONBLOCK);
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        return false;
    }
    std::string text;
    char chunk[4096];
    bool tooLarge = false;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) {
            break;
        }
        if (text.size() + got > kCompanionSizeLimit) {
            tooLarge = true;
            break;
        }
        text.append(chunk, got);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) {
        return false;
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return false;
    }
    value = std::move(parsed);
    return true;
}

bool WriteJsonFile(const std::string& path, const nlohmann::json& value)
{
    // Written whole beside the path, synced and renamed into place: a crash or a power cut leaves the old text or
    // the new one.
    return WriteFileReplacing(path, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool LoadJsonArrayFile(HistoryCompanion& companion, const std::string& path)
{
    companion.entries.clear();
    companion.path = path;
    nlohmann::json value;
    if (path.empty() || !ReadJsonFile(path, value)) {
        return false;
    }
    if (!value.is_array() || value.size() % 2 != 0) {
        return false;
    }
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (size_t k = 0; k + 1 < value.size(); k += 2) {
        const nlohmann::json& number = value[k];
        const nlohmann::json& name = value[k + 1];
        if (!number.is_number_integer() || !name.is_string()) {
            return false;
        }
        uint64_t mmsi = 0;
        if (number.is_number_unsigned()) {
            mmsi = number.get<uint64_t>();
        } else {
            int64_t signedValue = number.get<int64_t>();
            if (signedValue < 0) {
                return false;
            }
            mmsi = static_cast<uint64_t>(signedValue);
        }
        if (mmsi > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        const auto key = static_cast<uint32_t>(mmsi);
        bool known = false;
        for (auto& entry : entries) {
            if (entry.first == key) {
                entry.second = name.get<std::string>();
                known = true;
                break;
            }
        }
        if (!known) {
            entries.emplace_back(key, name.get<std::string>());
        }
    }
    companion.entries = std::move(entries);
    return true;
}

bool AddCompanionEntry(HistoryCompanion& companion, uint32_t mmsi, const std::string& name)
{
    if (mmsi == 0 || mmsi == kNoMmsi || companion.path.empty()) {
        return false;
    }
    std::vector<std::pair<uint32_t, std::string>> entries = companion.entries;
    bool known = false;
    for (auto& entry : entries) {
        if (entry.first == mmsi) {
            if (name.empty() || name == entry.second) {
                return false;
            }
            entry.second = name;
            known = true;
            break;
        }
    }
    if (!known) {
        entries.emplace_back(mmsi, name);
    }
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : entries) {
        array.push_back(entry.first);
        array.push_back(entry.second);
    }
    if (!WriteJsonFile(companion.path, array)) {
        return false;
    }
    companion.entries = std::move(entries);
    return true;
}

bool HistoryNameDate(std::string_view name, int& year, int& month, int& day)
{
    if (name.size() < 8) {
        return false;
    }
    if (name.find('_') == std::string_view::npos && name.size() != 8) {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - 8);
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    const int y = Decimal(digits.substr(0, 4));
    const int m = Decimal(digits.substr(4, 2));
    const int d = Decimal(digits.substr(6, 2));
    if (LocalMidnightOfDate(y, m, d) < 0) {
        return false;
    }
    year = y;
    month = m;
    day = d;
    return true;
}

int64_t LocalMidnightOfDate(int year, int month, int day)
{
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        return -1;
    }
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    const time_t midnight = mktime(&local);
    if (midnight == static_cast<time_t>(-1) || midnight < 0) {
        return -1;
    }
    // mktime moves an impossible date on to a real one (30 February becomes 1 or 2 March).
    if (local.tm_year != year - 1900 || local.tm_mon != month - 1 || local.tm_mday != day) {
        return -1;
    }
    return static_cast<int64_t>(midnight);
}

std::string DayFileName(int64_t midnight)
{
    const auto seconds = static_cast<time_t>(midnight);
    struct tm local = {};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%Y%m%d", &local);
    return std::string(text, length);
}

void ListHistoryFiles(std::set<std::string>& names)
{
    const std::string& folder = HistoryFolder();
    if (folder.empty()) {
        return;
    }
    std::vector<std::wstring> paths;
    ListDirectoryRecursive(Utf8ToWide(folder), L"*.hdb", paths, ListKind::Files, false, 0);
    for (const std::wstring& path : paths) {
        const std::string narrow = WideToUtf8(path);
        // The pattern ignores letter case; the day files' extension is written in lower case.
        if (EndsWith(narrow, kDayFileExtension)) {
            names.insert(ExtractFileStem(narrow));
        }
    }
}

std::string HistoryFilePath(std::string_view name)
{
    return HistoryFolder() + std::string(name) + std::string(kDayFileExtension);
}

std::string HistoryCompanionPath(std::string_view name)
{
    return HistoryFilePath(name) + std::string(kCompanionExtension);
}

std::string SetDayFileAside(const std::string& path, int64_t calendarSeconds, bool* companionsMoved)
{
    if (companionsMoved != nullptr) {
        *companionsMoved = true;
    }
    // A link is moved itself, named for what it is; what it leads to is never touched.
    const std::string native = NativeWithoutSeparators(path);
    struct stat standing {};
    const bool link = lstat(native.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode);
    const std::string movedTo = SetPathAside(path, link ? "link" : "damaged", calendarSeconds);
    if (movedTo.empty()) {
        return {};
    }
    // What belongs to the file goes with it: its companion would describe the new file by the old one's ships, and a
    // journal left beside the path would be rolled back into the new file.
    bool moved = true;
    for (const std::string_view suffix :
         {kCompanionExtension, std::string_view("-journal"), std::string_view("-wal"), std::string_view("-shm")}) {
        const std::string companion = native + std::string(suffix);
        struct stat info {};
        if (lstat(companion.c_str(), &info) == 0 && !MoveWithoutReplacing(companion, movedTo + std::string(suffix))) {
            moved = false;
        }
    }
    SyncFolderOf(path);
    if (companionsMoved != nullptr) {
        *companionsMoved = moved;
    }
    return movedTo;
}

std::vector<DayFileSetAside> SetDayFileLinksAside(int64_t calendarSeconds)
{
    std::vector<DayFileSetAside> moved;
    const std::string& folder = HistoryFolder();
    if (folder.empty() || !LinkOnTheWay(folder).empty()) {
        return moved;
    }
    std::vector<std::wstring> paths;
    ListDirectoryRecursive(Utf8ToWide(folder), L"*.hdb", paths, ListKind::Files, false, kHistoryListLimit);
    for (const std::wstring& wide : paths) {
        const std::string path = WideToUtf8(wide);
        struct stat info {};
        if (!EndsWith(path, kDayFileExtension) || lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            continue;
        }
        DayFileSetAside file{path, {}, true};
        file.movedTo = SetDayFileAside(path, calendarSeconds, &file.companionsMoved);
        if (!file.movedTo.empty()) {
            moved.push_back(std::move(file));
        }
    }
    return moved;
}

HistoryDb::~HistoryDb()
{
    Close();
}

void HistoryDb::Close()
{
    replaceOwn_.Finalize();
    replaceTarget_.Finalize();
    sta_ = nullptr;
    own_ = nullptr;
    oth_ = nullptr;
    source_.Close();
    companion_.Clear();
}

void HistoryDb::CloseWithoutWaiting()
{
    if (source_.IsOpen()) {
        source_.Exec("PRAGMA busy_timeout=0");
    }
    Close();
}

bool HistoryDb::FindLayers()
{
    sta_ = source_.FindLayer("sta");
    own_ = source_.FindLayer("own");
    oth_ = source_.FindLayer("oth");
    return sta_ != nullptr && own_ != nullptr && oth_ != nullptr;
}

bool HistoryDb::OpenExisting(const std::string& path, bool forWriting, bool wholeCheck)
{
    // SQLite's own answers tell damage from a lock, a permission or the system failing; the data source's open
    // below only tells that it failed.
    const SqliteFault checked = CheckDayFile(path, forWriting, wholeCheck);
    if (checked != SqliteFault::None) {
        fault_ = DayFileFaultOfFile(checked, path, wholeCheck);
        return false;
    }
    if (!source_.Open(path)) {
        switch (source_.LastOpenError()) {
        case DataSourceOpenError::NoFile: fault_ = DayFileFault::Missing; break;
        case DataSourceOpenError::NoRegistry:
        case DataSourceOpenError::UnnamedLayer:
        case DataSourceOpenError::DuplicateLayer: fault_ = DayFileFault::WrongLayout; break;
        default: {
            // What SQLite said of the statement that failed: a table or column that is not there is a file of
            // another layout; damage, a lock taken since the check or the system failing are what they are.
            const SqliteFault said = SqliteFaultOfResult(source_.LastOpenResult());
            fault_ = said == SqliteFault::Refused ? DayFileFault::WrongLayout
                     : said != SqliteFault::None  ? DayFileFaultOfFile(said, path)
                                                  : DayFileFault::CannotOpen;
            break;
        }
        }
        Close();
        return false;
    }
    if (!FindLayers() || !HasFields(sta_, {"i", "d"}) || !HasFields(own_, {"t", "d"}) ||
        !HasFields(oth_, {"i", "t", "d"}) || !source_.TableExists("table", "sta") ||
        !source_.TableExists("table", "own") || !source_.TableExists("table", "oth")) {
        Close();
        fault_ = DayFileFault::WrongLayout;
        return false;
    }
    // The tables hold the identity column and the columns the layers name: a table that lacks one would refuse
    // every row written into it and fail every query of the player.
    int result = 0;
    if (!TableHasColumns(source_, "sta", "`VELKOR_ID`,`i`,`d`", result) ||
        !TableHasColumns(source_, "own", "`VELKOR_ID`,`t`,`d`", result) ||
        !TableHasColumns(source_, "oth", "`VELKOR_ID`,`i`,`t`,`d`", result)) {
        Close();
        const SqliteFault said = SqliteFaultOfResult(result);
        fault_ = said == SqliteFault::Refused || said == SqliteFault::None ? DayFileFault::WrongLayout
                                                                           : DayFileFaultOfFile(said, path);
        return false;
    }
    LoadJsonArrayFile(companion_, path + std::string(kCompanionExtension));
    return true;
}

bool HistoryDb::BuildNew(const std::string& path)
{
    // Built whole beside the path and put in place (DataSource::CreateWhole): a crash leaves no day file or the
    // whole one.
    const bool built = source_.CreateWhole(path, PublishMode::KeepContent, [](DataSource& fresh) {
        FieldList fields;
        fields.AddField("i", kFieldInt);
        fields.AddField("d", kFieldBlob);
        if (fresh.CreateLayer("sta", fields) == nullptr || !fresh.Exec("CREATE INDEX sta_i ON sta(i)")) {
            return false;
        }
        fields.RemoveFirst();
        fields.InsertFieldFirst("t", kFieldInt64);
        if (fresh.CreateLayer("own", fields) == nullptr) {
            return false;
        }
        fields.InsertFieldFirst("i", kFieldInt);
        return fresh.CreateLayer("oth", fields) != nullptr;
    });
    if (!built || !FindLayers()) {
        Close();
        return false;
    }
    LoadJsonArrayFile(companion_, path + std::string(kCompanionExtension));
    return true;
}

bool HistoryDb::Create(const std::string& path, bool create, bool wholeCheck)
{
    Close();
    fault_ = DayFileFault::None;
    if (path.empty()) {
        fault_ = DayFileFault::Missing;
        return false;
    }
    const DayFileFault presence = Presence(path);
    if (presence == DayFileFault::Missing || presence == DayFileFault::Empty) {
        if (!create) {
            fault_ = presence;
            return false;
        }
        // A file of 0 bytes holds nothing: it is made anew (a file that has meanwhile got content is kept).
        if (BuildNew(path)) {
            return true;
        }
        // A full disk, a folder that may not be written or the system failing are said as they are.
        const SqliteFault said = source_.LastCreateFault();
        fault_ = said == SqliteFault::DiskFull || said == SqliteFault::NoPermission || said == SqliteFault::IoError
                     ? DayFileFaultOf(said)
                     : DayFileFault::CannotCreate;
        return false;
    }
    if (presence != DayFileFault::None) {
        fault_ = presence;
        return false;
    }
    return OpenExisting(path, create, wholeCheck);
}

bool HistoryDb::WriteStatic(uint32_t mmsi, const std::vector<uint8_t>& block)
{
    const int32_t mmsiField = FieldIndex(sta_, "i");
    const int32_t blockField = FieldIndex(sta_, "d");
    if (mmsiField < 0 || blockField < 0) {
        return false;
    }
    int64_t id = 0;
    {
        SqlStatement select(source_, "SELECT VELKOR_ID FROM sta where i=?");
        select.BindInt64(1, static_cast<int32_t>(mmsi));
        const int step = select.Step();
        if (step == kSqlRow) {
            id = select.ColumnInt64(0);
        } else if (step != kSqlDone) {
            // Not knowing whether the ship has a row, a new one could make it two.
            return false;
        }
    }
    bool started = false;
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max()) {
        started = sta_->NewFeature() && sta_->SetInt(mmsiField, static_cast<int32_t>(mmsi));
    } else {
        started = sta_->EditFeature(static_cast<uint32_t>(id));
    }
    return started && sta_->SetBlobBytes(blockField, block.data(), BlobLength(block)) && sta_->SaveFeature() > 0;
}

bool HistoryDb::AppendOwn(int64_t time, const std::vector<uint8_t>& block, int64_t* id)
{
    const int32_t timeField = FieldIndex(own_, "t");
    const int32_t blockField = FieldIndex(own_, "d");
    if (timeField < 0 || blockField < 0 || !own_->NewFeature() || !own_->SetInt64(timeField, time) ||
        !own_->SetBlobBytes(blockField, block.data(), BlobLength(block))) {
        return false;
    }
    const int32_t saved = own_->SaveFeature();
    if (id != nullptr) {
        *id = saved;
    }
    return saved > 0;
}

bool HistoryDb::ReplaceOwn(int64_t& id, int64_t time, const std::vector<uint8_t>& block)
{
    return ReplaceRow(own_, id, 0, time, block);
}

bool HistoryDb::AppendTarget(uint32_t mmsi, int64_t time, const std::vector<uint8_t>& block, int64_t* id)
{
    const int32_t mmsiField = FieldIndex(oth_, "i");
    const int32_t timeField = FieldIndex(oth_, "t");
    const int32_t blockField = FieldIndex(oth_, "d");
    if (mmsiField < 0 || timeField < 0 || blockField < 0 || !oth_->NewFeature() ||
        !oth_->SetInt(mmsiField, static_cast<int32_t>(mmsi)) || !oth_->SetInt64(timeField, time) ||
        !oth_->SetBlobBytes(blockField, block.data(), BlobLength(block))) {
        return false;
    }
    const int32_t saved = oth_->SaveFeature();
    if (id != nullptr) {
        *id = saved;
    }
    return saved > 0;
}

bool HistoryDb::ReplaceTarget(int64_t& id, uint32_t mmsi, int64_t time, const std::vector<uint8_t>& block)
{
    return ReplaceRow(oth_, id, mmsi, time, block);
}

bool HistoryDb::ReplaceRow(DataSourceLayer* layer, int64_t& id, uint32_t mmsi, int64_t time,
                           const std::vector<uint8_t>& block)
{
    const bool own = layer == own_;
    if (layer == nullptr || FieldIndex(layer, "d") < 0) {
        return false;
    }
    if (id > 0 && id <= std::numeric_limits<int32_t>::max()) {
        // One statement, prepared once for the file: the block goes into the row where it is the ship's row of the
        // second. A fast feed replaces a row of every target many times a second.
        SqlStatement& update = own ? replaceOwn_ : replaceTarget_;
        if (!update.IsValid() &&
            !update.Prepare(source_,
                            own ? "UPDATE own SET d=? WHERE VELKOR_ID=? AND t=? RETURNING VELKOR_ID"
                                : "UPDATE oth SET d=? WHERE VELKOR_ID=? AND t=? AND i=? RETURNING VELKOR_ID")) {
            return false;
        }
        update.Reset();
        const bool bound = update.BindBlob(1, block.data(), block.size()) && update.BindInt64(2, id) &&
                           update.BindInt64(3, time) && (own || update.BindInt64(4, static_cast<int32_t>(mmsi)));
        const int step = bound ? update.Step() : kSqlOk;
        if (step == kSqlRow || step == kSqlDone) {
            // Done with: a statement left in its run would keep the transaction from committing.
            update.Reset();
        }
        if (step == kSqlRow) {
            return true;
        }
        if (step != kSqlDone) {
            // Not knowing whether the row is there, a new one could make the second's rows two. (What SQLite said
            // stays the connection's last word until the statement is used again.)
            return false;
        }
    }
    return own ? AppendOwn(time, block, &id) : AppendTarget(mmsi, time, block, &id);
}

}  // namespace Velkor
