// What the instance lock's sources share: socket addresses, descriptors, paths, the system's words for a failure,
// and the process and machine names. For platform/instance/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/instance/InstanceLock.h"

namespace Velkor {

// For the lock's own sources.
namespace InstanceLockDetail {

// How often Wait looks at the lock again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

bool FillSocketAddress(const std::string& path, sockaddr_un& address);

// The socket's address: its path where that fits, else its name in the folder reached through the folder's
// descriptor, which is short whatever the folder's path; false when neither fits (no descriptor).
bool SocketAddress(const std::string& path, int folderFd, const std::string& name, sockaddr_un& address);

std::string OtherUserText(uid_t uid);

std::string SystemWords(const char* what, int error);

// Why a folder could not be opened.
InstanceLockProblem FolderNotOpened(const std::string& path, int error);

// The path without its trailing separators ("/" stays), through which a link at its place would be followed.
std::string WithoutTrailingSeparators(std::string path);

// The name in the folder (a path without a trailing separator, "/" the root); the name alone where the folder is
// empty.
std::string InFolder(const std::string& folder, const std::string& name);

void CloseDescriptor(int& fd);

// The descriptor, closed; always -1 (a failure's result).
int Closed(int fd);

// Whether the process exists on this machine (one of another user's too).
bool ProcessExists(int32_t pid);

// The user's name, or "uid N" where the user database has none.
std::string UserName(uid_t uid);

// Whether the two are one file (device and file number).
bool SameFile(const struct stat& one, const struct stat& other);

// Whether the name in the folder names the open file (no link followed).
bool NamesFile(int folderFd, const std::string& name, int fd);

// The machine's name as a file name: letters, digits, '.', '-' and '_' kept, anything else '_'; "localhost" when
// it has none.
std::string HostName();

// This machine as the lock's record names it, unchanged by a new host name: the boot's identifier and the process
// namespace's number ("<boot id> <pid namespace>"), so that two processes that give the same one see the same
// processes by the same ids. Empty where either cannot be read.
std::string MachineIdentity();

// Whether a socket answers at the path (reached through its folder where the path is too long for an address) as
// a process of this user's with the id given, as the system tells the other end of a connection: then that process
// runs on this machine, whatever the record beside it says. The connection says it only looks and is closed at once:
// the holder shows nothing for it (an earlier copy of the program takes it for a request).
bool SocketAnswersAs(const std::string& path, int32_t pid);

// Milliseconds left until the deadline, rounded up (a wait of them reaches it), at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace InstanceLockDetail

}  // namespace Velkor
