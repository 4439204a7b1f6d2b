// The servers outside the program, by kind, with what the program fixes of each. Every endpoint is settable, so
// tests (and a configured installation) point them at other servers; Reset restores the built-in values.
//
// - Web host: plain HTTP on port 80; the cloud configuration and the update manifest.
// - Download host: named by an update manifest; plain HTTP on the download port, 80.
// - Cloud storage server (the cloud endpoint): the built-in cloud host and port 8089 until the cloud configuration
//   names another; the storage requests.
// - Tile host: plain HTTP on port 8080; the ship particulars blocks and the ship search.
// - AIS server (the AIS service endpoint): the built-in location-service host and port 6801 until the cloud
//   configuration names another; the AIS server feed.
// - Pilotage forwarding server: an IPv4 address literal, Redis on port 6379; the plan push.
// - Tide service: an HTTP or HTTPS address the program does not hold; empty until set, and nothing is asked while
//   it is empty.
//
// The built-in host names lie under the reserved ".example" domain and the forwarding server's address in the
// documentation range 192.0.2.0/24: the real servers' addresses are configured where the program is installed.
//
// Thread safety: every operation may be called on any thread (workers read endpoints while the UI thread changes
// them); readers get copies.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Velkor {

struct Endpoint {
    std::string host;
    uint16_t port = 0;

    bool operator==(const Endpoint& other) const = default;
};

inline constexpr uint16_t kWebPort = 80;
inline constexpr uint16_t kDownloadPort = 80;
inline constexpr uint16_t kCloudPort = 8089;
inline constexpr uint16_t kTilePort = 8080;
inline constexpr uint16_t kAisPort = 6801;
inline constexpr uint16_t kPlanPushPort = 6379;

// The environment variable an installation (or a test) sets to point the web host elsewhere: "host:port", the host a
// name, an IPv4 literal or a bracketed IPv6 literal ("[::1]:8080").
inline constexpr const char* kWebHostVariable = "HELMWARD_WEB_HOST";

// Reads "host:port" into the endpoint. An empty host, a missing, zero, non-numeric or out-of-range port, or an
// unclosed bracket gives false and leaves the endpoint as it was.
bool ParseEndpoint(std::string_view text, Endpoint* endpoint);

// Sets the process-wide web host from kWebHostVariable when it is set and readable. Returns false, with a line for
// standard error in the message, when the variable is set but unreadable (the built-in host is kept).
bool ApplyWebHostFromEnvironment(std::string* message);

class OnlineEndpoints {
public:
    // The process-wide endpoints, with their built-in values until set.
    static OnlineEndpoints& Instance();

    OnlineEndpoints();
    OnlineEndpoints(const OnlineEndpoints&) = delete;
    OnlineEndpoints& operator=(const OnlineEndpoints&) = delete;

    // The built-in values of every endpoint.
    static Endpoint DefaultWebHost();
    static Endpoint DefaultCloudEndpoint();
    static Endpoint DefaultTileHost();
    static Endpoint DefaultAisServiceEndpoint();
    static Endpoint DefaultPlanPushServer();

    Endpoint WebHost() const;
    void SetWebHost(Endpoint endpoint);
    uint16_t DownloadPort() const;
    void SetDownloadPort(uint16_t port);
    Endpoint CloudEndpoint() const;
    void SetCloudEndpoint(Endpoint endpoint);
    Endpoint TileHost() const;
    void SetTileHost(Endpoint endpoint);
    Endpoint AisServiceEndpoint() const;
    void SetAisServiceEndpoint(Endpoint endpoint);
    Endpoint PlanPushServer() const;
    void SetPlanPushServer(Endpoint endpoint);
    std::string TideServiceUrl() const;
    void SetTideServiceUrl(std::string url);

    // Restores every built-in value.
    void Reset();

private:
    mutable std::mutex mutex_;
    Endpoint webHost_;
    uint16_t downloadPort_ = kDownloadPort;
    Endpoint cloud_;
    Endpoint tileHost_;
    Endpoint ais_;
    Endpoint planPush_;
    std::string tideServiceUrl_;
};

}  // namespace Velkor
