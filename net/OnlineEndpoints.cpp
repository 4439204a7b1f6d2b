/*
 * Keeps the outside servers' endpoints in one process-wide object behind a single mutex, and reads
 * the web host's override from the environment. The constructor fills the values through Reset; a
 * setter replaces one of them and a getter returns a copy, so a change reaches a reader only at
 * its next get. ApplyWebHostFromEnvironment passes the variable's text through ParseEndpoint and
 * stores the result only when it parses. A later Reset discards that override too.
 */
#include "net/OnlineEndpoints.h"

#include <charconv>
#include <cstdlib>
#include <utility>

namespace Velkor {

bool ParseEndpoint(std::string_view text, Endpoint* endpoint)
{
    std::string_view host;
    std::string_view port;
    // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters from index
    // 1, "::1", and the port starts at index 6, "8080".
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // The npos test must come first: npos + 1 wraps to 0 and would pass the size test.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // Splitting at the last colon turns "::1:80" into host "::1", whose remaining colons then
        // get it refused.
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            return false;  // an IPv6 literal must be bracketed
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars takes no blank or plus sign and stops at the first non-digit, so the end test
    // refuses "80x"; 65536 parses but exceeds the port range.
    if (host.empty() || port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
        return false;
    }
    // Written only after all checks, which is what leaves the caller's endpoint untouched on
    // failure.
    endpoint->host = std::string(host);
    endpoint->port = static_cast<uint16_t>(value);
    return true;
}

bool ApplyWebHostFromEnvironment(std::string* message)
{
    const char* value = std::getenv(kWebHostVariable);
    // An empty variable counts as unset, and the message is left alone.
    if (value == nullptr || *value == '\0') {
        return true;
    }
    Endpoint endpoint;
    if (!ParseEndpoint(value, &endpoint)) {
        *message = std::string(kWebHostVariable) + " is not host:port (\"" + value + "\"); the built-in web host is kept";
        return false;
    }
    OnlineEndpoints::Instance().SetWebHost(std::move(endpoint));
    return true;
}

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
    // One lock covers the whole restore, but a reader calling two getters can still get one value
    // from before it and one from after.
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
    // The copy is made under the lock, so host and port belong together.
    std::lock_guard<std::mutex> lock(mutex_);
    return webHost_;
}

// Stores what it is given without checking it; only ParseEndpoint validates.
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
