// The replay tool (tools/nmea-replay): over TCP it hands every line of the recording to its client, in order and
// with CR LF endings, at the recording's pace divided by the speed factor; wrong arguments and a missing file end it
// with their exit codes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>

extern char** environ;

namespace Velkor {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the tool with the arguments; its standard output is read through outFd, and its standard error through
// errFd when one is asked for.
pid_t StartReplay(const std::vector<std::string>& arguments, int& outFd, int* errFd = nullptr)
{
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    int err[2] = {-1, -1};
    if (errFd != nullptr && pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    std::vector<std::string> words{HELMWARD_NMEA_REPLAY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (errFd != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    outFd = out[0];
    if (errFd != nullptr) {
        close(err[1]);
        *errFd = err[0];
    }
    return pid;
}

// Everything read from the descriptor until its writer closes it; the descriptor is closed.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return text;
}

std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

int ExitCode(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string Recording()
{
    std::ifstream file(HELMWARD_CROSSING_NMEA, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(NmeaReplayTest, TheClientGetsTheWholeRecordingAtItsPace)
{
    int out = -1;
    const pid_t pid = StartReplay({"--tcp", "0", "--speed", "30", HELMWARD_CROSSING_NMEA}, out);
    ASSERT_GT(pid, 0);
    const std::string announced = ReadLine(out);
    close(out);
    ASSERT_EQ(announced.rfind("tcp ", 0), 0u) << announced;
    const int port = std::stoi(announced.substr(4));

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const auto start = Clock::now();
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(client, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(count));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(client);
    EXPECT_EQ(ExitCode(pid), 0);

    // The recording already ends its lines with CR LF, so what arrives is the file itself.
    const std::string recording = Recording();
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(received, recording);
    // 59 recorded seconds at 30 times their pace, and the one second the output stays open after the last line.
    EXPECT_GE(seconds, 59.0 / 30.0 + 1.0 - 0.1);
    EXPECT_LT(seconds, 20.0);
}

TEST(NmeaReplayTest, BadArgumentsAndAMissingFileEndWithTheirCodes)
{
    struct Case {
        std::vector<std::string> arguments;
        int code;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{HELMWARD_CROSSING_NMEA}, 1},                                // no output
        {{"--pty", "--tcp", "0", HELMWARD_CROSSING_NMEA}, 1},         // two outputs
        {{"--tcp", "70000", HELMWARD_CROSSING_NMEA}, 1},              // no port
        {{"--tcp", "0", "--speed", "0", HELMWARD_CROSSING_NMEA}, 1},  // no speed
        {{"--tcp", "0", "--speed", "x", HELMWARD_CROSSING_NMEA}, 1},
        {{"--tcp", "0", "/nonexistent/recording.nmea"}, 2},
        {{"--tcp", "0", "--wait-seconds", "0", HELMWARD_CROSSING_NMEA}, 3},  // nobody connects
    };
    for (const Case& c : cases) {
        int out = -1;
        const pid_t pid = StartReplay(c.arguments, out);
        ASSERT_GT(pid, 0);
        close(out);
        EXPECT_EQ(ExitCode(pid), c.code) << testing::PrintToString(c.arguments);
    }
}

// Nobody comes within the wait: the tool says why on standard error before it gives up with 3; its usage text says
// how long it waits.
TEST(NmeaReplayTest, NoReaderWithinTheWaitIsSaidBeforeGivingUp)
{
    int out = -1;
    int err = -1;
    const pid_t pid = StartReplay({"--tcp", "0", "--wait-seconds", "0.2", HELMWARD_CROSSING_NMEA}, out, &err);
    ASSERT_GT(pid, 0);
    const std::string announced = ReadLine(out);
    close(out);
    ASSERT_EQ(announced.rfind("tcp ", 0), 0u) << announced;
    const std::string said = ReadAll(err);
    EXPECT_EQ(ExitCode(pid), 3);
    EXPECT_EQ(said, "helmward_nmea_replay: no client connected to port " + announced.substr(4) +
                        " within 0.2 s; giving up\n");

    const pid_t pty = StartReplay({"--pty", "--wait-seconds", "0", HELMWARD_CROSSING_NMEA}, out, &err);
    ASSERT_GT(pty, 0);
    const std::string opened = ReadLine(out);
    close(out);
    ASSERT_EQ(opened.rfind("pty ", 0), 0u) << opened;
    const std::string ptySaid = ReadAll(err);
    EXPECT_EQ(ExitCode(pty), 3);
    EXPECT_EQ(ptySaid, "helmward_nmea_replay: nothing opened the pseudo-terminal " + opened.substr(4) +
                           " within 0 s; giving up\n");

    const pid_t usage = StartReplay({}, out, &err);
    ASSERT_GT(usage, 0);
    close(out);
    const std::string usageText = ReadAll(err);
    EXPECT_EQ(ExitCode(usage), 1);
    EXPECT_NE(usageText.find("--wait-seconds N  wait at most N seconds (default 60) for a reader"), std::string::npos)
        << usageText;
}

}  // namespace
}  // namespace Velkor
