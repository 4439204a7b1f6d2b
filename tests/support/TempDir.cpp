#include "tests/support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define HELMWARD_TEMP_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELMWARD_TEMP_SANITIZED 1
#endif

#ifdef HELMWARD_TEMP_SANITIZED
// The sanitizers' common interface (not every compiler ships its header): called when a sanitizer ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace Velkor::TestSupport {

namespace {

// The folders of the live TempDirs, each with the process that made it, so that a test process that dies (a
// sanitizer's report, abort, an uncaught exception, a crash) removes what it made in TMPDIR all the same. Read from
// a signal handler: fixed slots, and a removal by system calls alone.
struct LiveFolder {
    std::atomic<const char*> path{nullptr};
    std::atomic<pid_t> owner{0};
};
std::array<LiveFolder, 1024> liveFolders;

// Removes everything below the folder (its descriptor, closed here) and then the entries it names: system calls
// alone, a buffer on the stack for each level, so many levels at most.
void RemoveBelow(int folder, int depth)
{
    alignas(8) char buffer[2048];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        bool removed = false;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0')) {
                continue;
            }
            if (::unlinkat(folder, name, 0) == 0) {
                removed = true;
            } else if (errno == EISDIR && depth < 32) {
                const int below = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below >= 0) {
                    RemoveBelow(below, depth + 1);
                }
                removed = ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || removed;
            }
        }
        // Entries removed while the folder is read: read it again from its start.
        if (removed) {
            (void)::lseek(folder, 0, SEEK_SET);
        }
    }
    ::close(folder);
}

// Removes the live folders this process made (not those of the process it was forked from).
void RemoveLiveFolders()
{
    const pid_t self = ::getpid();
    for (LiveFolder& folder : liveFolders) {
        const char* path = folder.path.load();
        if (path == nullptr || folder.owner.load() != self || !folder.path.compare_exchange_strong(path, nullptr)) {
            continue;
        }
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            RemoveBelow(fd, 0);
        }
        (void)::rmdir(path);
    }
}

// What the signals that end the process did before: called after the removal.
std::array<struct sigaction, NSIG> previousActions;

void RemoveLiveFoldersAndDie(int signal)
{
    RemoveLiveFolders();
    const struct sigaction& previous = previousActions[static_cast<size_t>(signal)];
    (void)::sigaction(signal, &previous, nullptr);
    (void)::raise(signal);
}

std::terminate_handler previousTerminate = nullptr;

void RemoveLiveFoldersAndTerminate()
{
    RemoveLiveFolders();
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    std::abort();
}

// Sets the removal up once per process: at a sanitizer's death, at std::terminate, and at the signals that end a
// process with a core (only abort where a sanitizer reports the others itself).
void RemoveLiveFoldersAtDeath()
{
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef HELMWARD_TEMP_SANITIZED
        __sanitizer_set_death_callback(RemoveLiveFolders);
        const int signals[] = {SIGABRT};
#else
        const int signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
        previousTerminate = std::set_terminate(RemoveLiveFoldersAndTerminate);
        for (const int signal : signals) {
            struct sigaction action {};
            action.sa_handler = RemoveLiveFoldersAndDie;
            sigemptyset(&action.sa_mask);
            action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
            (void)::sigaction(signal, &action, &previousActions[static_cast<size_t>(signal)]);
        }
    });
}

void RegisterLiveFolder(const std::string& path)
{
    RemoveLiveFoldersAtDeath();
    for (LiveFolder& folder : liveFolders) {
        const char* empty = nullptr;
        if (folder.path.compare_exchange_strong(empty, path.c_str())) {
            folder.owner.store(::getpid());
            return;
        }
    }
}

void UnregisterLiveFolder(const std::string& path)
{
    for (LiveFolder& folder : liveFolders) {
        const char* mine = path.c_str();
        if (folder.path.compare_exchange_strong(mine, nullptr)) {
            return;
        }
    }
}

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
    if (made != nullptr) {
        RegisterLiveFolder(path_);
    }
}

TempDir::~TempDir()
{
    UnregisterLiveFolder(path_);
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
