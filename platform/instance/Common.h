// What the instance lock's sources share: socket addresses, descriptors, paths, the system's words for a failure,
// and the process and machine names. For platform/instance/ only.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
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

// The machine's name as a file name: letters, digits, '.', '-' and '_' kept, anything else '_'; "localhost" when
// it has none.
std::string HostName();

// Milliseconds left until the deadline, rounded up (a wait of them reaches it), at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace InstanceLockDetail

}  // namespace Velkor
