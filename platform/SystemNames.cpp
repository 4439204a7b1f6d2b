#include "platform/SystemNames.h"

#include <grp.h>
#include <pwd.h>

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

bool ParseDecimalDigits(std::string_view text, uint64_t& number)
{
    if (text.empty() || text.size() > 10) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

}  // namespace Velkor
