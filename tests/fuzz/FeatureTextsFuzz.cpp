// Runs the feature texts and the light, topmark, restriction, shoreline and position-quality procedures over
// arbitrary attribute values and TE formats. The input is text: the first line is a TE format, each further line
// "ACRONYM=value" gives an attribute (acronyms of the built-in dictionary), and the lines "SECTORS=a,b,..." (the
// sector pairs of the light's position), "FLOAT=n" (the topmark's floating byte) and "EDGES=f,f,..." (the edge flag
// bytes of the line and area) shape the feature. The feature is written as a point, a line and an area of a cell and
// read back the way the chart passes read it. Nothing may crash, read out of bounds or leak, and a formatted text
// stays within what its format and values can give.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsLights.h"
#include "portrayal/CsQuality.h"
#include "portrayal/CsRestrictions.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/FeatureTexts.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "tests/support/writers/ZncWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::Writers;

constexpr size_t kMaxEdges = 16;
constexpr size_t kMaxSectors = 16;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool Setup()
{
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    CreateDrawItemPool();
    return true;
}

std::vector<double> Numbers(std::string_view text)
{
    std::vector<double> numbers;
    std::string copy(text);
    const char* at = copy.c_str();
    while (*at != '\0' && numbers.size() < 2 * kMaxSectors) {
        char* end = nullptr;
        const double value = std::strtod(at, &end);
        if (end == at) {
            ++at;
            continue;
        }
        numbers.push_back(value);
        at = end;
    }
    return numbers;
}

struct Input {
    std::string format;
    std::vector<std::string> acronyms;
    std::vector<ZncAttribute> attributes;
    std::vector<std::pair<double, double>> sectors;
    int floating = -1;
    std::vector<uint8_t> edgeFlags;
    size_t valueBytes = 0;
};

Input Parse(std::string_view text, const S57Dictionary& dictionary)
{
    Input input;
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            input.format = std::string(line);
            first = false;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "SECTORS") {
            const std::vector<double> numbers = Numbers(value);
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
                input.sectors.emplace_back(numbers[i], numbers[i + 1]);
            }
        } else if (key == "FLOAT") {
            input.floating = std::atoi(std::string(value).c_str()) & 0xFF;
        } else if (key == "EDGES") {
            for (double flags : Numbers(value)) {
                if (input.edgeFlags.size() < kMaxEdges) {
                    input.edgeFlags.push_back(flags >= 0.0 && flags < 256.0 ? static_cast<uint8_t>(flags) : uint8_t{0});
                }
            }
        } else if (const S57Attribute* attribute = dictionary.FindAttribute(key)) {
            input.acronyms.emplace_back(key);
            input.attributes.push_back({attribute->code, std::string(value.substr(0, 0xFFF0))});
            input.valueBytes += value.size();
        }
    }
    if (input.edgeFlags.empty()) {
        input.edgeFlags = {0};
    }
    return input;
}

ZncCell MakeCell(const Input& input)
{
    ZncCell cell;
    for (size_t i = 0; i < input.edgeFlags.size(); ++i) {
        const int32_t x = static_cast<int32_t>(i) * 100;
        cell.edges.push_back({{{x, 0}, {x + 100, 100}}});
    }
    for (uint8_t geometry = 1; geometry <= 3; ++geometry) {
        ZncGroup group;
        group.objectClass = 75;
        group.geometry = geometry;
        ZncFeature feature;
        feature.x = 500;
        feature.y = 500;
        feature.entryFlags = input.edgeFlags[0];
        feature.attributes = input.attributes;
        if (geometry != 1) {
            for (size_t i = 0; i < input.edgeFlags.size(); ++i) {
                feature.edges.push_back({static_cast<int32_t>(i), input.edgeFlags[i]});
            }
        }
        if (!input.sectors.empty()) {
            FeatureValueItems(input.sectors).Serialise(feature.valueBlock);
        } else if (input.floating >= 0) {
            FeatureValueByte(static_cast<uint8_t>(input.floating)).Serialise(feature.valueBlock);
        }
        group.features.push_back(std::move(feature));
        cell.groups.push_back(std::move(group));
    }
    return cell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr || size > 1 << 16) {
        return 0;
    }
    const Input input = Parse(std::string_view(reinterpret_cast<const char*>(data), size), *dictionary);
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(MakeCell(input), &layout);
    ZNCFile cell;
    Check(cell.OpenMemory(bytes.data(), bytes.size()));
    PointBuffer points;
    CellReadState state(points);
    CurrentFeature& feature = state.currentFeature;
    Check(cell.ReadFeatureRecord(layout.groups[0].features[0].recordOffset, feature));

    // Texts.
    std::string text;
    for (const std::string& acronym : input.acronyms) {
        text.clear();
        TextAttributeValue(feature, acronym, text);
    }
    InstTE expression;
    expression.text = input.format;
    expression.attributes = input.acronyms;
    text.clear();
    FormatTextExpression(feature, expression, text);
    // Every conversion adds at most 31 characters or one whole value.
    Check(text.size() <= input.format.size() + input.format.size() / 2 * 31 + input.valueBytes * input.format.size());
    InstTX literal;
    literal.text = input.format;
    text.clear();
    TextInstructionValue(feature, literal, text);

    // Point procedures.
    InstList list;
    CsLights(feature, list);
    for (size_t i = 0; i < list.Count(); ++i) {
        if (list.At(i).Kind() == InstKind::SEC) {
            const auto& sector = static_cast<const InstSEC&>(list.At(i));
            Check(sector.sectorStart >= 0.0f && sector.sectorStart <= 360.0f);
            Check(sector.sectorEnd >= sector.sectorStart && sector.sectorEnd <= 720.0f);
            Check(sector.arcRadius == 20 || sector.arcRadius == 25);
        }
    }
    CsLitdsn(feature, text);
    CsTopmar(feature);
    std::array<bool, 32> restrictions{};
    const S57Attribute* restrn = dictionary->FindAttribute("RESTRN");
    feature.AttrIntList(restrn != nullptr ? restrn->code : 0, restrictions);
    CsRestrn(restrictions);
    CurrentPointEntry().flags = input.edgeFlags[0];
    CsQuaposPoint(state, 1);

    // Line and area procedures.
    S57DrawC& first = FirstPassDrawList();
    S57DrawT& second = SecondPassDrawList();
    first.SetCurrentCell(&cell, &state);
    second.SetCurrentCell(&cell, &state);
    const ZncLayout::Feature& line = layout.groups[1].features[0];
    Check(state.currentLineGeometry.Read(cell, line.geometryOffset, line.geometrySize));
    Check(cell.ReadFeatureRecord(line.recordOffset, feature));
    InstSY own;
    const InstBS* ownInstructions[] = {&own};
    for (S57Draw* builder : {static_cast<S57Draw*>(&first), static_cast<S57Draw*>(&second)}) {
        CsSlcons(*builder, 5, ownInstructions, line.recordOffset);
        CsQualin(*builder, 30, 5, {}, line.recordOffset);
    }
    const ZncLayout::Feature& area = layout.groups[2].features[0];
    Check(state.currentAreaGeometry.Read(cell, area.geometryOffset, area.geometrySize));
    Check(cell.ReadFeatureRecord(area.recordOffset, feature));
    uint8_t priority = 3;
    InstList centre;
    CsResareArea(second, centre, priority);
    Check(priority == 3 || priority == 6);
    CsSlconsArea(second, priority);
    CsQuaposPoint(state, 3);

    std::vector<EdgeRecord*> edges;
    second.EdgeRecordsInDrawingOrder(edges);
    // Every edge of the map is drawn, and each list on a shared edge once.
    Check(edges.size() >= second.Edges().Size());
    std::vector<EdgeRecord*> distinct(edges);
    std::sort(distinct.begin(), distinct.end());
    Check(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());
    first.Clear();
    second.Clear();
    CurrentPointEntry() = ZNCFile::PointEntry{};
    return 0;
}
