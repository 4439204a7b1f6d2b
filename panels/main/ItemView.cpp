#include "panels/main/ItemView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "app/ShellState.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "overlays/CPALyr.h"
#include "panels/main/CardValueText.h"
#include "panels/main/ImageGroup.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ItemGroup.h"
#include "render/Canvas.h"
#include "render/RenderUtilities.h"
#include "traffic/ChartViewLink.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetLoss.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiGlyphs.h"
#include "ui/uiPack.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kInset = 0.5f;
constexpr float kArrowSize = 4.0f;
constexpr float kBoxRadiusPixels = 5.0f;
constexpr float kBoxLine = 0.1f;
constexpr int64_t kArrowsShownMs = 1000;
constexpr uint32_t kCentreRetryMs = 1000;
constexpr const char* kCentringFailed = "定位失败";
// A motion value or particular the ship has not sent.
constexpr const wchar_t* kNotSent = L"---";
// The ids ShowPageGroups shows and hides; only the first exists.
constexpr int32_t kPageGroupIds[] = {500, 600, 700};

std::wstring Fixed(double value, int decimals)
{
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%.*f", decimals, value);
    return text;
}

// A direction in degrees, 0 to under 360 at the precision (never "360.0").
std::wstring BearingText(double degrees, int decimals)
{
    return Utf8ToWide(FormatBearingDegrees(degrees, decimals));
}

// A length or beam (decimetres, perMetre 10) or a draught (millimetres, perMetre 1000) in metres with one decimal;
// "---" for 0, AIS's "not available", which a ship whose static report has not come yet holds.
std::wstring CardDimensionText(uint16_t stored, double perMetre)
{
    if (stored == 0) {
        return kNotSent;
    }
    return Fixed(stored / perMetre, 1);
}

// The position text of micro-degrees (GBK from the formatter, widened).
std::wstring MicroText(int32_t micro, bool latitude)
{
    return FromAnsiText(latitude ? FormatLatitudeMicro(micro) : FormatLongitudeMicro(micro));
}

// Degrees as micro-degrees, or kNoPosition when they do not fit (the formatters show it as "-.-").
int32_t ToMicro(double degrees)
{
    if (!(std::fabs(degrees) <= 1000.0)) {
        return kNoPosition;
    }
    return static_cast<int32_t>(std::lround(degrees * 1000000.0));
}

void StrokeBox(Canvas* canvas, const RectF& box)
{
    canvas->SetLineWidth(Units(kBoxLine));
    canvas->SetStrokeColor(ModeColorLabel());
    canvas->DrawRoundedRect(box.left, box.top, box.right, box.bottom, kBoxRadiusPixels, kBoxRadiusPixels,
                            PaintMode::Stroke);
}

bool Contains(const RectF& rect, float x, float y)
{
    return rect.Width() > 0 && rect.Height() > 0 && x >= rect.left && x <= rect.right && y >= rect.top &&
           y <= rect.bottom;
}

// What Refresh copies of a target record under the table mutex.
struct TargetReading {
    int64_t time = 0;
    char callSign[8] = {};
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t draught = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    uint16_t sog = 0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
};

// The card's page group (view 500) of the type: the one in place, or a new one (replacing a group of the other type)
// with its left edge 0.5 in from the card's, its bottom 0.5 above the card's and the other two rules by place, added
// to the card and built. Null when it cannot be added.
template <typename Group, typename Place>
Group* TakePageGroup(ItemView* card, Place place)
{
    uiPack* pack = card->hostPack;
    uiView* existing = pack->FindView(CardViewId::kPageGroup);
    if (auto* group = dynamic_cast<Group*>(existing)) {
        return group;
    }
    if (existing != nullptr) {
        pack->RemoveView(CardViewId::kPageGroup, true);
    }
    auto* group = new Group;
    group->id = CardViewId::kPageGroup;
    group->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(0, card), uiLength::Mm(kInset)));
    group->SetHeight(uiDimension::RelativeOffset(1, uiAnchor::Of(1, card), uiLength::Mm(-kInset)));
    place(group);
    if (!card->AddChild(group)) {
        delete group;
        return nullptr;
    }
    group->Build();
    return group;
}

}  // namespace

int64_t& CardLastMove()
{
    static int64_t lastMove = 0;
    return lastMove;
}

uint32_t& CardLastCentreTick()
{
    static uint32_t lastTick = 0;
    return lastTick;
}

ItemView::ItemView()
{
    OnDraw = [this](uiView*, Canvas* canvas) { Draw(canvas); };
    OnMouseMove = [this](uiView*, float, float) { HandleMouseMove(); };
    OnTap = [this](uiView*, float x, float y) { HandleTap(x, y); };
    OnTick = [this](uiView*) { HandleTick(); };
}

ItemView::~ItemView()
{
    if (!HasTarget()) {
        return;
    }
    RemoveCpaRequest(targetMmsi);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (table.pickedMmsi == static_cast<uint32_t>(targetMmsi)) {
        table.pickedMmsi = kNoMmsi;
    }
}

bool ItemView::HasTarget() const
{
    return pointMode == 0 && targetMmsi != INT_MAX;
}

void ItemView::ShowTarget(int32_t /*popupId*/, int32_t mmsi)
{
    if (HasTarget()) {
        RemoveCpaRequest(targetMmsi);
    }
    targetMmsi = mmsi;
    pointMode = 0;
    Refresh(targetMmsi);
    if (HasTarget()) {
        AddCpaRequest(targetMmsi);
    }
    if (hostPack == nullptr) {
        return;
    }
    uiPack* pack = hostPack;
    auto* rows = TakePageGroup<ItemGroup>(this, [this](uiView* group) {
        group->SetWidth(uiDimension::RelativeOffset(1, uiAnchor::Of(1, this), uiLength::Mm(-kInset)));
        group->SetY(uiDimension::Between(0, uiAnchor::Of(0, this), uiAnchor::Of(1, this), 0.4f, uiLength{}));
    });
    if (rows == nullptr) {
        return;
    }
    rows->cpaSwitch = showCpa;
    rows->bcrSwitch = showCrossing;
    // Before the rows paint, they take the card's values.
    rows->OnDraw = [this](uiView* view, Canvas*) {
        auto* group = static_cast<ItemGroup*>(view);
        group->bearingText = bearingText;
        group->range = range;
        group->timeToGo = timeToGo;
        group->tcpa = tcpa;
        group->dcpa = dcpa;
        group->bcr = bcr;
        group->bct = bct;
    };
    rows->OnCentre = [this](float, float) { CentreOnTarget(); };
    rows->OnCpaSwitched = [this](bool on) { SwitchCpa(on); };
    rows->OnBcrSwitched = [this](bool on) { SwitchCrossing(on); };
    if (page != 0) {
        pack->SetViewState(CardViewId::kPageGroup, uiViewState::Hidden);
    }
    pack->Layout();
    MarkRepaint();
}

void ItemView::ShowImageGroup(int32_t /*popupId*/)
{
    if (HasTarget()) {
        RemoveCpaRequest(targetMmsi);
    }
    targetMmsi = INT_MAX;
    showCpa = 0;
    showCrossing = 0;
    pointMode = 1;
    if (hostPack == nullptr) {
        return;
    }
    uiPack* pack = hostPack;
    auto* point = TakePageGroup<ImageGroup>(this, [this](uiView* group) {
        group->SetWidth(uiDimension::Between(1, uiAnchor::Of(0, this), uiAnchor::Of(1, this), 0.4f, uiLength{}));
        group->SetY(uiDimension::RelativeOffset(0, uiAnchor::Of(0, this), uiLength::Mm(kInset)));
    });
    if (point == nullptr) {
        return;
    }
    point->OnDraw = [this](uiView* view, Canvas*) {
        static_cast<ImageGroup*>(view)->Refresh(bearingText, range, timeToGo);
    };
    point->OnCentre = [this](float, float) { CentreOnPoint(); };
    pack->SetViewState(CardViewId::kPageGroup, uiViewState::Shown);
    pack->Layout();
    MarkRepaint();
}

void ItemView::ClearValues()
{
    range = -1.0;
    timeToGo = -1.0;
    bearingText = L"-1";
}

void ItemView::ClearCpaValues()
{
    tcpa = -1.0;
    dcpa = -1.0;
    ClearCrossingValues();
}

void ItemView::ClearCrossingValues()
{
    bcr = -1.0;
    bct = -1.0;
}

void ItemView::Refresh(int32_t mmsi)
{
    double latitude = 0.0;
    double longitude = 0.0;
    // The time of the own fix the layer's values were worked from, when it has any for her.
    std::optional<int64_t> cpaOwnTime;
    if (pointMode == 0) {
        if (mmsi == INT_MAX) {
            ClearValues();
            ClearCpaValues();
            return;
        }
        TargetReading target;
        bool found = false;
        const int64_t now = ProgramNowSeconds();
        bool lost = false;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            if (const ShipRecord* ship = table.Find(static_cast<uint32_t>(mmsi))) {
                found = true;
                lost = IsTargetLost(*ship, now);
                target.time = ship->time;
                std::copy(std::begin(ship->callSign), std::end(ship->callSign), std::begin(target.callSign));
                target.length = ship->length;
                target.beam = ship->beam;
                target.draught = ship->draught;
                target.cog = ship->cog;
                target.heading = ship->heading;
                target.sog = ship->sog;
                target.latitude = ship->latitude;
                target.longitude = ship->longitude;
            }
        }
        if (!found) {
            ClearValues();
            ClearCpaValues();
            return;
        }
        lastReportTime = target.time;
        target.callSign[sizeof target.callSign - 1] = '\0';
        callSign = FromAnsiText(target.callSign);
        lengthText = CardDimensionText(target.length, 10.0);
        beamText = CardDimensionText(target.beam, 10.0);
        draughtText = CardDimensionText(target.draught, 1000.0);
        // What she does not send reads "---", not 0; without a heading her course is no heading either. The card's
        // heading takes the course's limit.
        courseText = IsValidCog(target.cog) ? BearingText(target.cog / 100.0, 1) : kNotSent;
        headingText = target.heading < kCogLimit ? BearingText(target.heading / 100.0, 0) : kNotSent;
        speedText = IsValidSog(target.sog) ? FormatSpeedKnots(target.sog / 1000.0) : kNotSent;
        latitudeText = MicroText(target.latitude, true);
        longitudeText = MicroText(target.longitude, false);
        latitude = target.latitude / 1e6;
        longitude = target.longitude / 1e6;
        // Values the layer has not computed for her (none yet, none while her motion is not known, or no layer) are
        // not shown as zeros, nor are those of a target shown before; nor is a crossing the layer had no own heading
        // line for; nor are any while she is lost (TargetLoss.h): where she is now is not known, whatever the layer's
        // last render made of her.
        const auto layer = CPALyr::Current();
        int64_t workedFrom = 0;
        if (lost || layer == nullptr ||
            !layer->FindTargetCpa(static_cast<uint32_t>(mmsi), dcpa, tcpa, bcr, bct, &workedFrom)) {
            ClearCpaValues();
        } else {
            cpaOwnTime = workedFrom;
            if (std::isnan(bcr) || std::isnan(bct)) {
                ClearCrossingValues();
            }
        }
    } else {
        // The point's position does not depend on the own ship.
        CurrentTrafficProjection().Inverse(pointX, pointY, longitude, latitude);
        latitudeText = MicroText(ToMicro(latitude), true);
        longitudeText = MicroText(ToMicro(longitude), false);
    }

    std::vector<int32_t> own;
    GetOwnShipStatus(own);
    if (own.size() < 6 || !OwnFixShown(own[0])) {
        // No own fix, or one older than the speed block still shows a speed from: nothing is measured from an own
        // position the ship may have left long since. The layer computes nothing without an own fix, and from an old
        // one it goes on computing from where she was: what it holds is not of her present place.
        ClearValues();
        ClearCpaValues();
        return;
    }
    if (cpaOwnTime && !OwnFixShown(static_cast<int32_t>(
                          std::clamp<int64_t>(ProgramNowSeconds() - *cpaOwnTime, 0, kOwnFixShownSeconds + 1)))) {
        // The layer's values were worked from an own fix older than the card measures from: where she was before a
        // gap in her fixes, not from the fix the range below is measured from. They read as none until the layer has
        // worked them from a fix of hers after the gap.
        ClearCpaValues();
    }
    const double ownLongitude = own[1] / 1e6;
    const double ownLatitude = own[2] / 1e6;
    double course = 0.0;
    double distance = 0.0;
    if (!CurrentTrafficEllipsoid().RhumbInverse(ownLatitude, ownLongitude, latitude, longitude, course, distance)) {
        ClearValues();
        return;
    }
    range = distance;
    // An own speed or course beyond the validity limits of the records is no motion: the own ship is not closing.
    // Under way without a course her motion is not known: nothing is measured along a course she did not give, and
    // what the layer holds is of a render before she lost it.
    const auto ownSog = static_cast<uint16_t>(own[3]);
    const auto ownCog = static_cast<uint16_t>(own[4]);
    timeToGo = CardTimeToGo(distance, course, IsValidCog(ownCog) ? ownCog / 100.0 : 0.0,
                            SpeedAlongCourse(ownSog, ownCog) / 1000.0);
    if (!IsMotionKnown(ownSog, ownCog)) {
        ClearCpaValues();
    } else if (!OwnHeadingKnown(OwnShipState::Instance().sourceMode.load(), static_cast<uint16_t>(own[5]), ownCog)) {
        // At rest with neither heading nor course she has no heading line to be crossed; what the layer holds of
        // one is of a render before she lost it.
        ClearCrossingValues();
    }
    bearingText = BearingText(course, 1);
}

void ItemView::AddCpaRequest(int32_t mmsi)
{
    if (const auto layer = CPALyr::Current()) {
        layer->SetRequest({static_cast<uint32_t>(mmsi), cpaColour, crossingColour, showCpa != 0, showCrossing != 0});
    }
}

void ItemView::SetCpaRequestFlags(int32_t mmsi)
{
    if (const auto layer = CPALyr::Current()) {
        if (showCpa == 0 && showCrossing == 0) {
            layer->EraseRequest(static_cast<uint32_t>(mmsi));
        } else {
            layer->SetRequestFlags(static_cast<uint32_t>(mmsi), showCpa != 0, showCrossing != 0);
        }
    }
}

void ItemView::RemoveCpaRequest(int32_t mmsi)
{
    if (const auto layer = CPALyr::Current()) {
        layer->EraseRequest(static_cast<uint32_t>(mmsi));
    }
}

void ItemView::Draw(Canvas* canvas)
{
    const RectF f = frame;
    if (canvas == nullptr || f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeColorPanel());
    canvas->FillRect(f.left, f.top, f.right, f.bottom);
    Refresh(targetMmsi);
    if (pointMode != 0) {
        DrawPointBox(canvas);
        return;
    }
    const float top = f.top + Units(kInset);
    const RectF box{f.left + Units(kInset), top, f.right - Units(kInset), top + (f.Height() - Units(1.0f)) / 3.0f};
    if (page == 0) {
        DrawMotionPage(canvas, box);
    } else {
        DrawDetailPage(canvas, box);
    }
    const float middle = f.top + Units(kInset) + (f.Height() - Units(1.5f)) / 6.0f;
    const float half = Units(kArrowSize) / 2.0f;
    previousArrow = {f.left + Units(kInset), middle - half, f.left + Units(kInset) + 2.0f * half, middle + half};
    nextArrow = {f.right - Units(kInset) - 2.0f * half, middle - half, f.right - Units(kInset), middle + half};
    DrawArrows(canvas);
}

void ItemView::DrawMotionPage(Canvas* canvas, const RectF& box)
{
    StrokeBox(canvas, box);
    const float column = box.Width() / 3.0f;
    info.DrawCell(canvas, box, column, 0, {L"HDG", headingText, L""});
    info.DrawCell(canvas, box, column, 1, {L"COG", courseText, L""});
    info.DrawCell(canvas, box, column, 2, {L"SOG", speedText, L""});
}

void ItemView::DrawDetailPage(Canvas* canvas, const RectF& box)
{
    StrokeBox(canvas, box);
    const float column = box.Width() / 3.0f;
    info.DrawCell(canvas, box, column, 0, {L" 船长", lengthText, L""});
    info.DrawCell(canvas, box, column, 1, {L" 船宽", beamText, L""});
    info.DrawCell(canvas, box, column, 2, {L" 吃水", draughtText, L""});

    const float top = box.bottom + Units(1.0f);
    const float bottom = frame.bottom - Units(kInset);
    const RectF lost{box.left, top, box.left + column, bottom};
    const RectF lines{lost.right + Units(kInset), top, box.right, bottom};
    StrokeBox(canvas, lost);
    StrokeBox(canvas, lines);
    const CardValue age = FormatCardTime(static_cast<double>(ProgramNowSeconds() - lastReportTime));
    info.DrawLargeCell(canvas, lost, {L"丢失时间", age.value, age.unit}, 1.5f);
    if (callSign.empty()) {
        callSign = L"---";
    }
    const float line = lines.Height() / 3.0f;
    info.DrawCentredLine(canvas, {lines.left, top, lines.right, top + line}, callSign, 1.0f);
    info.DrawCentredLine(canvas, {lines.left, top + line, lines.right, top + 2.0f * line}, latitudeText, 0.8f);
    info.DrawCentredLine(canvas, {lines.left, top + 2.0f * line, lines.right, top + 3.0f * line}, longitudeText, 0.8f);
}

void ItemView::DrawPointBox(Canvas* canvas)
{
    const uiView* group = hostPack != nullptr ? hostPack->FindView(CardViewId::kPageGroup) : nullptr;
    if (group == nullptr) {
        return;
    }
    const RectF box{group->frame.right + Units(kInset), group->frame.top, frame.right - Units(kInset),
                    group->frame.bottom};
    StrokeBox(canvas, box);
    const float h = box.Height() / 3.0f;
    const float top = box.top + h / 2.0f;
    info.DrawCentredLine(canvas, {box.left, top, box.right, top + h}, latitudeText, 0.0f);
    info.DrawCentredLine(canvas, {box.left, top + h, box.right, top + 2.0f * h}, longitudeText, 0.0f);
}

void ItemView::DrawArrows(Canvas* canvas)
{
    const float height = Units(kArrowSize);
    if (arrowState == 0 || arrowState == 1) {
        DrawDimmedIcon(canvas, nextArrow, kCardNextArrow, height);
    }
    if (arrowState == 1 || arrowState == 2) {
        DrawDimmedIcon(canvas, previousArrow, kCardPreviousArrow, height);
    }
}

void ItemView::ShowPageGroups(bool shown)
{
    if (hostPack == nullptr) {
        return;
    }
    uiPack* pack = hostPack;
    for (const int32_t groupId : kPageGroupIds) {
        if (pack->FindView(groupId) == nullptr) {
            continue;
        }
        if (shown) {
            pack->SetViewState(groupId, uiViewState::Shown);
            pack->BringToFront(groupId);
        } else {
            pack->SetViewState(groupId, uiViewState::Hidden);
        }
        pack->Layout();
        MarkRepaint();
    }
    pack->Layout();
    MarkRepaint();
}

void ItemView::HandleMouseMove()
{
    if (pageCount < 2) {
        arrowState = 3;
        return;
    }
    CardLastMove() = MonotonicMilliseconds();
    arrowState = page == 0 ? 0 : page == pageCount - 1 ? 2 : 1;
    MarkRepaint();
}

void ItemView::HandleTap(float x, float y)
{
    if (hostPack != nullptr) {
        x -= hostPack->originX;
        y -= hostPack->originY;
    }
    CardLastMove() = MonotonicMilliseconds();
    if (Contains(previousArrow, x, y)) {
        ShowPageGroups(true);
        if (page > 0) {
            --page;
        }
    }
    if (Contains(nextArrow, x, y)) {
        ShowPageGroups(false);
        page = page + 1 == pageCount ? static_cast<uint8_t>(pageCount - 1) : static_cast<uint8_t>(page + 1);
    }
    MarkRepaint();
}

void ItemView::HandleTick()
{
    if (centringDone == 0) {
        uint32_t picked = kNoMmsi;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            picked = table.pickedMmsi;
        }
        const uint32_t now = BlockTickMilliseconds();
        if (picked != kNoMmsi && picked != 0 && now - CardLastCentreTick() > kCentreRetryMs) {
            centringDone = 1;
            if (!CenterOnPickedTarget()) {
                ShowShellToast(kCentringFailed);
            }
            CardLastCentreTick() = now;
        }
    }
    const int64_t lastMove = CardLastMove();
    if (lastMove > 0 && MonotonicMilliseconds() - lastMove > kArrowsShownMs) {
        arrowState = 3;
        MarkRepaint();
        CardLastMove() = 0;
    }
}

void ItemView::CentreOnTarget()
{
    if (!HasTarget()) {
        return;
    }
    centringDone = 0;
    MainFollowState().FollowingOwnShip = false;
    CenterOnTarget(static_cast<uint32_t>(targetMmsi));
}

void ItemView::SwitchCpa(bool on)
{
    showCpa = on ? 1 : 0;
    FollowSwitch(on);
}

void ItemView::SwitchCrossing(bool on)
{
    showCrossing = on ? 1 : 0;
    FollowSwitch(on);
}

void ItemView::FollowSwitch(bool on)
{
    if (!HasTarget()) {
        return;
    }
    if (on) {
        AddCpaRequest(targetMmsi);
    } else {
        SetCpaRequestFlags(targetMmsi);
    }
}

void ItemView::CentreOnPoint()
{
    if (targetMmsi != INT_MAX) {
        return;
    }
    MainFollowState().FollowingOwnShip = false;
    ChartViewLink& view = CurrentChartViewLink();
    view.CenterMainView(pointX, pointY);
    view.RequestRedraw();
}

void ItemView::MarkRepaint()
{
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

}  // namespace UI
