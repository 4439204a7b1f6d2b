// A Redis client on the network I/O thread (net/NetCli.h): on every new connection it queues AUTH (when a password
// is set), SUBSCRIBE and PSUBSCRIBE for its channels and patterns in one write, parses everything that arrives and
// hands each complete reply to OnReply. A broken reply (grammar, a negative length other than -1, an announced
// size it cannot hold, or a partial reply past the maximum reply size) reconnects; the callbacks hear nothing of
// it. What the replies mean is the owner's business.
//
// Configuration (password, channels, patterns, callbacks, the manager) is set before the client is registered
// with NetManager::AddRedisClient and not changed while registered. Every callback runs on the I/O thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/NetCli.h"
#include "net/RedisValue.h"

namespace Velkor {

class RedisCli : public NetCli {
public:
    static constexpr uint32_t kMaxReplySize = 20971520;
    static constexpr int32_t kIdleTimeoutSeconds = 180;

    // The manager the client will be registered with (the process-wide one unless given).
    explicit RedisCli(NetManager* manager = nullptr);
    ~RedisCli() override;

    std::string password;
    std::vector<std::string> channels;
    std::vector<std::string> patterns;
    // Called after each connection's first commands were queued.
    std::function<void(RedisCli&)> OnConnected;
    // Called for each complete reply (error replies included).
    std::function<void(const RedisValue&)> OnReply;

    // The bytes a new connection sends first (AUTH, SUBSCRIBE, PSUBSCRIBE as configured).
    std::vector<uint8_t> ConnectCommands() const;
    NetManager& Manager() const { return *manager_; }

    void OnConnect(Socket& socket) override;
    void OnData(const uint8_t* bytes, int32_t length) override;
    // Notes that the manager has let go of the client (see Removed).
    void OnRemoved() override;

    // Whether the manager has made its last call on the client since it was registered, so that the owner may
    // free it. Cleared by MarkRegistered, which the owner calls before registering the client.
    bool Removed() const { return removed_.load(std::memory_order_acquire); }
    void MarkRegistered() { removed_.store(false, std::memory_order_release); }

private:
    void ProtocolFailure();

    NetManager* manager_;
    std::atomic<bool> removed_{true};
    std::vector<uint8_t> receive_;
    RedisReplyParser parser_;
};

}  // namespace Velkor
