// The user marks kept in the list file "usermark.lst" of the user folder ("userdb/"): the process-wide
// Velkor::UserMarkStore (ui/UserMarks.h) that the overlays install at start-up, and the reading of one file row into a
// mark.
//
// File layout (chart/UserListFile.h), one row per mark, fields found by name without regard to letter case:
//   - "Name": the composite style the mark is drawn with;
//   - "PRIM": 1 point, 2 line, 3 area, 4 circle;
//   - "Json": a compact JSON object with "markName" (string), "markType" (integer), "toDistance" (number),
//     "active" (boolean), "centertX", "centertY" (integers), "rad" (number), "minScale" (unsigned integer);
//   - "Last": calendar seconds of the last write;
//   - "GEOM": the points (overlays/ListPointBlob.h);
//   - "Reserved1": a circle's radius in centimetres, as a number;
//   - "OrderNumber" orders the rows when loading and is never written here.
//
// Every operation opens its own connection to the file and closes it when done. A file that does not open as a list
// file, or that SQLite's structural check finds damaged, is never written: loading leaves the store empty and
// unloaded (LastFileError says why), and the other operations fail with nothing changed. A missing file, or one of
// 0 bytes, is made anew, whole, by OpenFile(true); a file with content is never replaced. Every write is one transaction, so a crash leaves
// either the old rows or the new ones; a mark added with its points has them in the same transaction.
//
// Threads: the operations run on the UI thread. Every change of the list or of a mark is made with the render thread
// paused (RenderPauseGuard) and the mutex held, so the render thread (the user mark layer) reads the list and the
// marks without the mutex, and other threads read them under it. Loading reads the file with neither, into a list of
// its own, and swaps that in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chart/UserListFile.h"
#include "ui/UserMarks.h"

namespace Velkor {

// The file's name in the user folder.
constexpr const char* kUserMarkFileName = "usermark.lst";

// The values of one file row that make a mark.
struct UserMarkRow {
    int64_t id = 0;
    int64_t prim = 0;
    std::string name;
    int64_t last = 0;
    std::string json;
    const uint8_t* geometry = nullptr;  // GEOM bytes (null: none)
    size_t geometrySize = 0;
    std::string reserved1;
};

// Makes the mark of a row: false (the row is skipped) when its Json is empty or not JSON. Otherwise the mark gets
// id, prim, name and last of the row; from the Json (a value other than an object counts as having no keys)
// "markName" when a string, "markType" when an integer (else −1), "toDistance" when a number (else 500),
// "minScale" when an integer, "active" when a boolean, "rad" when a number; the points of GEOM; for a circle the
// radius of Reserved1 (0 when it is missing or not a number); and the bounding box of the points.
bool ReadUserMarkRow(const UserMarkRow& row, UserMark& mark);

// The Json text a new mark is stored with: the compact object of its markName, markType, toDistance, active,
// centertX, centertY, rad and minScale.
std::string UserMarkJson(const UserMark& mark);

// A radius text of Reserved1 as a number: its leading number (as SQLite reads a text as a number), 0 when it has
// none or the number is not finite.
double ReadRadiusText(const std::string& text);

class UserMarkListStore final : public UserMarkStore {
public:
    // path gives the file's path; it is asked at every operation (the user folder is known only once the program
    // has started).
    explicit UserMarkListStore(std::function<std::string()> path);
    ~UserMarkListStore() override;
    UserMarkListStore(const UserMarkListStore&) = delete;
    UserMarkListStore& operator=(const UserMarkListStore&) = delete;

    // The process-wide store of "usermark.lst" in the application core's user folder, made on first use.
    static UserMarkListStore& Instance();

    std::mutex& Mutex() override { return mutex_; }
    std::vector<UserMark*>& Marks() override { return marks_; }
    // Any thread.
    bool Loaded() const override { return loaded_.load(); }
    // By the index (the later of two rows with the same id).
    UserMark* Find(int32_t id) override;

    // Loaded: true. create false: Reload. Otherwise, when nothing or an empty file stands at the path, makes the file
    // (true, without loading), and loads it when it cannot (a file that appeared meanwhile); else Reload.
    bool OpenFile(bool create) override;
    bool Reload() override;
    // Why the last load (or the file's making by OpenFile) failed: None after a complete one; CannotCreate when
    // OpenFile could not make a missing file. Any thread.
    ListFileError LastFileError() const { return fileError_.load(); }
    int32_t AddMark(const UserMark& mark, const std::string& styleName) override;
    bool DeleteMarks(const std::set<int32_t>& ids) override;
    bool SaveMarkGeometry(int32_t id, const std::vector<IntPoint>& points, double radius) override;
    void Clear() override;

    // The file's path now.
    std::string Path() const { return path_ ? path_() : std::string(); }

private:
    struct MarkList {
        std::vector<std::unique_ptr<UserMark>> owned;
        std::vector<UserMark*> marks;
        std::map<int32_t, UserMark*> index;
    };

    // Reads the whole file into list; why not, when it cannot be opened or read.
    ListFileError ReadFile(MarkList& list) const;
    // Replaces the list, with the render thread paused and the mutex held; the old marks are destroyed after.
    void SwapIn(MarkList& list, bool loaded);

    std::function<std::string()> path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<UserMark>> owned_;
    std::vector<UserMark*> marks_;
    std::map<int32_t, UserMark*> index_;
    std::atomic<bool> loaded_{false};
    std::atomic<ListFileError> fileError_{ListFileError::None};
};

}  // namespace Velkor
