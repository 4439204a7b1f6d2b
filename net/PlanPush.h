// The pilotage plan push: the latest plan document of the user's cloud space, kept in one process-wide plan list.
// A subscriber client listens on the channel named after the space; a message "AddOrUpdate" there makes the query
// client read the key of the same name with GET, and the reply (the whole JSON document) replaces the plan list.
// The query client also reads the key on every new connection, so the list is fresh after a reconnection.
//
// Threads: StartPlanPush, ClearPlanList and the destruction of a BizClient belong to the UI thread; the reply
// handlers, the GETs and ApplyPlanText run on the network I/O thread. PlanMutex guards the list and the space the
// push runs for; readers take copies (GetPlanList).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "net/RedisCli.h"
#include "net/RedisValue.h"

namespace Velkor {

class NetManager;

inline constexpr uint32_t kPlanNoNumber = 2147483647;

struct PlanItem {
    uint32_t mmsi = kPlanNoNumber;
    std::string nameEN;
    std::string nameZH;
    std::string callSign;
    uint32_t imo = kPlanNoNumber;
    std::string country;
    float length = 0.0f;
    float width = 0.0f;
    float draft = 0.0f;
    int64_t planTime = 0;
    std::string dynamic;
    std::string startPos;
    std::string endPos;
    std::vector<std::string> pilots;
    std::string remarks;

    // Defaults first, then every member present with an accepted kind; false when the value is not an object.
    bool FromJson(const nlohmann::json& value);
    bool operator==(const PlanItem& other) const = default;
};

struct PlanList {
    std::string formatVersion = "1.1";
    std::string spaceName;
    int64_t lastTime = 0;
    uint32_t defaultColor = 0;  // colour word (base/Color.h)
    std::vector<PlanItem> items;
    std::unordered_set<uint32_t> mmsiIndex;

    bool HasShip(uint32_t mmsi) const { return mmsiIndex.count(mmsi) != 0; }
    void Reset() { *this = PlanList(); }
    // Defaults first; false when the value is not an object. Items that are not objects are skipped; "items" of
    // another kind gives no items.
    bool FromJson(const nlohmann::json& value);
};

// Owns the query client and the subscriber of one push. Its destructor disconnects, waiting (in 100 ms steps) for
// the I/O thread to drop both clients; with no I/O thread running it drops them at once, and on the I/O thread
// itself it hands them to the manager for removal instead of waiting for itself.
class BizClient {
public:
    class RedisCliWithSelect : public RedisCli {
    public:
        RedisCliWithSelect(BizClient* owner, NetManager* manager) : RedisCli(manager), owner_(owner) {}
        // Sends the owner's pending GETs.
        void OnPoll() override;

    private:
        friend class BizClient;
        BizClient* owner_;
    };

    explicit BizClient(NetManager* manager = nullptr);
    ~BizClient();
    BizClient(const BizClient&) = delete;
    BizClient& operator=(const BizClient&) = delete;

    // Set before Connect; called on the I/O thread with each document read.
    std::function<void(const std::string&)> planCallback;

    // Registers the query client and, with channels, the subscriber (after disconnecting any earlier pair).
    void Connect(const std::string& address, const std::string& password, const std::vector<std::string>& channels,
                 uint16_t port = 6379);
    void Disconnect();
    // Queues "GET key" on the query client; false with no query client or when the queue refuses.
    bool SendGet(const std::string& key);
    void OnChannelMessage(const RedisValue& reply);
    void OnGetReply(const RedisValue& reply);

    // For tests: the clients (null when not connected) and the keys still to be read.
    RedisCli* QueryClient() const { return query_.get(); }
    RedisCli* Subscriber() const { return subscriber_.get(); }
    std::set<std::string> PendingKeys() const { return pendingKeys_; }

private:
    NetManager* manager_;
    std::shared_ptr<RedisCliWithSelect> query_;
    std::shared_ptr<RedisCli> subscriber_;
    std::set<std::string> pendingKeys_;
};

// The space the push should follow: its state (2 active) and name, as the space manager reports them.
using PlanSpaceSource = std::function<int32_t(std::string& spaceName)>;

// Where StartPlanPush connects and how it learns the space. The application sets the source at start-up; tests
// also point the push at a loopback server and a manager of their own. The manager null means the process-wide
// one.
void SetPlanPushSource(PlanSpaceSource source);
void SetPlanPushServer(const std::string& address, uint16_t port, NetManager* manager = nullptr);

// UI thread: (re)starts the push for the active space, unless it already runs for it.
void StartPlanPush();
// UI thread: ends the push and sets the plan list back to its defaults.
void ClearPlanList();
// A copy of the plan list, taken under PlanMutex.
PlanList GetPlanList();
// The same for a caller that holds PlanMutex.
PlanList CopyPlanList();
// The space the push was last started for.
std::string GetPlanPushSpace();
// The plan callback: a document that is not JSON leaves the list; JSON that is not an object empties it.
void ApplyPlanText(const std::string& text);

extern std::mutex PlanMutex;

}  // namespace Velkor
