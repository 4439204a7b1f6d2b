// Where the per-user lock may be: the folders the start's environment names, in order, and how each is opened and
// judged (a real folder of this user's own that no other user may write, made one folder at a time where missing).
#pragma once

#include <string>
#include <vector>

#include "platform/instance/InstanceLock.h"

namespace Velkor {

// The folders of the per-user lock files, in the order the lock is tried there; asking makes nothing:
// - $XDG_RUNTIME_DIR, when set to an absolute path;
// - "helmward-<uid>" in the temporary folder ($TMPDIR when absolute, else /tmp), made when the lock is tried there,
//   <uid> the user outside a user namespace of the process's own (ThisProcessOutsideUser); the temporary folder
//   itself is never used, its names being every user's to take;
// - ".cache/helmward-<host name>" in the home folder ($HOME when absolute), made (and ".cache" with it) when the lock
//   is tried there: no other user can make it first. The host name keeps apart the copies of machines that share the
//   home folder;
// - the same in the user database's home folder, where $HOME is not an absolute path or names no folder of this
//   user's own (as "sudo -E" leaves the user's to root, which passes it over and keeps a lock of its own).
std::vector<InstanceFolder> InstanceFolders();

// For the lock's own sources.
namespace InstanceLockDetail {

// Opens the folder the lock may be taken in, without following a link at its place, and judges it (JudgeFolder):
// its descriptor (O_PATH), or -1 with the problem. Where its last `levels` folders may be made, they are reached one
// by one through the descriptor of the folder above, none of them a link, each a folder of this user's own, below a
// folder of this user's own or the system's shared temporary folder (root's, with the sticky bit: no other user can
// remove or replace what is made in it); with `makeMissing` those that are missing are made there, mode 0700, else
// nothing is made. Nothing is ever made in a folder of another user's, also by root.
int OpenPlace(const std::string& path, int levels, bool makeMissing, InstanceLockProblem& problem);

}  // namespace InstanceLockDetail

}  // namespace Velkor
