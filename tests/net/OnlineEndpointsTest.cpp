// The online endpoints: the ports the program fixes, settable endpoints, Reset, and reads from other threads while
// the UI thread changes them.
#include "net/OnlineEndpoints.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

// Checks the endpoint store on local objects for its built-in values, its setters, Reset and reads
// from a second thread, and uses the shared Instance where an environment variable is applied to
// it. Text becomes an endpoint through ParseEndpoint, which writes its output only when it accepts
// the text. The environment test changes state that outlives it, so it unsets the variable and
// resets the instance both before and after its checks. The last test joins its reader thread
// before the store it reads goes out of scope.
TEST(OnlineEndpointsTest, BuiltInValuesCarryTheFixedPortsAndNoTideService)
{
    OnlineEndpoints endpoints;
    EXPECT_EQ(endpoints.WebHost().port, 80);
    EXPECT_EQ(endpoints.DownloadPort(), 80);
    EXPECT_EQ(endpoints.CloudEndpoint().port, 8089);
    EXPECT_EQ(endpoints.TileHost().port, 8080);
    EXPECT_EQ(endpoints.AisServiceEndpoint().port, 6801);
    EXPECT_EQ(endpoints.PlanPushServer().port, 6379);
    EXPECT_TRUE(endpoints.TideServiceUrl().empty());
    // The braced list holds copies of the five endpoints for the whole loop, so binding references
    // to its elements is sound even for values returned by getters.
    for (const Endpoint& endpoint : {endpoints.WebHost(), endpoints.CloudEndpoint(), endpoints.TileHost(),
                                     endpoints.AisServiceEndpoint(), endpoints.PlanPushServer()}) {
        EXPECT_FALSE(endpoint.host.empty());
    }
    // The forwarding server is an IPv4 address literal.
    const std::string address = endpoints.PlanPushServer().host;
    // npos means that no character other than a digit or a dot was found, so a name fails at its
    // first letter. An empty host would pass here, which is why the loop above has to rule that
    // out.
    EXPECT_EQ(address.find_first_not_of("0123456789."), std::string::npos);
}

TEST(OnlineEndpointsTest, ParseEndpointReadsHostAndPortAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        Endpoint expected;
    };
    // Ports run from 1 to 65535, with 0 and 65536 as the nearest refused values. A host with
    // colons of its own needs brackets, because the port separator would otherwise be ambiguous:
    // "[::1]:65535" gives the host "::1" without brackets, while "::1:80" is refused.
    const Case cases[] = {
        {"127.0.0.1:8080", true, {"127.0.0.1", 8080}},
        {"www.example.org:1", true, {"www.example.org", 1}},
        {"[::1]:65535", true, {"::1", 65535}},
        {"127.0.0.1", false, {}},
        {"127.0.0.1:", false, {}},
        {":80", false, {}},
        {"127.0.0.1:0", false, {}},
        {"127.0.0.1:65536", false, {}},
        {"127.0.0.1:80x", false, {}},
        {"127.0.0.1:-80", false, {}},
        {"::1:80", false, {}},
        {"[::1]80", false, {}},
        {"[::1:80", false, {}},
        {"", false, {}},
    };
    for (const Case& item : cases) {
        Endpoint endpoint{"kept", 7};
        EXPECT_EQ(ParseEndpoint(item.text, &endpoint), item.ok) << item.text;
        EXPECT_EQ(endpoint, item.ok ? item.expected : (Endpoint{"kept", 7})) << item.text;
    }
}

TEST(OnlineEndpointsTest, TheEnvironmentPointsTheWebHostElsewhereOrKeepsItWhenUnreadable)
{
    OnlineEndpoints::Instance().Reset();
    std::string message;
    unsetenv(kWebHostVariable);
    // An unset variable counts as success, not as unreadable text, and leaves the built-in host in
    // place.
    EXPECT_TRUE(ApplyWebHostFromEnvironment(&message));
    EXPECT_EQ(OnlineEndpoints::Instance().WebHost(), OnlineEndpoints::DefaultWebHost());

    setenv(kWebHostVariable, "127.0.0.1:not-a-port", 1);
    EXPECT_FALSE(ApplyWebHostFromEnvironment(&message));
    // The message must quote the refused text, so that whoever set the variable can recognise it.
    EXPECT_NE(message.find("127.0.0.1:not-a-port"), std::string::npos);
    EXPECT_EQ(OnlineEndpoints::Instance().WebHost(), OnlineEndpoints::DefaultWebHost());

    setenv(kWebHostVariable, "127.0.0.1:40123", 1);
    EXPECT_TRUE(ApplyWebHostFromEnvironment(&message));
    EXPECT_EQ(OnlineEndpoints::Instance().WebHost(), (Endpoint{"127.0.0.1", 40123}));

    unsetenv(kWebHostVariable);
    OnlineEndpoints::Instance().Reset();
}

TEST(OnlineEndpointsTest, EveryEndpointIsSettableAndResetRestoresTheBuiltInValues)
{
    OnlineEndpoints endpoints;
    // Every setter gets a port of its own, 40001 to 40007, so a setter that stored into a
    // neighbour's field would show in the reads below.
    endpoints.SetWebHost({"127.0.0.1", 40001});
    endpoints.SetDownloadPort(40002);
    endpoints.SetCloudEndpoint({"127.0.0.1", 40003});
    endpoints.SetTileHost({"::1", 40004});
    endpoints.SetAisServiceEndpoint({"127.0.0.1", 40005});
    endpoints.SetPlanPushServer({"127.0.0.1", 40006});
    endpoints.SetTideServiceUrl("https://127.0.0.1:40007/tide");
    EXPECT_EQ(endpoints.WebHost(), (Endpoint{"127.0.0.1", 40001}));
    EXPECT_EQ(endpoints.DownloadPort(), 40002);
    EXPECT_EQ(endpoints.CloudEndpoint(), (Endpoint{"127.0.0.1", 40003}));
    EXPECT_EQ(endpoints.TileHost(), (Endpoint{"::1", 40004}));
    EXPECT_EQ(endpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", 40005}));
    EXPECT_EQ(endpoints.PlanPushServer(), (Endpoint{"127.0.0.1", 40006}));
    EXPECT_EQ(endpoints.TideServiceUrl(), "https://127.0.0.1:40007/tide");

    endpoints.Reset();
    EXPECT_EQ(endpoints.WebHost(), OnlineEndpoints::DefaultWebHost());
    EXPECT_EQ(endpoints.DownloadPort(), kDownloadPort);
    EXPECT_EQ(endpoints.CloudEndpoint(), OnlineEndpoints::DefaultCloudEndpoint());
    EXPECT_EQ(endpoints.TileHost(), OnlineEndpoints::DefaultTileHost());
    EXPECT_EQ(endpoints.AisServiceEndpoint(), OnlineEndpoints::DefaultAisServiceEndpoint());
    EXPECT_EQ(endpoints.PlanPushServer(), OnlineEndpoints::DefaultPlanPushServer());
    EXPECT_TRUE(endpoints.TideServiceUrl().empty());
}

TEST(OnlineEndpointsTest, WorkersReadWholeEndpointsWhileTheUiThreadChangesThem)
{
    OnlineEndpoints endpoints;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // One call takes host and port together; two calls could straddle a write and report a
            // mismatch that the store never held.
            const Endpoint cloud = endpoints.CloudEndpoint();
            // Each write sets a host and a port that belong together.
            if (cloud.port != 8089 && cloud.host != "h" + std::to_string(cloud.port)) {
                torn.fetch_add(1);
            }
        }
    });
    for (uint16_t port = 20000; port < 22000; ++port) {
        endpoints.SetCloudEndpoint({"h" + std::to_string(port), port});
    }
    // The reader loops until it sees this flag, so join would never return without it.
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(&OnlineEndpoints::Instance(), &OnlineEndpoints::Instance());
}

}  // namespace
}  // namespace Velkor
