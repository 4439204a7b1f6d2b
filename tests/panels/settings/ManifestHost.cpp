/*
 * Serves one fixed body over loopback HTTP and points the program's online endpoints at that
 * server, so that code under test fetches the manifest from here. The endpoints and the task
 * manager are process-wide instances, so two hosts alive together would share one web host
 * setting.
 */
#include "tests/panels/settings/ManifestHost.h"

#include <utility>

#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"
#include "net/UpdateManifest.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/net/HttpTestServer.h"

namespace Velkor::SettingsTesting {

struct ManifestHost::Server {
    explicit Server(std::string body)
        : http([answer = std::move(body)](const TestSupport::HttpTestRequest&) {
              return TestSupport::HttpTestResponse::Ok(answer);
          })
    {
    }
    TestSupport::HttpTestServer http;
};

ManifestHost::ManifestHost(std::string body) : server_(std::make_unique<Server>(std::move(body)))
{
    // The server is built in the initialiser list, so its port is known here.
    OnlineEndpoints::Instance().SetWebHost({"127.0.0.1", server_->http.Port()});
}

ManifestHost::~ManifestHost()
{
    // Runs before the server member is destroyed, so the endpoints leave the port while it is
    // still served.
    OnlineEndpoints::Instance().Reset();
}

size_t ManifestHost::Requests() const
{
    return server_->http.RequestCount();
}

std::string ManifestHost::FirstTarget() const
{
    const auto requests = server_->http.Requests();
    return requests.empty() ? std::string() : requests.front().target;
}

bool PollProgramTasksUntilIdle()
{
    TaskManager& manager = TaskManager::Instance();
    return TestSupport::PollUntil(manager, [&manager] { return manager.IsIdle(); });
}

std::string ManifestPlatformName()
{
    return PPU::ThisPlatformName();
}

}  // namespace Velkor::SettingsTesting
