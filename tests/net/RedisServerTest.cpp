// The plan push against a real redis-server on a free loopback port (password set, nothing persisted). Skipped
// with a message where redis-server or redis-cli is not installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>

#include "net/NetManager.h"
#include "net/PlanPush.h"
#include "tests/support/net/ScriptedNameQuery.h"

// Runs the plan push against a real server process and checks that stored documents reach the list
// returned by GetPlanList. SetUp starts the process, waits until it answers, and only then points
// the push at it; the test writes and publishes through redis-cli, so the data comes from outside
// the program. The push is set up through free functions and outlives the fixture, so TearDown has
// to clear its list, source and manager before the fixture's own manager goes away.
extern char** environ;

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace TestSupport;

// Used for both the server and redis-cli. SetPlanPushServer is given no password, so this value
// has to match what the plan push sends by itself.
constexpr const char* kPassword = "pknbqe7395";

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" the first colon is at 8, which gives "/usr/bin"; the search goes on at
    // 9, finds no colon, takes "/bin" and ends. Empty entries are skipped.
    while (start <= rest.size()) {
        const size_t end = rest.find(':', start);
        const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    // The port in the zeroed address is 0, which lets the kernel choose a free one; getsockname
    // then reads it back. If either call fails, 0 is returned and SetUp stops there.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Runs redis-cli with the arguments (each quoted) and returns its output without the trailing newline.
std::string Cli(uint16_t port, const std::vector<std::string>& arguments)
{
    std::string command =
        "redis-cli -h 127.0.0.1 -p " + std::to_string(port) + " -a " + kPassword + " --no-auth-warning";
    for (const std::string& argument : arguments) {
        std::string quoted = "'";
        for (char c : argument) {
            // A single quote cannot be escaped inside a single-quoted shell word, so the word is
            // closed, an escaped quote added and the word opened again: it's becomes 'it'\''s'.
            // The double quotes of the JSON documents pass through unchanged.
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += " " + quoted + "'";
    }
    // Error text joins the output, so a failed command gives a string that differs from the
    // expected answer.
    command += " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

class RedisServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("redis-server") || !OnPath("redis-cli")) {
            // Returns from SetUp, but TearDown still runs; its checks on server and dir cover a
            // test that never started a process.
            GTEST_SKIP() << "redis-server or redis-cli is not installed (Debian package redis-server); the real "
                            "server test is skipped";
        }
        port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        // The process id in the name keeps test programs running at the same time apart.
        dir = std::filesystem::temp_directory_path() / ("helmward-redis-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::vector<std::string> arguments = {"redis-server",
                                                    "--port",
                                                    std::to_string(port),
                                                    "--bind",
                                                    "127.0.0.1",
                                                    "--requirepass",
                                                    kPassword,
                                                    "--save",
                                                    "",
                                                    "--appendonly",
                                                    "no",
                                                    "--dir",
                                                    dir.string(),
                                                    "--daemonize",
                                                    "no",
                                                    "--logfile",
                                                    (dir / "redis.log").string()};
        // The pointers refer to the strings in arguments, which must stay alive and unchanged
        // until the spawn call. posix_spawnp does not write to them, so the const_cast is
        // harmless.
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // With daemonize off, the process does not fork into the background, so this pid is the
        // server itself and TearDown can stop and reap it.
        ASSERT_EQ(::posix_spawnp(&server, "redis-server", nullptr, nullptr, argv.data(), environ), 0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // A successful spawn does not mean that the server is listening yet, so PING is repeated
        // until it gets an answer.
        while (Cli(port, {"PING"}) != "PONG") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "redis-server did not answer";
            std::this_thread::sleep_for(50ms);
        }
        SetPlanPushServer("127.0.0.1", port, &manager);
        SetPlanPushSource([](std::string& name) {
            // The same name serves below as the key of the stored document and as the channel to
            // publish on.
            name = "Harbour";
            return 2;
        });
    }
    void TearDown() override
    {
        ClearPlanList();
        SetPlanPushSource(nullptr);
        // A null manager detaches the push from the one about to be stopped; the address goes back
        // to the standard Redis port.
        SetPlanPushServer("127.0.0.1", 6379, nullptr);
        manager.Stop();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(WaitForLookupThreads());
        if (server > 0) {
            ::kill(server, SIGTERM);
            // Waiting reaps the child and makes sure it has exited before its directory is
            // removed.
            int status = 0;
            ::waitpid(server, &status, 0);
        }
        if (!dir.empty()) {
            std::error_code ignored;
            // The overload with an error code does not throw, so a failed cleanup cannot fail the
            // test.
            std::filesystem::remove_all(dir, ignored);
        }
    }

    template <typename Condition>
    bool WaitFor(Condition condition)
    {
        // Uses real time, since the manager works on its own thread here. The condition is tried
        // before the deadline is looked at, so it runs at least once.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    uint16_t port = 0;
    pid_t server = 0;
    std::filesystem::path dir;
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    NetManager manager{cache};
};

TEST_F(RedisServerTest, PublishedPlanArrives)
{
    // Stored before anything is started and never published, so ship 412000001 can only arrive
    // through the read on connecting.
    ASSERT_EQ(Cli(port, {"SET", "Harbour", R"({"spaceName":"Harbour","items":[{"mmsi":412000001}]})"}), "OK");
    manager.Start();
    StartPlanPush();
    // The query client reads the stored document on connecting.
    ASSERT_TRUE(WaitFor([] { return GetPlanList().HasShip(412000001); }));
    ASSERT_EQ(Cli(port, {"SET", "Harbour", R"({"items":[{"mmsi":412000002,"nameEN":"WEST WIND"}]})"}), "OK");
    // Publish until the subscriber is listening (PUBLISH answers the number of receivers).
    ASSERT_TRUE(WaitFor([&] { return Cli(port, {"PUBLISH", "Harbour", "AddOrUpdate"}) == "1"; }));
    // The message holds just the word AddOrUpdate, so ship 412000002 has to come from the stored
    // document.
    ASSERT_TRUE(WaitFor([] { return GetPlanList().HasShip(412000002); }));
    // One copy for all the checks below, so they cannot see two different states of the list.
    const PlanList list = GetPlanList();
    // A single item shows that the new document replaced the old list and was not merged into it.
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].nameEN, "WEST WIND");
    EXPECT_FALSE(list.HasShip(412000001));
}

}  // namespace
}  // namespace Velkor
