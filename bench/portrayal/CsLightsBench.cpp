// The light procedures and feature texts per feature, with the built-in library and dictionary: a sector light
// beside a wider sector (the arc test walks the value block), an all-round light's description, a TE format with a
// floating-point conversion, and a list of seabed natures.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/Instructions.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsLights.h"
#include "portrayal/FeatureTexts.h"
#include "portrayal/PortrayalGlobals.h"
#include "tests/support/ZncWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

// A cell of one light with the attributes (by acronym of the built-in dictionary), read back.
class LightCell {
public:
    // Writes the one feature into a cell image with WriteZncCell and reads it back through
    // ZNCFile, so the benchmarks work on a record decoded by the real reader. Failures don't
    // throw: they collect in ok_, and Feature() holds usable data only when Ok() is true.
    LightCell(const std::vector<std::pair<std::string, std::string>>& attributes,
              std::vector<std::pair<double, double>> sectors)
        : state_(points_)
    {
        // A function-local static, so the library is loaded by the first LightCell and shared by
        // the later ones; a failed load is remembered too and not tried again.
        static const bool loaded = [] {
            PresentationLibraryHooks hooks;
            AddPortrayalHooks(hooks);
            LoadPresentationLibrary(hooks);
            return CurrentS57Dictionary() != nullptr;
        }();
        ok_ = loaded;
        ZncCell cell;
        ZncGroup group;
        // The class and geometry are the same whatever attributes are passed, so the ORIENT,
        // OBJNAM and NATSUR cases are also carried by this class of feature.
        group.objectClass = 75;
        group.geometry = 1;
        ZncFeature feature;
        for (const auto& [acronym, value] : attributes) {
            const S57Attribute* attribute = loaded ? CurrentS57Dictionary()->FindAttribute(acronym) : nullptr;
            // An acronym the dictionary doesn't know is left out and clears ok_ for good, so a
            // misspelt name skips the benchmark instead of timing a feature with fewer attributes.
            ok_ = ok_ && attribute != nullptr;
            if (attribute != nullptr) {
                feature.attributes.push_back({attribute->code, value});
            }
        }
        // With no sectors the value block stays empty.
        if (!sectors.empty()) {
            FeatureValueItems(std::move(sectors)).Serialise(feature.valueBlock);
        }
        group.features.push_back(feature);
        cell.groups.push_back(group);
        ZncLayout layout;
        bytes_ = WriteZncCell(cell, &layout);
        // The && order matters: the record is read, at the offset the writer reported in layout,
        // only once the file has opened.
        ok_ = ok_ && file_.OpenMemory(bytes_.data(), bytes_.size()) &&
              file_.ReadFeatureRecord(layout.groups[0].features[0].recordOffset, state_.currentFeature);
    }

    bool Ok() const { return ok_; }
    const CurrentFeature& Feature() const { return state_.currentFeature; }

private:
    // Declared before file_ and so destroyed after it, which keeps the buffer given to OpenMemory
    // in place for the file's whole life.
    std::vector<uint8_t> bytes_;
    ZNCFile file_;
    // Must stay ahead of state_, whose constructor takes it: members are initialised in
    // declaration order.
    PointBuffer points_;
    CellReadState state_;
    bool ok_ = false;
};

void BM_CsLightsSector(benchmark::State& state)
{
    // The light's own sector runs from 300 through north to 60, 120 degrees wide. Of the listed
    // pairs, 270 to 90 spans 180 degrees and contains it, 100 to 200 lies clear of it, and 0 to
    // 180 overlaps its part from 0 to 60.
    const LightCell cell({{"COLOUR", "1,3"}, {"SECTR1", "300"}, {"SECTR2", "60"}, {"VALNMR", "12"}},
                         {{270, 90}, {100, 200}, {1.7e308, 1.7e308}, {0, 180}});
    if (!cell.Ok()) {
        state.SkipWithError("no light");
        return;
    }
    for (auto _ : state) {
        // A new list each pass, so instructions don't pile up over the iterations; its
        // construction and destruction are part of the time.
        InstList list;
        CsLights(cell.Feature(), list);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsLightsSector);

void BM_CsLitdsn(benchmark::State& state)
{
    const LightCell cell({{"CATLIT", "1"},
                          {"LITCHR", "2"},
                          {"SIGGRP", "(2)(1)"},
                          {"COLOUR", "1"},
                          {"SIGPER", "10"},
                          {"HEIGHT", "15.5"},
                          {"VALNMR", "12"},
                          {"STATUS", "2"}},
                         {});
    if (!cell.Ok()) {
        state.SkipWithError("no light");
        return;
    }
    std::string text;
    for (auto _ : state) {
        CsLitdsn(cell.Feature(), text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsLitdsn);

void BM_FormatTextExpression(benchmark::State& state)
{
    const LightCell cell({{"ORIENT", "45"}, {"OBJNAM", "Pier 3"}}, {});
    if (!cell.Ok()) {
        state.SkipWithError("no light");
        return;
    }
    InstTE expression;
    // The attributes match the conversions in order: %s takes OBJNAM and %03.0lf takes ORIENT,
    // which by printf's rules turns 45 into 045.
    expression.text = "'%s %03.0lf deg'";
    expression.attributes = {"OBJNAM", "ORIENT"};
    std::string text;
    for (auto _ : state) {
        // Each pass starts from an empty string, while clear() normally keeps the storage, so
        // later passes seldom pay for an allocation.
        text.clear();
        FormatTextExpression(cell.Feature(), expression, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatTextExpression);

void BM_NatsurText(benchmark::State& state)
{
    const LightCell cell({{"NATSUR", "4,1,17,9,6"}}, {});
    if (!cell.Ok()) {
        state.SkipWithError("no light");
        return;
    }
    std::string text;
    for (auto _ : state) {
        text.clear();
        TextAttributeValue(cell.Feature(), "NATSUR", text);
        benchmark::DoNotOptimize(text.data());
    }
    // One item is the whole list of five codes, not a single code.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NatsurText);

}  // namespace
