/*
 * Keeps the user marks in memory as a copy of a list file that is opened anew for each operation.
 * A change is written to the file in a transaction and reaches memory only after the commit, so a
 * failed write leaves the marks in memory as they were. Reload builds a complete list aside and
 * swaps it in. Wherever the lists or a mark in them change, the render thread is paused first and
 * the mutex taken second; file work and parsing stay outside that pause.
 */
#include "overlays/UserMarkListStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/AppCore.h"
#include "base/Clock.h"
#include "base/FieldInfo.h"
#include "base/FileSystem.h"
#include "base/Geometry.h"
#include "base/JsonFields.h"
#include "base/SqlCursor.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "chart/UserListFile.h"
#include "overlays/ListPointBlob.h"

namespace Velkor {

namespace {

constexpr int32_t kCircle = 4;

// Opens the file for one operation: why it cannot be used (closed) when it does not open as a list file or SQLite's
// structural check finds it damaged, so that nothing reads a half of it or writes into it.
ListFileError OpenCheckedMarkFile(UserListFile& file, const std::string& path)
{
    // Requiring a default layer with fields is what lets the operations below dereference both
    // without testing them again.
    return OpenCheckedDataSource(file, path, [&file](const DataSource&) {
        return file.DefaultLayer() != nullptr && file.DefaultLayer()->Fields() != nullptr;
    });
}

bool OpenMarkFile(UserListFile& file, const std::string& path)
{
    return OpenCheckedMarkFile(file, path) == ListFileError::None;
}

// Nothing, or nothing but an empty file, stands at the path: the file is (made) anew.
bool HoldsNoMarkFile(const std::string& path)
{
    // Any other error, such as a damaged file, counts as holding something, so OpenFile does not
    // try to create a file over it.
    const ListFileError presence = ListFilePresence(path);
    return presence == ListFileError::Missing || presence == ListFileError::Empty;
}

int32_t FieldIndex(DataSourceLayer& layer, std::string_view name)
{
    return layer.Fields()->IndexOf(name);
}

// The mark of a row as a reload would give it, from the values written.
UserMark MarkAsWritten(int32_t id, const UserMark& given, const std::string& styleName, int64_t last,
                       const std::string& json, const std::vector<uint8_t>& geometry, bool circleRadiusWritten)
{
    // Passing the values through ReadUserMarkRow gives the new mark the same defaults, unpacked
    // points and bounding box as a later reload. The read does not fail here: the JSON has just
    // been made and AddMark has checked that the id is positive.
    UserMarkRow row;
    row.id = id;
    row.prim = given.prim;
    row.name = styleName;
    row.last = last;
    row.json = json;
    row.geometry = geometry.empty() ? nullptr : geometry.data();
    row.geometrySize = geometry.size();
    UserMark mark;
    ReadUserMarkRow(row, mark);
    // The row above carries no Reserved1 text, so a circle has come back with radius 0. Its radius
    // is put back only if it was written to the file; a circle without points keeps 0, as it would
    // after a reload.
    if (circleRadiusWritten) {
        mark.rad = given.rad;
    }
    return mark;
}

}  // namespace

// Reads the number at the start of the text and ignores what follows: " +12.5 m" gives 12.5.
// Blanks and a plus sign are skipped by hand because from_chars accepts neither. Text without a
// leading number gives 0.
double ReadRadiusText(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
                                   text[start] == '\r' || text[start] == '\f' || text[start] == '\v')) {
        ++start;
    }
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    double value = 0.0;
    const char* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // A number too large for a double is reported as an error, but "inf" and "nan" parse
    // successfully, hence the separate test for a finite value.
    if (error != std::errc() || end == first || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

bool ReadUserMarkRow(const UserMarkRow& row, UserMark& mark)
{
    // The refusals come before the mark is touched, so a caller that gets false still has its mark
    // unchanged.
    if (row.json.empty()) {
        return false;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, so one bad row cannot
    // end the whole read.
    const nlohmann::json document = nlohmann::json::parse(row.json, nullptr, false);
    if (document.is_discarded()) {
        return false;
    }
    // Record numbers outside the int32 range would alias another mark's id.
    if (row.id <= 0 || row.id > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    mark = UserMark{};
    mark.id = static_cast<int32_t>(row.id);
    mark.prim = static_cast<int32_t>(row.prim);
    mark.name = row.name;
    mark.last = row.last;
    // A value other than an object has no members: every key keeps its default.
    JsonGetString(document, "markName", mark.markName);
    if (!JsonGetInteger(document, "markType", mark.markType)) {
        mark.markType = -1;
    }
    JsonGetDouble(document, "toDistance", mark.toDistance);
    JsonGetInteger(document, "minScale", mark.minScale);
    JsonGetBool(document, "active", mark.active);
    JsonGetDouble(document, "rad", mark.rad);
    UnpackListPoints(row.geometry, row.geometrySize, mark.points);
    // For a circle the Reserved1 column overrides the JSON value read above. SaveMarkGeometry
    // rewrites only the column, so the JSON may still hold an older radius.
    if (mark.prim == kCircle) {
        mark.rad = ReadRadiusText(row.reserved1);
    }
    // The box spans the points alone; a circle's radius does not widen it.
    mark.bbox = BoundingBox(mark.points);
    return true;
}

// The id, kind, style name, time and points are left out, as they have columns of their own.
std::string UserMarkJson(const UserMark& mark)
{
    nlohmann::json object = nlohmann::json::object();
    object["markName"] = mark.markName;
    object["markType"] = mark.markType;
    object["toDistance"] = mark.toDistance;
    object["active"] = mark.active;
    object["centertX"] = mark.centertX;
    object["centertY"] = mark.centertY;
    object["rad"] = mark.rad;
    object["minScale"] = mark.minScale;
    // A name that is not valid UTF-8 is written with replacement characters rather than refused.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

UserMarkListStore::UserMarkListStore(std::function<std::string()> path) : path_(std::move(path)) {}

UserMarkListStore::~UserMarkListStore()
{
    // At exit every other thread has ended: the marks go without a pause.
    if (InstalledUserMarkStore() == this) {
        InstallUserMarkStore(nullptr);
    }
}

UserMarkListStore& UserMarkListStore::Instance()
{
    // Made on the first call. The folder is asked for when the function is called, not when the
    // store is made, and an empty folder gives an empty path.
    static UserMarkListStore store([] {
        const std::string& folder = AppCore::UserFolder();
        return folder.empty() ? std::string() : folder + kUserMarkFileName;
    });
    return store;
}

// The pointer belongs to the store and is valid until the mark is deleted or the list is swapped
// by Reload or Clear.
UserMark* UserMarkListStore::Find(int32_t id)
{
    const auto found = index_.find(id);
    return found != index_.end() ? found->second : nullptr;
}

bool UserMarkListStore::OpenFile(bool create)
{
    if (Loaded()) {
        return true;
    }
    if (!create) {
        return Reload();
    }
    const std::string path = Path();
    if (!HoldsNoMarkFile(path)) {
        return Reload();
    }
    // A file of 0 bytes holds nothing: it is made anew, but a file that has meanwhile got content is kept.
    UserListFile file;
    // True here means that the file now stands, not that a list was read: the marks and the loaded
    // flag are left as they were.
    if (file.Create(path, PublishMode::KeepContent)) {
        file.Close();
        fileError_.store(ListFileError::None);
        return true;
    }
    // Creation can fail because the file has got content since the check, in which case the reload
    // picks that up. CannotCreate is stored after Reload, because Reload stores an error of its
    // own.
    const bool loaded = Reload();
    if (!loaded && HoldsNoMarkFile(path)) {
        fileError_.store(ListFileError::CannotCreate);
    }
    return loaded;
}

// Fills only the list it is given and changes nothing in the store, so it needs neither the pause
// nor the mutex.
ListFileError UserMarkListStore::ReadFile(MarkList& list) const
{
    UserListFile file;
    const ListFileError error = OpenCheckedMarkFile(file, Path());
    if (error != ListFileError::None) {
        return error;
    }
    DataSourceLayer& layer = *file.DefaultLayer();
    const FieldList* fields = layer.Fields();
    DataSourceFilter filter;
    // This order becomes the order of the mark list, which UserMarkLayer follows when drawing, so
    // later marks lie over earlier ones.
    filter.tail = "ORDER BY OrderNumber";
    SqlCursor cursor;
    if (!layer.OpenQuery(filter, cursor, fields, false, false)) {
        return ListFileError::Damaged;
    }
    while (cursor.Next()) {
        UserMarkRow row;
        // The id is taken by position, the other columns by name.
        row.id = cursor.ColumnInt64(0);
        row.prim = cursor.GetInt64("PRIM");
        row.name = cursor.GetText("Name");
        row.last = cursor.GetInt64("Last");
        row.json = cursor.GetText("Json");
        // The row holds a pointer and a size rather than the bytes, so it is decoded below before
        // the cursor moves on.
        row.geometry = cursor.GetBlob("GEOM", row.geometrySize);
        row.reserved1 = cursor.GetText("Reserved1");
        auto mark = std::make_unique<UserMark>();
        // A row that cannot be read is left out and the remaining ones still load.
        if (!ReadUserMarkRow(row, *mark)) {
            continue;
        }
        // The list and the index hold plain pointers to the mark. Moving the unique_ptr below does
        // not move the mark, so they stay valid.
        list.index[mark->id] = mark.get();
        list.marks.push_back(mark.get());
        list.owned.push_back(std::move(mark));
    }
    cursor.Close();
    return ListFileError::None;
}

void UserMarkListStore::SwapIn(MarkList& list, bool loaded)
{
    {
        // Only swaps happen under the pause, which keeps it short however long the lists are. The
        // argument then holds the old marks, and they are destroyed after the render thread may
        // run again.
        RenderPauseGuard pause;
        std::lock_guard<std::mutex> lock(mutex_);
        owned_.swap(list.owned);
        marks_.swap(list.marks);
        index_.swap(list.index);
        loaded_.store(loaded);
    }
    // The old marks: no other thread reaches them any more.
    list = MarkList{};
}

bool UserMarkListStore::Reload()
{
    MarkList list;
    const ListFileError error = ReadFile(list);
    fileError_.store(error);
    const bool complete = error == ListFileError::None;
    // A failed read does not keep the previous marks: an empty list replaces them and the store
    // counts as not loaded.
    if (!complete) {
        list = MarkList{};
    }
    SwapIn(list, complete);
    return complete;
}

void UserMarkListStore::Clear()
{
    MarkList empty;
    // Leaves the stored file error as it is.
    SwapIn(empty, false);
}

int32_t UserMarkListStore::AddMark(const UserMark& mark, const std::string& styleName)
{
    UserListFile file;
    if (!OpenMarkFile(file, Path())) {
        return -1;
    }
    DataSourceLayer& layer = *file.DefaultLayer();
    const int64_t now = CurrentClock().CalendarSeconds();
    const std::string json = UserMarkJson(mark);
    const std::vector<uint8_t> geometry = PackListPoints(mark.points);
    // Without points the GEOM column is not set, and neither is a circle's radius.
    const bool withGeometry = !mark.points.empty();
    const bool circleRadius = withGeometry && mark.prim == kCircle;

    TransactionGuard transaction(file);
    if (!file.Begin()) {
        return -1;
    }
    // The chain stops at the first step that fails, and the later steps are then not tried.
    bool written = layer.NewFeature() && layer.SetText(FieldIndex(layer, "Name"), styleName) &&
                   layer.SetText(FieldIndex(layer, "Json"), json) &&
                   layer.SetInt(FieldIndex(layer, "PRIM"), mark.prim) && layer.SetInt64(FieldIndex(layer, "Last"), now);
    if (withGeometry) {
        written = written && layer.SetBlob(FieldIndex(layer, "GEOM"), geometry);
    }
    if (circleRadius) {
        written = written && layer.SetDouble(FieldIndex(layer, "Reserved1"), mark.rad);
    }
    const int32_t id = written ? layer.SaveFeature() : 0;
    // Leaving before the commit succeeds gives -1, with the lists in memory still untouched.
    if (id <= 0 || !transaction.Commit()) {
        return -1;
    }

    // Built before the pause, so that the render thread waits only for the three insertions.
    auto record = std::make_unique<UserMark>(
        MarkAsWritten(id, mark, styleName, now, json, withGeometry ? geometry : std::vector<uint8_t>(), circleRadius));
    {
        RenderPauseGuard pause;
        std::lock_guard<std::mutex> lock(mutex_);
        // The plain pointers are taken first, because record is null once it has been moved into
        // owned_.
        index_[id] = record.get();
        marks_.push_back(record.get());
        owned_.push_back(std::move(record));
    }
    return id;
}

bool UserMarkListStore::DeleteMarks(const std::set<int32_t>& ids)
{
    UserListFile file;
    if (!OpenMarkFile(file, Path())) {
        return false;
    }
    DataSourceLayer& layer = *file.DefaultLayer();
    TransactionGuard transaction(file);
    if (!file.Begin()) {
        return false;
    }
    for (const int32_t id : ids) {
        // All or nothing: an id unknown in memory, or a row that cannot be deleted, returns before
        // the commit and before any mark leaves the lists.
        if (index_.find(id) == index_.end() || !layer.DeleteFeature(static_cast<uint32_t>(id))) {
            return false;
        }
    }
    if (!transaction.Commit()) {
        return false;
    }

    // Declared outside the block so that the marks are destroyed after the mutex and the pause are
    // released.
    std::vector<std::unique_ptr<UserMark>> gone;
    {
        RenderPauseGuard pause;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const int32_t id : ids) {
            UserMark* mark = index_[id];
            index_.erase(id);
            std::erase(marks_, mark);
            // Moving a mark out leaves a null entry behind, which the erase after the loop
            // removes.
            for (auto& owned : owned_) {
                if (owned.get() == mark) {
                    gone.push_back(std::move(owned));
                }
            }
            std::erase(owned_, nullptr);
        }
    }
    return true;
}

bool UserMarkListStore::SaveMarkGeometry(int32_t id, const std::vector<IntPoint>& points, double radius)
{
    // The mark is looked up in memory, so the list has to be loaded first.
    if (!Loaded() && !Reload()) {
        return false;
    }
    // This pointer is used again after the commit, so the list must not be swapped, nor the mark
    // deleted, in between.
    UserMark* mark = Find(id);
    if (mark == nullptr || id <= 0) {
        return false;
    }
    const bool circle = mark->prim == kCircle;
    // Refused before the file is opened: ReadRadiusText would turn such a radius into 0 on the
    // next reload. For other kinds the radius is ignored.
    if (circle && !std::isfinite(radius)) {
        return false;
    }
    UserListFile file;
    if (!OpenMarkFile(file, Path())) {
        return false;
    }
    DataSourceLayer& layer = *file.DefaultLayer();
    const int64_t now = CurrentClock().CalendarSeconds();
    TransactionGuard transaction(file);
    if (!file.Begin()) {
        return false;
    }
    bool written = layer.EditFeature(static_cast<uint32_t>(id)) && layer.SetInt64(FieldIndex(layer, "Last"), now) &&
                   layer.SetBlob(FieldIndex(layer, "GEOM"), PackListPoints(points));
    if (circle) {
        written = written && layer.SetDouble(FieldIndex(layer, "Reserved1"), radius);
    }
    // The save must give back the same id; any other result counts as a failure and is not
    // committed.
    if (!written || layer.SaveFeature() != id || !transaction.Commit()) {
        return false;
    }

    // The mark is changed in place rather than replaced, so the pointers in the list and the index
    // stay valid. The box is computed anew because it depends on the points.
    RenderPauseGuard pause;
    std::lock_guard<std::mutex> lock(mutex_);
    mark->last = now;
    mark->points = points;
    mark->bbox = BoundingBox(mark->points);
    if (circle) {
        mark->rad = radius;
    }
    return true;
}

}  // namespace Velkor
