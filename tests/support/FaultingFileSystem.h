// SQLite's file operations through a file system that wraps the default one, so that a test decides what each change
// to a file does: before every write, truncation, sync and deletion a hook is asked, and a result other than
// SQLITE_OK is that operation's result instead of the operation (SQLITE_FULL for a write is what SQLite's own file
// system gives on a full disk). Every other call goes to the default file system unchanged. Installed as the default
// file system: connections opened while it is installed use it for their lifetime, those opened before keep theirs.
#pragma once

namespace Velkor::TestSupport {

enum class FileChange { Write, Truncate, Sync, Delete };

// What a change does: SQLITE_OK lets it happen; another SQLite result code is returned in its place.
using FileChangeHook = int (*)(FileChange change);

// Makes the wrapping file system the default one; false when it cannot (the default one is too old to wrap).
bool InstallFaultingFileSystem(FileChangeHook hook);
// Makes the file system that was the default before the default again.
void RemoveFaultingFileSystem();

// A disk that is full while the object lives: every write of a connection opened meanwhile fails as SQLite's file
// system fails on a full disk (SQLITE_FULL); reads, truncations, syncs and deletions go on.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Installed() const { return installed_; }

private:
    bool installed_ = false;
};

// A disk that fills and empties at the test's word while the object lives: while it is full, every write of a
// connection opened meanwhile fails as SQLite's file system fails on a full disk (SQLITE_FULL). SetFull may be called
// from any thread, also while another thread writes.
class FillableDisk {
public:
    FillableDisk();
    ~FillableDisk();
    FillableDisk(const FillableDisk&) = delete;
    FillableDisk& operator=(const FillableDisk&) = delete;

    bool Installed() const { return installed_; }
    void SetFull(bool full);

private:
    bool installed_ = false;
};

}  // namespace Velkor::TestSupport
