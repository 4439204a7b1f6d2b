// The names the system's databases give users and groups, and the plain decimal numbers its files write, as the
// platform's sources read them; and the words of a line that names them, or a path, to the user or to a shell.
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

// The word as a shell reads it, for a command line given to the user: as it is where it holds only letters, digits
// and "_-./:@%+,=", else in single quotes (a quote inside written as '\'').
std::string ShellWord(std::string_view word);

// The path with every link on it followed, as the system resolves it (realpath); as given where it cannot be resolved.
// A command given to the user names what it acts on so, never a link to it.
std::string ResolvedPath(const std::string& path);

// The path of an entry with the folder holding it resolved (ResolvedPath) and the entry's own name kept, a link at
// that name not followed; without trailing separators.
std::string PathInResolvedFolder(const std::string& path);

// A whole number of decimal digits alone, at most 10 of them; false for anything else (a sign, a blank, no digit).
bool ParseDecimalDigits(std::string_view text, uint64_t& number);

}  // namespace Velkor
