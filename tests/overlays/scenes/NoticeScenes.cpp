// The notice and correction layers' scenes, each by day and by night, at 1:20,000 over the Chart 1 cell:
//   - "notices-*": point notices (the circled i), a line notice and an area notice, with the notice pins (image 147)
//     painted over the view by the pins' own paint: each pin's foot stands on its notice's anchor (the point, the
//     middle of the line's length, the label point of the area);
//   - "corrections-*": point corrections with symbols (one turned by SYD) and text labels (plain, italic, bold, each
//     horizontal and vertical justification), a line with LS, one with LC and one with SL, an area with AC and LS
//     and one with AP and LC.
// The list files are written by the test writer into a temporary folder and loaded by the stores.
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/PinMarkers.h"
#include "base/FileSystem.h"
#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/CORLyr.h"
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeLayer.h"
#include "overlays/NoticeStore.h"
#include "render/ChartView.h"
#include "render/TrackingLayer.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tests/support/writers/RouteListWriter.h"
#include "ui/CompositeStyles.h"

namespace Velkor {

namespace {

constexpr double kSceneScale = 20000.0;

constexpr std::string_view kPointStyles =
    R"json([{"name":"Buoy","inst":"SY(BOYLAT13)"},{"name":"Light","inst":"SY(LIGHTS13,135)"},
            {"name":"Text only","inst":""}])json";
constexpr std::string_view kLineStyles =
    R"json([{"name":"Dashed","inst":"LS(DASH,2,CHMGD)"},{"name":"Fairway","inst":"LC(NAVARE51)"},
            {"name":"Wide","inst":"SL(4,CHRED,BUTT,MITER)"}])json";
constexpr std::string_view kAreaStyles =
    R"json([{"name":"Filled","inst":"AC(CHYLW,96);LS(SOLD,1,CHGRF)"},
            {"name":"Patterned","inst":"AP(DIAMOND1);LC(CTNARE51)"}])json";

std::string& SceneFolder()
{
    static std::string folder;
    return folder;
}

// The pins over the view: an overlay layer that paints them as the main window does.
class PinLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& /*transform*/) override
    {
        PinMarkers::Paint(&canvas);
    }
};

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Chart centimetres of points at fractions of the view (x right, y down).
Points At(const ViewTransform& transform, std::initializer_list<std::pair<double, double>> fractions)
{
    Points points;
    for (const auto& [fx, fy] : fractions) {
        double x = 0.0;
        double y = 0.0;
        transform.ScreenToWorld(transform.x + transform.width * fx, transform.y + transform.height * fy, x, y);
        auto& point = points.emplace_back();
        MetresToCentimetres(x, y, point.first, point.second);
    }
    return points;
}

Writers::RouteListRow Row(int32_t order, int32_t prim, Points points, std::string style, std::string json = {})
{
    Writers::RouteListRow row;
    row.order = order;
    row.prim = prim;
    row.name = std::move(style);
    row.geometry = Writers::PackRouteGeometry(points);
    row.json = std::move(json);
    return row;
}

// The view's transform at the scenes' scale, and a fresh folder for the list file.
bool Prepare(ChartView& view, ViewTransform& transform)
{
    SetMainViewDisplayScale(kSceneScale);
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    std::string folder = "/tmp/helmward-notice-scene-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return false;
    }
    SceneFolder() = folder;
    return true;
}

bool SetUpNotices(ChartView& view)
{
    ViewTransform t;
    if (!Prepare(view, t)) {
        return false;
    }
    const std::string path = SceneFolder() + "/" + std::string(kNoticeFileName);
    const std::vector<Writers::RouteListRow> rows = {
        Row(1, 1, At(t, {{0.15, 0.25}}), {}, "Buoy moved 50 m north"),
        Row(2, 1, At(t, {{0.30, 0.70}, {0.40, 0.72}}), {}, "Two wrecks"),
        Row(3, 2, At(t, {{0.55, 0.15}, {0.70, 0.30}, {0.92, 0.28}}), {}, "Cable laying"),
        Row(4, 3, At(t, {{0.55, 0.55}, {0.85, 0.55}, {0.85, 0.90}, {0.70, 0.80}, {0.55, 0.90}}), {}, "Exercise area"),
    };
    if (!Writers::WriteRouteList(path, rows)) {
        return false;
    }
    TheNoticeStore().Load(path);
    InstallNoticeStore(&TheNoticeStore());
    AddViewOverlay(view.rasterLayers, std::make_shared<NoticeLayer>());
    AddViewOverlay(view.overlayLayers, std::make_shared<PinLayer>());
    return true;
}

bool SetUpCorrections(ChartView& view)
{
    ViewTransform t;
    if (!Prepare(view, t) || !ParseCompositeStyles(PointMarkStyles(), kPointStyles) ||
        !ParseCompositeStyles(LineMarkStyles(), kLineStyles) || !ParseCompositeStyles(AreaMarkStyles(), kAreaStyles)) {
        return false;
    }
    const std::string path = SceneFolder() + "/" + std::string(kCorrectionFileName);
    std::vector<Writers::RouteListRow> rows;
    struct Label {
        const char* text;
        bool italic;
        bool bold;
        uint8_t horizontal;
        uint8_t vertical;
    };
    const Label labels[] = {
        {"Left top", false, false, 0, 0},   {"Centre middle", true, false, 1, 2}, {"Right bottom", false, true, 2, 1},
        {"新灯浮", false, true, 0, 2},        {"Italic bold", true, true, 1, 1},
    };
    int32_t order = 1;
    for (size_t k = 0; k < std::size(labels); ++k) {
        const Label& l = labels[k];
        Writers::RouteListRow row = Row(order++, 1, At(t, {{0.10 + 0.17 * static_cast<double>(k), 0.12}}),
                                        k % 2 == 0 ? "Buoy" : "Light");
        row.reserved2 = Writers::PackCorrectionText(l.text, 10.0f, l.italic, l.bold, l.horizontal, l.vertical, 1, 0);
        rows.push_back(row);
    }
    Writers::RouteListRow textOnly = Row(order++, 1, At(t, {{0.10, 0.30}}), "Text only");
    textOnly.reserved2 = Writers::PackCorrectionText("Text without a symbol", 12.0f, false, false, 0, 2, 0, 0);
    rows.push_back(textOnly);
    rows.push_back(Row(order++, 2, At(t, {{0.08, 0.45}, {0.30, 0.40}, {0.45, 0.50}}), "Dashed"));
    rows.push_back(Row(order++, 2, At(t, {{0.08, 0.60}, {0.30, 0.55}, {0.45, 0.65}}), "Fairway"));
    rows.push_back(Row(order++, 2, At(t, {{0.08, 0.75}, {0.30, 0.70}, {0.45, 0.80}}), "Wide"));
    rows.push_back(Row(order++, 3, At(t, {{0.55, 0.40}, {0.90, 0.40}, {0.90, 0.60}, {0.55, 0.60}}), "Filled"));
    rows.push_back(Row(order++, 3, At(t, {{0.55, 0.68}, {0.90, 0.68}, {0.80, 0.92}, {0.60, 0.92}}), "Patterned"));
    if (!Writers::WriteRouteList(path, rows)) {
        return false;
    }
    TheCorrectionStore().Load(path);
    AddViewOverlay(view.rasterLayers, std::make_shared<CORLyr>());
    return true;
}

void TearDown()
{
    InstallNoticeStore(nullptr);
    TheNoticeStore().Clear();
    TheCorrectionStore().Clear();
    FreeCompositeStyles(PointMarkStyles());
    FreeCompositeStyles(LineMarkStyles());
    FreeCompositeStyles(AreaMarkStyles());
    if (!SceneFolder().empty()) {
        DeletePath(Utf8ToWide(SceneFolder()));
        SceneFolder().clear();
    }
}

}  // namespace

void AddNoticeScenes(std::vector<OverlayScene>& scenes)
{
    AddDayAndNightScenes(scenes, "notices", &SetUpNotices, &TearDown);
    AddDayAndNightScenes(scenes, "corrections", &SetUpCorrections, &TearDown);
}

}  // namespace Velkor
