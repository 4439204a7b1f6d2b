// Writes a copy of a compiled chart folder with a sample data source over one of its cells: "SAMPLE.zde", listed in
// the copy's catalogue as the most detailed entry (usage band 6, no coverage of its own) over the cell's extent, so
// that every tool that draws a chart folder (helmward_cell_picture, the chart engine) draws it over the cells:
//
//   helmward_data_source_sample <chart folder> <cell name> <output folder>
//
// Its layers, placed by fractions of the cell's extent: buoys turned by a field with their names, two of them with a
// style of their own and one with a per-feature style that draws nothing on a point (it falls back to the layer's);
// marks without a style (the default symbol) labelled by a depth through a format; a route of two parts, dashed, with
// its name on each long part; a line without a style (the default red line); a zone with a pattern and a complex
// boundary and its name; an area without a style (the default yellow fill and grey outline); a layer above its SCAMIN
// that is never drawn at the picture's scale; and, in the top-left corner, the same name four times close together,
// of which overlap avoidance keeps one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartSet.h"
#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/Instructions.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "tests/support/writers/CellCatalogWriter.h"
#include "tests/support/writers/DataSourceWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::Writers;

class Sample {
public:
    Sample(const PresentationLibrary& library, const DoubleRect& extent) : library_(library), extent_(extent) {}

    // A point at fractions of the extent (0, 0 the south-west corner), in centimetres.
    WriterPoint At(double fx, double fy) const
    {
        return {static_cast<int32_t>((extent_.x1 + fx * (extent_.x2 - extent_.x1)) * 100.0),
                static_cast<int32_t>((extent_.y1 + fy * (extent_.y2 - extent_.y1)) * 100.0)};
    }
    WriterShape Point(double fx, double fy) const { return {1, {}, {At(fx, fy)}}; }
    WriterShape Line(std::vector<std::pair<double, double>> points, std::vector<int32_t> parts = {}) const
    {
        WriterShape shape{2, std::move(parts), {}};
        for (const auto& [fx, fy] : points) {
            shape.points.push_back(At(fx, fy));
        }
        return shape;
    }
    WriterShape Box(double fx1, double fy1, double fx2, double fy2) const
    {
        return {3, {}, {At(fx1, fy1), At(fx2, fy1), At(fx2, fy2), At(fx1, fy2), At(fx1, fy1)}};
    }

    // A STYLE blob of an S-52 instruction text, with the texts of the extended style form appended.
    std::vector<uint8_t> Style(const char* s52, const char* extended = "") const
    {
        InstList list;
        ParseS52Instructions(s52, library_, list);
        ParseStyleInstructions(extended, library_, list);
        std::vector<uint8_t> bytes;
        list.Encode(bytes, library_);
        return PackStyle(bytes);
    }

private:
    const PresentationLibrary& library_;
    DoubleRect extent_;
};

WriterLayer Layer(std::string name, uint8_t kind)
{
    WriterLayer layer;
    layer.name = std::move(name);
    layer.kind = kind;
    return layer;
}

WriterDataSource MakeSample(const Sample& s)
{
    // Texts of the extended form: text, size, justification, style, weight, wrap, offsets, halo, halo colour,
    // colour, group.
    const char* nameText = "TX(NAME,11,1,3,2,0,0,0,2,1,CHWHT,CHBLK,21)";

    WriterLayer buoys = Layer("BUOYS", 1);
    buoys.fields = {{"NAME", 4}, {"ORIENT", 3}, {"VELKOR_STYLE", 5}};
    buoys.style = s.Style("SY(BOYLAT13,ORIENT)", nameText);
    buoys.features = {
        {0, s.Point(0.30, 0.62), {std::string("North Buoy"), 0.0, std::monostate{}}},
        {0, s.Point(0.40, 0.62), {std::string("Turned Buoy"), 45.0, std::monostate{}}},
        {0, s.Point(0.50, 0.62), {std::string("Own Style"), 0.0, s.Style("SY(BOYLAT14)", nameText)}},
        {0, s.Point(0.60, 0.62), {std::string("Line Style"), 90.0, s.Style("LS(SOLD,2,CHRED)", nameText)}},
    };

    WriterLayer marks = Layer("MARKS", 1);
    marks.fields = {{"DEPTH", 3}};
    marks.style = s.Style("", "TE('%.1f m',DEPTH,10,3,2,0,0,0,2,0,1,CHWHT,CHMGD,21)");
    marks.features = {{0, s.Point(0.30, 0.45), {12.345}}, {0, s.Point(0.45, 0.45), {7.0}}};

    WriterLayer route = Layer("ROUTE", 2);
    route.fields = {{"NAME", 4}};
    route.style = s.Style("LS(DASH,3,CHMGD)", "TX(NAME,10,1,1,0,0,0,0,0,1,CHWHT,CHMGD,21)");
    route.features = {{0,
                       s.Line({{0.15, 0.30}, {0.45, 0.30}, {0.55, 0.20}, {0.70, 0.20}, {0.72, 0.22}}, {3, 2}),
                       {std::string("Route A")}}};

    WriterLayer plainLine = Layer("PLAIN_LINE", 2);
    plainLine.features = {{0, s.Line({{0.15, 0.12}, {0.60, 0.12}}), {}}};

    WriterLayer zones = Layer("ZONES", 3);
    zones.fields = {{"NAME", 4}};
    zones.style = s.Style("AP(DIAMOND1);LC(CTYARE51)", "TX(NAME,12,1,2,2,0,0,0,0,1,CHWHT,CHBLK,21)");
    zones.features = {{0, s.Box(0.70, 0.40, 0.90, 0.70), {std::string("Practice Zone")}}};

    WriterLayer plainArea = Layer("PLAIN_AREA", 3);
    plainArea.features = {{0, s.Box(0.75, 0.10, 0.88, 0.25), {}}};

    WriterLayer hidden = Layer("TOO_DETAILED", 1);
    hidden.scaleMinimum = 1000;
    hidden.features = {{0, s.Point(0.5, 0.5), {}}};

    WriterLayer repeats = Layer("REPEATS", 1);
    repeats.fields = {{"NAME", 4}};
    repeats.style = s.Style("", nameText);
    for (int i = 0; i < 4; ++i) {
        repeats.features.push_back({0, s.Point(0.10 + 0.01 * i, 0.85), {std::string("Same Name")}});
    }

    WriterDataSource source;
    source.layers = {plainArea, zones, plainLine, route, marks, buoys, hidden, repeats};
    return source;
}

}  // namespace

namespace {

// Copies the chart folder's files into the output folder, then adds the entry to the copy's catalogue (its record
// count raised by one, the record appended).
bool CopyWithEntry(const std::string& from, const std::string& to, const Velkor::Writers::CatalogRecord& record)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(to, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing,
                          error);
            if (error) {
                return false;
            }
        }
    }
    const std::string catalogue = (fs::path(to) / ChartSet::kCatalogFileName).string();
    std::ifstream in(catalogue, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < Velkor::Writers::kCatalogHeaderSize) {
        return false;
    }
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) {
        count |= static_cast<uint32_t>(bytes[static_cast<size_t>(8 + i)]) << (8 * i);
    }
    ++count;
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(count >> (8 * i));
    }
    const std::vector<uint8_t> body = Velkor::Writers::CatalogRecordBody(record);
    Velkor::Writers::AppendLengthPrefixed(bytes, static_cast<uint32_t>(body.size()), body);
    return Velkor::Writers::WriteBytesToFile(catalogue, bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <chart folder> <cell name> <output folder>\n", argv[0]);
        return 2;
    }
    ChartSet chartSet(argv[1]);
    const CatalogCell* cell = chartSet.LoadCatalogFile() ? chartSet.FindCell(argv[2]) : nullptr;
    if (cell == nullptr) {
        std::fprintf(stderr, "%s: no cell %s in the catalogue\n", argv[1], argv[2]);
        return 1;
    }
    Writers::CatalogRecord record;
    record.kind = 1;
    record.usageBand = 6;
    record.transparent = 1;
    record.x1 = cell->Extent.x1;
    record.y1 = cell->Extent.y1;
    record.x2 = cell->Extent.x2;
    record.y2 = cell->Extent.y2;
    record.name = "SAMPLE";
    record.compilationScale = cell->CompilationScale;
    const std::string folder = argv[3];
    if (!CopyWithEntry(argv[1], folder, record)) {
        std::fprintf(stderr, "cannot copy %s with its catalogue into %s\n", argv[1], folder.c_str());
        return 1;
    }
    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
        return 1;
    }
    const Sample sample(*library, cell->Extent);
    std::string error;
    const std::string path = (std::filesystem::path(folder) / "SAMPLE.zde").string();
    const bool written = WriteDataSource(path, MakeSample(sample), &error);
    FreePresentationLibraryGlobals();
    if (!written) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
