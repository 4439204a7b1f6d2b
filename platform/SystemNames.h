// The names the system's databases give users and groups, and the plain decimal numbers its files write, as the
// platform's sources read them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Velkor {

// The user's name in the user database; empty where it has none.
std::string KnownUserName(uid_t uid);

// The group's name in the group database; empty where it has none.
std::string KnownGroupName(gid_t gid);

// The user as a line names him: "user pilot (uid 1000)", or "user uid 4242" where the user database has no name.
std::string UserWords(uid_t uid);

// The group likewise: "group dialout (gid 20)", or "group gid 4242".
std::string GroupWords(gid_t gid);

// A whole number of decimal digits alone, at most 10 of them; false for anything else (a sign, a blank, no digit).
bool ParseDecimalDigits(std::string_view text, uint64_t& number);

}  // namespace Velkor
