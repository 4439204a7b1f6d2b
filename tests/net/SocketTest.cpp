/*
 * Tests address parsing and name resolution, the guard that limits connects to loopback, and the
 * opening, connecting and closing of stream sockets. Literal turns text into an address, and
 * CountingQuery replaces the name lookup, so the resolution tests need no resolver and can tell
 * whether a query was made. The guard tests share the process environment variable
 * HELMWARD_LOOPBACK_ONLY: it must be 1 when they start, and the one that changes it sets it back
 * to 1. The connect tests run against TcpTestServer listeners on this machine and read the outcome
 * from errno or SO_ERROR.
 */
#include "net/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/net/TcpTestServer.h"

namespace Velkor {
namespace {

using TestSupport::TcpTestServer;
using TestSupport::TcpTestServerOptions;

// A text that does not parse is recorded as a non-fatal failure and the address is returned all
// the same, so the calling test goes on with whatever the parse left in it.
ResolvedAddress Literal(const std::string& text)
{
    ResolvedAddress address;
    EXPECT_TRUE(ParseAddressLiteral(address, text)) << text;
    return address;
}

// A name query that records what it was asked and answers with fixed literals.
struct CountingQuery {
    std::vector<std::string> asked;
    std::vector<std::string> answers;

    // The returned callable keeps a pointer to this object, so the CountingQuery must outlive its
    // use. Answers that do not parse are skipped, and with none left the query reports failure.
    NameQuery Query()
    {
        return [this](const std::string& host, std::vector<ResolvedAddress>& out) {
            asked.push_back(host);
            for (const std::string& text : answers) {
                ResolvedAddress answer;
                if (ParseAddressLiteral(answer, text)) {
                    out.push_back(answer);
                }
            }
            return !out.empty();
        };
    }
};

TEST(ResolveHostAddress, LiteralsAreTakenWithoutAQueryAndKeepThePort)
{
    struct Case {
        const char* host;
        uint8_t ipv6;
        const char* text;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"192.0.2.44", 0, "192.0.2.44"},
        {"::1", 1, "::1"},
        {"fe80::1:2", 1, "fe80::1:2"},
    };
    for (const Case& test : cases) {
        CountingQuery query;
        ResolvedAddress address;
        // Set before resolving, because the resolve has to fill in the address and leave the port
        // alone.
        address.SetPort(8080);
        ASSERT_TRUE(ResolveHostAddress(address, test.host, false, query.Query())) << test.host;
        EXPECT_EQ(address.ipv6, test.ipv6) << test.host;
        EXPECT_EQ(address.Text(), test.text);
        EXPECT_EQ(address.Port(), 8080) << test.host;
        // 28 and 16 are the sizes of sockaddr_in6 and sockaddr_in.
        EXPECT_EQ(address.Length(), test.ipv6 != 0 ? 28u : 16u);
        EXPECT_TRUE(query.asked.empty()) << test.host;
    }
}

TEST(ResolveHostAddress, EmptyHostAndNumericOnlyNamesFailWithoutAQuery)
{
    CountingQuery query;
    // The query has a usable answer, so a failure below cannot come from an empty lookup.
    query.answers = {"127.0.0.1"};
    ResolvedAddress address;
    EXPECT_FALSE(ResolveHostAddress(address, "", false, query.Query()));
    // With the third argument true a name is refused instead of looked up. 1.2.3 is not taken as a
    // literal either, although inet_aton would read it as 1.2.0.3.
    EXPECT_FALSE(ResolveHostAddress(address, "chart.test", true, query.Query()));
    EXPECT_FALSE(ResolveHostAddress(address, "1.2.3", true, query.Query()));
    // The length 14 keeps the embedded null and what follows it: 9 characters, the null and 4
    // letters. Read as a C string, the host would end at the null and pass as 127.0.0.1.
    EXPECT_FALSE(ResolveHostAddress(address, std::string("127.0.0.1\0evil", 14), false, query.Query()));
    EXPECT_TRUE(query.asked.empty());
}

TEST(ResolveHostAddress, NameTakesTheFirstIpv6AnswerElseTheFirstIpv4)
{
    struct Case {
        std::vector<std::string> answers;
        bool found;
        uint8_t ipv6;
        const char* text;
    };
    // In the first row the IPv4 answer comes first, yet fd00::5 wins over it and over the later
    // fd00::6. In the third row there is no IPv6 answer, so the first IPv4 one is taken.
    const Case cases[] = {
        {{"10.1.2.3", "fd00::5", "fd00::6"}, true, 1, "fd00::5"},
        {{"fd00::7", "10.1.2.3"}, true, 1, "fd00::7"},
        {{"10.1.2.3", "10.9.9.9"}, true, 0, "10.1.2.3"},
        {{}, false, 0, ""},
    };
    for (const Case& test : cases) {
        CountingQuery query;
        query.answers = test.answers;
        ResolvedAddress address;
        address.SetPort(6801);
        EXPECT_EQ(ResolveHostAddress(address, "dual.test", false, query.Query()), test.found);
        // One query with the host unchanged, also in the case that finds nothing.
        ASSERT_EQ(query.asked, std::vector<std::string>{"dual.test"});
        if (test.found) {
            EXPECT_EQ(address.ipv6, test.ipv6);
            EXPECT_EQ(address.Text(), test.text);
            EXPECT_EQ(address.Port(), 6801);
        }
    }
}

TEST(LoopbackGuard, AllowsOnlyLoopbackDestinationsWhenAsked)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"127.1.2.3", true},
        {"::1", true},
        {"126.255.255.255", false},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"192.168.1.1", false},
        {"192.0.2.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::ffff:127.0.0.1", false},
        {"2001:db8::1", false},
        {"::2", false},
    };
    for (const Case& test : cases) {
        const ResolvedAddress address = Literal(test.host);
        EXPECT_EQ(IsLoopbackDestination(address), test.loopback) << test.host;
        EXPECT_EQ(DestinationAllowed(address, true), test.loopback) << test.host;
        EXPECT_TRUE(DestinationAllowed(address, false)) << test.host;
    }
    ResolvedAddress empty;
    EXPECT_FALSE(IsLoopbackDestination(empty));
}

TEST(LoopbackGuard, FollowsTheEnvironmentVariable)
{
    ASSERT_TRUE(LoopbackOnlyRequested()) << "the suite runs with HELMWARD_LOOPBACK_ONLY=1";
    // Only the exact text 1 switches the guard on; 11 shows that a matching first character is not
    // enough.
    const char* values[] = {"0", "", "true", "11"};
    for (const char* value : values) {
        // The variable has to be read at each call: a value remembered from the first call would
        // fail this loop.
        ASSERT_EQ(setenv("HELMWARD_LOOPBACK_ONLY", value, 1), 0);
        EXPECT_FALSE(LoopbackOnlyRequested()) << value;
    }
    ASSERT_EQ(unsetenv("HELMWARD_LOOPBACK_ONLY"), 0);
    EXPECT_FALSE(LoopbackOnlyRequested());
    // Put back for the guard tests that run later in this process and assert that it is on.
    ASSERT_EQ(setenv("HELMWARD_LOOPBACK_ONLY", "1", 1), 0);
    EXPECT_TRUE(LoopbackOnlyRequested());
}

// A name query may itself travel beyond loopback (to the resolver): with the guard on, only the local host's names
// are asked; every other name fails without a query, also one the hosts file would answer.
TEST(LoopbackGuard, NamesOtherThanTheLocalHostsAreNotAsked)
{
    ASSERT_TRUE(LoopbackOnlyRequested());
    struct Case {
        const char* host;
        bool local;
    };
    // Case does not matter, and a name below .localhost counts as local. The names notlocalhost
    // and localhost.example show that neither a bare ending nor a beginning is enough.
    for (const Case& c :
         {Case{"localhost", true}, Case{"LocalHost", true}, Case{"cloud.localhost", true}, Case{"web.example", false},
          Case{"notlocalhost", false}, Case{"localhost.example", false}, Case{"vm", false}}) {
        EXPECT_EQ(IsLocalHostName(c.host), c.local) << c.host;
        if (!c.local) {
            std::vector<ResolvedAddress> answers;
            EXPECT_FALSE(SystemNameQuery(c.host, answers)) << c.host;
            EXPECT_TRUE(answers.empty()) << c.host;
        }
    }
    std::vector<ResolvedAddress> answers;
    ASSERT_TRUE(SystemNameQuery("localhost", answers));
    for (const ResolvedAddress& answer : answers) {
        EXPECT_TRUE(IsLoopbackDestination(answer));
    }
}

// The refusal happens before connect(2) is called: given a pipe, which connect(2) would reject with ENOTSOCK
// (sending nothing), the guard's own error comes back.
TEST(LoopbackGuard, RefusesBeforeAskingTheSystemToConnect)
{
    ASSERT_TRUE(LoopbackOnlyRequested());
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    for (const char* host : {"192.0.2.1", "10.0.0.1", "2001:db8::1"}) {
        ResolvedAddress address = Literal(host);
        address.SetPort(80);
        // Cleared so that the value read below comes from this call and not from the round before,
        // which ends with the same error.
        errno = 0;
        EXPECT_FALSE(StartConnect(pipeEnds[0], address)) << host;
        EXPECT_EQ(errno, ENETUNREACH) << host;
    }
    // Without this half, a StartConnect that refused every destination would pass the loop above.
    ResolvedAddress local = Literal("127.0.0.1");
    local.SetPort(80);
    errno = 0;
    EXPECT_FALSE(StartConnect(pipeEnds[0], local));
    EXPECT_EQ(errno, ENOTSOCK) << "a loopback destination reaches connect(2)";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// 0.0.0.0 and :: are outside the allowed destinations, yet a connect to them would reach this machine's own
// loopback server: so the refusal shows in the server, and nothing could leave the machine even without the guard.
TEST(LoopbackGuard, RefusedDestinationNeverReachesTheServer)
{
    for (bool ipv6 : {false, true}) {
        TcpTestServerOptions options;
        options.ipv6 = ipv6;
        TcpTestServer server({}, options);
        ASSERT_TRUE(server.Listening());
        ResolvedAddress address = Literal(ipv6 ? "::" : "0.0.0.0");
        address.SetPort(server.Port());
        const SocketHandle socket = OpenStreamSocket(ipv6);
        ASSERT_NE(socket, InvalidSocket);
        errno = 0;
        EXPECT_FALSE(StartConnect(socket, address));
        EXPECT_EQ(errno, ENETUNREACH);
        // A bare handle has no destructor, unlike the Socket used further down, so it is closed by
        // hand.
        CloseSocketHandle(socket);
        EXPECT_FALSE(server.WaitForAccepted(1, std::chrono::milliseconds(200)));
    }
}

TEST(StartConnect, ConnectsToALoopbackListenerAndReportsARefusal)
{
    TcpTestServer server;
    ASSERT_TRUE(server.Listening());
    ResolvedAddress address = Literal("127.0.0.1");
    address.SetPort(server.Port());
    Socket socket;
    socket.handle = OpenStreamSocket(false);
    ASSERT_TRUE(StartConnect(socket.handle, address));
    EXPECT_TRUE(server.WaitForAccepted(1));

    // A port nobody listens on: the connect is under way or fails at once; either way it ends in a refusal.
    TcpTestServer closed;
    // Starting a server and stopping it again yields a port number that was in use a moment ago
    // and now has no listener.
    const uint16_t unusedPort = closed.Port();
    closed.Stop();
    address.SetPort(unusedPort);
    Socket refused;
    refused.handle = OpenStreamSocket(false);
    if (StartConnect(refused.handle, address)) {
        // A non-blocking connect that is under way turns writable when it ends, in success or
        // failure alike, so SO_ERROR has to tell which it was.
        pollfd watched = {refused.handle, POLLOUT, 0};
        ASSERT_EQ(::poll(&watched, 1, 5000), 1);
        int error = 0;
        socklen_t length = sizeof(error);
        ASSERT_EQ(getsockopt(refused.handle, SOL_SOCKET, SO_ERROR, &error, &length), 0);
        EXPECT_EQ(error, ECONNREFUSED);
    } else {
        EXPECT_EQ(errno, ECONNREFUSED);
    }
}

TEST(OpenStreamSocket, IsNonBlockingAndCloseOnExec)
{
    for (bool ipv6 : {false, true}) {
        Socket socket;
        socket.handle = OpenStreamSocket(ipv6);
        ASSERT_NE(socket.handle, InvalidSocket);
        // O_NONBLOCK is a file status flag and FD_CLOEXEC a descriptor flag, hence the two
        // different queries.
        EXPECT_NE(fcntl(socket.handle, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(socket.handle, F_GETFD) & FD_CLOEXEC, 0);
    }
}

TEST(SockBase, CloseAndDestructorReleaseTheDescriptor)
{
    int handle = InvalidSocket;
    {
        Socket socket;
        socket.handle = OpenStreamSocket(true);
        socket.ipv6 = 1;
        handle = socket.handle;
        ASSERT_NE(handle, InvalidSocket);
        socket.Close();
        EXPECT_EQ(socket.handle, InvalidSocket);
        EXPECT_EQ(socket.ipv6, 0);
        // Probed before the next open, which may be given the same number again and would then
        // make a closed descriptor look open.
        EXPECT_EQ(fcntl(handle, F_GETFD), -1);
        // The object is used again after Close, and this second handle is left open for the
        // destructor to release.
        socket.handle = OpenStreamSocket(false);
        handle = socket.handle;
    }
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace Velkor
