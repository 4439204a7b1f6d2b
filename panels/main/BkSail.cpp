/*
 * Shows the own ship's heading, rate of turn, course and speed as two rows that are filled again
 * on each paint. The constructor puts both rows on a shelf and gives each a draw hook. The hook
 * fetches a fresh status vector, has an update function write the row's labels, values and units,
 * and then paints the row. The vector is read by index, and an index past its end yields a
 * substitute that ends up as dashes. Source tags and values are decided separately, so a label can
 * name a source while its value is dashes.
 */
#include "panels/main/BkSail.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "base/ValueText.h"
#include "render/Canvas.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficInterface.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kSailHeight = 36.5f;
constexpr uiViewId kRowShelfId = 10;

// Status values, by their place in GetOwnShipStatus.
constexpr size_t kFixAge = 0;
constexpr size_t kSpeed = 3;
constexpr size_t kCourse = 4;
constexpr size_t kHeading = 5;
constexpr size_t kRot = 6;
constexpr size_t kSourceNibble = 7;
// The source nibble of AIS data (traffic/ShipUnits.h source tags).
constexpr int32_t kAisSourceKind = kSourceAisSentence >> 4;

// Callers choose the missing value so that it fails their own test: a limit for a reading, -1 for
// the fix age, 0 for the source nibble. A short or empty vector then reads as no data.
int32_t StatusValue(const std::vector<int32_t>& status, size_t index, int32_t missing)
{
    return index < status.size() ? status[index] : missing;
}

// The width counts the point and the decimal, so 5.3 at width 4 becomes "05.3", while width 0 pads
// nothing.
std::string Fixed1(double value, int width)
{
    char text[48];
    std::snprintf(text, sizeof text, "%0*.1f", width, value);
    return text;
}

const std::string& DegreeAnsi()
{
    static const std::string degree = ToAnsiText(L"°");
    return degree;
}

// The rate of turn that the block has no value for.
constexpr const char* kNoRotText = "-.-";

RotSource CurrentRotSource()
{
    OwnShipState& own = OwnShipState::Instance();
    // The lock covers only the copy of the source and is released before the row is written and
    // painted.
    std::lock_guard lock(own.Mutex());
    return own.rotSource;
}

}  // namespace

std::string SailAngleText(int32_t hundredths)
{
    if (hundredths >= kSailAngleLimit) {
        return std::string(kNoValueText);
    }
    return Fixed1(hundredths / 100.0, 4);
}

std::string SailCourseText(int32_t hundredths)
{
    if (hundredths < 0 || hundredths >= kCogLimit) {
        return std::string(kNoValueText);
    }
    // A bearing text such as "5.3" is one character short and gets one zero in front: "05.3".
    constexpr size_t kLeastWidth = 4;
    std::string text = FormatBearingDegrees(hundredths / 100.0, 1);
    if (text.size() < kLeastWidth) {
        text.insert(0, kLeastWidth - text.size(), '0');
    }
    return text;
}

std::string SailSpeedText(int32_t millimetresPerSecond)
{
    if (millimetresPerSecond >= kSailSpeedLimit) {
        return std::string(kNoValueText);
    }
    // A nautical mile is 1852000 mm, so 5144 mm/s gives 9.9991 and shows as "10.0". The largest
    // accepted speed, 52576, shows as "102.2".
    return Fixed1(millimetresPerSecond * 3600.0 / 1852000.0, 0);
}

bool OwnShipHasReadings(const std::vector<int32_t>& status)
{
    return StatusValue(status, kFixAge, -1) >= 0 || StatusValue(status, kSourceNibble, 0) != 0;
}

bool OwnShipHasRateOfTurn(const std::vector<int32_t>& status)
{
    return StatusValue(status, kSourceNibble, 0) == kAisSourceKind;
}

bool OwnShipHasHeading(const std::vector<int32_t>& status)
{
    const int32_t heading = StatusValue(status, kHeading, kSailAngleLimit);
    return StatusValue(status, kSourceNibble, 0) == kAisSourceKind && heading >= 0 && heading < kSailAngleLimit;
}

void UpdateHeadingRow(BkParallel& row, const std::vector<int32_t>& status, RotSource rotSource, bool playback)
{
    const int32_t nibble = StatusValue(status, kSourceNibble, 0);
    std::wstring positionTag = L"(---)";
    // Playback is tested first and hides the live source, whatever the nibble says.
    if (playback) {
        positionTag = L"(历史)";
    } else if (nibble == 1) {
        positionTag = L"(AIS)";
    } else if (nibble == 2) {
        positionTag = L"(GPS)";
    }
    row.leftLabel = L"HDG" + positionTag;
    const int32_t heading = OwnShipHasHeading(status) ? StatusValue(status, kHeading, kSailAngleLimit)
                                                      : kSailAngleLimit;
    row.leftValue = SailAngleText(heading);
    // The unit is derived from the finished value text, so the value has to be written first.
    row.leftUnit = UnitBeside(row.leftValue, DegreeAnsi());

    std::wstring rotTag;
    if (playback) {
        rotTag = L"(历史)";
    } else if (StatusValue(status, kFixAge, -1) == -1) {
        rotTag = L"(---)";
    } else if (rotSource == RotSource::Ais) {
        rotTag = L"(AIS)";
    } else if (rotSource == RotSource::Sentence) {
        rotTag = L"(设备)";
    } else {
        rotTag = L"(推算)";
    }
    row.rightLabel = L"ROT" + rotTag;
    // One past the limit fails the range test below, so a record without a rate of turn and a
    // status that is too short both end in the dashes.
    const int32_t rot = OwnShipHasRateOfTurn(status) ? StatusValue(status, kRot, kSailRotLimit + 1) : kSailRotLimit + 1;
    if (rot >= -kSailRotLimit && rot <= kSailRotLimit) {
        // Hundredths of a degree per second become degrees per minute: 50 gives "30.0".
        row.rightValue = Fixed1(rot * 60.0 / 100.0, 0);
        row.rightUnit.clear();
        row.rightValueSigned = true;
    } else {
        // Not "0.0" (no turn): the value is not there, so it is shown as text, without a turning arrow.
        row.rightValue = kNoRotText;
        row.rightValueSigned = false;
    }
}

void UpdateCourseRow(BkParallel& row, const std::vector<int32_t>& status)
{
    const bool readings = OwnShipHasReadings(status);
    row.leftLabel = L"COG";
    // Without readings the limit itself is passed, which the text function turns into dashes; a
    // zero would show as a real course of north.
    row.leftValue = SailCourseText(readings ? StatusValue(status, kCourse, kCogLimit) : kCogLimit);
    row.leftUnitPlacement = static_cast<int32_t>(UnitPlacement::Top);
    row.leftUnit = UnitBeside(row.leftValue, DegreeAnsi());
    row.rightLabel = L"SOG";
    row.rightValue = SailSpeedText(readings ? StatusValue(status, kSpeed, kSailSpeedLimit) : kSailSpeedLimit);
    row.rightUnitPlacement = static_cast<int32_t>(UnitPlacement::Bottom);
    row.rightUnit = UnitBeside(row.rightValue, "kn");
}

BkSail::BkSail() : InfoBlock(BlockKind::Sailing, kSailHeight)
{
    auto* rows = new TransShelf;
    rows->id = kRowShelfId;
    uiView::PlaceInside(&pack.rootGroup, rows, 0, 0, 0, 0);
    pack.AddToRoot(rows);
    heading_ = new BkParallel;
    course_ = new BkParallel;
    rows->Model().AddBlock(heading_);
    rows->Model().AddBlock(course_);
    rows->ReloadData();

    // The hook captures the row pointer, not the block. The update must run before Paint, or the
    // row would show the values of the previous paint.
    heading_->pack.rootGroup.OnDraw = [row = heading_](uiView*, Canvas* canvas) {
        std::vector<int32_t> status;
        GetOwnShipStatus(status);
        UpdateHeadingRow(*row, status, CurrentRotSource(), PlaybackActive());
        row->Paint(canvas);
    };
    course_->pack.rootGroup.OnDraw = [row = course_](uiView*, Canvas* canvas) {
        std::vector<int32_t> status;
        GetOwnShipStatus(status);
        UpdateCourseRow(*row, status);
        row->Paint(canvas);
    };
}

}  // namespace UI
