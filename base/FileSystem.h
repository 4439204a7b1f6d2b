// File-system helpers: existence and kind of a path, folder listings with Windows-style name patterns, deletion
// that never follows a symbolic link, the program's folder and the search for a data file above it, and the one way
// the program replaces a file so that a crash or a power cut leaves the old file or the new one, whole, and the
// makers of new folders and files, which never take what stands at their place and give what they make the access
// of the folder it is made in (platform/FolderAccess.h).
//
// Narrow paths are UTF-8, wide paths one code point per unit. "/" and "\" are both accepted as separators on input;
// "/" is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// Path kinds of GetPathKind.
enum class PathKind : int { Missing = -1, File = 0, Directory = 1 };

// Entry kinds of ListDirectoryRecursive; any other value lists nothing.
enum class ListKind : unsigned { Everything = 0, Files = 1, Directories = 2 };

// Most files ListDirectoryLimited returns, and most entries one deletion level handles.
constexpr uint64_t kHistoryListLimit = 300;
constexpr uint64_t kDeleteLevelLimit = 10000;

// The path as the operating system takes it: "\" separators become "/".
std::string ToNativePath(std::string_view path);

// The program folder (recorded by the chart engine's start) and the history folder (set by the application's
// start-up), both UTF-8 with a trailing separator. Set during start-up, before any reader runs.
void SetProgramFolder(std::string_view folder);
const std::string& ProgramFolder();
void SetHistoryFolder(std::string_view folder);
const std::string& HistoryFolder();

// The path names an existing file or directory.
bool FileExists(std::string_view path);

// Missing (also for an empty path), File or Directory. isEmpty is set to true first and, for a directory, receives
// whether it holds no entries.
PathKind GetPathKind(std::wstring_view path, bool* isEmpty = nullptr);

// True when the name matches the pattern the way Windows listings match: '*' and '?', ASCII case ignored, and
// "*.*" matching every name (also names without a dot).
bool MatchesNamePattern(std::wstring_view name, std::wstring_view pattern);

// Appends the full paths of the folder's entries that match the pattern and the kind; with recursive set, the
// subfolders follow, depth-first, after the folder's own matches. Stops once out holds limit paths (0: no limit).
// Entries come in name order.
void ListDirectoryRecursive(std::wstring_view directory, std::wstring_view pattern, std::vector<std::wstring>& out,
                            ListKind kind, bool recursive, uint64_t limit);

// Appends the history folder's files that match the pattern, at most kHistoryListLimit.
void ListDirectoryLimited(std::string_view pattern, std::vector<std::string>& out);

// Deletes the files directly inside the folder; subfolders and the folder itself stay. Failures are ignored. Nothing
// is deleted where the folder, or below the working folder a folder on its way, is a symbolic link
// (base/WorkingFolderLinks.h).
void DeleteDirectoryContents(std::wstring_view directory);

// Deletes a file, or a folder with everything below it. A symbolic link is removed itself, never followed; nothing is
// deleted where, below the working folder, a folder on the path's way is a link. Failures are ignored.
void DeletePath(std::wstring_view path);

// Looks for the file in the program folder and up to four folders above it; on success folder receives the
// prefix that was used (for example the program folder followed by "../../").
bool FindFileInDirectory(std::string_view name, std::string& folder);

// Folder of the running executable (empty module name) with a trailing separator; empty for any other module,
// since the program loads none.
std::wstring GetModuleDirectory(std::wstring_view module = {});

// The folder part of the path with a trailing separator ("C:\dir\app.exe" gives "C:\dir\"); a bare name gives
// empty text.
std::wstring DirectoryOfPath(std::wstring_view path);

std::wstring ConcatWide(std::wstring_view a, std::wstring_view b);

// --- Making new folders and files ---
//
// What the makers make is readable and writable only by those who may write the folder it is made in (its owner;
// the folder's group on a shared install; the users and groups the folder's access list lets write it), whatever
// the umask: platform/FolderAccess.h's rule. Nothing that stands at the path is taken, and a link is never followed:
// neither at the path's name nor, below the working folder, at a folder on its way (base/WorkingFolderLinks.h; errno
// ELOOP).

// Makes a new folder at the path, with the folder's access. False when nothing was made, with errno set (EEXIST:
// something stands at the path).
bool MakeNewFolder(const std::string& path);
// Makes each folder of the path that is missing, from the first missing one down, each as MakeNewFolder makes it.
// True when the path names a folder at the end.
bool MakeMissingFolders(const std::string& path);
// Creates a new file at the path (never an entry that stood there, never through a link), opened with the flags
// (O_WRONLY or O_RDWR; close-on-exec always), with the folder's access. Its descriptor; -1 with errno set (EEXIST:
// something, also a link that leads nowhere, stands at the path).
int MakeNewFile(const std::string& path, int flags);

// A maker that makes an entry in another user's folder and cannot give the folder's owner access to it (a file system
// that keeps no access lists, where no class of its mode lets him read and write it: platform/FolderAccess.h's
// OwnerLeftOut) still makes it, and tells of it by a line that names the entry, the owner and the mend
// (OwnerLeftOutText); so does a maker who cannot give the folder's group, which may write the folder, access to it
// (the owner of a shared install who is not in its group, on such a file system: GroupLeftOut, GroupLeftOutText).
// A file made under a temporary or building name beside its path (WriteFileReplacing, BuildingFile) is named by the
// path it is published at. Each line is told once a run (platform/FolderAccess.h's GiveNewEntryAccessTellingLeftOut),
// to standard error, or to the report set here (the program's start sets its own). A line may come from any thread;
// the report set is called outside every lock of these helpers.
using NewEntryAccessReport = std::function<void(std::string_view line)>;
// Replaces the report (empty: standard error).
void SetNewEntryAccessReport(NewEntryAccessReport report);

// --- Replacing files ---
//
// A file that replaces another (or appears where none was) is written whole under a temporary name in the same
// folder, flushed to disk, renamed into place, and then the folder is flushed, so that its new name survives a power
// cut too. Every writer that replaces a file goes through PublishFile or WriteFileReplacing.

// What PublishFile may replace at the final path.
enum class PublishMode : uint8_t {
    Replace = 0,      // whatever file stands there
    KeepContent = 1,  // nothing, or a file of 0 bytes (it holds nothing); a file with content, or a folder, stays
};

// Puts the whole, closed file at temporary (in the path's folder) in place of the path: syncs its data to disk,
// renames it to the path and syncs the folder. False when a step fails or, with KeepContent, when anything but
// nothing or an empty file stands at the path; the temporary file is then left for the caller to remove.
// With KeepContent the look at what stands at the path, beforeRename (when set) and the rename are done under a lock
// on the path's folder that every KeepContent publisher takes (waited for up to kPublishLockWaitMs; a folder that
// cannot be locked at all is published into without it), so two publishers never both take the same path, and
// beforeRename runs only when this one will. With Replace, beforeRename runs just before the rename.
bool PublishFile(const std::string& temporary, const std::string& path, PublishMode mode,
                 const std::function<void()>& beforeRename = {});
// How long a KeepContent publisher waits for another one to finish its rename in the same folder.
constexpr int64_t kPublishLockWaitMs = 5000;

// Writes the bytes to the path + ".tmp", flushes it and publishes it over the path (Replace). The temporary file is
// made anew (MakeNewFile): whatever a writer that died left at its name goes first, a link itself and never what it
// leads to. False, with the temporary file removed and the file at the path untouched, when any step fails, and at
// once, touching nothing, where a folder on the path's way below the working folder is a symbolic link.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

// Syncs the folder that holds the path (its list of names) to disk; false when it cannot be opened or synced.
bool SyncFolderOf(const std::string& path);

// The size in bytes of the file at the path; -1 when nothing is there or it is not a regular file (a folder).
int64_t RegularFileSize(const std::string& path);
// Nothing stands at the path, or a regular file of 0 bytes (not a link to one): what PublishMode::KeepContent may
// replace.
bool PathHoldsNothing(const std::string& path);

// Moves what stands at the path (a file or a folder, with everything in it) aside, beside it, under the path + "." +
// label + "-" + the local calendar time as yyyymmddhhmmss ("-2", "-3" ... appended while that name is taken), and
// syncs the folder. Nothing is deleted. The new path; empty when nothing stands at the path or it cannot be moved.
std::string SetPathAside(const std::string& path, std::string_view label, int64_t calendarSeconds);
// The same for a file (or a link) at the path, never a folder: where another process makes a folder in its place
// meanwhile (or moves the file aside first), that folder stays where it is and nothing is moved (empty, errno
// EISDIR, or ENOENT where nothing stands there any more). The file takes its new name before its old one goes, so
// that nobody can move a folder made at the path meanwhile in its place.
std::string SetFileAside(const std::string& path, std::string_view label, int64_t calendarSeconds);

// The steps PublishFile takes, in order, with the path each concerns; a test may watch them.
enum class PublishStep : uint8_t { FileSynced = 0, Renamed = 1, FolderSynced = 2 };
using PublishStepObserver = std::function<void(PublishStep step, const std::string& path)>;
// Replaces the observer (empty: none). Set it only while no other thread replaces files. The observer runs on the
// publishing thread outside every lock of these helpers, so it may itself make and publish files.
void SetPublishStepObserver(PublishStepObserver observer);

// --- Building a new file beside its path ---
//
// A maker that builds a new file beside its path before publishing it there builds it under a name of its own: the
// path + the maker's suffix (such as ".new") + "-" + kBuildingNameRandomLength random letters and digits. The file is
// created anew (never an entry that stood there, never through a link) and locked (flock) by its maker for as long as
// the maker holds it, so that several makers of one path never meet, and a building file that no one holds locked is
// the leftover of a maker that died.
constexpr size_t kBuildingNameRandomLength = 12;

class BuildingFile {
public:
    BuildingFile() = default;
    // Finish.
    ~BuildingFile();
    BuildingFile(const BuildingFile&) = delete;
    BuildingFile& operator=(const BuildingFile&) = delete;

    // Creates (MakeNewFile, with the folder's access, which the file keeps where it is published) and locks a new,
    // empty building file beside the path. False when the folder cannot take it, or no name of its own could be made
    // (random bytes missing).
    bool Make(const std::string& path, std::string_view suffix);
    // The building file's path; empty before Make.
    const std::string& Path() const { return path_; }
    // The building file's name still refers to the file this object made (nothing removed or replaced it).
    bool StillHere() const;
    // Removes the building file when its name still refers to it (not once it was published), and lets go of it.
    void Finish();

private:
    std::string path_;
    int descriptor_ = -1;
};

// Removes what makers that died left beside the path: building files named as BuildingFile names them for the
// suffix (and the fixed name path + suffix of earlier versions) that are regular files no one holds locked, with
// their companions (each of their names + one of companionSuffixes); a companion whose building file is gone goes
// too. A building file whose maker lives is never touched. Looks at kDeleteLevelLimit entries of the folder at most.
void RemoveDeadBuildingFiles(const std::string& path, std::string_view suffix,
                             const std::vector<std::string_view>& companionSuffixes);

}  // namespace Velkor
