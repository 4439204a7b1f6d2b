/*
 * Feeds a web-map layer from a small HTTP server on loopback and ties it to the tile store through
 * a fetch service. Three threads cooperate: the fetch worker sends a GET for a queued tile, the
 * server thread reads it and posts the wanted picture, and the thread that calls Pump draws it.
 * The answer goes back over the socket to the worker, and a later Pump stores it. So Pump has to
 * be called repeatedly while tiles are outstanding. Stop takes the service out of the store and
 * ends both threads.
 */
#include "tools/chart-render/WebMapDemo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/Canvas.h"
#include "render/OffscreenLayer.h"
#include "render/WebMapTiles.h"

namespace Velkor {

namespace {

// The PNG of one numbered tile.
std::string DrawTile(uint32_t zoom, uint32_t column, uint32_t row)
{
    OffscreenLayer layer(256, 256);
    if (!layer.Bound()) {
        return {};
    }
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    // Tiles that share an edge differ in colour, because one step in column or row changes the
    // parity of the sum: column 17, row 11 gives 28 and the first colour, column 18 gives 29 and
    // the second.
    canvas.Clear((column + row) % 2 == 0 ? Color(214, 232, 200, 255) : Color(236, 224, 190, 255));
    canvas.SetStrokeColor(Color(120, 90, 160, 255));
    canvas.SetLineWidth(2.0f);
    canvas.DrawRect(1.0f, 1.0f, 255.0f, 255.0f, PaintMode::Stroke);
    canvas.SetTextColor(Color(90, 60, 130, 255));
    canvas.SetFont(L"", 22.0f, false, true);
    const std::string label = std::to_string(zoom) + "/" + std::to_string(column) + "/" + std::to_string(row);
    // The label holds only digits and slashes, so widening it byte by byte is correct.
    canvas.DrawTextInRect(0.0f, 110.0f, 256.0f, 40.0f, std::wstring(label.begin(), label.end()));
    canvas.EndDraw();
    std::vector<uint8_t> png;
    if (!layer.Image().EncodePng(png)) {
        return {};
    }
    return std::string(png.begin(), png.end());
}

bool SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns
        // a connection closed by the peer into an error return instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One GET over a new loopback connection, read to its close: status, headers and body; false when no complete
// answer came.
bool Fetch(const WebMapRequest& request, WebMapFetchResult& result)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(request.port);
    std::string text = "GET " + request.path + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        text += name + ": " + value + "\r\n";
    }
    // The loop below takes the close of the connection as the end of the answer and does not look
    // at Content-Length, so the server is asked to close.
    text += "Connection: close\r\n\r\n";
    std::string answer;
    bool ok = ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              SendAll(connection, text);
    char buffer[16384];
    while (ok) {
        pollfd ready{connection, POLLIN, 0};
        // The 5 seconds bound each wait for data, not the whole answer.
        if (::poll(&ready, 1, 5000) <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0) {
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(connection);
    const size_t end = answer.find("\r\n\r\n");
    int status = 0;
    if (!ok || end == std::string::npos || std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status) != 1) {
        return false;
    }
    // Starts after the status line. In "Content-Type: image/png" the colon is at 12 and the value,
    // past the space, at 14. The last header's line break is the one at end, so line becomes end +
    // 2 and the loop stops.
    size_t line = answer.find("\r\n") + 2;
    while (line < end) {
        const size_t next = answer.find("\r\n", line);
        const size_t colon = answer.find(':', line);
        if (colon != std::string::npos && colon < next) {
            size_t value = colon + 1;
            while (value < next && answer[value] == ' ') {
                ++value;
            }
            result.headers.emplace_back(answer.substr(line, colon - line), answer.substr(value, next - value));
        }
        line = next + 2;
    }
    // Work ignores the return value, so this flag is what carries the success on to
    // CompleteWebMapFetch; a 404 counts as an answer too.
    result.answered = true;
    result.status = status;
    result.body = answer.substr(end + 4);
    return true;
}

// The demonstration's fetch service: one worker fetches the submitted tiles in order from the loopback server, and
// Pump hands the answers to the tile store on the calling thread, as the task manager's poll does in the program.
class DemoFetches final : public WebMapFetchService {
public:
    ~DemoFetches() override { Stop(); }

    void Submit(const std::shared_ptr<WebMapSource>& source, const WebMapTileKey& tile) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { Work(); });
        }
        queue_.emplace_back(source, tile);
        wake_.notify_one();
    }
    // Only a tile still in the queue can be taken back; one the worker has already taken runs on,
    // and its result goes to done_ as usual.
    void Cancel(WebMapSource& source, const WebMapTileKey& tile) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->first.get() == &source && it->second == tile) {
                queue_.erase(it);
                return;
            }
        }
    }
    // Answers for the whole service, whichever source is asked about; a finished answer counts as
    // pending until Pump takes it.
    bool HasPendingFetch(const WebMapSource&) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return busy_ != 0 || !queue_.empty() || !done_.empty();
    }

    // Stores the finished answers; true when nothing is waiting, running or unstored.
    bool Pump()
    {
        std::vector<Done> finished;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            finished.swap(done_);
        }
        // The mutex is free here, so the worker is not held up and a call from the store back into
        // Submit would not deadlock.
        for (Done& d : finished) {
            CompleteWebMapFetch(*d.source, d.tile, d.result);
        }
        std::lock_guard<std::mutex> guard(mutex_);
        return busy_ == 0 && queue_.empty() && done_.empty();
    }

    // Drops the queued tiles but lets a fetch in progress finish before the join. A second call
    // finds no joinable worker and does nothing more.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
            queue_.clear();
            wake_.notify_one();
        }
        if (worker_.joinable()) {
            worker_.join();
        }
    }

private:
    struct Done {
        std::shared_ptr<WebMapSource> source;
        WebMapTileKey tile;
        WebMapFetchResult result;
    };

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            // A copy, since pop_front destroys the element; the shared pointer keeps the source
            // alive during the fetch.
            auto [source, tile] = queue_.front();
            queue_.pop_front();
            // Counted under the same lock as the pop, and released below together with the push to
            // done_, so a tile in progress never looks finished to Pump.
            ++busy_;
            lock.unlock();
            Done d{source, tile, {}};
            WebMapRequest request;
            // A tile whose request or fetch fails still goes to done_, so the store hears of it as
            // well.
            if (PrepareWebMapRequest(*source, tile, request)) {
                Fetch(request, d.result);
            }
            lock.lock();
            --busy_;
            done_.push_back(std::move(d));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::shared_ptr<WebMapSource>, WebMapTileKey>> queue_;
    std::vector<Done> done_;
    int busy_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace

struct WebMapDemo::Impl {
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> served{0};
    std::thread thread;
    std::shared_ptr<WebMapSource> source;
    DemoFetches fetches;
    // Tiles are drawn on the thread that pumps (text is laid out there as on the UI thread), not on the server's:
    // the server leaves the wanted tile here and waits for its picture.
    std::mutex drawMutex;
    std::condition_variable drawn;
    // True from a request until its picture is made or given up. One slot is enough, because the
    // server handles one connection at a time.
    bool wanted = false;
    uint32_t wantedTile[3] = {0, 0, 0};
    std::string picture;

    std::string RequestPicture(uint32_t zoom, uint32_t column, uint32_t row)
    {
        std::unique_lock<std::mutex> lock(drawMutex);
        wanted = true;
        wantedTile[0] = zoom;
        wantedTile[1] = column;
        wantedTile[2] = row;
        drawn.wait_for(lock, std::chrono::seconds(10), [this] { return !wanted || stopping.load(); });
        // Still wanted means timed out or stopping. Clearing the flag keeps a later DrawWanted
        // from drawing for nobody, and the empty string becomes a 404.
        if (wanted) {
            wanted = false;
            return {};
        }
        return std::move(picture);
    }

    // Holds the mutex while drawing, so a timeout in RequestPicture that falls meanwhile still
    // finds the finished picture.
    void DrawWanted()
    {
        std::lock_guard<std::mutex> lock(drawMutex);
        if (wanted) {
            picture = DrawTile(wantedTile[0], wantedTile[1], wantedTile[2]);
            wanted = false;
            drawn.notify_all();
        }
    }

    // One request per connection: "GET /tiles/z/x/y.png", answered with the tile or 404, then closed.
    void Serve(int connection)
    {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            pollfd ready{connection, POLLIN, 0};
            // A client silent for 2 seconds is dropped unanswered, as it would hold up the only
            // server thread.
            if (::poll(&ready, 1, 2000) <= 0) {
                return;
            }
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        unsigned zoom = 0;
        unsigned column = 0;
        unsigned row = 0;
        std::string body;
        if (std::sscanf(request.c_str(), "GET /tiles/%u/%u/%u.png", &zoom, &column, &row) == 3 && zoom <= 23) {
            body = RequestPicture(zoom, column, row);
        }
        std::string answer = body.empty()
                                 ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                 : "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\n"
                                   "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n";
        // Both heads above end after a complete header line; this adds the last header and the
        // blank line before the body.
        answer += "Connection: close\r\n\r\n" + body;
        if (SendAll(connection, answer) && !body.empty()) {
            served.fetch_add(1);
        }
    }

    void Run()
    {
        while (!stopping.load()) {
            pollfd ready{listener, POLLIN, 0};
            // The short wait lets the loop notice stopping; a bare accept could block for good.
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            Serve(connection);
            ::close(connection);
        }
    }
};

WebMapDemo::WebMapDemo() : impl_(std::make_unique<Impl>()) {}

WebMapDemo::~WebMapDemo()
{
    Stop();
}

// Call once per object: assigning to d.thread while it runs would terminate the program.
bool WebMapDemo::Start()
{
    Impl& d = *impl_;
    d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d.listener < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(d.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d.listener, 16) != 0 ||
        ::getsockname(d.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(d.listener);
        d.listener = -1;
        return false;
    }
    d.port = ntohs(address.sin_port);
    d.thread = std::thread([&d] { d.Run(); });

    d.source = std::make_shared<WebMapSource>();
    d.source->host = "127.0.0.1";
    d.source->port = d.port;
    d.source->pathPattern = "/tiles/%z/%x/%y.png";
    d.source->taskKey = 1;
    InstallWebMapFetchService(&d.fetches);
    WebMapTileCache::Instance().below = {d.source};
    return true;
}

// Also true before the first tile is submitted, so a caller has to test the view as well.
bool WebMapDemo::Pump()
{
    impl_->DrawWanted();
    return impl_->fetches.Pump();
}

uint32_t WebMapDemo::Served() const
{
    return impl_->served.load();
}

void WebMapDemo::Stop()
{
    Impl& d = *impl_;
    // Set only by a complete Start and reset here, so a repeated Stop or one after a failed Start
    // skips this part. The worker is joined while the server still runs.
    if (d.source != nullptr) {
        WebMapTileCache::Instance().below.clear();
        d.fetches.Stop();
        InstallWebMapFetchService(nullptr);
        d.source.reset();
    }
    {
        std::lock_guard<std::mutex> lock(d.drawMutex);
        // Set under drawMutex so that it cannot fall between RequestPicture's check and its sleep;
        // the wake-up would be lost and the join would wait out the 10 seconds.
        d.stopping.store(true);
        d.drawn.notify_all();
    }
    if (d.thread.joinable()) {
        d.thread.join();
    }
    // Closed only after the join, because Run polls this descriptor.
    if (d.listener >= 0) {
        ::close(d.listener);
        d.listener = -1;
    }
}

}  // namespace Velkor
