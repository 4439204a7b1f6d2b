/*
 * Turns the bytes of a Redis connection into whole replies for the owner. A new connection starts
 * with an empty receive_ and a reset parser_, then sends the configured commands. Arriving bytes
 * pass through receive_ into parser_, which keeps a half-read reply between calls; a broken reply
 * clears both and asks the manager to reconnect.
 */
#include "net/RedisCli.h"

#include "net/NetManager.h"

namespace Velkor {

RedisCli::RedisCli(NetManager* manager)
    : manager_(manager != nullptr ? manager : &NetManager::Instance()), parser_(kMaxReplySize)
{
    SetIdleTimeout(kIdleTimeoutSeconds, false);
}

RedisCli::~RedisCli() = default;

std::vector<uint8_t> RedisCli::ConnectCommands() const
{
    std::vector<uint8_t> bytes;
    // AUTH goes first because a server that demands a password refuses the other commands until it
    // has it.
    if (!password.empty()) {
        RedisValue::Command({"AUTH", password}).Serialize(bytes);
    }
    if (!channels.empty()) {
        RedisValue command = RedisValue::Command({"SUBSCRIBE"});
        command.PushBulkStrings(channels);
        command.Serialize(bytes);
    }
    if (!patterns.empty()) {
        RedisValue command = RedisValue::Command({"PSUBSCRIBE"});
        command.PushBulkStrings(patterns);
        command.Serialize(bytes);
    }
    return bytes;
}

void RedisCli::OnConnect(Socket&)
{
    // A reply cut off by the previous connection's end must not be continued with this one's bytes.
    receive_.clear();
    parser_.Reset();
    const std::vector<uint8_t> bytes = ConnectCommands();
    if (!bytes.empty()) {
        manager_->Send(this, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    if (OnConnected) {
        OnConnected(*this);
    }
}

void RedisCli::OnData(const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    receive_.insert(receive_.end(), bytes, bytes + length);
    // One read may hold several replies or a piece of one. Parse stops after a complete reply and
    // the loop takes the rest; a partial reply is consumed whole, so receive_ empties and the loop
    // ends.
    while (!receive_.empty()) {
        const RedisParseResult result = parser_.Parse(receive_.data(), receive_.size());
        if (result.code == RedisParseCode::ProtocolError) {
            ProtocolFailure();
            return;
        }
        receive_.erase(receive_.begin(), receive_.begin() + static_cast<std::ptrdiff_t>(result.consumed));
        if (result.code == RedisParseCode::Complete) {
            if (OnReply) {
                OnReply(parser_.Result());
            }
            parser_.Reset();
        } else if (parser_.ConsumedTotal() > kMaxReplySize) {
            ProtocolFailure();
            return;
        }
    }
}

void RedisCli::OnRemoved()
{
    removed_.store(true, std::memory_order_release);
}

void RedisCli::ProtocolFailure()
{
    receive_.clear();
    parser_.Reset();
    manager_->Reconnect(this);
}

}  // namespace Velkor
