#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace Velkor::TestSupport {

namespace {

// Whether a user who owns none of its folders can pass through every folder of the path down to `folder`, and this
// process may make a folder in it.
bool OtherUsersCanPass(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || ::access(real.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    for (std::filesystem::path step = real;; step = step.parent_path()) {
        struct stat info {};
        if (::stat(step.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (step == step.root_path()) {
            return true;
        }
    }
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent)
{
    std::string pattern = (std::filesystem::path(parent) / "helmward-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot create a temporary folder";
    path_ = pattern + "/";
}

TempDir::~TempDir()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TempDir::Join(std::string_view relative) const
{
    return path_ + std::string(relative);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view contents) const
{
    std::string full = Join(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << full;
    return full;
}

std::string TempDir::MakeDir(std::string_view relative) const
{
    std::string full = Join(relative);
    std::filesystem::create_directories(full);
    return full;
}

std::string TempDir::MakeLongDir(std::string_view prefix, size_t length) const
{
    return MakeLongFolder(path_, prefix, length);
}

std::string MakeLongFolder(const std::string& parent, std::string_view prefix, size_t length)
{
    // A name has 255 characters at most: a longer stretch is made of folders of 200.
    constexpr size_t kNameLength = 200;
    std::string folder = parent;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    folder += prefix;
    size_t name = prefix.size();
    while (folder.size() < length || name == 0) {
        if (name == kNameLength) {
            folder += '/';
            name = 0;
        } else {
            folder += 'r';
            ++name;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    EXPECT_FALSE(error) << "cannot create " << folder << ": " << error.message();
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
    return folder;
}

std::string FolderOtherUsersCanReach()
{
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    for (const std::filesystem::path& folder :
         {temporary, std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp")}) {
        if (!folder.empty() && OtherUsersCanPass(folder)) {
            return folder.string();
        }
    }
    return "";
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace Velkor::TestSupport
