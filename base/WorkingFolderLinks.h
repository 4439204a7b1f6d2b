// The working folder as the system resolves it, taken once at the start, and the refusal of symbolic links inside it.
//
// The program follows one link of its working folder only: the one the pilot may put at the working folder's own
// place (to a folder on a data disk). Everything inside it (the settings store, the day files and their companions,
// the list files, the ship database, the folders that hold them) is never opened, made or written through a symbolic
// link at its own name or at a folder between it and the working folder, whoever made the link: a colleague whom the
// pilot lets write his folder could otherwise turn the pilot's writes to any file of the pilot's. What a link leads
// to is never touched.
//
// For a path outside the working folder (or while none is set: the tools and the tests that name their own files),
// only a link at the path's own name is refused.
//
// Set at the start before anything in the working folder is opened, forgotten when the engine stops; read from any
// thread.
#pragma once

#include <string>

namespace Velkor {

// Takes the working folder, as the program names it, and resolves it now (every link on its way, the one at its own
// place among them, followed): the paths inside it are opened through the resolved folder from then on. Empty forgets
// it. Where it cannot be resolved (it is not there), only links at the paths' own names are refused.
void SetWorkingFolderOnDisk(const std::string& folder);
// The working folder as set and as resolved, each with a trailing separator; empty while none is set.
std::string WorkingFolderNamed();
std::string WorkingFolderResolved();

// The path to give SQLite, which opens it with SQLITE_OPEN_NOFOLLOW and so refuses a symbolic link anywhere in it:
// for a path inside the working folder, the resolved working folder followed by the rest of the path (a link at a
// folder below the working folder, or at the path's own name, is refused); for any other path, its folder resolved
// now followed by its name (only a link at its name is refused). The path as it is where its folder cannot be
// resolved (it is not there, and SQLite fails to open it).
std::string PathRefusingLinks(const std::string& path);

// Opens the folder with O_PATH | O_DIRECTORY: inside the working folder one folder at a time from the resolved working
// folder down, never through a link (-1 with errno ELOOP where a folder on the way is a symbolic link); any other
// folder as the system finds it. -1 with errno set where it cannot be opened.
int OpenFolderRefusingLinks(const std::string& folder);

// Opens the file with the flags (O_RDONLY, O_WRONLY or O_RDWR, with O_NONBLOCK where wanted; close-on-exec always),
// in its folder as OpenFolderRefusingLinks opens it, never through a link at its name (-1 with errno ELOOP). Never
// creates it.
int OpenFileRefusingLinks(const std::string& path, int flags);

// The first symbolic link on the way to the path, as the program names it: a folder between the working folder and
// the path, or the path's own name (for a path outside the working folder, its own name only). Empty where there is
// none.
std::string LinkOnTheWay(const std::string& path);
// A folder between the working folder and the path is a symbolic link (a link at the path's own name is not such a
// folder): what lies there is not the program's to open, make, move or delete.
bool InLinkedFolder(const std::string& path);

}  // namespace Velkor
