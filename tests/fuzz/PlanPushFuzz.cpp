// Feeds arbitrary bytes through the plan push as the Redis server would send them: the RESP stream is cut into
// replies, each reply goes to the subscriber's handler (channel messages) and to the query client's handler (the
// plan document), whose text replaces the plan list. Checks that only a three-part "message" naming
// "AddOrUpdate" asks for a key, that the plan list's index holds exactly the MMSIs of its items, and that every
// list read is one the document could give.
//
// Input: one byte of options (bit 0: replies go to the subscriber's handler as well), then the stream's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "net/NetManager.h"
#include "net/PlanPush.h"
#include "net/RedisValue.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// The channel message asks for the key: an array of three bulk strings, "message", the key, "AddOrUpdate".
bool AsksForKey(const Velkor::RedisValue& reply)
{
    const Velkor::RedisValue::Array* elements = reply.Elements();
    if (elements == nullptr || elements->size() != 3) {
        return false;
    }
    for (const Velkor::RedisValue& element : *elements) {
        if (!element.IsBulkString()) {
            return false;
        }
    }
    return *(*elements)[0].Text() == "message" && *(*elements)[2].Text() == "AddOrUpdate";
}

void CheckList(const Velkor::PlanList& list)
{
    std::unordered_set<uint32_t> numbers;
    for (const Velkor::PlanItem& item : list.items) {
        numbers.insert(item.mmsi);
    }
    Check(numbers == list.mmsiIndex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool toSubscriber = (data[0] & 1) != 0;
    // Never started: no connection is made, the handlers are called as the I/O thread would call them.
    static Velkor::NetManager manager;
    Velkor::ClearPlanList();
    Velkor::BizClient client(&manager);
    client.planCallback = [](const std::string& text) { Velkor::ApplyPlanText(text); };

    Velkor::RedisReplyParser parser(1 << 20);
    size_t at = 1;
    while (at < size) {
        const Velkor::RedisParseResult result = parser.Parse(data + at, size - at);
        Check(result.consumed <= size - at);
        if (result.code == Velkor::RedisParseCode::ProtocolError) {
            break;
        }
        at += result.consumed;
        if (result.code != Velkor::RedisParseCode::Complete) {
            break;
        }
        const Velkor::RedisValue reply = parser.Result();
        parser.Reset();
        if (toSubscriber) {
            const size_t before = client.PendingKeys().size();
            client.OnChannelMessage(reply);
            const bool asked = client.PendingKeys().size() > before ||
                               (AsksForKey(reply) && client.PendingKeys().count(*(*reply.Elements())[1].Text()) == 1);
            Check(asked == AsksForKey(reply));
        }
        client.OnGetReply(reply);
        CheckList(Velkor::GetPlanList());
    }
    Velkor::ClearPlanList();
    CheckList(Velkor::GetPlanList());
    Check(Velkor::GetPlanList().items.empty());
    return 0;
}
