// helmward_nmea_replay: writes a recorded NMEA file into a pseudo-terminal or to the clients of a TCP port, at the
// pace it was recorded (or faster), so that the program's serial or network position source can be fed from a file.
//
//   helmward_nmea_replay [--speed FACTOR] [--loop] [--wait-seconds N] (--pty | --tcp PORT) FILE
//
// --pty opens a pseudo-terminal and prints "pty <slave path>" on the first line of the standard output; the program
// opens that path as its serial device. --tcp listens on 127.0.0.1:PORT (0 picks a free port) and prints
// "tcp <port>"; the program's network NMEA source connects to it, and every connected client gets every sentence.
// Nothing is written before a reader is there (the pseudo-terminal's slave is open, or a client has connected),
// waiting at most --wait-seconds (default 60) before giving up with exit code 3 and a line on standard error that
// says so.
//
// The pace: the recording's own clock is the UTC time field of its RMC, GGA, GLL and ZDA sentences; whenever it
// advances, the replay sleeps the difference divided by the speed factor (a jump of more than 60 s, or back in time,
// counts as 1 s). Lines are written as they are, each ended with CR LF; empty lines are skipped. --loop starts the
// file over at its end until the tool is ended (SIGTERM or SIGINT end it cleanly, exit code 0). After the last line
// the output stays open for one more second, so the reader can take what is queued.
//
// Exit codes: 0 done, 1 bad arguments, 2 the file or the output could not be opened, 3 no reader came.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};

void OnStopSignal(int)
{
    stopRequested.store(true);
}

// The seconds of the day of an NMEA time field "hhmmss[.ss]"; nothing for a field that is not one.
std::optional<double> TimeOfDay(std::string_view field)
{
    if (field.size() < 6) {
        return std::nullopt;
    }
    for (size_t i = 0; i < 6; ++i) {
        if (field[i] < '0' || field[i] > '9') {
            return std::nullopt;
        }
    }
    const int hours = (field[0] - '0') * 10 + (field[1] - '0');
    const int minutes = (field[2] - '0') * 10 + (field[3] - '0');
    double seconds = (field[4] - '0') * 10 + (field[5] - '0');
    if (field.size() > 7 && field[6] == '.') {
        const std::string fraction(field.substr(6));
        char* end = nullptr;
        const double value = std::strtod(fraction.c_str(), &end);
        if (end != fraction.c_str() && value >= 0.0 && value < 1.0) {
            seconds += value;
        }
    }
    if (hours > 23 || minutes > 59 || seconds >= 61.0) {
        return std::nullopt;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The recording's clock in a sentence: the time field of RMC, GGA and ZDA (field 1) and GLL (field 5).
std::optional<double> SentenceTime(std::string_view line)
{
    if (line.size() < 7 || (line[0] != '$' && line[0] != '!')) {
        return std::nullopt;
    }
    const std::string_view kind = line.substr(3, 3);
    size_t wanted = 0;
    if (kind == "RMC" || kind == "GGA" || kind == "ZDA") {
        wanted = 1;
    } else if (kind == "GLL") {
        wanted = 5;
    } else {
        return std::nullopt;
    }
    size_t start = 0;
    for (size_t field = 0; field < wanted; ++field) {
        start = line.find(',', start);
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        ++start;
    }
    size_t end = line.find_first_of(",*", start);
    if (end == std::string_view::npos) {
        end = line.size();
    }
    return TimeOfDay(line.substr(start, end - start));
}

// Sleeps in small steps so that a stop signal ends the wait at once.
void SleepFor(double seconds)
{
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopRequested.load() && Clock::now() < until) {
        const auto left = until - Clock::now();
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

// Where the sentences go.
class Output {
public:
    virtual ~Output() = default;
    // Waits until someone reads (at most the limit); false when nobody came or the tool is ending.
    virtual bool WaitForReader(double seconds) = 0;
    // Writes the bytes to every reader; readers that went away are dropped.
    virtual void Write(std::string_view bytes) = 0;
};

// The master side of a pseudo-terminal.
class PtyOutput : public Output {
public:
    bool Open()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return false;
        }
        const char* name = ptsname(master_);
        if (name == nullptr) {
            return false;
        }
        name_ = name;
        // A master whose slave was never opened reports no hang-up on newer kernels, as if a reader were there;
        // once the slave has been opened and closed it reports one until a reader opens it.
        const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            return false;
        }
        close(slave);
        std::printf("pty %s\n", name);
        std::fflush(stdout);
        return true;
    }
    ~PtyOutput() override
    {
        if (master_ >= 0) {
            close(master_);
        }
    }

    // A master whose slave is not open reports a hang-up.
    bool WaitForReader(double seconds) override
    {
        const auto until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!stopRequested.load()) {
            pollfd descriptor{master_, POLLOUT, 0};
            if (poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLHUP) == 0) {
                return true;
            }
            if (Clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Write(std::string_view bytes) override
    {
        while (!bytes.empty() && !stopRequested.load()) {
            pollfd descriptor{master_, POLLOUT, 0};
            const int ready = poll(&descriptor, 1, 100);
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (ready <= 0) {
                continue;
            }
            if ((descriptor.revents & POLLHUP) != 0) {
                // The reader went: wait for it to come back rather than fill the terminal's queue.
                if (!WaitForReader(3600.0)) {
                    return;
                }
                continue;
            }
            const ssize_t written = write(master_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EIO) {
                    continue;
                }
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
    }

    const std::string& Name() const { return name_; }

private:
    int master_ = -1;
    std::string name_;
};

// A listening TCP socket on loopback and the clients it accepted.
class TcpOutput : public Output {
public:
    bool Open(uint16_t port)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener_ < 0) {
            return false;
        }
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 8) != 0) {
            return false;
        }
        socklen_t length = sizeof(address);
        if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        std::printf("tcp %u\n", static_cast<unsigned>(port_));
        std::fflush(stdout);
        return true;
    }
    uint16_t Port() const { return port_; }
    ~TcpOutput() override
    {
        for (const int client : clients_) {
            close(client);
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }

    bool WaitForReader(double seconds) override
    {
        const auto until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!stopRequested.load()) {
            Accept();
            if (!clients_.empty()) {
                return true;
            }
            if (Clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Write(std::string_view bytes) override
    {
        Accept();
        for (auto client = clients_.begin(); client != clients_.end();) {
            if (WriteAll(*client, bytes)) {
                ++client;
            } else {
                close(*client);
                client = clients_.erase(client);
            }
        }
    }

private:
    void Accept()
    {
        for (;;) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return;
            }
            clients_.push_back(client);
        }
    }

    // A client that does not take its bytes within 5 s is dropped.
    static bool WriteAll(int client, std::string_view bytes)
    {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!bytes.empty()) {
            if (stopRequested.load() || Clock::now() >= until) {
                return false;
            }
            pollfd descriptor{client, POLLOUT, 0};
            if (poll(&descriptor, 1, 100) <= 0) {
                continue;
            }
            if ((descriptor.revents & (POLLHUP | POLLERR)) != 0) {
                return false;
            }
            const ssize_t written = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> clients_;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: helmward_nmea_replay [--speed FACTOR] [--loop] [--wait-seconds N] (--pty | --tcp PORT) FILE\n"
                 "  --wait-seconds N  wait at most N seconds (default 60) for a reader (the pseudo-terminal opened, a\n"
                 "                    client connected) before giving up with exit code 3\n");
    return 1;
}

// The wait as the message gives it: whole seconds, or with the decimals given.
std::string SecondsText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::vector<std::string> ReadLines(const char* path, bool& ok)
{
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    ok = static_cast<bool>(file);
    std::string line;
    while (std::getline(file, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    double speed = 1.0;
    double waitSeconds = 60.0;
    bool loop = false;
    bool pty = false;
    long port = -1;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--speed" && i + 1 < argc) {
            speed = std::strtod(argv[++i], nullptr);
        } else if (argument == "--wait-seconds" && i + 1 < argc) {
            waitSeconds = std::strtod(argv[++i], nullptr);
        } else if (argument == "--loop") {
            loop = true;
        } else if (argument == "--pty") {
            pty = true;
        } else if (argument == "--tcp" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || port < 0 || port > 65535) {
                return Usage();
            }
        } else if (path == nullptr && !argument.starts_with("--")) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (path == nullptr || pty == (port >= 0) || !(speed > 0.0) || !std::isfinite(speed) || !(waitSeconds >= 0.0)) {
        return Usage();
    }

    bool readable = false;
    const std::vector<std::string> lines = ReadLines(path, readable);
    if (!readable) {
        std::fprintf(stderr, "helmward_nmea_replay: cannot read %s\n", path);
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    PtyOutput ptyOutput;
    TcpOutput tcpOutput;
    Output* output = nullptr;
    // What the reader is, for the message when none comes.
    std::string reader;
    if (pty) {
        if (!ptyOutput.Open()) {
            std::fprintf(stderr, "helmward_nmea_replay: no pseudo-terminal\n");
            return 2;
        }
        output = &ptyOutput;
        reader = "nothing opened the pseudo-terminal " + ptyOutput.Name();
    } else {
        if (!tcpOutput.Open(static_cast<uint16_t>(port))) {
            std::fprintf(stderr, "helmward_nmea_replay: cannot listen on port %ld\n", port);
            return 2;
        }
        output = &tcpOutput;
        reader = "no client connected to port " + std::to_string(tcpOutput.Port());
    }
    if (!output->WaitForReader(waitSeconds)) {
        if (stopRequested.load()) {
            return 0;
        }
        std::fprintf(stderr, "helmward_nmea_replay: %s within %s s; giving up\n", reader.c_str(),
                     SecondsText(waitSeconds).c_str());
        return 3;
    }

    do {
        std::optional<double> previous;
        for (const std::string& line : lines) {
            if (stopRequested.load()) {
                break;
            }
            if (const std::optional<double> now = SentenceTime(line)) {
                if (previous && *now != *previous) {
                    double gap = *now - *previous;
                    if (gap < 0.0 || gap > 60.0) {
                        gap = 1.0;
                    }
                    SleepFor(gap / speed);
                }
                previous = now;
            }
            output->Write(line + "\r\n");
        }
        // The next round starts one recorded second later.
        if (loop && !stopRequested.load()) {
            SleepFor(1.0 / speed);
        }
    } while (loop && !stopRequested.load());
    // The reader gets a moment to take the last sentences before the pseudo-terminal or the connection goes.
    SleepFor(1.0);
    return 0;
}
