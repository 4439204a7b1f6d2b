/*
 * Draws a leader line from each shown popup to the ship or chart point it describes, and keeps a
 * dragged popup inside the view. For each popup Draw finds the anchor in pixels, picks the nearest
 * of eight points on the popup's frame, and draws the line between them. Draw also changes popups,
 * clearing the new flag and moving a dragged one, so PreparePaint gives no key while such a change
 * is pending.
 */
#include "overlays/MapTipsLayer.h"

#include <climits>
#include <cmath>
#include <mutex>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/ColorTable.h"
#include "overlays/MapTipsPopup.h"
#include "overlays/OverlayRules.h"
#include "overlays/RouteProgress.h"
#include "render/Canvas.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"
#include "ui/uiRootPack.h"

namespace PPU {

using namespace Velkor;

namespace {

constexpr Color kGreyLeader(128, 128, 128, 255);
constexpr Color kBlackLeader(0, 0, 0, 255);
constexpr Color kPointCross(0, 0, 255, 255);

// The anchor of a popup in screen pixels, or false when it has none to show.
bool PopupAnchor(const MapTipsPopup& popup, const ViewTransform& transform, double& x, double& y)
{
    // INT_MAX marks a popup tied to a fixed world point instead of a ship; other negative numbers
    // have no anchor.
    if (popup.targetMmsi == INT_MAX) {
        if (!std::isfinite(popup.pointX) || !std::isfinite(popup.pointY) || popup.pointX >= kUnsetTipsPoint ||
            popup.pointY >= kUnsetTipsPoint) {
            return false;
        }
        transform.WorldToScreenF(popup.pointX, popup.pointY, x, y);
        return true;
    }
    if (popup.targetMmsi < 0) {
        return false;
    }
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    {
        // The table's mutex is held only while the two coordinates are copied out. The record
        // pointer must not be used after this block, when the table may change.
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        const ShipRecord* record = table.Find(static_cast<uint32_t>(popup.targetMmsi));
        if (record == nullptr) {
            return false;
        }
        latitude = record->latitude;
        longitude = record->longitude;
    }
    if (!IsValidPosition(latitude, longitude)) {
        return false;
    }
    double wx = 0.0;
    double wy = 0.0;
    // Ship positions are in millionths of a degree: 51500000 is 51.5 degrees.
    CurrentRouteGeometry().projection.Forward(longitude / 1e6, latitude / 1e6, wx, wy);
    transform.WorldToScreenF(wx, wy, x, y);
    return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

// The points are numbered from the bottom left corner up the left side, along the top, down the
// right side and back along the bottom. HoldTipsInside relies on this order, so the two must
// change together. On equal distances the lower number wins. For a frame from (100, 50) to (200,
// 90) and an anchor at (0, 70), point 1 at (100, 70) is nearest.
TipsAttachment NearestTipsAttachment(float anchorX, float anchorY, const RectF& frame)
{
    const float mx = (frame.left + frame.right) / 2.0f;
    const float my = (frame.top + frame.bottom) / 2.0f;
    const float candidates[8][2] = {
        {frame.left, frame.bottom}, {frame.left, my},  {frame.left, frame.top},     {mx, frame.top},
        {frame.right, frame.top},   {frame.right, my}, {frame.right, frame.bottom}, {mx, frame.bottom},
    };
    TipsAttachment best;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < 8; ++i) {
        const float dx = candidates[i][0] - anchorX;
        const float dy = candidates[i][1] - anchorY;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (i == 0 || distance < bestDistance) {
            bestDistance = distance;
            best = {i, candidates[i][0], candidates[i][1]};
        }
    }
    return best;
}

// Works back from the attachment point to the popup's top left corner, then checks each axis on
// its own. In a viewport from 0 to 800, a popup 100 wide whose left is 750 ends at 850, so left
// becomes 700. An axis that already fits keeps its move flag unset and its value must not be
// applied.
TipsHold HoldTipsInside(const TipsAttachment& attachment, float width, float height, const RectF& viewport)
{
    TipsHold hold;
    float left = 0.0f;
    float top = 0.0f;
    switch (attachment.which) {
    case 0:
    case 1:
    // Points 0 to 2 lie on the left side, 3 and 7 in the middle and 4 to 6 on the right, so none,
    // half or all of the width is taken off.
    case 2: left = attachment.x; break;
    case 3:
    case 7: left = attachment.x - width / 2.0f; break;
    case 4:
    case 5:
    case 6: left = attachment.x - width; break;
    default: return hold;
    }
    switch (attachment.which) {
    case 0:
    case 6:
    case 7: top = attachment.y - height; break;
    case 1:
    case 5: top = attachment.y - height / 2.0f; break;
    default: top = attachment.y; break;
    }
    const float vw = viewport.Width();
    const float vh = viewport.Height();
    // The left edge is tested first, and the top likewise below, so a popup past both edges is
    // aligned to its left or top.
    if (left < viewport.left) {
        hold.moveX = true;
        hold.left = viewport.left;
    } else if (left + width > viewport.left + vw) {
        hold.moveX = true;
        hold.left = viewport.left + vw - width;
    }
    if (top < viewport.top) {
        hold.moveY = true;
        hold.top = viewport.top;
    } else if (top + height > viewport.top + vh) {
        hold.moveY = true;
        hold.top = viewport.top + vh - height;
    }
    return hold;
}

bool MapTipsLayer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    if (host_ != nullptr) {
        for (uiView* child : host_->rootGroup.children) {
            MapTipsPopup* popup = AsMapTipsPopup(child);
            if (popup != nullptr && popup->PopupShown() && (popup->isNew != 0 || popup->dragging != 0)) {
                return false;
            }
        }
    }
    // With both flags clear on every shown popup, Draw changes none of them, so its output can
    // serve as the description.
    return DescribeByDrawing(*this, view, transform, key);
}

void MapTipsLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    if (host_ == nullptr) {
        return;
    }
    RasterChartPainter painter;
    // Leaving here keeps the new and dragging flags as they are, so that work is still pending at
    // the next Draw.
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    const uint8_t key = painter.CurrentColorTable()->key;
    const Color leader = key == 1 || key == 2 ? kGreyLeader : kBlackLeader;
    const float pitch = PixelSizeMm();
    const float cross = MillimetresToPixels(1.5, pitch);
    const RectF viewport{static_cast<float>(transform.x), static_cast<float>(transform.y),
                         static_cast<float>(int64_t{transform.x} + transform.width),
                         static_cast<float>(int64_t{transform.y} + transform.height)};

    // Laying the pack out again does not change the child list; the copy keeps the walk safe all the same.
    const std::vector<uiView*> children = host_->rootGroup.children;
    for (uiView* child : children) {
        MapTipsPopup* popup = AsMapTipsPopup(child);
        if (popup == nullptr || !popup->PopupShown()) {
            continue;
        }
        double ax = 0.0;
        double ay = 0.0;
        if (!PopupAnchor(*popup, transform, ax, ay)) {
            continue;
        }
        canvas.SetLineWidth(MillimetresToPixels(0.2, pitch));
        const RectF frame = popup->PopupView()->frame;
        // The anchor is cut to whole pixels only for choosing the attachment point; the leader
        // itself starts at the uncut position.
        const TipsAttachment at = NearestTipsAttachment(static_cast<float>(static_cast<int32_t>(ax)),
                                                        static_cast<float>(static_cast<int32_t>(ay)), frame);
        canvas.SetStrokeColor(leader);
        canvas.DrawLine(static_cast<float>(ax), static_cast<float>(ay), at.x, at.y);
        if (popup->isNew != 0) {
            popup->isNew = 0;
            return;
        }
        if (popup->dragging != 0) {
            popup->positioned = 1;
            // The hold uses the frame as it was before any move, the same one the leader was drawn
            // to.
            const TipsHold hold = HoldTipsInside(at, frame.Width(), frame.Height(), viewport);
            if (hold.moveX) {
                popup->MovePopupLeft(hold.left);
            }
            if (hold.moveY) {
                popup->MovePopupTop(hold.top);
            }
            // Runs after both moves, so one layout takes in the new left and top together.
            host_->Layout();
        }
        // Only a popup on a fixed point gets the cross, whose arms reach 1.5 mm to each side of
        // the point.
        if (popup->targetMmsi == INT_MAX) {
            const auto x = static_cast<float>(ax);
            const auto y = static_cast<float>(ay);
            canvas.SetStrokeColor(kPointCross);
            canvas.DrawLine(x - cross, y, x + cross, y);
            canvas.DrawLine(x, y - cross, x, y + cross);
        }
    }
}

}  // namespace PPU
