// The web host that a session's program asks (HELMWARD_WEB_HOST) on a loopback port: it serves the files it was made
// with, each at its path, answers 404 to anything else and keeps every request. What the sessions put there: the
// cloud configuration naming a loopback storage server, and an update manifest of a newer version.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/CloudConfig.h"
#include "net/UpdateManifest.h"
#include "tests/support/net/HttpTestServer.h"

namespace Velkor {
namespace XvfbSession {

// Where a served manifest's build for this platform would be fetched (never, in the sessions).
constexpr const char* kServedBuildPath = "/builds/helmward";

class LoopbackWebHost {
public:
    struct File {
        std::string path;
        std::string body;
        std::string contentType;  // none when empty
    };

    explicit LoopbackWebHost(std::vector<File> files) : files_(std::move(files)) {}

    // The environment entry that sends the program here.
    std::string EnvironmentEntry() const { return "HELMWARD_WEB_HOST=127.0.0.1:" + std::to_string(server_.Port()); }

    size_t RequestCount() const { return server_.RequestCount(); }
    // How many requests asked for the path.
    size_t Requests(const std::string& path) const
    {
        size_t count = 0;
        for (const TestSupport::HttpTestRequest& request : server_.Requests()) {
            count += request.target == path ? 1u : 0u;
        }
        return count;
    }

    // The cloud configuration naming a storage server on the loopback port.
    static File CloudConfiguration(uint16_t storagePort)
    {
        return {kCloudConfigPath, nlohmann::json{{"cloud", {{"host", "127.0.0.1"}, {"port", storagePort}}}}.dump(), ""};
    }

    // The update manifest of a version with its note and a build for this platform.
    static File UpdateManifest(const std::string& version, const std::string& note)
    {
        nlohmann::json builds;
        builds[PPU::ThisPlatformName()] = {{"host", "127.0.0.1"}, {"path", kServedBuildPath}};
        const nlohmann::json manifest = {{"version", version}, {"note", note}, {"builds", builds}};
        return {PPU::kUpdateManifestPath, manifest.dump(), "application/json"};
    }

private:
    TestSupport::HttpTestResponse Answer(const TestSupport::HttpTestRequest& request) const
    {
        for (const File& file : files_) {
            if (request.target == file.path) {
                TestSupport::HttpHeaders headers;
                if (!file.contentType.empty()) {
                    headers.emplace_back("Content-Type", file.contentType);
                }
                return TestSupport::HttpTestResponse::Ok(file.body, std::move(headers));
            }
        }
        return TestSupport::HttpTestResponse::Status(404);
    }

    // Before the server, whose thread reads them.
    const std::vector<File> files_;
    TestSupport::HttpTestServer server_{
        [this](const TestSupport::HttpTestRequest& request) { return Answer(request); }};
};

}  // namespace XvfbSession
}  // namespace Velkor
