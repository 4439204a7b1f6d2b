#include "net/OnlineEndpoints.h"

#include <utility>

namespace Velkor {

OnlineEndpoints& OnlineEndpoints::Instance()
{
    static OnlineEndpoints endpoints;
    return endpoints;
}

OnlineEndpoints::OnlineEndpoints()
{
    Reset();
}

Endpoint OnlineEndpoints::DefaultWebHost()
{
    return {"www.helmward.example", kWebPort};
}

Endpoint OnlineEndpoints::DefaultCloudEndpoint()
{
    return {"cloud.helmward.example", kCloudPort};
}

Endpoint OnlineEndpoints::DefaultTileHost()
{
    return {"tiles.helmward.example", kTilePort};
}

Endpoint OnlineEndpoints::DefaultAisServiceEndpoint()
{
    return {"lbs.helmward.example", kAisPort};
}

Endpoint OnlineEndpoints::DefaultPlanPushServer()
{
    return {"192.0.2.63", kPlanPushPort};
}

void OnlineEndpoints::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    webHost_ = DefaultWebHost();
    downloadPort_ = kDownloadPort;
    cloud_ = DefaultCloudEndpoint();
    tileHost_ = DefaultTileHost();
    ais_ = DefaultAisServiceEndpoint();
    planPush_ = DefaultPlanPushServer();
    tideServiceUrl_.clear();
}

Endpoint OnlineEndpoints::WebHost() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return webHost_;
}

void OnlineEndpoints::SetWebHost(Endpoint endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    webHost_ = std::move(endpoint);
}

uint16_t OnlineEndpoints::DownloadPort() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return downloadPort_;
}

void OnlineEndpoints::SetDownloadPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadPort_ = port;
}

Endpoint OnlineEndpoints::CloudEndpoint() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cloud_;
}

void OnlineEndpoints::SetCloudEndpoint(Endpoint endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cloud_ = std::move(endpoint);
}

Endpoint OnlineEndpoints::TileHost() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tileHost_;
}

void OnlineEndpoints::SetTileHost(Endpoint endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tileHost_ = std::move(endpoint);
}

Endpoint OnlineEndpoints::AisServiceEndpoint() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ais_;
}

void OnlineEndpoints::SetAisServiceEndpoint(Endpoint endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ais_ = std::move(endpoint);
}

Endpoint OnlineEndpoints::PlanPushServer() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return planPush_;
}

void OnlineEndpoints::SetPlanPushServer(Endpoint endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    planPush_ = std::move(endpoint);
}

std::string OnlineEndpoints::TideServiceUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tideServiceUrl_;
}

void OnlineEndpoints::SetTideServiceUrl(std::string url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tideServiceUrl_ = std::move(url);
}

}  // namespace Velkor
