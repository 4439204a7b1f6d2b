// Draws a data source whose style blobs and geometry blobs are arbitrary bytes, through both data-source passes and
// the recording painters with the built-in presentation library. The input is one flags byte (bit 0: texts avoid each
// other, bit 1: labels are clipped to the view, bit 2: a view turned by 30 degrees), a 16-bit little-endian length and
// that many bytes of the layers' STYLE blob, a 16-bit length and that many bytes of every feature's VELKOR_STYLE blob,
// and the rest: every line and area feature's geometry blob. The file is written once (a point, a line and an area
// layer with per-feature styles, and a point and a line layer without) and its blobs are replaced for each input.
// Nothing may read out of bounds, crash or leak, and the label list stays within the texts the styles can give.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/PixelSize.h"
#include "base/SqliteBase.h"
#include "base/ViewMatrix.h"
#include "chart/DataSource.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/DataSourceDrawing.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/support/writers/DataSourceWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::Writers;

constexpr int32_t kView = 256;
constexpr int kMaxLabels = 100000;

std::shared_ptr<TestSupport::PainterCallLog> theLog;
std::string thePath;
DataSource* theSource = nullptr;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void RemoveFile()
{
    if (theSource != nullptr) {
        theSource->Close();
    }
    std::remove(thePath.c_str());
}

WriterLayer Layer(const char* name, uint8_t kind, bool perFeature, WriterShape shape)
{
    WriterLayer layer;
    layer.name = name;
    layer.kind = kind;
    layer.fields = {{"NAME", 4}, {"DEPTH", 3}, {"ORIENT", 3}};
    WriterFeature feature{0, std::move(shape), {std::string("Name"), 12.5, 45.0}};
    if (perFeature) {
        layer.fields.push_back({"VELKOR_STYLE", 5});
        feature.values.emplace_back(std::vector<uint8_t>{});
    }
    layer.features = {feature};
    return layer;
}

bool Setup()
{
    PresentationLibraryHooks hooks;
    hooks.createPainters = [](const PresentationLibrary& library) {
        theLog = TestSupport::InstallRecordingPainters(library, 0.25f);
        return theLog != nullptr;
    };
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    StorePixelSizeMm(0.25f);

    // The features lie across the middle of the view: chart units 0 to 25600 both ways.
    const WriterShape point{1, {}, {{12800, 12800}}};
    const WriterShape line{2, {}, {{0, 12800}, {25600, 12800}}};
    const WriterShape area{3, {}, {{0, 0}, {25600, 0}, {25600, 25600}, {0, 25600}, {0, 0}}};
    WriterDataSource file;
    file.layers = {Layer("P", 1, true, point), Layer("L", 2, true, line), Layer("A", 3, true, area),
                   Layer("Q", 1, false, point), Layer("M", 2, false, line)};
    thePath = "/tmp/helmward-fuzz-data-source-" + std::to_string(getpid()) + ".zde";
    static DataSource source;
    if (!WriteDataSource(thePath, file) || !source.Open(thePath)) {
        return false;
    }
    theSource = &source;
    std::atexit(RemoveFile);
    // The blobs change for every input: no waiting for the disk.
    return source.Exec("PRAGMA synchronous=OFF") && source.Exec("PRAGMA journal_mode=MEMORY");
}

size_t Word(const uint8_t* bytes)
{
    return static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8);
}

bool Replace(const char* text, const uint8_t* bytes, size_t size)
{
    SqlStatement statement(*theSource, text);
    return statement.BindBlob(1, bytes, size) && statement.Run();
}

void SetView(bool turned)
{
    ViewTransform transform;
    transform.snapToWorldWidth = false;
    transform.width = kView;
    transform.height = kView;
    transform.scale = 1.0;
    transform.offsetX = 0.0;
    transform.offsetY = kView;
    if (turned) {
        transform.SetRotation(3000);
    }
    BuildViewMatrix(ChartViewMatrix(), transform, 2);
    const IntRect viewport{0, 0, kView, kView};
    PassViewportRect() = viewport;
    LabelAreaRect() = viewport;
    SetPolylineClipRect(viewport);
    PassWorldRect() = ChartViewMatrix().TransformRect(viewport);
    CurrentScaleDenominator() = 4000.0;
    CurrentParallelRatio() = 1.0;
    CurrentViewRotation() = turned ? 3000 : 0;
    LabelList().count = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size < 5) {
        return 0;
    }
    const uint8_t flags = data[0];
    size_t at = 1;
    const size_t styleSize = std::min<size_t>(Word(data + at), size - at - 2);
    at += 2;
    const uint8_t* style = data + at;
    at += styleSize;
    if (size - at < 2) {
        return 0;
    }
    const size_t ownSize = std::min<size_t>(Word(data + at), size - at - 2);
    at += 2;
    const uint8_t* own = data + at;
    at += ownSize;
    const uint8_t* geometry = data + at;
    const size_t geometrySize = size - at;

    Check(theSource->Exec("BEGIN"));
    Check(Replace("UPDATE VELKOR_REGISTRY SET STYLE=? WHERE NAME<>'VELKOR_META'", style, styleSize));
    for (const char* table : {"P", "L", "A"}) {
        const std::string text = std::string("UPDATE `") + table + "` SET VELKOR_STYLE=?";
        Check(Replace(text.c_str(), own, ownSize));
    }
    for (const char* table : {"L", "A", "M"}) {
        const std::string text = std::string("UPDATE `") + table + "` SET VELKOR_GE=?";
        Check(Replace(text.c_str(), geometry, geometrySize));
    }
    Check(theSource->Exec("COMMIT"));

    PortrayalSettings& settings = CurrentPortrayalSettings();
    settings.DeclutterTexts = (flags & 1) != 0;
    settings.ClipLabelsToView = (flags & 2) != 0;
    SetView((flags & 4) != 0);
    SymbolMarginPainter() = TheChartPainter();
    DrawDataSourceGeometry(*theSource);
    SymbolMarginPainter() = nullptr;
    DrawDataSourceLabels(*theSource);
    Check(LabelList().count >= 0 && LabelList().count <= kMaxLabels);
    theLog->Clear();
    return 0;
}
