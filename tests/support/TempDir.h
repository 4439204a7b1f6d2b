// A temporary folder for one test, removed with everything below it when the test ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Velkor::TestSupport {

class TempDir {
public:
    // In the temporary folder (TMPDIR, else /tmp).
    TempDir();
    // In the folder `parent`.
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing "/".
    const std::string& Path() const { return path_; }
    // Path() + relative.
    std::string Join(std::string_view relative) const;
    // Writes a file (creating its folders) and returns its full path.
    std::string WriteFile(std::string_view relative, std::string_view contents) const;
    // Creates a folder (and its parents) and returns its full path.
    std::string MakeDir(std::string_view relative) const;
    // MakeLongFolder below this folder.
    std::string MakeLongDir(std::string_view prefix, size_t length) const;

private:
    std::string path_;
};

// Creates a folder below `parent`, its name starting with `prefix`, whose path (returned, without a trailing "/") has
// `length` characters, or more where the parent's own path leaves no room for that: a folder too long for a socket
// address whatever TMPDIR is. Mode 0700, as the single-instance lock wants its folders.
std::string MakeLongFolder(const std::string& parent, std::string_view prefix, size_t length);

// A folder for the files of a test that gives up root in a child process (the user it becomes owns neither them nor
// their folders): the temporary folder when every folder on its path lets other users pass, else /tmp or /var/tmp
// when they do; empty when none does. A private TMPDIR (mode 0700, as mktemp -d makes it) shuts other users out of
// everything below it.
std::string FolderOtherUsersCanReach();
// Why a test that needs such a folder skips where there is none.
inline constexpr const char* kNoFolderOtherUsersCanReach =
    "no folder for the files that another user can reach: TMPDIR, /tmp and /var/tmp are all closed to other users";

// The whole contents of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace Velkor::TestSupport
