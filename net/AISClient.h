// The AIS server feed: a network client (net/NetCli.h) that asks an AIS server for the targets of the visible chart
// area (full records at large scales, position-only "light" entries at small scales), for the details of the
// picked target and for ship-name searches, and writes the answers into the target table.
//
// Wire format, both directions: frames of a little-endian header (i32 payload length L, i16 type) and L payload
// bytes. Requests: 100 greeting (empty), 1 query (kind, text length n, n bytes, i32 limit), 2 light area and 3 full
// area (four i16 degrees, then the cell versions the client holds, varint coded), 4 detail (i32 MMSI, s64 version).
// Answers: 1 query result, 2 light positions (delta and varint coded), 3 target batch (u32 raw size and an LZ4
// block), 4 target detail. Any complete frame ends the request in flight.
//
// Threads: BeforeConnect, OnData, OnPoll and the frame handlers run on the network I/O thread. The client mutex
// guards the view fields (written by the chart paint), the request bookkeeping, the query fields (written by the
// target search) and the result lists. It is never held together with the target-table mutex, and the callbacks
// run with no lock held.
//
// Outside bytes are checked before anything is stored: a frame length below 0 or above 16 MiB makes the client
// reconnect; a batch announcing more than 64 MiB is refused before anything is allocated; a batch that does not
// decompress to its announced size is dropped; a frame whose counts or lengths run past its payload is refused
// whole. Every complete frame in the received bytes is handled. While the target table belongs to playback
// (traffic/StoreOwner.h) the frames that would write into it are dropped, as is the own ship's server record.
//
// The client writes into the ship stores as the AIS service's source: the settings start it in the service's
// generation in force (StartLiveSource, net/PositionSources.h), and it takes that up at its next connection
// (BeforeConnect), so that the frames of a connection of before still being handled keep the older generation and
// are refused by a table emptied for the new one (the service switched off).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "net/NetCli.h"
#include "net/NetManager.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

// Frame types.
enum class AisFrameType : int16_t {
    Query = 1,       // request: name query; answer: its result
    LightArea = 2,   // request: light area; answer: light positions
    FullArea = 3,    // request: full area; answer: target batch
    Detail = 4,      // request and answer: one target's details
    Greeting = 100,  // request only
};

// The request in flight.
enum class AisRequest : uint8_t {
    None = 0,
    Query = 1,
    LightArea = 2,
    FullArea = 3,
    Detail = 4,
    Greeting = 100,
};

// Why the last frame was refused.
enum class AisFrameError : uint8_t {
    None = 0,
    BadFrameLength,     // a length below 0 or above the frame limit: the client reconnected
    BatchTooLarge,      // a batch announced a raw size above the batch limit
    BatchSizeMismatch,  // the batch did not decompress to its announced size
    Truncated,          // the counts or lengths of the frame run past its payload
};

// What the query-completion callback is told.
enum class AisQueryCode : uint8_t {
    Answered = 0,        // a query result arrived
    OtherAnswer = 1,     // a frame of another type ended the query
    ConnectionLost = 2,  // the connection went before the answer
};

class AISClient : public NetCli, public ServerNameQuery {
public:
    static constexpr int32_t kIdleSeconds = 10;
    static constexpr int32_t kHeaderSize = 6;
    static constexpr int32_t kLargestFrame = 16 << 20;    // payload bytes
    static constexpr uint32_t kLargestBatch = 64u << 20;  // decompressed bytes
    static constexpr size_t kLongestQueryText = 255;      // bytes
    // Above this scale denominator the area requests ask for light positions.
    static constexpr double kLightScale = 1000000.0;

    using QueryCallback = std::function<void(AISClient& client, AisQueryCode code)>;
    using DataCallback = std::function<void()>;

    // A client that sends through the given manager (the program's own by default).
    explicit AISClient(NetManager& manager = NetManager::Instance());
    ~AISClient() override;

    // Set before the client is registered.
    void SetQueryCallback(QueryCallback callback) { queryCallback_ = std::move(callback); }
    void SetDataCallback(DataCallback callback) { dataCallback_ = std::move(callback); }

    // Empties the receive buffer, takes up the generation the client was last started in, ends a query in flight
    // (code ConnectionLost), queues the greeting; true.
    bool BeforeConnect(const std::string& host) override;
    // Appends the bytes and handles every complete frame.
    void OnData(const uint8_t* bytes, int32_t length) override;
    // While connected and nothing is in flight: sends a pending query, else the detail or area request that is due
    // (every 3 s at scales up to 1:200,000, growing to 30 s above 1:1,000,000; when both are due they alternate).
    void OnPoll() override;

    // The chart paint: the scale denominator and the world rectangle (Mercator metres, west, south, east, north)
    // of the view the area requests are made for. A change makes the next poll ask at once.
    void SetView(double scaleDenominator, const DoubleRect& rectangle);
    // The target whose details are wanted (kNoMmsi for none). A change makes the next poll ask at once.
    void SetDetailTarget(uint32_t mmsi);

    // The target search's side (ServerNameQuery.h). A query text longer than 255 bytes is sent cut at a character
    // boundary; the answer still belongs to the whole text.
    void SetPendingQuery(uint8_t kind, std::string_view text, int32_t limit) override;
    bool CopyResults(uint8_t kind, std::string_view text, std::vector<NameHit>& out) override;

    // Frame handlers, each on one frame's payload; false when the frame was refused (nothing stored).
    bool OnIdList(std::span<const uint8_t> payload);
    bool OnLightBatch(std::span<const uint8_t> payload);
    bool OnTargetBatch(std::span<const uint8_t> payload);
    bool OnTargetDetail(std::span<const uint8_t> payload);

    // An area request frame of the given type for a world rectangle, listing the cells of the map (grid cell key
    // to version) that lie within its degrees, grouped by version.
    static void BuildAreaRequest(std::vector<uint8_t>& frame, const DoubleRect& rectangle,
                                 const std::unordered_map<uint32_t, int64_t>& cells, AisFrameType type,
                                 const MercatorProjection& projection);

    AisRequest RequestInFlight() const;
    int64_t DetailVersion() const;
    AisFrameError LastFrameError() const { return lastError_.load(); }
    // What the frame handlers write as; the settings start it (LiveSourceWriter::Start) on their own thread.
    LiveSourceWriter& LiveWriter() { return writer_; }

private:
    // Handles one frame by its type; other types are consumed without effect.
    void HandleFrame(int16_t type, std::span<const uint8_t> payload);
    bool Refuse(AisFrameError error);
    void Send(const std::vector<uint8_t>& frame);

    NetManager& manager_;
    LiveSourceWriter writer_{LiveInput::AisService};
    QueryCallback queryCallback_;
    DataCallback dataCallback_;

    mutable std::mutex mutex_;  // the client mutex
    double scaleDenominator_ = 0.0;
    DoubleRect rectangle_;
    int64_t lastAreaTime_ = 0;
    uint32_t detailMmsi_;
    int64_t detailVersion_ = 0;
    int64_t lastDetailTime_ = 0;
    uint8_t areaSent_ = 0;
    AisRequest inFlight_ = AisRequest::None;
    uint8_t queryKind_ = 0;
    std::string queryText_;
    int32_t queryLimit_ = 0;
    uint8_t sentQueryKind_ = 0;
    std::string sentQueryText_;
    int32_t sentQueryLimit_ = 0;
    std::vector<uint32_t> resultMmsis_;
    std::vector<std::string> resultNames_;

    // I/O thread only.
    std::vector<uint8_t> received_;
    std::vector<uint8_t> batch_;
    std::atomic<AisFrameError> lastError_{AisFrameError::None};
};

}  // namespace Velkor
