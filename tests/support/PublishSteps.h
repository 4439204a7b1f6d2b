// Records the steps PublishFile (base/FileSystem.h) takes while the recorder lives, with the path of each, so that a
// test sees that a writer syncs the file, renames it and syncs the folder, in that order.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/FileSystem.h"

namespace Velkor {

// How a failed expectation names a step.
inline void PrintTo(PublishStep step, std::ostream* out)
{
    static constexpr const char* kNames[] = {"file synced", "renamed", "folder synced"};
    const auto index = static_cast<size_t>(step);
    *out << (index < 3 ? kNames[index] : "unknown step");
}

}  // namespace Velkor

namespace Velkor::TestSupport {

class PublishSteps {
public:
    using Step = std::pair<PublishStep, std::string>;

    PublishSteps()
    {
        SetPublishStepObserver([this](PublishStep step, const std::string& path) {
            std::lock_guard lock(mutex_);
            steps_.emplace_back(step, path);
        });
    }
    ~PublishSteps() { SetPublishStepObserver({}); }
    PublishSteps(const PublishSteps&) = delete;
    PublishSteps& operator=(const PublishSteps&) = delete;

    std::vector<Step> Steps()
    {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        steps_.clear();
    }

    // The steps of one whole publication of the file at temporary to path in folder (no trailing separator).
    static std::vector<Step> Whole(const std::string& temporary, const std::string& path, const std::string& folder)
    {
        return {
            {PublishStep::FileSynced, temporary}, {PublishStep::Renamed, path}, {PublishStep::FolderSynced, folder}};
    }

private:
    std::mutex mutex_;
    std::vector<Step> steps_;
};

}  // namespace Velkor::TestSupport
