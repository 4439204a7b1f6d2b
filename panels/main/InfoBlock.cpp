/*
 * Gives information blocks their shared measures, text fitting, drawing and data access. Sizes
 * start as layout units and become pixels through Units, and the drawing functions work in pixels.
 * Text functions measure with the font set on the canvas, so a font must be chosen first, and the
 * fitting functions leave their own choice in force. The Read functions ask a replaceable source
 * first and fall back to the live one when that entry is empty.
 */
#include "panels/main/InfoBlock.h"

#include <algorithm>

#include "base/Clock.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "net/NetManager.h"
#include "net/PositionSources.h"
#include "net/WIFIClient.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "traffic/SerialPort.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiDrawing.h"
#include "ui/uiShelf.h"

namespace Velkor {

namespace {

// Built at first use, so it does not depend on the order in which static objects are initialised.
InfoBlockSources& Sources()
{
    static InfoBlockSources sources;
    return sources;
}

}  // namespace

float Units(float units)
{
    // At 0.25 mm per pixel 1.5 units become 6 pixels; the pixel size must not be zero.
    return units / PixelSizeMm();
}

float HostShelfWidth(const uiBlock& block)
{
    return block.shelf != nullptr ? block.shelf->frame.Width() : 0.0f;
}

bool HasBlockAbove(const uiBlock& block)
{
    uiShelf* host = block.shelf;
    if (host == nullptr) {
        return false;
    }
    // A lifted block is judged by the index it was taken from, so the answer does not depend on
    // where the list holds it meanwhile.
    if (host->liftedBlock == &block) {
        return host->liftedFromIndex > 0;
    }
    const std::vector<uiBlock*>& blocks = host->Model().blocks;
    const auto found = std::find(blocks.begin(), blocks.end(), &block);
    // A block missing from the list counts as having nothing above it, just like the first one.
    return found != blocks.end() && found != blocks.begin();
}

float BlockTopInset(const uiBlock& block)
{
    return HasBlockAbove(block) ? Units(kBlockSeparatorUnits) : 0.0f;
}

void FillBlockBackground(Canvas* canvas, float left, float top, float right, float bottom)
{
    if (canvas == nullptr || right <= left || bottom <= top) {
        return;
    }
    canvas->SetColor(ModeChrome(kBlockBackground));
    canvas->FillRect(left, top, right, bottom);
}

float BlockIconOpacity()
{
    switch (DisplayMode()) {
    case 1: return 0.5f;
    case 2: return 0.3f;
    default: return 1.0f;
    }
}

RectF DrawBlockIcon(Canvas* canvas, int32_t resourceId, float left, float top, float height)
{
    Image* image = GetCachedImage(resourceId, L"PNG");
    // Testing the image's height also guards the division below. When nothing can be drawn the
    // caller gets an empty rectangle.
    if (canvas == nullptr || image == nullptr || image->Height() <= 0) {
        return RectF{};
    }
    // The width follows the image's proportions: a 100 by 50 image drawn 20 high becomes 40 wide.
    const float width = height * static_cast<float>(image->Width()) / static_cast<float>(image->Height());
    const RectF rect{left, top, left + width, top + height};
    canvas->DrawImage(*image, rect, RectI{}, BlockIconOpacity());
    return rect;
}

void SetBlockFont(Canvas* canvas, float size, bool bold)
{
    canvas->SetFont(kBlockFont, size, false, bold);
}

float TextWidth(Canvas* canvas, std::wstring_view text)
{
    return canvas->MeasureText(0, 0, text).Width();
}

// Shrinks one font until the widest of the texts fits, so that they can share a size. The canvas
// is left with the returned size. The size never drops below a quarter of the one asked for, so
// very long text can still be wider than the room.
float SetFontFitting(Canvas* canvas, std::wstring_view family, bool bold,
                     std::initializer_list<std::wstring_view> texts, float size, float width)
{
    // Text widths do not scale exactly with the size (hinting), so a size is tried a few times.
    constexpr int kTries = 4;
    constexpr float kSmallest = 0.25f;
    const float smallest = kSmallest * size;
    canvas->SetFont(family, size, false, bold);
    // Without a positive width, NaN included, there is nothing to fit to and the full size stays.
    if (!(width > 0.0f)) {
        return size;
    }
    float fitted = size;
    for (int i = 0; i < kTries; ++i) {
        float widest = 0.0f;
        for (const std::wstring_view text : texts) {
            widest = std::max(widest, TextWidth(canvas, text));
        }
        // Past this test the widest text exceeds a positive width, so the division below cannot be
        // by zero.
        if (widest <= width || fitted <= smallest) {
            break;
        }
        // The first step is purely proportional: size 20 with text 200 wide in a room of 100 gives
        // 10. Later steps take 2 percent more off, so if that text still measures 102, the next
        // size is 10 * 100 / 102 * 0.98, about 9.6.
        fitted = std::max(smallest, fitted * width / widest * (i == 0 ? 1.0f : 0.98f));
        canvas->SetFont(family, fitted, false, bold);
    }
    return fitted;
}

RectF DrawTextLeftAt(Canvas* canvas, std::wstring_view text, float x, float top, float bottom)
{
    const RectF box = canvas->MeasureText(0, 0, text);
    const float left = x - box.left;
    // The measured box is centred, not the drawing origin. Between 0 and 40, a box 20 high with
    // its top at -15 gives y = 10 + 15 = 25, and the returned rectangle runs from 10 to 30.
    const float y = (top + bottom - box.Height()) * 0.5f - box.top;
    canvas->DrawText(left, y, text);
    return RectF{x, y + box.top, x + box.Width(), y + box.bottom};
}

RectF DrawTextCentredIn(Canvas* canvas, std::wstring_view text, float left, float right, float top, float bottom)
{
    const float width = TextWidth(canvas, text);
    // Text wider than the space gets a start left of it and so sticks out equally on both sides.
    return DrawTextLeftAt(canvas, text, (left + right - width) * 0.5f, top, bottom);
}

std::string ToAnsiText(std::wstring_view text)
{
    // The code page argument overrides the UTF-8 in the helper's name, so the result must not be
    // mixed with UTF-8 strings.
    return WideToUtf8(text, kCodePageAnsi);
}

std::wstring FromAnsiText(std::string_view text)
{
    return Utf8ToWide(text, kCodePageAnsi);
}

std::string UnitBeside(std::string_view value, std::string_view unit)
{
    return value == kNoValueText ? std::string() : std::string(unit);
}

// Works out positions without drawing. On return the canvas holds the fitted value font, so the
// caller has to set the unit's font before drawing the unit.
ValueUnitPlace PlaceValueAndUnit(Canvas* canvas, std::wstring_view value, const BlockTextFont& valueFont,
                                 std::wstring_view unit, const BlockTextFont& unitFont, float gap, float centre,
                                 float left, float right)
{
    ValueUnitPlace place;
    float unitWidth = 0.0f;
    if (!unit.empty()) {
        canvas->SetFont(unitFont.family, unitFont.size, false, unitFont.bold);
        // The gap is counted with the unit, so a value without a unit gets the whole room.
        unitWidth = TextWidth(canvas, unit) + gap;
    }
    const float margin = Units(kValueCellMarginUnits);
    const float first = left + margin;
    const float last = right - margin;
    place.valueSize = SetFontFitting(canvas, valueFont.family, valueFont.bold, {value}, valueFont.size,
                                     std::max(0.0f, last - first - unitWidth));
    place.valueWidth = TextWidth(canvas, value);
    place.valueLeft = centre - place.valueWidth * 0.5f;
    // Left just as far as the unit needs to end inside the room, right just as far as the value needs to start inside
    // it (clear of a mark at the room's left); the fitted font leaves room for both.
    place.valueLeft -= std::max(0.0f, place.valueLeft + place.valueWidth + unitWidth - last);
    // Applied last, so when both do not fit the left limit holds and the excess runs out on the
    // right.
    place.valueLeft = std::max(place.valueLeft, first);
    place.unitLeft = place.valueLeft + place.valueWidth + (unit.empty() ? 0.0f : gap);
    return place;
}

uint32_t BlockTickMilliseconds()
{
    // The 32-bit count wraps after about 49.7 days; subtracting two readings as unsigned values
    // still gives the right interval across one wrap.
    return static_cast<uint32_t>(CurrentClock().TickMilliseconds());
}

void SetInfoBlockSources(InfoBlockSources sources)
{
    // The whole set is replaced, so an entry left empty goes back to the live source even if it
    // was filled before.
    Sources() = std::move(sources);
}

int32_t ReadNmeaClientState()
{
    if (Sources().nmeaClientState) {
        return Sources().nmeaClientState();
    }
    NetState state = NetState::Idle;
    if (!NetManager::Instance().GetState(&NetworkNmeaClient(), state)) {
        // No state could be had for the client; -1 keeps this apart from the idle state.
        return -1;
    }
    return static_cast<int32_t>(state);
}

bool ReadSerialSourceDelivering()
{
    if (Sources().serialSourceDelivering) {
        return Sources().serialSourceDelivering();
    }
    return SerialSourceDelivering();
}

void ReadOwnShipPrediction(std::vector<double>& out)
{
    if (Sources().ownShipPrediction) {
        Sources().ownShipPrediction(out);
        return;
    }
    GetRecentOwnShipPrediction(out);
}

}  // namespace Velkor

namespace UI {

float InfoBlock::Width() const
{
    return Velkor::HostShelfWidth(*this);
}

float InfoBlock::Height() const
{
    // Converted at each call, so the height follows a change of pixel size.
    return Velkor::Units(heightUnits_);
}

}  // namespace UI
