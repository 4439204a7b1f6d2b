#include "ui/uiDrawing.h"

#include <memory>
#include <unordered_map>

#include "base/Text.h"
#include "platform/Resources.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"
#include "ui/uiView.h"

namespace Velkor {

namespace {

constexpr int kScratchSide = 256;

std::unordered_map<int32_t, std::unique_ptr<Image>>& ImageCache()
{
    static std::unordered_map<int32_t, std::unique_ptr<Image>> cache;
    return cache;
}

}  // namespace

void DrawViewBackground(uiView* view, Canvas* canvas, uint32_t fill, uint32_t stroke, float strokeWidthMm)
{
    if (view == nullptr || canvas == nullptr || view->frame.Width() == 0 || view->frame.Height() == 0) {
        return;
    }
    PaintMode mode = PaintMode::Fill;
    if (fill != 0) {
        canvas->SetColor(Color(fill));
        mode = stroke != 0 ? PaintMode::FillStroke : PaintMode::Fill;
    } else if (stroke == 0) {
        return;
    } else {
        mode = PaintMode::Stroke;
    }
    if (stroke != 0) {
        canvas->SetStrokeColor(Color(stroke));
        canvas->SetLineWidth(strokeWidthMm / view->DisplayScale());
    }
    canvas->DrawRect(view->frame, mode);
}

void DrawTextAligned(Canvas* canvas, std::wstring_view text, const RectF& rect, int horizontal, int vertical,
                     bool layout)
{
    if (canvas == nullptr) {
        return;
    }
    if (layout) {
        canvas->SetTextAlign(horizontal, vertical);
        canvas->SetEllipsis(true);
        canvas->DrawTextInRect(rect.left, rect.top, rect.Width(), rect.Height(), text);
        return;
    }
    const RectF box = canvas->MeasureText(0, 0, text);
    float x = rect.left - box.left;
    if (horizontal == 1) {
        x += (rect.Width() - box.Width()) / 2;
    } else if (horizontal == 2) {
        x += rect.Width() - box.Width();
    }
    float y = rect.top - box.top;
    if (vertical == 2) {
        y += (rect.Height() - box.Height()) / 2;
    } else if (vertical == 1) {
        y += rect.Height() - box.Height();
    }
    canvas->DrawText(x, y, text);
}

std::string ImageResourceName(int32_t id)
{
    return "#" + std::to_string(static_cast<uint32_t>(id) & 0xFFFFu);
}

Image* GetCachedImage(int32_t id, std::wstring_view type)
{
    auto& cache = ImageCache();
    auto cached = cache.find(id);
    if (cached != cache.end()) {
        return cached->second.get();
    }
    const std::span<const uint8_t> bytes = FindModuleResource(L"", ImageResourceName(id), WideToUtf8(type));
    if (bytes.empty()) {
        return nullptr;
    }
    auto image = std::make_unique<Image>();
    if (!image->DecodeFromMemory(bytes.data(), bytes.size())) {
        return nullptr;
    }
    Image* result = image.get();
    cache.emplace(id, std::move(image));
    return result;
}

void FreeCachedImages()
{
    ImageCache().clear();
}

OffscreenLayer& SharedScratchImage()
{
    static OffscreenLayer layer(kScratchSide, kScratchSide);
    return layer;
}

}  // namespace Velkor
