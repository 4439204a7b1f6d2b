#include "traffic/TrafficInterface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "base/Clock.h"
#include "base/Text.h"
#include "traffic/ChartViewLink.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/OwnShipToPoint.h"
#include "traffic/ProgramTime.h"
#include "traffic/RouteProgressLink.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/TargetTable.h"

namespace Velkor {

namespace {

constexpr int64_t kSatelliteMaxAge = 10;    // seconds a GGA sentence's satellite count stays current
// Seconds after the last predictor fix the sideways speeds count.
constexpr double kPredictionMaxAge = kOwnFixShownSeconds;
constexpr uint8_t kNameQueryKind = 1;
constexpr uint32_t kLengthLimit = 10220;  // decimetres: a value at or above a limit is not a dimension
constexpr uint32_t kBeamLimit = 1260;
constexpr uint32_t kPortLimit = 630;
constexpr uint32_t kSternLimit = 5110;

// The current target search: its query and the local hits, in hit order. UI thread; the lock only keeps a test
// that calls from several threads well defined.
struct SearchState {
    std::mutex mutex;
    std::string query;
    std::vector<uint32_t> mmsis;
    std::vector<std::string> names;
};

SearchState& Search()
{
    static SearchState state;
    return state;
}

std::string HitText(uint32_t mmsi, const std::string& name)
{
    return std::to_string(mmsi) + ";" + name;
}

// The search's local hits, with the server's answer to its query when withServer, in name order, each pair once.
// Caller holds the search's mutex.
void MergeSearchHits(const SearchState& search, bool withServer, std::vector<std::string>& out)
{
    std::multimap<std::string, uint32_t> merged;
    for (size_t index = 0; index < search.mmsis.size(); ++index) {
        merged.emplace(search.names[index], search.mmsis[index]);
    }
    std::vector<NameHit> answer;
    if (ServerNameQuery* server = withServer ? InstalledServerNameQuery() : nullptr) {
        server->CopyResults(kNameQueryKind, search.query, answer);
    }
    for (NameHit& hit : answer) {
        auto [first, last] = merged.equal_range(hit.name);
        const bool known = std::any_of(first, last, [&hit](const auto& entry) { return entry.second == hit.mmsi; });
        if (!known) {
            merged.emplace(std::move(hit.name), hit.mmsi);
        }
    }
    for (const auto& [name, mmsi] : merged) {
        out.push_back(HitText(mmsi, name));
    }
}

std::string DoubleText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A double that reads back as the same double: the shortest such text in fixed notation (1234567 as "1234567",
// where six significant digits would round it), default formatting where that is too long to be of use.
std::string ExactDoubleText(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : DoubleText(value);
}

uint16_t Dimension(uint32_t value, uint32_t limit)
{
    return value < limit ? static_cast<uint16_t>(value) : 0;
}

// A target's position and projected point, copied under the table mutex.
struct TargetPosition {
    bool found = false;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    double x = kNotProjected;
    double y = kNotProjected;

    template <typename Record>
    void Take(const Record& record)
    {
        found = true;
        latitude = record.latitude;
        longitude = record.longitude;
        x = record.x;
        y = record.y;
    }

    bool CanCentre() const { return found && IsValidPosition(latitude, longitude); }
};

double SidewaysSpeed(const ShipPredictor& predictor, int point, double heading)
{
    const PointMotion motion = predictor.PredictedPoint(point);
    return motion.speed * std::sin((motion.course - heading) * kDegreesToRadians);
}

}  // namespace

uint32_t HoverTargetAt(int32_t x, int32_t y)
{
    ViewTransform view;
    if (!CurrentChartViewLink().MainViewTransform(view)) {
        return kNoMmsi;
    }
    return TargetTable::Instance().HitTestAt(view, x, y);
}

uint32_t PickTargetAt(int32_t x, int32_t y)
{
    const uint32_t hit = HoverTargetAt(x, y);
    if (hit != kNoMmsi) {
        CurrentChartViewLink().RequestRedraw();
    }
    return hit;
}

bool CenterOnTarget(uint32_t mmsi)
{
    TargetTable& table = TargetTable::Instance();
    TargetPosition position;
    {
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = mmsi;
        if (const ShipRecord* target = table.Find(mmsi)) {
            position.Take(*target);
        }
    }
    ChartViewLink& view = CurrentChartViewLink();
    const bool centred = position.CanCentre();
    if (centred) {
        view.CenterMainView(position.x, position.y);
    }
    view.RequestRedraw();
    return centred;
}

bool CenterOnPickedTarget()
{
    TargetTable& table = TargetTable::Instance();
    TargetPosition position;
    {
        std::lock_guard lock(table.Mutex());
        if (const ShipRecord* target = table.Find(table.pickedMmsi)) {
            position.Take(*target);
        } else if (const LightRecord* light = table.FindLight(table.pickedMmsi)) {
            position.Take(*light);
        }
    }
    if (!position.CanCentre()) {
        return false;
    }
    CurrentChartViewLink().CenterMainView(position.x, position.y);
    return true;
}

std::string GetTargetName(uint32_t mmsi)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* target = table.Find(mmsi);
    if (target == nullptr) {
        return {};
    }
    return std::string(target->name, strnlen(target->name, sizeof(target->name)));
}

void SetAlarmSettings(bool checkDeviation, bool checkCollision, float maxCrossTrack, float dcpa, int32_t tcpa)
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.alarms.checkDeviation = checkDeviation ? 1 : 0;
    own.alarms.checkCollision = checkCollision ? 1 : 0;
    own.alarms.maxCrossTrack = maxCrossTrack;
    own.alarms.dcpa = dcpa;
    own.alarms.tcpa = tcpa;
}

void GetOwnShipStatus(std::vector<int32_t>& out)
{
    const int64_t now = ProgramNowSeconds();
    OwnShipState& own = OwnShipState::Instance();
    ShipRecord ship;
    {
        std::lock_guard lock(own.Mutex());
        const ShipRecord& record = own.ShipNow();
        ship.time = record.time;
        ship.latitude = record.latitude;
        ship.longitude = record.longitude;
        ship.sog = record.sog;
        ship.cog = record.cog;
        ship.heading = record.heading;
        ship.rot = record.rot;
        ship.source = record.source;
    }
    int64_t age = -1;
    if (ship.HasValidPosition() && ship.time > 0) {
        age = std::clamp<int64_t>(now - ship.time, 0, INT32_MAX);
    }
    out.assign({static_cast<int32_t>(age), ship.longitude, ship.latitude, ship.sog, ship.cog, ship.heading, ship.rot,
                ship.source >> 4});
}

namespace {

// The three speeds of GetOwnShipPrediction; recent tells whether the predictor's last fix is at most 30 s old, and
// fed whether it has taken one at all (its own mark of none is a fix time of 0).
void OwnShipPrediction(std::vector<double>& out, bool& recent, bool& fed)
{
    const double steadyNow = static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0;
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    const ShipPredictor& predictor = own.predictor;
    const double heading = predictor.heading;
    recent = !(steadyNow - predictor.lastFixTime > kPredictionMaxAge);
    fed = predictor.valid && predictor.lastFixTime > 0.0;
    const double bow = recent ? SidewaysSpeed(predictor, kBowCentre, heading) : 0.0;
    const double stern = recent ? SidewaysSpeed(predictor, kSternCentre, heading) : 0.0;
    const PointMotion middle = predictor.PredictedPoint(kMidshipCentre);
    const double ahead =
        std::min(own.ShipNow().sog / 1000.0, middle.speed * std::cos((middle.course - heading) * kDegreesToRadians));
    out.assign({bow, stern, ahead});
}

}  // namespace

void GetOwnShipPrediction(std::vector<double>& out)
{
    bool recent = false;
    bool fed = false;
    OwnShipPrediction(out, recent, fed);
}

bool GetRecentOwnShipPrediction(std::vector<double>& out)
{
    bool recent = false;
    bool fed = false;
    OwnShipPrediction(out, recent, fed);
    if (!recent || !fed) {
        out.clear();
        return false;
    }
    return true;
}

void GetGpsSatelliteCount(std::vector<int32_t>& out)
{
    const int64_t now = CurrentClock().CalendarSeconds();
    OwnShipState& own = OwnShipState::Instance();
    int32_t count = -1;
    {
        std::lock_guard lock(own.Mutex());
        if (own.satellitesTime > 0 && now - own.satellitesTime <= kSatelliteMaxAge) {
            count = own.satellites;
        }
    }
    out.assign({count, -1});
}

void GetRouteProgressTexts(std::vector<std::string>& out)
{
    out.clear();
    RouteProgressStore* store = LocalRouteActive().load() != 0 ? LocalRouteProgress() : SharedRouteProgress();
    if (store == nullptr) {
        return;
    }
    // The own ship before the store: the two mutexes are never held together.
    const bool timesStand = RouteTimesStandNow();
    RouteProgress progress;
    {
        std::lock_guard lock(store->Mutex());
        progress = store->Progress();
    }
    if (progress.leg == -1) {
        return;
    }
    // Worked from a motion of hers that has lapsed since: the distances from her last fix stay, the times do not.
    const bool noTime = !timesStand || progress.timeToNext == kNoTimeToGo || progress.leg < -1;
    out.push_back(DoubleText(progress.crossTrack));
    out.push_back(DoubleText(progress.distanceToNext));
    out.push_back(noTime ? std::string("-1") : std::to_string(progress.timeToNext));
    out.push_back(progress.nextName);
    out.push_back(DoubleText(progress.distanceToEnd));
    // Exact, so that the route block's arrival time is that of the last waypoint's label on the chart to the second.
    const double timeToEnd =
        !timesStand ? kNoWaypointTime : progress.waypointTimes.empty() ? 0.0 : progress.waypointTimes.back();
    out.push_back(ExactDoubleText(timeToEnd));
}

void SetOwnShipDimensions(uint32_t length, uint32_t beam, uint32_t portDistance, uint32_t sternDistance)
{
    OwnShipState& own = OwnShipState::Instance();
    if (own.manualDimensions.load() == 0) {
        return;
    }
    {
        std::lock_guard lock(own.Mutex());
        own.ownDimensions.length = Dimension(length, kLengthLimit);
        own.ownDimensions.beam = Dimension(beam, kBeamLimit);
        own.ownDimensions.portOffset = Dimension(portDistance, kPortLimit);
        own.ownDimensions.sternOffset = Dimension(sternDistance, kSternLimit);
    }
    CurrentChartViewLink().RequestRedraw();
}

void GetOwnShipDimensions(std::vector<int32_t>& out)
{
    OwnShipState& own = OwnShipState::Instance();
    OwnDimensions dimensions;
    {
        std::lock_guard lock(own.Mutex());
        dimensions = own.DimensionsInForce();
    }
    out.assign({dimensions.length, dimensions.beam, dimensions.portOffset, dimensions.sternOffset, 0});
}

void GetPickedTargetDimensions(std::vector<uint16_t>& out)
{
    out.assign(4, 0);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (const ShipRecord* target = table.Find(table.pickedMmsi)) {
        out = {target->length, target->beam, target->portOffset, target->sternOffset};
    }
}

bool SetMeasurePointAt(int32_t x, int32_t y)
{
    ViewTransform view;
    if (!CurrentChartViewLink().MainViewTransform(view)) {
        return false;
    }
    double worldX = 0.0;
    double worldY = 0.0;
    view.ScreenToWorld(x, y, worldX, worldY);
    return ComputeOwnShipToPoint(OwnShipState::Instance().referencePoint, worldX, worldY);
}

void ClearMeasurePoint()
{
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.referencePoint.valid = 0;
    }
    CurrentChartViewLink().RequestRedraw();
}

void SetAisDockMode(bool on)
{
    EngineRenderParameters::Instance().targetDockMode.store(on ? 1 : 0);
    CurrentChartViewLink().WakeRenderThread();
}

void SetOwnDockMode(bool on)
{
    EngineRenderParameters::Instance().ownDockMode.store(on ? 1 : 0);
    CurrentChartViewLink().WakeRenderThread();
}

void SetAisSoundingAlert(bool on, float depthMargin, float range)
{
    EngineRenderParameters& parameters = EngineRenderParameters::Instance();
    std::lock_guard lock(parameters.Mutex());
    parameters.targetSounding = {static_cast<uint8_t>(on ? 1 : 0), depthMargin, range};
}

void SetOwnSoundingAlert(bool on, float depthMargin, float range)
{
    EngineRenderParameters& parameters = EngineRenderParameters::Instance();
    std::lock_guard lock(parameters.Mutex());
    parameters.ownSounding = {static_cast<uint8_t>(on ? 1 : 0), depthMargin, range};
}

void SearchTargets(std::string_view query, std::vector<std::string>& out)
{
    out.clear();
    SearchState& search = Search();
    std::lock_guard searchLock(search.mutex);
    search.mmsis.clear();
    search.names.clear();
    search.query.assign(query);
    for (char& c : search.query) {
        c = static_cast<char>(AsciiToUpper(static_cast<unsigned char>(c)));
    }
    if (search.query.empty()) {
        return;
    }
    if (!PlaybackActive()) {
        if (ServerNameQuery* server = InstalledServerNameQuery()) {
            server->SetPendingQuery(kNameQueryKind, search.query, static_cast<int32_t>(kSearchHitLimit));
        }
    }
    const std::vector<std::pair<std::string, uint32_t>> hits =
        TargetTable::Instance().NameIndex().FindByPrefix(search.query, kSearchHitLimit);
    for (const auto& [name, mmsi] : hits) {
        search.mmsis.push_back(mmsi);
        search.names.push_back(name);
        out.push_back(HitText(mmsi, name));
    }
}

void GetTargetSearchResults(std::vector<std::string>& out)
{
    out.clear();
    SearchState& search = Search();
    std::lock_guard searchLock(search.mutex);
    MergeSearchHits(search, true, out);
}

bool RenewTargetSearchHits(std::vector<std::string>& out)
{
    out.clear();
    SearchState& search = Search();
    std::lock_guard searchLock(search.mutex);
    if (search.query.empty()) {
        return false;
    }
    search.mmsis.clear();
    search.names.clear();
    for (auto& [name, mmsi] : TargetTable::Instance().NameIndex().FindByPrefix(search.query, kSearchHitLimit)) {
        search.mmsis.push_back(mmsi);
        search.names.push_back(std::move(name));
    }
    // The online search is not asked during playback; what it answered before belongs to the live traffic.
    MergeSearchHits(search, !PlaybackActive(), out);
    return true;
}

std::string TargetSearchQuery()
{
    SearchState& search = Search();
    std::lock_guard searchLock(search.mutex);
    return search.query;
}

}  // namespace Velkor
