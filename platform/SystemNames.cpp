/*
 * Turns user and group ids into words, and paths into forms fit for a command line. Names come
 * from the re-entrant database calls, and an empty name stands for a missing entry as well as a
 * failed lookup, so the worded forms then show the bare number. The path functions ask the file
 * system and keep the folder or path as given where it cannot be resolved.
 */
#include "platform/SystemNames.h"

#include <grp.h>
#include <pwd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Velkor {

namespace {

// Room for an entry's strings; a group's member list can be long.
constexpr size_t kUserEntryRoom = 16384;
constexpr size_t kGroupEntryRoom = 65536;

}  // namespace

std::string KnownUserName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kUserEntryRoom);
    // A missing entry returns 0 with found left null, so both are tested; an entry too large for
    // the buffer fails too, without a second try.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
}

std::string KnownGroupName(gid_t gid)
{
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(kGroupEntryRoom);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->gr_name == nullptr) {
        return {};
    }
    return found->gr_name;
}

namespace {

std::string Named(const char* kind, const std::string& name, const char* idWord, uint32_t id)
{
    const std::string number = std::string(idWord) + " " + std::to_string(id);
    return std::string(kind) + " " + (name.empty() ? number : name + " (" + number + ")");
}

}  // namespace

std::string UserWords(uid_t uid)
{
    return Named("user", KnownUserName(uid), "uid", uid);
}

std::string GroupWords(gid_t gid)
{
    return Named("group", KnownGroupName(gid), "gid", gid);
}

std::string ShellWord(std::string_view word)
{
    // An empty word needs quotes, or the shell would drop the argument.
    bool plain = !word.empty();
    for (const char c : word) {
        // strchr also finds the ending zero of its string, so a zero character is ruled out first.
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          (c != '\0' && std::strchr("_-./:@%+,=", c) != nullptr);
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so they are closed and reopened around the
        // escaped quote: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr) {
        return path;
    }
    return resolved;
}

std::string PathInResolvedFolder(const std::string& path)
{
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') {
        entry.pop_back();
    }
    const size_t slash = entry.rfind('/');
    if (entry == "/" || entry.empty()) {
        return entry;
    }
    const std::string folder = slash == std::string::npos ? std::string(".") : entry.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    const std::string resolved = ResolvedPath(folder);
    // A bare name stays bare when "." could not be resolved.
    if (resolved == folder && slash == std::string::npos) {
        return entry;
    }
    return resolved + (resolved.back() == '/' ? "" : "/") + name;
}

bool ParseDecimalDigits(std::string_view text, uint64_t& number)
{
    // Ten digits give at most 9999999999, which cannot overflow 64 bits.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            // The digits before a bad character stay in number: "12x" leaves 12.
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

}  // namespace Velkor
