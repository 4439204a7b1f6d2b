/*
 * Keeps ships, aids to navigation and lights, each kind in a vector that owns the records and a
 * map from id to raw pointer; adding and removing must change both together. Ship names sit in a
 * separate index with its own mutex, fed through the installed table link. Clear, ClearFor, PickAt
 * and HitTestAt lock the table's mutex themselves, while the lookups, removals and sweeps rely on
 * the caller holding it. A sweep drops stale ships and lights and queues their ids until TakeSwept
 * collects them. Picking redoes the symbol geometry for each nearby target and tests the point
 * against it.
 */
#include "traffic/TargetTable.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/Geometry.h"
#include "base/PixelSize.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kSymbolScaleLimit = 500000.0;  // above this scale denominator every target is a triangle
// In MakeTargetTriangle's terms: the tip 3 mm ahead and the rear corners 1.854 mm to either side.
constexpr double kTriangleSize = 2.0;
constexpr double kPickRadiusMm = 10.0;
constexpr double kPickRadiusMetres = 500.0;
constexpr double kShortestOutlineMm = 3.0;

// Floor, not truncation, so that -0.5 degrees falls in cell -1 and not in cell 0 with +0.5. The
// clamp puts exactly 90 degrees into row 89 and 180 into column 179, and keeps kNoPosition within
// 16 bits.
int16_t ClampedDegree(int32_t millionths, int lowest, int highest)
{
    const double degree = std::floor(millionths / 1e6);
    return static_cast<int16_t>(std::clamp(degree, static_cast<double>(lowest), static_cast<double>(highest)));
}

// Finds the record by address in a linear search, and erasing it destroys it. The map entry that
// points to it has to be dropped by the caller.
template <typename Record>
bool EraseRecord(std::vector<std::unique_ptr<Record>>& list, const Record* record)
{
    auto it = std::find_if(list.begin(), list.end(),
                           [record](const std::unique_ptr<Record>& entry) { return entry.get() == record; });
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

// Latitude degree in the high half, longitude degree in the low half. The casts to 16 bits keep
// the sign of a negative longitude from spilling into the latitude: -0.5 and 10.2 degrees give
// cells -1 and 10, key 0xFFFF000A.
uint32_t GridCellKey(int32_t longitude, int32_t latitude)
{
    const auto latitudeDegree = static_cast<uint16_t>(ClampedDegree(latitude, -90, 89));
    const auto longitudeDegree = static_cast<uint16_t>(ClampedDegree(longitude, -180, 179));
    return (static_cast<uint32_t>(latitudeDegree) << 16) | longitudeDegree;
}

// Several ships may share a name, so the pair of name and MMSI is what must be unique. Adding a
// pair again changes nothing and does not move the change counter.
void TargetNameIndex::Add(std::string_view name, uint32_t mmsi)
{
    if (name.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto [first, last] = names_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second == mmsi) {
            return;
        }
    }
    names_.emplace(std::string(name), mmsi);
    ++changes_;
}

void TargetNameIndex::Remove(std::string_view name, uint32_t mmsi)
{
    if (name.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto [first, last] = names_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second == mmsi) {
            names_.erase(it);
            ++changes_;
            return;
        }
    }
}

// The index is ordered by name, so this walks all of it. The counter rises by one however many
// names go.
void TargetNameIndex::RemoveMmsi(uint32_t mmsi)
{
    std::lock_guard lock(mutex_);
    if (std::erase_if(names_, [mmsi](const auto& entry) { return entry.second == mmsi; }) != 0) {
        ++changes_;
    }
}

std::vector<std::pair<std::string, uint32_t>> TargetNameIndex::FindByPrefix(std::string_view prefix, size_t limit) const
{
    std::vector<std::pair<std::string, uint32_t>> out;
    std::lock_guard lock(mutex_);
    // Names with the same prefix stand next to each other, so the walk starts at the first name
    // not below the prefix and stops at the first mismatch. With AA, ABEL, ABLE, AC the prefix AB
    // gives ABEL and ABLE. An empty prefix matches from the start up to the limit.
    for (auto it = names_.lower_bound(prefix); it != names_.end() && out.size() < limit; ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        out.emplace_back(it->first, it->second);
    }
    return out;
}

bool TargetNameIndex::Contains(std::string_view name, uint32_t mmsi) const
{
    std::lock_guard lock(mutex_);
    auto [first, last] = names_.equal_range(name);
    return std::any_of(first, last, [mmsi](const auto& entry) { return entry.second == mmsi; });
}

// A linear search through the names. If the MMSI has more than one, the first in name order is
// given; if none, an empty string.
std::string TargetNameIndex::NameOf(uint32_t mmsi) const
{
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(names_.begin(), names_.end(), [mmsi](const auto& entry) { return entry.second == mmsi; });
    return found != names_.end() ? found->first : std::string();
}

size_t TargetNameIndex::Size() const
{
    std::lock_guard lock(mutex_);
    return names_.size();
}

void TargetNameIndex::Clear()
{
    std::lock_guard lock(mutex_);
    if (!names_.empty()) {
        names_.clear();
        ++changes_;
    }
}

// The counter moves only when the contents do, so a reader that kept the last value can tell
// whether its own list is still current.
uint64_t TargetNameIndex::Changes() const
{
    std::lock_guard lock(mutex_);
    return changes_;
}

TargetTable::TargetTable() = default;

TargetTable::~TargetTable()
{
    // A table that never became the link, or whose link has since been replaced, must not take
    // down the one installed.
    if (linked_ && InstalledTargetTableLink() == this) {
        SetTargetTableLink(nullptr);
    }
}

TargetTable& TargetTable::Instance()
{
    // The initialiser runs once even if several threads arrive together, so the link is installed
    // before anyone gets the reference.
    static TargetTable& table = []() -> TargetTable& {
        static TargetTable instance;
        SetTargetTableLink(&instance);
        instance.linked_ = true;
        return instance;
    }();
    return table;
}

// Gives the ship's record, creating it if needed, or null for kNoMmsi, which stands for no number.
// Caller holds the table's mutex. The pointer survives growth of the vector, because the records
// are separate heap objects, but not Remove, a sweep that drops her, or a clear.
ShipRecord* TargetTable::FindOrAdd(uint32_t mmsi)
{
    if (mmsi == kNoMmsi) {
        return nullptr;
    }
    // One lookup serves both cases: a new key gets a null placeholder, which is filled just below.
    auto [it, added] = byMmsi_.try_emplace(mmsi, nullptr);
    if (added) {
        targets_.push_back(std::make_unique<ShipRecord>(mmsi));
        it->second = targets_.back().get();
    }
    return it->second;
}

AtoNRecord* TargetTable::FindOrAddAtoN(uint32_t mmsi)
{
    if (mmsi == kNoMmsi) {
        return nullptr;
    }
    auto [it, added] = aidsByMmsi_.try_emplace(mmsi, nullptr);
    if (added) {
        aids_.push_back(std::make_unique<AtoNRecord>(mmsi));
        it->second = aids_.back().get();
    }
    return it->second;
}

LightRecord* TargetTable::FindOrAddLight(uint32_t id)
{
    if (id == kNoMmsi) {
        return nullptr;
    }
    auto [it, added] = lightsById_.try_emplace(id, nullptr);
    if (added) {
        lights_.push_back(std::make_unique<LightRecord>(id));
        it->second = lights_.back().get();
    }
    return it->second;
}

ShipRecord* TargetTable::Find(uint32_t mmsi) const
{
    auto it = byMmsi_.find(mmsi);
    return it != byMmsi_.end() ? it->second : nullptr;
}

AtoNRecord* TargetTable::FindAtoN(uint32_t mmsi) const
{
    auto it = aidsByMmsi_.find(mmsi);
    return it != aidsByMmsi_.end() ? it->second : nullptr;
}

LightRecord* TargetTable::FindLight(uint32_t id) const
{
    auto it = lightsById_.find(id);
    return it != lightsById_.end() ? it->second : nullptr;
}

// Takes the ship out of the map, the name index and the owning vector. Her light record and the
// pick are left alone; SweepStale handles those itself.
bool TargetTable::Remove(uint32_t mmsi)
{
    auto it = byMmsi_.find(mmsi);
    if (it == byMmsi_.end()) {
        return false;
    }
    ShipRecord* record = it->second;
    byMmsi_.erase(it);
    nameIndex_.RemoveMmsi(mmsi);
    return EraseRecord(targets_, record);
}

bool TargetTable::RemoveAtoN(uint32_t mmsi)
{
    auto it = aidsByMmsi_.find(mmsi);
    if (it == aidsByMmsi_.end()) {
        return false;
    }
    const AtoNRecord* record = it->second;
    aidsByMmsi_.erase(it);
    return EraseRecord(aids_, record);
}

bool TargetTable::RemoveLight(uint32_t id)
{
    auto it = lightsById_.find(id);
    if (it == lightsById_.end()) {
        return false;
    }
    const LightRecord* record = it->second;
    lightsById_.erase(it);
    return EraseRecord(lights_, record);
}

void TargetTable::Clear()
{
    std::lock_guard lock(mutex_);
    // The owner, the handover count and the queue of swept ids stay as they are, unlike in
    // ClearFor.
    ClearHeld();
}

void TargetTable::ClearFor(StoreOwner owner)
{
    // Emptying and handing over happen under one lock, so no writer that checks the owner under it
    // can find the empty table still with its former owner.
    std::lock_guard lock(mutex_);
    ClearHeld();
    owner_.HandTo(owner);
    ++handovers_;
    // Ids swept from the former contents must not be reported to whoever works with the new ones.
    swept_.clear();
}

std::vector<uint32_t> TargetTable::SweepStale(int64_t now, int64_t maxAge)
{
    // Time 0 means no report yet and is kept; a time later than now counts as stale. With now 1000
    // and maxAge 600, 399 and 1001 are stale, 400 and 0 are not.
    const auto stale = [now, maxAge](int64_t time) { return time != 0 && (now - time > maxAge || time > now); };
    // Ids are gathered first, because Remove and RemoveLight change the vectors being walked.
    std::vector<uint32_t> candidates;
    for (const auto& target : targets_) {
        if (stale(target->time)) {
            candidates.push_back(target->mmsi);
        }
    }
    for (const auto& light : lights_) {
        if (stale(light->time)) {
            candidates.push_back(light->id);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    // A ship and her light record share an id and can both be listed.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // A full target's light record mirrors her fix, so both go together; an id the table still holds a fresh
    // record of is not given as gone.
    std::vector<uint32_t> removed;
    for (uint32_t id : candidates) {
        if (const ShipRecord* target = Find(id); target != nullptr && stale(target->time)) {
            Remove(id);
        }
        if (const LightRecord* light = FindLight(id); light != nullptr && stale(light->time)) {
            RemoveLight(id);
        }
        if (Find(id) != nullptr || FindLight(id) != nullptr) {
            continue;
        }
        removed.push_back(id);
        if (id == pickedMmsi) {
            // The pick must not outlive its target, so it goes back to none with the same values
            // ClearHeld sets.
            pickedMmsi = kNoMmsi;
            pickedResults[0] = -1.0;
            pickedResults[1] = -1.0;
            pickedResults[2] = -1.0;
        }
    }
    if (!removed.empty()) {
        ++sweeps_;
        // The queue gathers over several sweeps, whereas the return value covers this one alone.
        swept_.insert(swept_.end(), removed.begin(), removed.end());
    }
    return removed;
}

std::vector<uint32_t> TargetTable::TakeSwept()
{
    std::vector<uint32_t> taken;
    // The swap empties the queue in the same step. An id can be in it twice when a ship came back
    // and was swept again in between.
    taken.swap(swept_);
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

// Caller holds the table's mutex. The name index locks its own mutex inside, so the order is table
// first, then index.
void TargetTable::ClearHeld()
{
    targets_.clear();
    aids_.clear();
    lights_.clear();
    byMmsi_.clear();
    aidsByMmsi_.clear();
    lightsById_.clear();
    lightCells.clear();
    fullCells.clear();
    nameIndex_.Clear();
    pickedMmsi = kNoMmsi;
    pickedResults[0] = -1.0;
    pickedResults[1] = -1.0;
    pickedResults[2] = -1.0;
}

void TargetTable::MirrorLight(uint32_t id, int64_t time, int32_t latitude, int32_t longitude, double x, double y)
{
    // Null for kNoMmsi, in which case nothing is stored.
    if (LightRecord* light = FindOrAddLight(id)) {
        light->time = time;
        light->latitude = latitude;
        light->longitude = longitude;
        light->x = x;
        light->y = y;
    }
}

void TargetTable::AddName(std::string_view name, uint32_t mmsi)
{
    // Does not touch the table's mutex, so a record may rename itself through the link while its
    // caller holds that mutex.
    nameIndex_.Add(name, mmsi);
}

void TargetTable::RemoveName(std::string_view name, uint32_t mmsi)
{
    nameIndex_.Remove(name, mmsi);
}

uint32_t TargetTable::PickAt(const ViewTransform& view, int32_t x, int32_t y, bool& changed)
{
    // The scale denominator: 1000 mm per metre, over mm per pixel, over pixels per metre. With
    // 0.25 mm pixels and 0.01 pixels per metre it is 400000. Beyond the limit the pick stays as it
    // was.
    if (1000.0 / PixelSizeMm() / view.scale > kPickScaleLimit) {
        changed = false;
        std::lock_guard lock(mutex_);
        return pickedMmsi;
    }
    std::lock_guard lock(mutex_);
    // A point with no target near gives kNoMmsi, which clears the pick.
    const uint32_t result = FindTargetAt(view, x, y, pickedMmsi);
    changed = result != pickedMmsi;
    pickedMmsi = result;
    return result;
}

uint32_t TargetTable::HitTestAt(const ViewTransform& view, int32_t x, int32_t y)
{
    if (1000.0 / PixelSizeMm() / view.scale > kPickScaleLimit) {
        return kNoMmsi;
    }
    std::lock_guard lock(mutex_);
    // With no current pick the search ends at the first symbol hit, and the table's pick is not
    // touched.
    return FindTargetAt(view, x, y, kNoMmsi);
}

// Gives the target whose symbol contains the point, else the nearest one whose surrounding square
// does, else kNoMmsi. Caller holds the table's mutex.
uint32_t TargetTable::FindTargetAt(const ViewTransform& view, int32_t x, int32_t y, uint32_t current) const
{
    const double pixel = PixelSizeMm();
    const double scaleDenominator = 1000.0 / pixel / view.scale;
    const MercatorProjection projection = CurrentTrafficProjection();
    const double px = x;
    const double py = y;
    double worldX = 0.0;
    double worldY = 0.0;
    view.ScreenToWorld(px, py, worldX, worldY);
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(worldX, worldY, longitude, latitude);
    // The larger of 10 mm on the screen and 500 m on the ground. Mercator stretches distances by a
    // / ParallelRadius, about 2 at 60 degrees, so there 500 m cover about 1000 projected metres.
    const double radius = std::max(kPickRadiusMm / pixel,
                                   kPickRadiusMetres * projection.a / projection.ParallelRadius(latitude) * view.scale);
    const double viewRotation = view.rotation / 100.0;

    bool haveHit = false;
    uint32_t hit = kNoMmsi;
    bool haveCandidate = false;
    uint32_t candidate = kNoMmsi;
    double candidateDistance = 0.0;
    // Most recently added first, so among overlapping symbols the newest target wins.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        const ShipRecord& target = **it;
        if (target.x == kNotProjected || target.y == kNotProjected) {
            continue;
        }
        double sx = 0.0;
        double sy = 0.0;
        view.WorldToScreenF(target.x, target.y, sx, sy);
        const double distance = std::hypot(sx - px, sy - py);
        // Written as a negation so that a distance that is not a number is skipped too.
        if (!(distance <= radius)) {
            continue;
        }

        // Heading first, then course; with neither valid the symbol points north.
        double direction = 0.0;
        if (IsValidHeading(target.heading)) {
            direction = target.heading;
        } else if (IsValidCog(target.cog)) {
            direction = target.cog;
        }
        // Turns degrees clockwise from north into radians counter-clockwise from screen right:
        // heading 9000 with no rotation gives 90 - 90 = 0, pointing right.
        const double angle = (90.0 - direction / 100.0 + viewRotation) * kDegreesToRadians;

        IntPoint triangle[4];
        IntPoint outline[8];
        std::span<const IntPoint> symbol(triangle);
        IntRect box;
        const uint32_t length = target.length;
        const uint32_t beam = target.beam;
        // A hull is tried only at larger scales and with plausible proportions: 1000 by 150 dm
        // passes, 1000 by 600 is too broad and gets the triangle.
        if (scaleDenominator > kSymbolScaleLimit) {
            MakeTargetTriangle(triangle, box, sx, sy, angle, kTriangleSize);
        } else if (length != 0 && beam != 0 && length > 2 * beam && length < 5000 && length < 20 * beam) {
            const double pixelsPerDecimetre =
                projection.a / projection.ParallelRadius(target.latitude / 1e6) * view.scale / 10.0;
            const double lengthPixels = length * pixelsPerDecimetre;
            const double beamPixels = beam * pixelsPerDecimetre;
            double cx = sx;
            double cy = sy;
            if (beam >= target.portOffset && length >= target.sternOffset) {
                // Moves the symbol from the reported position to the middle of the hull. With
                // length 1000 and stern offset 200 the middle lies 500 - 200 = 300 dm ahead; with
                // beam 150 and port offset 50, 25 dm to starboard. Offsets larger than the hull
                // are ignored.
                const double ahead = (length / 2.0 - target.sternOffset) * pixelsPerDecimetre;
                const double starboard = (beam / 2.0 - target.portOffset) * pixelsPerDecimetre;
                const double side = angle - kDegreesToRadians * 90.0;
                cx += ahead * std::cos(angle) + starboard * std::cos(side);
                cy -= ahead * std::sin(angle) + starboard * std::sin(side);
            }
            if (pixel * lengthPixels >= kShortestOutlineMm) {
                MakeShipOutline(outline, box, lengthPixels, beamPixels, cx, cy, angle);
                symbol = outline;
            } else {
                MakeTargetTriangle(triangle, box, cx, cy, angle, kTriangleSize);
            }
        } else {
            MakeTargetTriangle(triangle, box, sx, sy, angle, kTriangleSize);
        }

        const double boxCentreX = (box.x1 + box.x2) / 2.0;
        const double boxCentreY = (box.y1 + box.y2) / 2.0;
        // A square on the longer side, so a near miss beside a narrow hull still counts: for a 40
        // by 10 box, a point 15 pixels above the centre stays in.
        const double halfSide = std::max(box.x2 - box.x1, box.y2 - box.y1) / 2.0;
        if (std::fabs(px - boxCentreX) > halfSide || std::fabs(py - boxCentreY) > halfSide) {
            continue;
        }
        if (PointInPolygon(px, py, symbol)) {
            hit = target.mmsi;
            haveHit = true;
            // If the symbol hit is the current pick, the search goes on for another one under the
            // point, so repeated clicks on two overlapping targets alternate between them. If
            // there is none, the current pick stays the hit.
            if (target.mmsi != current) {
                break;
            }
        } else if (!haveCandidate || distance < candidateDistance) {
            candidate = target.mmsi;
            candidateDistance = distance;
            haveCandidate = true;
        }
    }

    // A symbol that contains the point beats a candidate, even one whose position is nearer.
    if (haveHit) {
        return hit;
    }
    return haveCandidate ? candidate : kNoMmsi;
}

}  // namespace Velkor
