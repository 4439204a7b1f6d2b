// Two creators of one new file at once, made deterministic: the first is stopped where it has built and synced its
// file and is about to put it in place (PublishFile's file-synced step, base/FileSystem.h), and the second runs
// there from its beginning to its end.
#pragma once

#include <functional>
#include <string>

#include "base/FileSystem.h"
#include "chart/DataSource.h"

namespace Velkor::TestSupport {

// Runs first; at the first file-synced step of a file built beside the path (its name begins with the path +
// kBuildingSuffix), runs second to its end before first goes on. True when second ran.
inline bool RunSecondCreatorAtFirstPublish(const std::string& path, const std::function<void()>& first,
                                           const std::function<void()>& second)
{
    const std::string building = path + std::string(kBuildingSuffix);
    bool ran = false;
    SetPublishStepObserver([&](PublishStep step, const std::string& file) {
        if (!ran && step == PublishStep::FileSynced && file.compare(0, building.size(), building) == 0) {
            ran = true;
            second();
        }
    });
    first();
    SetPublishStepObserver({});
    return ran;
}

}  // namespace Velkor::TestSupport
