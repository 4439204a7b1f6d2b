// An in-process Redis stand-in on loopback for the client tests: it parses the commands of each connection with
// the client's own reply parser (a command is a RESP array of bulk strings), records them, answers AUTH, SUBSCRIBE,
// PSUBSCRIBE and GET from a key table, and lets the test publish messages to the subscribed connections or cut
// every connection.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/RedisValue.h"
#include "tests/support/net/TcpTestServer.h"

namespace Velkor::TestSupport {

struct FakeRedisCommand {
    size_t connection = 0;
    std::vector<std::string> words;
};

class FakeRedisServer {
public:
    FakeRedisServer() : server_([this](TcpTestConnection& connection) { Serve(connection); }) {}
    ~FakeRedisServer() { server_.Stop(); }

    uint16_t Port() const { return server_.Port(); }
    TcpTestServer& Tcp() { return server_; }

    void Set(const std::string& key, std::optional<std::string> value)
    {
        std::lock_guard lock(mutex_);
        if (value) {
            keys_[key] = *value;
        } else {
            keys_.erase(key);
        }
    }
    // Raw bytes for every connection subscribed to the channel (or, with toAll, every open connection).
    void SendRaw(const std::string& bytes, const std::string& channel = {}, bool toAll = false)
    {
        std::lock_guard lock(mutex_);
        for (auto& [index, state] : connections_) {
            if (toAll || state.channels.count(channel) != 0) {
                state.outbox += bytes;
            }
        }
    }
    void Publish(const std::string& channel, const std::string& payload)
    {
        SendRaw(Serialize(RedisValue::Command({"message", channel, payload})), channel);
    }
    // Closes every open connection at its next turn.
    void DropAll()
    {
        std::lock_guard lock(mutex_);
        for (auto& [index, state] : connections_) {
            state.drop = true;
        }
    }
    std::vector<FakeRedisCommand> Commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // The commands whose first word is the given one.
    size_t Count(const std::string& word) const
    {
        std::lock_guard lock(mutex_);
        size_t count = 0;
        for (const FakeRedisCommand& command : commands_) {
            count += !command.words.empty() && command.words[0] == word ? 1u : 0u;
        }
        return count;
    }
    size_t SubscribedConnections(const std::string& channel) const
    {
        std::lock_guard lock(mutex_);
        size_t count = 0;
        for (const auto& [index, state] : connections_) {
            count += state.channels.count(channel);
        }
        return count;
    }

    static std::string Serialize(const RedisValue& value)
    {
        std::vector<uint8_t> bytes;
        value.Serialize(bytes);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    struct ConnectionState {
        std::map<std::string, int> channels;
        std::string outbox;
        bool drop = false;
    };

    void Serve(TcpTestConnection& connection)
    {
        const size_t index = connection.Index();
        {
            std::lock_guard lock(mutex_);
            connections_[index];
        }
        RedisReplyParser parser;
        std::string pending;
        while (!connection.Stopping()) {
            std::string out;
            bool drop = false;
            {
                std::lock_guard lock(mutex_);
                ConnectionState& state = connections_[index];
                out.swap(state.outbox);
                drop = state.drop;
            }
            if (drop) {
                break;
            }
            if (!out.empty() && !connection.Write(out)) {
                break;
            }
            const std::string bytes = connection.ReadSome(65536, std::chrono::milliseconds(10));
            if (bytes.empty()) {
                if (connection.PeerClosed()) {
                    break;
                }
                continue;
            }
            pending += bytes;
            while (!pending.empty()) {
                const RedisParseResult result =
                    parser.Parse(reinterpret_cast<const uint8_t*>(pending.data()), pending.size());
                if (result.code == RedisParseCode::ProtocolError) {
                    connection.Abort();
                    return Forget(index);
                }
                pending.erase(0, result.consumed);
                if (result.code != RedisParseCode::Complete) {
                    break;
                }
                connection.Write(Answer(index, parser.Result()));
                parser.Reset();
            }
        }
        connection.Close();
        Forget(index);
    }

    void Forget(size_t index)
    {
        std::lock_guard lock(mutex_);
        connections_.erase(index);
    }

    std::string Answer(size_t index, const RedisValue& command)
    {
        FakeRedisCommand recorded{index, {}};
        if (const RedisValue::Array* elements = command.Elements()) {
            for (const RedisValue& element : *elements) {
                recorded.words.push_back(element.Text() != nullptr ? *element.Text() : std::string());
            }
        }
        std::lock_guard lock(mutex_);
        commands_.push_back(recorded);
        const std::vector<std::string>& words = recorded.words;
        if (words.empty()) {
            return "-ERR empty\r\n";
        }
        if (words[0] == "AUTH") {
            return "+OK\r\n";
        }
        if (words[0] == "GET" && words.size() == 2) {
            const auto found = keys_.find(words[1]);
            return found == keys_.end() ? "$-1\r\n" : Serialize(RedisValue(found->second, RedisKind::BulkString));
        }
        if (words[0] == "SUBSCRIBE" || words[0] == "PSUBSCRIBE") {
            const std::string kind = words[0] == "SUBSCRIBE" ? "subscribe" : "psubscribe";
            std::string reply;
            for (size_t i = 1; i < words.size(); ++i) {
                connections_[index].channels[words[i]] = 1;
                RedisValue confirmation = RedisValue::Command({kind, words[i]});
                confirmation.Push(RedisValue(static_cast<int64_t>(i)));
                reply += Serialize(confirmation);
            }
            return reply;
        }
        return "-ERR unknown command\r\n";
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> keys_;
    std::map<size_t, ConnectionState> connections_;
    std::vector<FakeRedisCommand> commands_;
    TcpTestServer server_;  // last: its threads stop before the state above goes
};

}  // namespace Velkor::TestSupport
