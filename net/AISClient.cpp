/*
 * Holds a framed request-and-answer conversation with a traffic server over a connection that
 * NetManager runs. OnPoll sends one request at a time, a pending query first and otherwise detail
 * and area requests by turns, and a complete frame cut from the stream by OnData makes room for
 * the next. Answers are decoded into the shared TargetTable, and the cell versions noted there go
 * back out in later area requests. mutex_ guards the request state and the query results, the
 * table has its own mutex, and callbacks run with neither held.
 */
#include "net/AISClient.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <lz4.h>

#include "base/ByteCursor.h"
#include "base/Clock.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipUnits.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

// A scale denominator no larger than this in size counts as no view: OnPoll then sends neither
// area nor detail requests, though a pending query still goes out.
constexpr double kNoScale = 1e-6;
// In the first word of a light entry the top bit says that no position follows, and the low 30
// bits are the id.
constexpr uint32_t kAgeOnlyBit = 0x80000000u;
constexpr uint32_t kIdMask = 0x3FFFFFFFu;
// The second word of a light entry has the age in seconds in its low 14 bits, at most 16383, and
// one sign bit for each coordinate step. For example, 0x400A is an age of 10 seconds with the
// longitude step subtracted.
constexpr uint16_t kAgeMask = 0x3FFF;
constexpr uint16_t kNegateLongitude = 0x4000;
constexpr uint16_t kNegateLatitude = 0x8000;
constexpr int kLongestVarint = 5;
// Eight bytes of version and four of MMSI stand before the record in a detail payload.
constexpr size_t kDetailRecordOffset = 12;
constexpr uint32_t kLargestVersionStep = 0xFFFFFFFFu;
constexpr uint32_t kLz4LargestRatio = 255;

// Seconds between two requests of a kind at a scale.
int64_t RequestInterval(double scaleDenominator)
{
    // Exactly 1000000 falls into the 15-second step. OnPoll wants more than the interval to have
    // passed, so a result of 3 lets a request go after 4 whole seconds at the soonest.
    if (scaleDenominator > 1000000.0) {
        return 30;
    }
    if (scaleDenominator >= 500000.0) {
        return 15;
    }
    if (scaleDenominator >= 300000.0) {
        return 9;
    }
    if (scaleDenominator >= 200000.0) {
        return 6;
    }
    return 3;
}

// Seven bits to a byte, lowest first, with the top bit set on all but the last byte. 300 becomes
// 0xAC 0x02: the low seven bits are 0x2C, and 300 >> 7 leaves 2. Zero takes one byte.
void AppendVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// A varint of at most five bytes within the cursor's bytes; the bits above 32 of a fifth byte are dropped.
bool ReadVarint(ByteCursor& cursor, uint32_t& value)
{
    value = 0;
    for (int index = 0; index < kLongestVarint; ++index) {
        uint8_t byte = 0;
        if (!cursor.ReadU8(byte)) {
            return false;
        }
        value |= static_cast<uint32_t>(byte & 0x7F) << (7 * index);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    // Five bytes that all announce a further one are refused. The cursor has moved past them by
    // then, so a caller has to give up the payload rather than try again.
    return false;
}

// Writes the header of a frame whose payload follows the six placeholder bytes at its start.
void FinishFrame(std::vector<uint8_t>& frame, AisFrameType type)
{
    // Must run after the payload is complete, since the length comes from the vector's size less
    // the header. A query of three letters has 1 + 1 + 3 + 4 = 9 payload bytes, so the frame
    // starts with 9, 0, 0, 0.
    const auto length = static_cast<uint32_t>(frame.size() - AISClient::kHeaderSize);
    for (int index = 0; index < 4; ++index) {
        frame[static_cast<size_t>(index)] = static_cast<uint8_t>(length >> (8 * index));
    }
    const auto code = static_cast<uint16_t>(type);
    frame[4] = static_cast<uint8_t>(code);
    frame[5] = static_cast<uint8_t>(code >> 8);
}

std::vector<uint8_t> StartFrame()
{
    return std::vector<uint8_t>(AISClient::kHeaderSize, 0);
}

// A degree in millionths, rounded, moved by the given step and kept within the int32 range.
int32_t Millionths(double degrees, int32_t step)
{
    // Clamping first keeps the result near 360000000 at most, well inside int32. For example, 10.5
    // degrees with a step of 1 gives 10500001.
    const double value = std::round(std::clamp(degrees, -360.0, 360.0) * 1e6) + step;
    return static_cast<int32_t>(value);
}

// A cell key has the longitude degree in its low half and the latitude degree in its high half.
// The cast to int16 brings back the sign: a half of 0xFFFF is degree -1.
int16_t LongitudeDegree(uint32_t cell)
{
    return static_cast<int16_t>(cell & 0xFFFFu);
}

int16_t LatitudeDegree(uint32_t cell)
{
    return static_cast<int16_t>(cell >> 16);
}

// The query text as sent: at most 255 bytes, cut before a character that would not fit whole.
std::string_view SentQueryText(std::string_view text)
{
    if (text.size() <= AISClient::kLongestQueryText) {
        return text;
    }
    size_t cut = AISClient::kLongestQueryText;
    // text[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut moves
    // back to the character's lead byte, so a two-byte character at 254 and 255 leaves 254 bytes.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

// Walks the entries of a light-position payload after the version and count; false when one runs past the end.
bool CheckLightEntries(ByteCursor cursor, uint32_t count)
{
    // The cursor is a copy, so the caller's own stays at the first entry for the storing pass. An
    // entry takes 6 bytes when it has only an age, otherwise 8 to 16 with its two varints.
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t word = 0;
        uint16_t w = 0;
        uint32_t delta = 0;
        if (!cursor.ReadU32(word) || !cursor.ReadU16(w)) {
            return false;
        }
        if ((word & kAgeOnlyBit) == 0 && (!ReadVarint(cursor, delta) || !ReadVarint(cursor, delta))) {
            return false;
        }
    }
    return true;
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Writes a cell's version when the cell differs from the one written before.
void MarkCell(std::unordered_map<uint32_t, int64_t>& cells, std::optional<uint32_t>& previous, int32_t longitude,
              int32_t latitude, int64_t version)
{
    // An unusable position marks nothing and leaves the previous cell as it was.
    if (!IsValidPosition(latitude, longitude)) {
        return;
    }
    const uint32_t cell = GridCellKey(longitude, latitude);
    // Neighbouring records often share a cell, so a run of them costs one map write. Coming back
    // to an earlier cell only writes the same version again.
    if (previous != cell) {
        cells[cell] = version;
        previous = cell;
    }
}

}  // namespace

AISClient::AISClient(NetManager& manager) : manager_(manager), detailMmsi_(kNoMmsi)
{
    SetIdleTimeout(kIdleSeconds, false);
}

AISClient::~AISClient()
{
    // Another client may have been installed in the meantime and must stay. Only a pointer to this
    // object is taken down, so that it does not outlive the object.
    if (InstalledServerNameQuery() == this) {
        SetServerNameQuery(nullptr);
    }
}

AisRequest AISClient::RequestInFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

int64_t AISClient::DetailVersion() const
{
    std::lock_guard lock(mutex_);
    return detailVersion_;
}

void AISClient::Send(const std::vector<uint8_t>& frame)
{
    manager_.Send(this, frame.data(), static_cast<int32_t>(frame.size()));
}

bool AISClient::Refuse(AisFrameError error)
{
    // Returns false so that a handler can record the reason and leave in one statement.
    lastError_.store(error);
    return false;
}

bool AISClient::BeforeConnect(const std::string& host)
{
    // The rest of a half-received frame from the old connection would be read as the header of the
    // new stream.
    received_.clear();
    writer_.TakeUp();
    bool queryLost = false;
    {
        std::lock_guard lock(mutex_);
        // Noted before inFlight_ is overwritten, since the answer to that query can no longer
        // come. The query is not sent again by itself; its callback learns of the loss instead.
        queryLost = inFlight_ == AisRequest::Query;
        areaSent_ = 0;
        // Set before the greeting is sent, this holds OnPoll back until the server's first frame
        // arrives.
        inFlight_ = AisRequest::Greeting;
    }
    // Called after the mutex is released, because a callback may well use CopyResults or
    // SetPendingQuery, which take it.
    if (queryLost && queryCallback_) {
        queryCallback_(*this, AisQueryCode::ConnectionLost);
    }
    std::vector<uint8_t> greeting = StartFrame();
    // The greeting has no payload, so its length field is zero.
    FinishFrame(greeting, AisFrameType::Greeting);
    Send(greeting);
    return true;
}

void AISClient::OnData(const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    received_.insert(received_.end(), bytes, bytes + length);
    size_t head = 0;
    // One delivery may hold several frames or only part of one. head moves over the finished
    // frames, and the bytes are erased once after the loop.
    while (received_.size() - head >= static_cast<size_t>(kHeaderSize)) {
        ByteCursor header(received_.data() + head, received_.size() - head);
        int32_t payloadLength = 0;
        int16_t type = 0;
        header.ReadI32(payloadLength);
        header.ReadI16(type);
        if (payloadLength < 0 || payloadLength > kLargestFrame) {
            // The stream cannot be trusted past this point: start a new connection.
            received_.clear();
            lastError_.store(AisFrameError::BadFrameLength);
            manager_.Reconnect(this);
            // head refers to the buffer just emptied, so the erase at the end must not be reached.
            return;
        }
        const size_t frameSize = static_cast<size_t>(kHeaderSize) + static_cast<size_t>(payloadLength);
        // With 20 bytes waiting and a payload length of 9, one frame of 15 is handled. The 5 bytes
        // left are fewer than a header and stay for the next delivery.
        if (received_.size() - head < frameSize) {
            break;
        }
        // The payload is copied out, so that a handler's callbacks cannot disturb the receive buffer.
        const std::vector<uint8_t> payload(received_.begin() + static_cast<ptrdiff_t>(head + kHeaderSize),
                                           received_.begin() + static_cast<ptrdiff_t>(head + frameSize));
        head += frameSize;
        HandleFrame(type, payload);

        bool queryEnded = false;
        {
            std::lock_guard lock(mutex_);
            queryEnded = inFlight_ == AisRequest::Query;
            // Any complete frame ends the wait, also one of an unknown type or with a refused
            // payload; otherwise polling would stop for the rest of the connection. It is cleared
            // before the callback, so a query set there can go out at the next poll.
            inFlight_ = AisRequest::None;
        }
        if (queryEnded && queryCallback_) {
            queryCallback_(*this, type == static_cast<int16_t>(AisFrameType::Query) ? AisQueryCode::Answered
                                                                                    : AisQueryCode::OtherAnswer);
        }
    }
    received_.erase(received_.begin(), received_.begin() + static_cast<ptrdiff_t>(head));
}

void AISClient::HandleFrame(int16_t type, std::span<const uint8_t> payload)
{
    // The handlers' results are not used: a refused payload leaves its reason in lastError_ and
    // the connection goes on.
    switch (static_cast<AisFrameType>(type)) {
    case AisFrameType::Query: OnIdList(payload); break;
    case AisFrameType::LightArea: OnLightBatch(payload); break;
    case AisFrameType::FullArea: OnTargetBatch(payload); break;
    case AisFrameType::Detail: OnTargetDetail(payload); break;
    default: break;
    }
}

void AISClient::OnPoll()
{
    {
        std::lock_guard lock(mutex_);
        // One request is outstanding at a time, because an answer carries no request number to
        // match it by.
        if (inFlight_ != AisRequest::None) {
            return;
        }
    }
    NetState state = NetState::Idle;
    // The manager is asked with the mutex released, and nothing is taken from the pending state
    // unless the connection is up.
    if (!manager_.GetState(this, state) || state != NetState::Connected) {
        return;
    }

    std::vector<uint8_t> frame;
    bool area = false;
    DoubleRect rectangle;
    AisFrameType areaType = AisFrameType::FullArea;
    {
        std::lock_guard lock(mutex_);
        // A query goes ahead of the timed requests and waits for no interval.
        if (queryKind_ != 0 && !queryText_.empty()) {
            sentQueryKind_ = queryKind_;
            // The sent copy is kept for CopyResults to compare with. A moved-from string has no
            // specified content, so queryText_ is cleared below to make sure that it counts as not
            // pending.
            sentQueryText_ = std::move(queryText_);
            sentQueryLimit_ = queryLimit_;
            queryKind_ = 0;
            queryText_.clear();
            // OnIdList appends to these lists, so they must be empty before a new query goes out.
            resultMmsis_.clear();
            resultNames_.clear();
            inFlight_ = AisRequest::Query;
            // The text is cut to fit the single length byte written below, while sentQueryText_
            // keeps it whole.
            const std::string_view text = SentQueryText(sentQueryText_);
            frame = StartFrame();
            frame.push_back(sentQueryKind_);
            frame.push_back(static_cast<uint8_t>(text.size()));
            frame.insert(frame.end(), text.begin(), text.end());
            AppendU32(frame, static_cast<uint32_t>(sentQueryLimit_));
            FinishFrame(frame, AisFrameType::Query);
        } else if (std::fabs(scaleDenominator_) > kNoScale) {
            const int64_t now = CurrentClock().CalendarSeconds();
            const int64_t interval = RequestInterval(scaleDenominator_);
            const bool detailDue = detailMmsi_ != kNoMmsi && now - lastDetailTime_ > interval;
            const bool areaDue = !(rectangle_ == DoubleRect{}) && now - lastAreaTime_ > interval;
            // When both are due they take turns: after an area request areaSent_ is 1 and the
            // detail goes, which sets it to 0 and lets the area go next. When only one is due it
            // goes regardless.
            if (detailDue && (!areaDue || areaSent_ == 1)) {
                areaSent_ = 0;
                inFlight_ = AisRequest::Detail;
                lastDetailTime_ = now;
                frame = StartFrame();
                AppendU32(frame, detailMmsi_);
                AppendU64(frame, static_cast<uint64_t>(detailVersion_));
                FinishFrame(frame, AisFrameType::Detail);
            } else if (areaDue) {
                areaSent_ = 1;
                // The interval counts from the sending of a request, not from its answer.
                lastAreaTime_ = now;
                areaType = scaleDenominator_ > kLightScale ? AisFrameType::LightArea : AisFrameType::FullArea;
                // The cast relies on both area requests having the same values in AisRequest as in
                // AisFrameType.
                inFlight_ = static_cast<AisRequest>(areaType);
                rectangle = rectangle_;
                area = true;
            }
        }
    }
    if (area) {
        // The cell map is copied under the table mutex after the client mutex is released: the two are never
        // held together.
        std::unordered_map<uint32_t, int64_t> cells;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            cells = areaType == AisFrameType::LightArea ? table.lightCells : table.fullCells;
        }
        // Works on copies of the rectangle and the cells, so a view or table that changes
        // meanwhile does not disturb the frame.
        BuildAreaRequest(frame, rectangle, cells, areaType, CurrentTrafficProjection());
    }
    if (!frame.empty()) {
        Send(frame);
    }
}

void AISClient::BuildAreaRequest(std::vector<uint8_t>& frame, const DoubleRect& rectangle,
                                 const std::unordered_map<uint32_t, int64_t>& cells, AisFrameType type,
                                 const MercatorProjection& projection)
{
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
    projection.Inverse(rectangle.x1, rectangle.y1, west, south);
    projection.Inverse(rectangle.x2, rectangle.y2, east, north);
    // One micro-degree inward on each side, so that a view edge on a degree line does not take the next cell.
    const uint32_t first = GridCellKey(Millionths(west, 1), Millionths(south, 1));
    const uint32_t last = GridCellKey(Millionths(east, -1), Millionths(north, -1));
    const int16_t firstLongitude = LongitudeDegree(first);
    const int16_t firstLatitude = LatitudeDegree(first);
    const int16_t lastLongitude = LongitudeDegree(last);
    const int16_t lastLatitude = LatitudeDegree(last);

    // Cells of one version share a group, and the ordered map puts the groups in ascending version
    // order, which the steps below depend on.
    std::map<int64_t, std::vector<uint32_t>> groups;
    for (const auto& [cell, version] : cells) {
        const int16_t longitude = LongitudeDegree(cell);
        const int16_t latitude = LatitudeDegree(cell);
        if (longitude >= firstLongitude && longitude <= lastLongitude && latitude >= firstLatitude &&
            latitude <= lastLatitude) {
            groups[version].push_back(cell);
        }
    }

    frame = StartFrame();
    AppendI16(frame, firstLongitude);
    AppendI16(frame, firstLatitude);
    AppendI16(frame, lastLongitude);
    AppendI16(frame, lastLatitude);
    // A count of zero ends the payload here: no version or key follows when the table knows no
    // cell in the view.
    AppendVarint(frame, static_cast<uint32_t>(groups.size()));
    if (!groups.empty()) {
        const int64_t smallest = groups.begin()->first;
        AppendU64(frame, static_cast<uint64_t>(smallest));
        int64_t previous = smallest;
        for (auto& [version, keys] : groups) {
            // Subtracting as unsigned avoids signed overflow between distant versions. Versions
            // 100 and 103 are sent as the base 100 and the steps 0 and 3; the first step is zero
            // because the base is the first group's own version.
            const uint64_t step = static_cast<uint64_t>(version) - static_cast<uint64_t>(previous);
            AppendVarint(frame, step > kLargestVersionStep ? kLargestVersionStep : static_cast<uint32_t>(step));
            previous = version;
            // The hash map gives keys in no useful order. Sorted, they go out as the first key and
            // then the gaps, so 7, 9 and 20 are sent as 7, 2, 11. Without the sort a gap could
            // wrap below zero.
            std::sort(keys.begin(), keys.end());
            AppendVarint(frame, static_cast<uint32_t>(keys.size()));
            // A group comes into being with its first key, so front is there to read.
            AppendVarint(frame, keys.front());
            for (size_t index = 1; index < keys.size(); ++index) {
                AppendVarint(frame, keys[index] - keys[index - 1]);
            }
        }
    }
    FinishFrame(frame, type);
}

void AISClient::SetView(double scaleDenominator, const DoubleRect& rectangle)
{
    std::lock_guard lock(mutex_);
    // Only a real change resets the time, which makes the area due at the next free poll.
    // Repeating the same view leaves the interval running.
    if (scaleDenominator != scaleDenominator_ || !(rectangle == rectangle_)) {
        scaleDenominator_ = scaleDenominator;
        rectangle_ = rectangle;
        lastAreaTime_ = 0;
    }
}

void AISClient::SetDetailTarget(uint32_t mmsi)
{
    std::lock_guard lock(mutex_);
    if (mmsi != detailMmsi_) {
        detailMmsi_ = mmsi;
        // The version belonged to the former target. With it and the time at zero, the new target
        // is asked for from the start and without waiting.
        detailVersion_ = 0;
        lastDetailTime_ = 0;
    }
}

void AISClient::SetPendingQuery(uint8_t kind, std::string_view text, int32_t limit)
{
    std::lock_guard lock(mutex_);
    // A newer query replaces one that has not been sent yet. Kind 0 or an empty text leaves
    // nothing pending.
    queryKind_ = kind;
    queryText_.assign(text);
    queryLimit_ = limit;
}

bool AISClient::CopyResults(uint8_t kind, std::string_view text, std::vector<NameHit>& out)
{
    std::lock_guard lock(mutex_);
    // Only the query last sent can match, by kind and by its full text. True does not mean that
    // the answer has arrived: until then there are no hits to copy.
    if (sentQueryKind_ != kind || sentQueryText_ != text) {
        return false;
    }
    for (size_t index = 0; index < resultMmsis_.size(); ++index) {
        // Hits are appended to what out already holds. A kind without names leaves resultNames_
        // shorter than the numbers, and those hits get an empty name.
        out.push_back({resultMmsis_[index], index < resultNames_.size() ? resultNames_[index] : std::string()});
    }
    return true;
}

bool AISClient::OnIdList(std::span<const uint8_t> payload)
{
    constexpr uint8_t kLastNamedKind = 3;
    ByteCursor cursor(payload);
    uint32_t count = 0;
    uint8_t kind = 0;
    if (!cursor.ReadU32(count) || !cursor.ReadU8(kind)) {
        return Refuse(AisFrameError::Truncated);
    }
    // The list is gathered in locals, so one that breaks off midway adds nothing to the results.
    // Nothing is reserved from count: a count too large simply runs out of bytes.
    std::vector<uint32_t> mmsis;
    std::vector<std::string> names;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t mmsi = 0;
        if (!cursor.ReadU32(mmsi)) {
            return Refuse(AisFrameError::Truncated);
        }
        mmsis.push_back(mmsi);
        // Kinds up to 3 carry a length byte and a name after each number, higher kinds the numbers
        // alone. The kind is the one in the answer, not the one that was sent.
        if (kind <= kLastNamedKind) {
            uint8_t length = 0;
            const uint8_t* bytes = nullptr;
            if (!cursor.ReadU8(length) || !cursor.ReadBytes(length, bytes)) {
                return Refuse(AisFrameError::Truncated);
            }
            names.emplace_back(reinterpret_cast<const char*>(bytes), length);
        }
    }
    std::lock_guard lock(mutex_);
    resultMmsis_.insert(resultMmsis_.end(), mmsis.begin(), mmsis.end());
    for (std::string& name : names) {
        resultNames_.push_back(std::move(name));
    }
    return true;
}

bool AISClient::OnLightBatch(std::span<const uint8_t> payload)
{
    ByteCursor cursor(payload);
    uint64_t version = 0;
    uint32_t count = 0;
    // The whole payload is walked before the table is touched, which is why the reads in the
    // storing loop need no checks.
    if (!cursor.ReadU64(version) || !cursor.ReadU32(count) || !CheckLightEntries(cursor, count)) {
        return Refuse(AisFrameError::Truncated);
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    const int64_t now = CurrentClock().CalendarSeconds();
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        if (!table.Takes(writer_.Writer())) {
            return true;  // the table is playback's, or emptied since this feed's start: the positions are dropped, and nobody is told
        }
        int64_t longitude = 0;
        int64_t latitude = 0;
        std::optional<uint32_t> previousCell;
        for (uint32_t index = 0; index < count; ++index) {
            uint32_t word = 0;
            uint16_t w = 0;
            cursor.ReadU32(word);
            cursor.ReadU16(w);
            const uint32_t id = word & kIdMask;
            // The feed sends ages, so the time stored is on this machine's clock.
            const int64_t time = now - (w & kAgeMask);
            LightRecord* light = nullptr;
            if ((word & kAgeOnlyBit) != 0) {
                // An entry with only an age renews a record that is already there. It has no
                // position to make a new one from, and it does not move the running position.
                light = table.FindLight(id);
                if (light == nullptr) {
                    continue;
                }
                light->time = time;
            } else {
                uint32_t deltaLongitude = 0;
                uint32_t deltaLatitude = 0;
                ReadVarint(cursor, deltaLongitude);
                ReadVarint(cursor, deltaLatitude);
                // Each position is a step from the entry before, so the sums must advance even if
                // the record cannot be added. The cast comes before the minus because negating the
                // unsigned value would wrap.
                longitude += (w & kNegateLongitude) != 0 ? -static_cast<int64_t>(deltaLongitude) : deltaLongitude;
                latitude += (w & kNegateLatitude) != 0 ? -static_cast<int64_t>(deltaLatitude) : deltaLatitude;
                light = table.FindOrAddLight(id);
                if (light == nullptr) {
                    continue;
                }
                light->time = time;
                // Only the stored copy is clamped. The sums stay exact, so later entries are still
                // placed correctly.
                light->latitude = ClampToInt32(latitude);
                light->longitude = ClampToInt32(longitude);
                if (IsValidPosition(light->latitude, light->longitude)) {
                    projection.Forward(light->longitude / 1e6, light->latitude / 1e6, light->x, light->y);
                } else {
                    light->x = kNotProjected;
                    light->y = kNotProjected;
                }
            }
            // Entries with only an age mark their cell as well, by the position stored earlier.
            MarkCell(table.lightCells, previousCell, light->longitude, light->latitude, static_cast<int64_t>(version));
        }
    }
    // Called once for the batch, after the table's mutex is released.
    if (dataCallback_) {
        dataCallback_();
    }
    return true;
}

bool AISClient::OnTargetBatch(std::span<const uint8_t> payload)
{
    ByteCursor header(payload);
    uint32_t rawSize = 0;
    if (!header.ReadU32(rawSize)) {
        return Refuse(AisFrameError::Truncated);
    }
    if (rawSize > kLargestBatch) {
        return Refuse(AisFrameError::BatchTooLarge);
    }
    if (rawSize == 0) {
        return Refuse(AisFrameError::Truncated);
    }
    const std::span<const uint8_t> block = payload.subspan(4);
    // An LZ4 block expands at most 255 times: a larger announced size cannot be met, and is not allocated for.
    if (rawSize / kLz4LargestRatio > block.size()) {
        return Refuse(AisFrameError::BatchSizeMismatch);
    }
    batch_.resize(rawSize);
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                            reinterpret_cast<char*>(batch_.data()), static_cast<int>(block.size()),
                                            static_cast<int>(rawSize));
    // A negative result means a malformed block. A shorter one is refused too, since the end of
    // batch_ would not have been written by this block.
    if (decoded < 0 || static_cast<uint32_t>(decoded) != rawSize) {
        return Refuse(AisFrameError::BatchSizeMismatch);
    }
    const std::span<const uint8_t> bytes(batch_.data(), rawSize);

    // First walk the whole batch: a count that runs past the bytes refuses it before anything is stored.
    ByteCursor cursor(bytes);
    uint64_t version = 0;
    int32_t ships = 0;
    int32_t aids = 0;
    if (!cursor.ReadU64(version) || !cursor.ReadI32(ships) || !cursor.ReadI32(aids) || ships < 0 || aids < 0) {
        return Refuse(AisFrameError::Truncated);
    }
    const size_t recordsStart = cursor.Offset();
    // position passes over the ships and then the aids, while recordsStart is kept for the second
    // pass.
    size_t position = recordsStart;
    for (int32_t index = 0; index < ships; ++index) {
        ByteCursor mmsi(bytes, position);
        if (!mmsi.Skip(4)) {
            return Refuse(AisFrameError::Truncated);
        }
        position = mmsi.Offset();
        if (!ShipRecord::SkipBatchRecord(bytes, position, true)) {
            return Refuse(AisFrameError::Truncated);
        }
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    for (int32_t index = 0; index < aids; ++index) {
        ByteCursor mmsi(bytes, position);
        if (!mmsi.Skip(4)) {
            return Refuse(AisFrameError::Truncated);
        }
        position = mmsi.Offset();
        // Aids are checked by decoding them into a scratch record that is thrown away; only the
        // status and the new position matter here.
        AtoNRecord scratch;
        PackedAidStatus status = PackedAidStatus::Applied;
        scratch.ReadPacked(bytes, position, projection, &status);
        if (status == PackedAidStatus::Truncated) {
            return Refuse(AisFrameError::Truncated);
        }
    }

    const uint32_t ownMmsi = OwnMmsi().load();
    std::optional<ShipRecord> ownCopy;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        if (!table.Takes(writer_.Writer())) {
            return true;  // the table is playback's, or emptied since this feed's start: the batch is dropped, and nobody is told
        }
        ByteCursor records(bytes, recordsStart);
        // Shared by the ships and the aids, since both mark fullCells with the same version.
        std::optional<uint32_t> previousCell;
        for (int32_t index = 0; index < ships; ++index) {
            uint32_t mmsi = 0;
            records.ReadU32(mmsi);
            ShipRecord* target = table.FindOrAdd(mmsi);
            if (target == nullptr) {
                return true;  // no MMSI: the rest of the batch is left, and nobody is told
            }
            size_t offset = records.Offset();
            if (target->ReadFromBatch(bytes, offset, projection, true)) {
                MarkCell(table.fullCells, previousCell, target->longitude, target->latitude,
                         static_cast<int64_t>(version));
            }
            // The record reader moves offset past the record it read, and the cursor is set up
            // again there for the next MMSI.
            records = ByteCursor(bytes, offset);
            if (mmsi == ownMmsi) {
                // Copied while the table is locked, as the record may change afterwards. The copy
                // is applied once the mutex is released.
                ownCopy.emplace(*target);
            }
        }
        for (int32_t index = 0; index < aids; ++index) {
            uint32_t mmsi = 0;
            records.ReadU32(mmsi);
            AtoNRecord* aid = table.FindOrAddAtoN(mmsi);
            if (aid == nullptr) {
                return true;
            }
            size_t offset = records.Offset();
            if (aid->ReadPacked(bytes, offset, projection)) {
                MarkCell(table.fullCells, previousCell, aid->longitude, aid->latitude, static_cast<int64_t>(version));
            }
            records = ByteCursor(bytes, offset);
        }
    }
    if (ownCopy) {
        ApplyOwnShipFromServer(*ownCopy, writer_.Writer());
    }
    if (dataCallback_) {
        dataCallback_();
    }
    return true;
}

bool AISClient::OnTargetDetail(std::span<const uint8_t> payload)
{
    ByteCursor cursor(payload);
    uint64_t version = 0;
    uint32_t mmsi = 0;
    size_t position = kDetailRecordOffset;
    // The order matters: the two reads prove that 12 bytes are there before the record behind them
    // is walked. The last argument must agree with the one given to ReadFromBatch below.
    if (!cursor.ReadU64(version) || !cursor.ReadU32(mmsi) || !ShipRecord::SkipBatchRecord(payload, position, false)) {
        return Refuse(AisFrameError::Truncated);
    }
    {
        std::lock_guard lock(mutex_);
        // Goes out with the next detail request. The mutex is released again before the table's is
        // taken.
        detailVersion_ = static_cast<int64_t>(version);
    }
    if (mmsi == kNoMmsi) {
        return true;
    }
    const uint32_t ownMmsi = OwnMmsi().load();
    std::optional<ShipRecord> ownCopy;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        if (!table.Takes(writer_.Writer())) {
            return true;  // the table is playback's, or emptied since this feed's start: the record is dropped
        }
        ShipRecord* target = table.FindOrAdd(mmsi);
        if (target == nullptr) {
            return true;
        }
        // The walk above moved position to the end of the record, so it goes back to the start for
        // decoding.
        position = kDetailRecordOffset;
        target->ReadFromBatch(payload, position, CurrentTrafficProjection(), false);
        if (mmsi == ownMmsi) {
            ownCopy.emplace(*target);
        }
    }
    if (ownCopy) {
        ApplyOwnShipFromServer(*ownCopy, writer_.Writer());
    }
    return true;
}

}  // namespace Velkor
