// The layer framework's scenes. "no-layers" must look exactly like the plain chart render of the same view
// (helmward_chart_render <folder> <png> --cell AA4C1XMS --size 900x700 --category all). "markers" puts one marker
// layer in each list, both anchored at the view's centre: the raster marker (red, up and left) is drawn into the
// chart image on the render thread, the overlay marker (blue, down and right) at the paint, over it.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/TrackingLayer.h"
#include "tests/overlays/scenes/OverlayScenes.h"

namespace Velkor {

namespace {

// A square of 16 mm with a standard pen outline and its list's name, anchored at a world point and moved by an
// offset in millimetres.
class MarkerLayer : public TrackingLayer {
public:
    MarkerLayer(double worldX, double worldY, float offsetMm, Color fill, std::wstring label)
        : worldX_(worldX), worldY_(worldY), offsetMm_(offsetMm), fill_(fill), label_(std::move(label))
    {
    }

    void Draw(Canvas& canvas, ChartView&, const ViewTransform& transform) override
    {
        const float pitch = PixelSizeMm();
        double x = 0.0;
        double y = 0.0;
        transform.WorldToScreenF(worldX_, worldY_, x, y);
        const float side = MillimetresToPixels(16.0, pitch);
        const float left = static_cast<float>(RoundHalfAway(x)) + MillimetresToPixels(offsetMm_, pitch) - side / 2.0f;
        const float top = static_cast<float>(RoundHalfAway(y)) + MillimetresToPixels(offsetMm_, pitch) - side / 2.0f;
        canvas.SetColor(fill_);
        canvas.SetStrokeColor(Color(0, 0, 0, 255));
        canvas.SetLineWidth(StandardPenWidth(pitch));
        canvas.DrawRect(left, top, left + side, top + side, PaintMode::FillStroke);
        canvas.SetFont(L"", MillimetresToPixels(3.5, pitch), false, true);
        canvas.SetTextColor(Color(255, 255, 255, 255));
        canvas.DrawText(left + MillimetresToPixels(1.0, pitch), top + MillimetresToPixels(1.0, pitch), label_);
    }

private:
    double worldX_;
    double worldY_;
    float offsetMm_;
    Color fill_;
    std::wstring label_;
};

bool AddMarkers(ChartView& view)
{
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.x + transform.width / 2.0, transform.y + transform.height / 2.0, x, y);
    AddViewOverlay(view.rasterLayers, std::make_shared<MarkerLayer>(x, y, -4.0f, Color(220, 30, 30, 255), L"raster"));
    AddViewOverlay(view.overlayLayers,
                   std::make_shared<MarkerLayer>(x, y, 4.0f, Color(30, 60, 220, 255), L"overlay"));
    return view.rasterLayers.items.size() == 1 && view.overlayLayers.items.size() == 1;
}

}  // namespace

void AddDayAndNightScenes(std::vector<OverlayScene>& scenes, const std::string& name,
                          std::function<bool(ChartView& view)> setUp, std::function<void()> tearDown)
{
    constexpr uint8_t kDayPalette = 0;
    constexpr uint8_t kNightPalette = 2;
    for (const auto& [suffix, palette] : {std::pair{"-day", kDayPalette}, std::pair{"-night", kNightPalette}}) {
        OverlayScene scene;
        scene.name = name + suffix;
        scene.setUp = [setUp, key = palette](ChartView& view) {
            ApplySettingChange(SettingChange::Palette(key));
            return setUp(view);
        };
        scene.tearDown = [tearDown] {
            tearDown();
            ApplySettingChange(SettingChange::Palette(kDayPalette));
        };
        scenes.push_back(scene);
    }
}

void AddFrameworkScenes(std::vector<OverlayScene>& scenes)
{
    OverlayScene none;
    none.name = "no-layers";
    none.setUp = [](ChartView&) { return true; };
    scenes.push_back(none);

    OverlayScene markers;
    markers.name = "markers";
    markers.setUp = &AddMarkers;
    scenes.push_back(markers);
}

}  // namespace Velkor
