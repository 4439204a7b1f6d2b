// A cloud space for the reset tests, kept apart from the screens' headers: a task manager and a space manager over the
// open settings store with their local copies in a "data" folder of the given working folder, installed as the
// settings' space manager; a "userdb" folder beside it; and a storage task that runs on its worker thread until the
// test lets it end.
#pragma once

#include <memory>
#include <string>

namespace Velkor::SettingsTesting {

class ResetSpaceFixture {
public:
    // Writes "data/chart.znc" and "userdb/localRoute.lst" under the folder, and a shared route list, a notice list
    // and a correction list of one row each, loaded into their stores.
    explicit ResetSpaceFixture(const std::string& workingFolder);
    // The settings' space manager emptied, the shared routes, notices and corrections cleared, the held task let go.
    ~ResetSpaceFixture();

    // Starts the held task and waits until it runs.
    void HoldTask();
    // Lets it end and polls until the manager is idle.
    void ReleaseTask();

    bool DataFileExists() const;
    bool UserFileExists() const;
    size_t SharedRouteCount() const;
    size_t NoticeCount() const;
    size_t CorrectionCount() const;
    // The stored file list of the space ("VELKOR.FLST").
    std::string StoredFileList() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace Velkor::SettingsTesting
