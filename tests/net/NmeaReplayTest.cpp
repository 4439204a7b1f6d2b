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

// Starts the tool with the arguments; its standard output is read through outFd.
pid_t StartReplay(const std::vector<std::string>& arguments, int& outFd)
{
    int out[2];
    if (pipe(out) != 0) {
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
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    outFd = out[0];
    return pid;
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

}  // namespace
}  // namespace Velkor
