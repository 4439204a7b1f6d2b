// A temporary folder for one test, removed with everything below it when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace Velkor::TestSupport {

class TempDir {
public:
    TempDir();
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

private:
    std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace Velkor::TestSupport
