/*
 * Follows one plan space on a Redis server and keeps its latest plan list in memory. StartPlanPush
 * asks the configured source for the space and connects a BizClient, which holds two connections:
 * one subscribes to the channel named after the space, the other fetches the key of the same name.
 * An announcement on the channel leads to a GET, whose reply goes through planCallback to
 * ApplyPlanText, which replaces the list. Replies can arrive on the manager's I/O thread, so the
 * list and the space name are guarded by PlanMutex, which must not be held while a client is being
 * disconnected.
 */
#include "net/PlanPush.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/JsonFields.h"
#include "net/NetManager.h"

namespace Velkor {

std::mutex PlanMutex;

namespace {

// The forwarding server. Its address is the deployment's; the port and the password are the server's.
constexpr const char* kForwardingServer = "127.0.0.1";
constexpr uint16_t kRedisPort = 6379;
constexpr const char* kPushPassword = "pknbqe7395";
constexpr std::chrono::milliseconds kRemoveWaitStep{100};

// Guarded by PlanMutex.
PlanList CurrentPlanList;
// The space being followed; empty when there is none.
std::string PlanPushSpace;

// UI thread only.
std::shared_ptr<BizClient> PlanPushClient;

struct PushConfig {
    PlanSpaceSource source;
    std::string address = kForwardingServer;
    uint16_t port = kRedisPort;
    // Null selects the process-wide manager, in BizClient's constructor.
    NetManager* manager = nullptr;
};

std::mutex ConfigMutex;
PushConfig& Config()
{
    static PushConfig config;
    return config;
}

// Clients given up on an I/O thread, kept alive until their manager has dropped them.
struct ParkedClient {
    std::shared_ptr<RedisCli> client;
};
std::mutex ParkedMutex;
std::vector<ParkedClient>& Parked()
{
    static std::vector<ParkedClient> parked;
    return parked;
}

// Releases parked clients their manager has dropped (never on an I/O thread).
void ReleaseDroppedClients()
{
    // Declared outside the locked block so that the clients are destroyed after ParkedMutex has
    // been released.
    std::vector<ParkedClient> released;
    {
        std::lock_guard<std::mutex> lock(ParkedMutex);
        std::vector<ParkedClient>& parked = Parked();
        for (auto entry = parked.begin(); entry != parked.end();) {
            if (entry->client->Removed()) {
                released.push_back(std::move(*entry));
                entry = parked.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

}  // namespace

// Only a non-object is refused. The results of the field readers are ignored, so an object counts
// as an item whatever fields it holds.
bool PlanItem::FromJson(const nlohmann::json& value)
{
    *this = PlanItem();
    if (!value.is_object()) {
        return false;
    }
    JsonGetUInt(value, "mmsi", mmsi);
    JsonGetString(value, "nameEN", nameEN);
    JsonGetString(value, "nameZH", nameZH);
    JsonGetString(value, "callSign", callSign);
    JsonGetUInt(value, "imo", imo);
    JsonGetString(value, "country", country);
    JsonGetAnyNumber(value, "length", length);
    JsonGetAnyNumber(value, "width", width);
    JsonGetAnyNumber(value, "draft", draft);
    JsonGetInt64(value, "planTime", planTime);
    JsonGetString(value, "dynamic", dynamic);
    JsonGetString(value, "startPos", startPos);
    JsonGetString(value, "endPos", endPos);
    JsonGetStringArray(value, "pilots", pilots);
    JsonGetString(value, "remarks", remarks);
    return true;
}

bool PlanList::FromJson(const nlohmann::json& value)
{
    Reset();
    if (!value.is_object()) {
        return false;
    }
    JsonGetString(value, "formatVersion", formatVersion);
    JsonGetString(value, "spaceName", spaceName);
    JsonGetInt64(value, "lastTime", lastTime);
    JsonGetColor(value, "defaultColor", defaultColor);
    const auto found = value.find("items");
    // A list without an items array is still accepted, with its header fields read.
    if (found == value.end() || !found->is_array()) {
        return true;
    }
    for (const nlohmann::json& element : *found) {
        PlanItem item;
        // Elements that are not objects are skipped without failing the list: of {"mmsi":1}, 7 and
        // {"mmsi":2}, the first and last are kept. Items sharing an mmsi all stay in items.
        if (item.FromJson(element)) {
            mmsiIndex.insert(item.mmsi);
            items.push_back(std::move(item));
        }
    }
    return true;
}

// Retries the waiting GETs. A key leaves the set only once its command has been queued; a refused
// one stays for the next poll. As the keys form a set, a space announced several times while
// waiting is fetched once.
void BizClient::RedisCliWithSelect::OnPoll()
{
    if (owner_ == nullptr) {
        return;
    }
    std::set<std::string>& keys = owner_->pendingKeys_;
    for (auto key = keys.begin(); key != keys.end();) {
        if (owner_->SendGet(*key)) {
            key = keys.erase(key);
        } else {
            ++key;
        }
    }
}

BizClient::BizClient(NetManager* manager) : manager_(manager != nullptr ? manager : &NetManager::Instance()) {}

// The clients' callbacks capture this object, so they must be detached or dropped before it goes.
BizClient::~BizClient()
{
    Disconnect();
}

void BizClient::Connect(const std::string& address, const std::string& password,
                        const std::vector<std::string>& channels, uint16_t port)
{
    Disconnect();
    query_ = std::make_shared<RedisCliWithSelect>(this, manager_);
    query_->password = password;
    query_->OnReply = [this](const RedisValue& reply) { OnGetReply(reply); };
    if (!channels.empty()) {
        // The channel names double as keys: fetching them on connection loads a plan stored
        // earlier, without waiting for an announcement. They go through pendingKeys_ so that
        // OnPoll can repeat a refused GET.
        query_->OnConnected = [this, channels](RedisCli&) { pendingKeys_.insert(channels.begin(), channels.end()); };
    }
    // The callbacks and the mark are set before the client is added, because from then on the I/O
    // thread may call it.
    query_->MarkRegistered();
    if (!manager_->AddRedisClient(query_.get(), address, port)) {
        // The manager will not call OnRemoved for a client it did not take, and Disconnect waits
        // until Removed() holds, so the call is made here.
        query_->OnRemoved();
    }
    if (channels.empty()) {
        return;
    }
    // A second connection is needed because a subscribed Redis connection in the classic protocol
    // does not accept GET.
    subscriber_ = std::make_shared<RedisCli>(manager_);
    subscriber_->password = password;
    subscriber_->channels = channels;
    subscriber_->OnReply = [this](const RedisValue& reply) { OnChannelMessage(reply); };
    subscriber_->MarkRegistered();
    if (!manager_->AddRedisClient(subscriber_.get(), address, port)) {
        subscriber_->OnRemoved();
    }
}

// Ends both connections. Off the I/O thread it returns only after the manager has unlisted both
// clients and finished with them, so no callback can reach this object afterwards; on the I/O
// thread it parks them and returns at once. The caller must hold no lock that a callback takes, or
// the wait would not end.
void BizClient::Disconnect()
{
    if (query_ != nullptr || subscriber_ != nullptr) {
        if (manager_->IsIoThread()) {
            // Waiting here would wait for this very thread: hand the clients over instead, silenced, and let the
            // manager drop them in its next cycle.
            std::lock_guard<std::mutex> lock(ParkedMutex);
            if (query_ != nullptr) {
                // owner_ and the callbacks point at this object, which may be destroyed before the
                // manager drops the client in a later cycle.
                query_->owner_ = nullptr;
                query_->OnReply = nullptr;
                query_->OnConnected = nullptr;
                manager_->Remove(query_.get());
                // The manager holds only a raw pointer; the parked reference keeps the client
                // alive until ReleaseDroppedClients finds it removed.
                Parked().push_back({query_});
            }
            if (subscriber_ != nullptr) {
                subscriber_->OnReply = nullptr;
                manager_->Remove(subscriber_.get());
                Parked().push_back({subscriber_});
            }
        } else {
            while (true) {
                // Both removals are requested in each round, and the results tell whether the
                // clients are still listed. Remove gives false for null, so a missing subscriber
                // counts as unlisted.
                const bool subscriberListed = manager_->Remove(subscriber_.get());
                const bool queryListed = manager_->Remove(query_.get());
                // The manager's last call on a client (OnRemoved) may still run just after it was unlisted.
                const bool released = (subscriber_ == nullptr || subscriber_->Removed()) &&
                                      (query_ == nullptr || query_->Removed());
                if (!subscriberListed && !queryListed && released) {
                    break;
                }
                // Tested in every round, since the manager may be stopped during the wait. When
                // both clients are already unlisted, only OnRemoved is outstanding and sleeping is
                // enough.
                if (!manager_->IsRunning() && (subscriberListed || queryListed)) {
                    // No I/O thread would ever act on the removal.
                    manager_->RemoveNow(subscriber_.get());
                    manager_->RemoveNow(query_.get());
                    continue;
                }
                std::this_thread::sleep_for(kRemoveWaitStep);
            }
            ReleaseDroppedClients();
        }
    }
    subscriber_.reset();
    query_.reset();
    pendingKeys_.clear();
}

// True means the command was queued, not that it was sent or answered. The reply comes later
// through OnGetReply.
bool BizClient::SendGet(const std::string& key)
{
    if (query_ == nullptr) {
        return false;
    }
    std::vector<uint8_t> bytes;
    RedisValue::Command({"GET", key}).Serialize(bytes);
    return manager_->Send(query_.get(), bytes.data(), static_cast<int32_t>(bytes.size()));
}

void BizClient::OnChannelMessage(const RedisValue& reply)
{
    const RedisValue::Array* elements = reply.Elements();
    // A published Redis message is an array of three bulk strings: "message", the channel and the
    // payload. A subscription confirmation ends in an integer and is dropped by the type check,
    // which also precedes every dereference of Text().
    if (elements == nullptr || elements->size() != 3) {
        return;
    }
    for (const RedisValue& element : *elements) {
        if (!element.IsBulkString()) {
            return;
        }
    }
    if (*(*elements)[0].Text() != "message" || *(*elements)[2].Text() != "AddOrUpdate") {
        return;
    }
    const std::string& key = *(*elements)[1].Text();
    // With the payload "AddOrUpdate" on channel "P1", GET P1 is sent at once; if it is refused,
    // OnPoll tries again.
    if (!SendGet(key)) {
        pendingKeys_.insert(key);
    }
}

void BizClient::OnGetReply(const RedisValue& reply)
{
    // Replies of other kinds, such as errors, are dropped, and the current list stays.
    if (reply.IsBulkString() && planCallback) {
        planCallback(*reply.Text());
    }
}

void SetPlanPushSource(PlanSpaceSource source)
{
    std::lock_guard<std::mutex> lock(ConfigMutex);
    Config().source = std::move(source);
}

// Takes effect at the next connection. StartPlanPush returns early while the space is unchanged,
// so a running push keeps its old server until ClearPlanList or a change of space.
void SetPlanPushServer(const std::string& address, uint16_t port, NetManager* manager)
{
    std::lock_guard<std::mutex> lock(ConfigMutex);
    Config().address = address;
    Config().port = port;
    Config().manager = manager;
}

void StartPlanPush()
{
    PushConfig config;
    {
        std::lock_guard<std::mutex> lock(ConfigMutex);
        // Copied so that the source is called without ConfigMutex held and may itself change the
        // configuration.
        config = Config();
    }
    std::string space;
    // Any result but 2 leaves the running push and its list as they are.
    if (!config.source || config.source(space) != 2) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(PlanMutex);
        // With "A" followed, a source giving "A" changes nothing, "B" drops the client and list
        // and connects anew, and an empty name only clears.
        if (PlanPushSpace == space) {
            return;
        }
    }
    ClearPlanList();
    if (space.empty()) {
        return;
    }
    auto client = std::make_shared<BizClient>(config.manager);
    client->planCallback = ApplyPlanText;
    PlanPushClient = client;
    // Called without PlanMutex, which ApplyPlanText may need for a reply on the I/O thread.
    client->Connect(config.address, kPushPassword, {space}, config.port);
    std::lock_guard<std::mutex> lock(PlanMutex);
    PlanPushSpace = space;
}

void ClearPlanList()
{
    // The client goes first, before PlanMutex is taken: its destructor may wait for an I/O thread
    // that is itself waiting for PlanMutex in ApplyPlanText. This order also keeps a late reply
    // from refilling the list after the reset.
    PlanPushClient.reset();
    ReleaseDroppedClients();
    std::lock_guard<std::mutex> lock(PlanMutex);
    CurrentPlanList.Reset();
    PlanPushSpace.clear();
}

PlanList GetPlanList()
{
    std::lock_guard<std::mutex> lock(PlanMutex);
    return CurrentPlanList;
}

// Takes no lock, so the caller must hold PlanMutex. GetPlanList cannot serve there, because the
// mutex is not recursive.
PlanList CopyPlanList()
{
    return CurrentPlanList;
}

std::string GetPlanPushSpace()
{
    std::lock_guard<std::mutex> lock(PlanMutex);
    return PlanPushSpace;
}

void ApplyPlanText(const std::string& text)
{
    // Parsing without exceptions marks bad text as discarded, and the current list is then kept.
    // Valid JSON that is not an object, such as 7, replaces it with an empty list.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return;
    }
    PlanList list;
    if (!list.FromJson(document)) {
        list.Reset();
    }
    // Locked only for the swap, so readers do not wait for the parsing.
    std::lock_guard<std::mutex> lock(PlanMutex);
    CurrentPlanList = std::move(list);
}

}  // namespace Velkor
