/*
 * Serves the registered TCP clients from one loop: a cycle carries out requested flags, connects
 * or times out sockets, polls them, then sends queued bytes and reads. Other threads mostly set
 * flags, append to a send queue or read state under mutex_, and a later cycle acts on it. Client
 * callbacks run with that mutex released, and the cycle reads the run's stop flag after them
 * before it touches the manager again, because an abandoned thread may outlive it. Where
 * lifeMutex_ and mutex_ are both needed, lifeMutex_ is taken first.
 */
#include "net/NetManager.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/Clock.h"

namespace Velkor {

// One run of an I/O thread. The thread keeps it alive by itself, so an abandoned thread can still see its stop
// request after the manager is gone.
struct NetIoRun {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;  // stop requested, or the thread finished
    bool finished = false;         // guarded by mutex
};

namespace {

constexpr int64_t kReconnectBackoffSeconds = 5;
constexpr size_t kChunkBytes = 8192;
// Eight pieces of 8192 bytes let one client send at most 65536 bytes in a cycle, so a long queue
// cannot hold up the others.
constexpr int kChunksPerCycle = 8;
constexpr int kReadsPerCycle = 8;
constexpr size_t kQueueBound = 65536;
constexpr int kPollMilliseconds = 100;
constexpr std::chrono::milliseconds kIdleSleep{100};
constexpr std::chrono::milliseconds kSendWaitStep{5};

// The manager whose cycle runs on this thread, if any.
thread_local const NetManager* cyclingManager = nullptr;
// Counts the threads of all managers; an abandoned thread stays counted until it really ends.
std::atomic<int> runningIoThreads{0};

// Marks the thread as inside a manager's cycle and puts the earlier mark back at the end, so a
// cycle of one manager run from a callback of another nests correctly.
class CyclingScope {
public:
    explicit CyclingScope(const NetManager* manager) : previous_(cyclingManager) { cyclingManager = manager; }
    ~CyclingScope() { cyclingManager = previous_; }
    CyclingScope(const CyclingScope&) = delete;
    CyclingScope& operator=(const CyclingScope&) = delete;

private:
    const NetManager* previous_;
};

int64_t NowSeconds()
{
    return CurrentClock().CalendarSeconds();
}

// An interrupted call counts as one that would block: the connection is kept and the next cycle
// tries again.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

NetManager& NetManager::Instance()
{
    static NetManager manager;
    return manager;
}

NetManager::NetManager(HostCache& cache) : cache_(cache), manualRun_(std::make_shared<NetIoRun>()) {}

NetManager::~NetManager()
{
    if (!Stop() && thread_.joinable()) {
        // Destroyed from its own I/O thread: the thread cannot wait for itself.
        thread_.detach();
    }
}

// Does nothing while a thread is attached. The running count goes up before the thread exists, so
// the thread's own decrement cannot come first; a failed creation takes the count back and leaves
// the manager stopped.
void NetManager::Start()
{
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (thread_.joinable()) {
        return;
    }
    stop_.store(0, std::memory_order_release);
    auto run = std::make_shared<NetIoRun>();
    runningIoThreads.fetch_add(1);
    try {
        thread_ = std::thread(&NetManager::IoThreadProc, this, run);
    } catch (const std::system_error&) {
        runningIoThreads.fetch_sub(1);
        stop_.store(1, std::memory_order_release);
        return;
    }
    run_ = std::move(run);
}

// Ends the I/O thread and unregisters every client. It waits up to stopWait_ for the thread to
// report its end and detaches it otherwise. On the I/O thread it refuses, since it would wait for
// itself. Without a thread it still closes the clients and tells them.
bool NetManager::Stop()
{
    if (OnIoThread()) {
        return false;
    }
    std::unique_lock<std::mutex> life(lifeMutex_);
    stop_.store(1, std::memory_order_release);
    bool abandoned = false;
    if (thread_.joinable()) {
        std::shared_ptr<NetIoRun> run = std::move(run_);
        bool finished = false;
        {
            std::unique_lock<std::mutex> lock(run->mutex);
            // Set under the run's mutex, so SleepCycle cannot test the flag, miss the notification
            // and then sleep its full time.
            run->stop.store(true, std::memory_order_release);
            run->wake.notify_all();
            finished = run->wake.wait_for(lock, stopWait_, [&run] { return run->finished; });
        }
        if (finished) {
            thread_.join();
        } else {
            thread_.detach();
            abandoned = true;
        }
    }
    std::vector<NetCli*> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (NetCli* client : clients_) {
            if (abandoned) {
                // The abandoned thread may still hold a socket in a callback: end the connections, but leave the
                // descriptors to the clients, so no number is closed twice or reused under it.
                if (client->socket_.IsOpen()) {
                    ::shutdown(client->socket_.handle, SHUT_RDWR);
                }
            } else {
                client->socket_.Close();
            }
            removed.push_back(client);
        }
        clients_.clear();
        registered_.clear();
    }
    life.unlock();
    // Senders waiting for room wake up, find their client unregistered and return false.
    sent_.notify_all();
    // Both locks are free by now, so OnRemoved may call the manager's operations without a
    // deadlock.
    for (NetCli* client : removed) {
        client->OnRemoved();
    }
    return true;
}

bool NetManager::IsRunning() const
{
    std::lock_guard<std::mutex> life(lifeMutex_);
    return thread_.joinable();
}

void NetManager::SetStopWait(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> life(lifeMutex_);
    stopWait_ = wait;
}

int NetManager::RunningIoThreads()
{
    return runningIoThreads.load();
}

// True also on a thread inside RunCycle, so Stop, RemoveNow and waiting in Send are refused there
// as well.
bool NetManager::OnIoThread() const
{
    return cyclingManager == this;
}

// Registers a client or redirects a registered one. For a registered client it cancels a pending
// removal and asks for a reconnect just when the caller wants one or the endpoint differs, so
// repeating the same address does not drop a working connection. A client that is not registered
// starts from a full reset, an earlier stop included.
bool NetManager::SetEndpoint(NetCli* client, const std::string& host, uint16_t port, bool reconnect)
{
    if (client == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (registered_.count(client) != 0) {
            client->removeFlag_ = 0;
            if (reconnect || client->host_ != host || client->port_ != port) {
                client->host_ = host;
                client->port_ = port;
                client->reconnectFlag_ = 1;
            }
            // The stopped flag is left alone here: a registered client that was stopped stays
            // stopped until SetStopped clears it.
            return true;
        }
        client->ResetConnection();
        client->host_ = host;
        client->port_ = port;
        client->state_ = NetState::Idle;
        client->removeFlag_ = 0;
        client->reconnectFlag_ = 0;
        client->stoppedFlag_ = 0;
        clients_.push_back(client);
        registered_.insert(client);
    }
    // Runs for new registrations only, and after the mutex is released, so the hook may use the
    // manager's operations.
    if (registrationHook_) {
        registrationHook_(client);
    }
    return true;
}

void NetManager::SetRegistrationHook(std::function<void(NetCli*)> hook)
{
    registrationHook_ = std::move(hook);
}

// Unlike SetEndpoint, it refuses a client that is already registered, keeps the client's flags and
// connection fields as they are, and does not call the registration hook.
bool NetManager::AddRedisClient(NetCli* client, const std::string& host, uint16_t port)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) != 0) {
        return false;
    }
    client->host_ = host;
    client->port_ = port;
    clients_.push_back(client);
    registered_.insert(client);
    return true;
}

// Only marks the client. The next cycle resets it and calls OnRemoved, so the client must stay
// alive until then.
bool NetManager::Remove(NetCli* client)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) == 0) {
        return false;
    }
    client->removeFlag_ = 1;
    return true;
}

bool NetManager::RemoveNow(NetCli* client)
{
    if (client == nullptr || OnIoThread()) {
        return false;
    }
    {
        // Held through the removal so that Start cannot launch an I/O thread that would use the
        // client meanwhile.
        std::lock_guard<std::mutex> life(lifeMutex_);
        if (thread_.joinable()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (registered_.count(client) == 0) {
            return false;
        }
        client->ResetConnection();
        client->removeFlag_ = 0;
        client->state_ = NetState::Idle;
        registered_.erase(client);
        // clients_ and registered_ change together under the mutex, so a client found in one is
        // also in the other and the search succeeds.
        clients_.erase(std::find(clients_.begin(), clients_.end(), client));
    }
    client->OnRemoved();
    return true;
}

bool NetManager::Reconnect(NetCli* client)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) == 0) {
        return false;
    }
    client->reconnectFlag_ = 1;
    return true;
}

// A stopped client stays registered while each cycle keeps its connection reset. Clearing the flag
// lets the next cycle connect without the back-off, because the reset zeroed the last attempt.
bool NetManager::SetStopped(NetCli* client, bool stopped)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) == 0) {
        return false;
    }
    client->stoppedFlag_ = stopped ? 1 : 0;
    return true;
}

// When it returns false, the caller's variable keeps its value.
bool NetManager::GetLastActivity(NetCli* client, int64_t& lastActivity)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) == 0) {
        return false;
    }
    lastActivity = client->lastActivity_;
    return true;
}

bool NetManager::GetState(NetCli* client, NetState& state)
{
    if (client == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_.count(client) == 0) {
        return false;
    }
    state = client->state_;
    return true;
}

bool NetManager::IsRegistered(NetCli* client) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registered_.count(client) != 0;
}

// Copies the bytes into the client's queue; true means queued, not sent. Above the bound it waits
// for room while the client is connecting or connected, but never on the I/O thread, which is the
// one that would have to empty the queue.
bool NetManager::Send(NetCli* client, const void* bytes, int32_t length)
{
    if (client == nullptr || bytes == nullptr || length <= 0) {
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Repeated after each wait, because the client may have been unregistered while the mutex
        // was free. Until this test passes, the pointer serves only as a key and is not followed.
        if (registered_.count(client) == 0) {
            return false;
        }
        // The bound is tested before the new bytes are added, so a queue can pass it by one call:
        // 65536 queued bytes still take 10000 more, and the next call finds 75536 and has to wait.
        if (client->sendBuffer_.size() <= kQueueBound) {
            client->sendBuffer_.insert(client->sendBuffer_.end(), data, data + length);
            client->writable_.store(1, std::memory_order_release);
            return true;
        }
        if (client->state_ != NetState::Connecting && client->state_ != NetState::Connected) {
            return false;
        }
        if (stop_.load(std::memory_order_acquire) != 0 || OnIoThread()) {
            return false;
        }
        // The wait releases the mutex so the I/O thread can send. The short step also notices a
        // stop or a change of state that came without a notification.
        sent_.wait_for(lock, kSendWaitStep);
    }
}

void NetManager::RunCycle()
{
    CyclingScope scope(this);
    Cycle(*manualRun_);
}

void NetManager::IoThreadProc(std::shared_ptr<NetIoRun> run)
{
    {
        CyclingScope scope(this);
        while (!run->stop.load(std::memory_order_acquire)) {
            if (!Cycle(*run)) {
                break;
            }
        }
    }
    // Only the run is touched from here on: the manager may be gone when this thread was abandoned.
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->finished = true;
        run->wake.notify_all();
    }
    runningIoThreads.fetch_sub(1);
}

// Takes the place of the poll wait when there is no socket to watch: up to 100 ms, cut short by a
// stop. False ends the thread's loop.
bool NetManager::SleepCycle(NetIoRun& run)
{
    std::unique_lock<std::mutex> lock(run.mutex);
    run.wake.wait_for(lock, kIdleSleep, [&run] { return run.stop.load(std::memory_order_acquire); });
    return !run.stop.load(std::memory_order_acquire);
}

// One pass over the clients; false means a stop was requested. After the first step it walks local
// lists, so callbacks may register or flag clients without disturbing the iteration; those
// requests are carried out in the next cycle.
bool NetManager::Cycle(NetIoRun& run)
{
    // 1. Carry out the requests.
    std::vector<NetCli*> removed;
    std::vector<NetCli*> active;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = clients_.begin(); entry != clients_.end();) {
            NetCli* client = *entry;
            // The order of the tests ranks the requests: removal wins over the others, and a
            // client flagged for both reconnect and stop ends as Stopped.
            if (client->removeFlag_ != 0) {
                client->ResetConnection();
                client->removeFlag_ = 0;
                client->state_ = NetState::Idle;
                registered_.erase(client);
                entry = clients_.erase(entry);
                removed.push_back(client);
                continue;
            }
            if (client->reconnectFlag_ != 0) {
                // The reset also zeroes the last attempt, so a client that is not stopped connects
                // again further down in this same cycle, without the back-off.
                client->ResetConnection();
                client->reconnectFlag_ = 0;
                client->state_ = NetState::Idle;
            }
            if (client->stoppedFlag_ != 0) {
                client->ResetConnection();
                client->state_ = NetState::Stopped;
            } else {
                active.push_back(client);
            }
            ++entry;
        }
    }
    // 2. Tell the removed clients, with no lock held.
    for (NetCli* client : removed) {
        client->OnRemoved();
        if (run.stop.load(std::memory_order_acquire)) {
            return false;
        }
    }
    if (active.empty()) {
        return SleepCycle(run);
    }

    // 4. Connect clients without a socket; close idle ones.
    std::vector<std::pair<SocketHandle, NetCli*>> entries;
    for (NetCli* client : active) {
        if (!client->socket_.IsOpen()) {
            const int64_t now = NowSeconds();
            // The clock counts whole seconds and the comparison is strict: after an attempt at 100
            // the next comes at 106, since 105 - 100 is not more than 5.
            if (now - client->lastConnectAttempt_ > kReconnectBackoffSeconds) {
                client->lastConnectAttempt_ = now;
                std::string host;
                uint16_t port = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    host = client->host_;
                    port = client->port_;
                    // Bytes meant for the former connection go before the attempt, because
                    // BeforeConnect and OnConnect may queue the new greeting, which a later
                    // clearing would lose.
                    client->FreeSendBuffer();
                    client->writable_.store(0, std::memory_order_release);
                    client->state_ = NetState::Connecting;
                }
                client->ConnectUnlessStopped(host, port, cache_, &run.stop, &mutex_);
                if (run.stop.load(std::memory_order_acquire)) {
                    return false;
                }
            }
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            const int64_t now = NowSeconds();
            // A fresh connection may still carry the activity time of the one before, so the later
            // of the two times counts. With a time-out of 30, activity at 100 and an attempt at
            // 150, the socket closes at 181.
            const int64_t since = std::max(client->lastActivity_, client->lastConnectAttempt_);
            if (client->idleTimeout_ != 0 && now - since > client->idleTimeout_) {
                client->socket_.Close();
                if (client->stopOnIdle_ != 0) {
                    // Only the flag is set; the client shows as Idle for now, and the first step
                    // of the next cycle makes it Stopped.
                    client->stoppedFlag_ = 1;
                }
            }
        }
        if (!client->socket_.IsOpen()) {
            std::lock_guard<std::mutex> lock(mutex_);
            client->state_ = NetState::Idle;
        } else {
            entries.emplace_back(client->socket_.handle, client);
        }
    }
    if (entries.empty()) {
        return SleepCycle(run);
    }

    // 6. The poll set, in ascending socket order; each client's OnPoll after its entry.
    std::sort(entries.begin(), entries.end());
    std::vector<pollfd> watched(entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        NetCli* client = entries[index].second;
        watched[index].fd = entries[index].first;
        watched[index].events = POLLIN;
        // Readiness to send is asked for only while bytes are queued. A connected socket is nearly
        // always writable, so asking without need would make poll return at once and the loop
        // spin.
        if (client->writable_.load(std::memory_order_acquire) != 0) {
            watched[index].events = static_cast<short>(watched[index].events | POLLOUT);
        }
        watched[index].revents = 0;
        client->OnPoll();
        if (run.stop.load(std::memory_order_acquire)) {
            return false;
        }
    }

    // 7. Wait for readiness. A failed poll leaves the results empty, and the entries are visited as they are.
    const int ready = ::poll(watched.data(), static_cast<nfds_t>(watched.size()), kPollMilliseconds);
    if (ready == 0) {
        return true;
    }

    // 8. Send, then read, entry by entry.
    uint8_t received[kChunkBytes];
    for (size_t index = 0; index < entries.size(); ++index) {
        NetCli* client = entries[index].second;
        const short events = watched[index].revents;
        const SocketHandle handle = entries[index].first;

        if ((events & POLLOUT) != 0 && client->writable_.load(std::memory_order_acquire) != 0) {
            bool drained = false;
            bool failed = false;
            bool moved = false;
            {
                // Held across the sends so that no other thread can grow and move the queue under
                // them. They do not block, so the hold is short.
                std::lock_guard<std::mutex> lock(mutex_);
                std::vector<uint8_t>& queue = client->sendBuffer_;
                // Sent bytes are only counted here and erased once after the loop, since each
                // erase at the front moves the rest of the vector.
                size_t offset = 0;
                for (int chunk = 0; chunk < kChunksPerCycle; ++chunk) {
                    const size_t pending = queue.size() - offset;
                    if (pending == 0) {
                        client->writable_.store(0, std::memory_order_release);
                        drained = true;
                        break;
                    }
                    // A queue of 20000 bytes leaves in pieces of 8192, 8192 and 3616.
                    const size_t piece = std::min(pending, kChunkBytes);
                    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a
                    // SIGPIPE, which by default ends the process.
                    const ssize_t sent = ::send(handle, queue.data() + offset, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (sent > 0) {
                        offset += static_cast<size_t>(sent);
                        moved = true;
                        client->lastActivity_ = NowSeconds();
                        client->state_ = NetState::Connected;
                        if (offset == queue.size()) {
                            client->writable_.store(0, std::memory_order_release);
                            drained = true;
                            break;
                        }
                        // A short send means the socket's buffer is full, so the rest waits for a
                        // later cycle.
                        if (static_cast<size_t>(sent) < piece) {
                            break;
                        }
                        continue;
                    }
                    if (sent < 0 && WouldBlock(errno)) {
                        break;
                    }
                    failed = true;
                    break;
                }
                if (drained) {
                    queue.clear();
                } else if (offset != 0) {
                    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(offset));
                }
                if (failed) {
                    client->socket_.Close();
                }
            }
            if (moved) {
                sent_.notify_all();
            }
            if (failed) {
                continue;
            }
            if (drained) {
                // Called after the mutex is released, so the client may queue more at once; those
                // bytes leave in a later cycle.
                client->OnSendDrained();
                if (run.stop.load(std::memory_order_acquire)) {
                    return false;
                }
            }
        }

        // Hang-ups and errors go through the read as well: recv first delivers bytes that still
        // wait, then reports the end or the error that closes the socket.
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
            bool gotData = false;
            bool closed = false;
            // The limit keeps one busy peer from starving the others. Unread bytes are not lost:
            // they make the next poll return at once.
            for (int read = 0; read < kReadsPerCycle; ++read) {
                const ssize_t count = ::recv(handle, received, sizeof(received), MSG_DONTWAIT);
                if (count > 0) {
                    gotData = true;
                    client->OnData(received, static_cast<int32_t>(count));
                    if (run.stop.load(std::memory_order_acquire)) {
                        return false;
                    }
                    // A buffer that was not filled means the socket was most likely emptied, which
                    // saves a call that would find nothing.
                    if (static_cast<size_t>(count) < sizeof(received)) {
                        break;
                    }
                    continue;
                }
                if (count < 0 && WouldBlock(errno)) {
                    break;
                }
                // The peer closed the connection, or it failed.
                closed = true;
                break;
            }
            if (closed) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The last attempt keeps its time, so a connection begun at 100 and dropped at 200
                // is tried again in the next cycle, while one dropped at 102 waits until 106.
                client->socket_.Close();
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            client->lastActivity_ = NowSeconds();
            // With a request pending, the next cycle will reset or remove the client, so it is not
            // marked as connected here.
            if (gotData && client->removeFlag_ == 0 && client->reconnectFlag_ == 0 && client->stoppedFlag_ == 0) {
                client->state_ = NetState::Connected;
            }
        } else if ((events & POLLNVAL) != 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            client->socket_.Close();
        }
    }
    return true;
}

}  // namespace Velkor
