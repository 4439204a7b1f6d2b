/*
 * Turns one S-57 dataset into the bytes of a cell, a catalogue record and a report. CompileCell
 * builds a model of the dataset, matches its features against the look-up tables and groups those
 * that agree in class, geometry, SCAMIN and portrayal record numbers. RecordSet hands out these
 * numbers during grouping, so its block is complete only once the features have been matched.
 * Edges are numbered before the features that refer to them are written, and each group is sorted
 * along a Hilbert curve. A bad attribute is reported and compiling goes on; a model without
 * features or extent ends it.
 */
#include "tools/cell-compiler/CellCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <tuple>

#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "tests/support/writers/ZncWriter.h"
#include "tools/cell-compiler/CellModel.h"
#include "tools/cell-compiler/DerivedValues.h"
#include "tools/cell-compiler/LookupTable.h"
#include "tools/cell-compiler/S57Schema.h"

namespace Velkor::Compiler {

namespace {

// Lower limit of the date stamp, written as year, month and day digits; it also stands in when a
// dataset has no usable date.
constexpr int32_t kFirstReferenceDate = 20170811;

// Position along a Hilbert curve of order 16 over the cell's extent.
uint64_t HilbertKey(const IntRect& extent, const IntRect& box)
{
    // Added as doubles, since the sum of two large 32-bit coordinates could overflow.
    const double cx = (static_cast<double>(box.x1) + box.x2) / 2.0;
    const double cy = (static_cast<double>(box.y1) + box.y2) / 2.0;
    // At least 1, so an extent without width or height does not lead to a division by zero.
    const double w = std::max(1.0, static_cast<double>(extent.x2) - extent.x1);
    const double h = std::max(1.0, static_cast<double>(extent.y2) - extent.y1);
    constexpr uint32_t n = 1u << 16;
    auto cell = [&](double v, double origin, double size) {
        const double t = std::clamp((v - origin) / size, 0.0, 1.0);
        // A centre on the far edge gives t = 1 and so 65536, one past the last cell; the minimum
        // brings it back to 65535.
        return std::min<uint32_t>(n - 1, static_cast<uint32_t>(t * n));
    };
    uint32_t x = cell(cx, extent.x1, w);
    uint32_t y = cell(cy, extent.y1, h);
    uint64_t d = 0;
    // Goes from the largest quadrant to the smallest. Each step adds s * s cells for every
    // quadrant the curve passes first; the order for (rx, ry) is (0,0), (0,1), (1,1), (1,0).
    for (uint32_t s = n / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                // x can be s or more here, and the unsigned subtraction then wraps. Later steps
                // test only the bits below s, and those are right: with s = 4 and x = 6 the low
                // two bits give 1, the mirror image of 2 within 0 to 3.
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// A missing or empty value gives 0, and so does text that does not start with a number. Reading
// stops at the first character that does not belong to the number.
int32_t ParseInt(const std::string* text)
{
    if (text == nullptr || text->empty()) {
        return 0;
    }
    return static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10));
}

// Turns look-up rows into portrayal records, each distinct record once, numbered from 1 in order of first use.
class RecordSet {
public:
    RecordSet(const LookupTable& lookups, const PresentationLibrary& library, MissingDrawings& missing)
        : lookups_(lookups), library_(library), missing_(missing)
    {
    }

    // Records of anchorages are kept apart from equal records of other classes: the cell reader adds the
    // anchorage's name text to the records that anchorage groups name.
    int32_t NumberOf(int32_t row, bool anchorage)
    {
        // A negative row means that no look-up matched. Record numbers start at 1, which leaves 0
        // free for "no record".
        if (row < 0) {
            return 0;
        }
        // Each pair of row and anchorage flag is parsed once; later features with the same pair
        // take the number from here.
        const auto known = byRow_.find({row, anchorage});
        if (known != byRow_.end()) {
            return known->second;
        }
        const DaiLookup& lookup = lookups_.Rows()[static_cast<size_t>(row)];
        auto record = std::make_unique<PortrayalRecord>();
        record->displayPriority = static_cast<uint8_t>(std::clamp(lookup.displayPriority, 0, 255));
        record->radar = RadarByte(lookup.radar);
        record->displayCategory = DisplayCategory(lookup.category);
        record->viewingGroup = lookup.viewingGroup;
        std::vector<std::string> missing;
        ParseS52Instructions(lookup.instructions, library_, record->instructions, &missing);
        // Drawings the library lacks are noted under the object class that asked for them, and the
        // record is still made.
        for (const std::string& drawing : missing) {
            missing_[drawing].insert(lookup.objectClass);
        }
        // Records are compared by their encoded bytes, so rows that differ only in what the
        // encoding leaves out share one number.
        std::vector<uint8_t> bytes;
        AppendPortrayalRecord(bytes, *record, library_);
        int32_t number = 0;
        for (size_t i = 0; i < encoded_.size(); ++i) {
            if (encoded_[i] == bytes && anchorage_[i] == anchorage) {
                // Numbers are positions plus one: a match with the third stored record gives 3.
                number = static_cast<int32_t>(i) + 1;
                break;
            }
        }
        if (number == 0) {
            encoded_.push_back(std::move(bytes));
            anchorage_.push_back(anchorage);
            number = static_cast<int32_t>(encoded_.size());
        }
        byRow_[{row, anchorage}] = number;
        return number;
    }

    // Joins the records in the order of their numbers. Nothing else in the block carries a number,
    // so the order of encoded_ must not change once numbers have been given out.
    std::vector<uint8_t> Block() const
    {
        std::vector<uint8_t> block;
        for (const auto& bytes : encoded_) {
            block.insert(block.end(), bytes.begin(), bytes.end());
        }
        return block;
    }

    int32_t Count() const { return static_cast<int32_t>(encoded_.size()); }

private:
    // The three references must outlive the set; missing_ is also written to, by NumberOf.
    const LookupTable& lookups_;
    const PresentationLibrary& library_;
    MissingDrawings& missing_;
    std::map<std::pair<int32_t, bool>, int32_t> byRow_;
    // Runs in step with anchorage_: entry i of both describes record i + 1, so they have to grow
    // together.
    std::vector<std::vector<uint8_t>> encoded_;
    std::vector<bool> anchorage_;
};

// Features with equal keys share a group. The comparison goes through the members in the order
// declared, and the map in CompileCell follows it, so reordering them changes the order of groups
// in the cell.
struct GroupKey {
    int32_t objectClass;
    uint8_t geometry;
    int32_t scale;
    int32_t primary;
    int32_t alternate;
    friend auto operator<=>(const GroupKey&, const GroupKey&) = default;
};

// Packs the name into eight bytes, low byte first: four of number, then two each of subdivision
// and agency. A number of 0x01020304 becomes 04 03 02 01.
std::array<uint8_t, 8> KeyBytes(const S57Name& name)
{
    std::array<uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(name.number >> (8 * i));
    }
    bytes[4] = static_cast<uint8_t>(name.subdivision);
    bytes[5] = static_cast<uint8_t>(name.subdivision >> 8);
    bytes[6] = static_cast<uint8_t>(name.agency);
    bytes[7] = static_cast<uint8_t>(name.agency >> 8);
    return bytes;
}

}  // namespace

// Takes the later of update and issue date, but never less than the lower limit.
int32_t CellDateStamp(const S57Dataset& dataset)
{
    int32_t stamp = 0;
    for (const std::string* date : {&dataset.updateDate, &dataset.issueDate}) {
        // Only a string of exactly eight digits counts, which keeps blank or partial dates out and
        // always fits 32 bits. As the year comes first, the larger number is the later date.
        if (date->size() == 8 && date->find_first_not_of("0123456789") == std::string::npos) {
            stamp = std::max(stamp, static_cast<int32_t>(std::strtol(date->c_str(), nullptr, 10)));
        }
    }
    return std::max(stamp, kFirstReferenceDate);
}

// Only the capital letter O gives 1; any other character, a blank included, gives 0.
uint8_t RadarByte(char radar)
{
    return radar == 'O' ? 1 : 0;
}

// The names must match exactly, so a name in another case or spelling also ends up as 3.
uint8_t DisplayCategory(const std::string& category)
{
    if (category == "DISPLAYBASE") {
        return 1;
    }
    if (category == "STANDARD") {
        return 2;
    }
    if (category == "MARINERS STANDARD") {
        return 4;
    }
    if (category == "MARINERS OTHER") {
        return 5;
    }
    return 3;  // OTHER, and rows that name none
}

// Returns false only when the model has no features or no extent; the report is then filled but
// the cell is left as it was. The look-ups, library and schema of the context are used without a
// check, so they must be set.
bool CompileCell(const S57Dataset& dataset, const CompileContext& context, CompiledCell& cell, CellReport& report)
{
    report = CellReport();
    report.name = dataset.name;
    report.featuresRead = static_cast<int32_t>(dataset.features.size());
    for (const std::string& message : dataset.messages) {
        report.problems.push_back("S-57 driver: " + message);
    }

    CellModel model = BuildCellModel(dataset);
    report.problems.insert(report.problems.end(), model.problems.begin(), model.problems.end());
    if (model.features.empty() || !model.hasExtent) {
        report.problems.push_back("no feature with a geometry the cell can hold");
        return false;
    }
    // Has to come before the derived values and the grouping: both work with positions in
    // model.features, so whatever is added must already be there.
    report.coverageAdded = AddCoverageArea(model);
    const DerivedValues derived(model);
    RecordSet records(*context.lookups, *context.library, report.missingDrawings);

    // Groups, and the features of each in Hilbert order.
    std::map<GroupKey, std::vector<size_t>> groups;
    for (size_t i = 0; i < model.features.size(); ++i) {
        const ModelFeature& feature = model.features[i];
        // Tells an absent attribute from one that is present but empty. The view points into the
        // feature's own string, which stays in place while the rows are matched.
        const AttributeValue attributes = [&feature](std::string_view acronym) -> std::optional<std::string_view> {
            const std::string* value = feature.Attribute(std::string(acronym));
            return value != nullptr ? std::optional<std::string_view>(*value) : std::nullopt;
        };
        // A feature without SCAMIN gets scale 0. Both record numbers start at 0 and stay so where
        // no table applies.
        GroupKey key{feature.objectClass, feature.geometry, ParseInt(feature.Attribute("SCAMIN")), 0, 0};
        const LookupTable& lookups = *context.lookups;
        // Holds for anchorage points and areas only; anchorage lines share records with other
        // classes.
        const bool anchorage = feature.objectClass == ObjectClass::ACHARE && feature.geometry != 2;
        const auto number = [&](std::string_view table, char geometry) {
            return records.NumberOf(lookups.Match(table, feature.acronym, geometry, attributes), anchorage);
        };
        // Points and areas are matched in two tables, one for each way of drawing them. Lines have
        // a single table, so their alternate record stays 0.
        if (feature.geometry == 1) {
            key.primary = number(kSimplifiedTable, 'P');
            key.alternate = number(kPaperChartTable, 'P');
        } else if (feature.geometry == 2) {
            key.primary = number(kLinesTable, 'L');
        } else {
            key.primary = number(kSymbolizedBoundariesTable, 'A');
            key.alternate = number(kPlainBoundariesTable, 'A');
        }
        groups[key].push_back(i);
    }

    Writers::ZncCell out;
    out.version = 1;
    out.dateStamp = CellDateStamp(dataset);
    // Soundings are multiplied by this same factor before rounding, so a reader divides by it:
    // with a factor of 10, a depth of 12.3 is stored as 123.
    out.soundingDivisor = static_cast<uint32_t>(dataset.soundingFactor);
    out.extent = {model.extentMetres.x1, model.extentMetres.y1, model.extentMetres.x2, model.extentMetres.y2};
    out.header52 = dataset.compilationScale;
    out.header96 = dataset.edition;
    out.header100 = dataset.update;
    out.writeReferenceBlock = true;

    // Point arrays of the edges in use, by edge id.
    std::map<int32_t, int32_t> edgeIndex;
    for (const ModelFeature& feature : model.features) {
        for (const EdgeUse& use : feature.edges) {
            edgeIndex.emplace(use.edge, 0);
        }
    }
    for (auto& [id, index] : edgeIndex) {
        index = static_cast<int32_t>(out.edges.size());
        Writers::ZncEdge edge;
        // at() throws for an id without points, so each edge a feature uses must be in edgePoints.
        for (const IntPoint& p : model.edgePoints.at(id)) {
            edge.points.push_back({p.x, p.y});
        }
        out.edges.push_back(std::move(edge));
    }

    for (auto& [key, members] : groups) {
        // Neighbours on the chart end up close together in the group. The stable sort leaves
        // features with equal keys in model order, so the same input gives the same order.
        std::stable_sort(members.begin(), members.end(), [&](size_t a, size_t b) {
            return HilbertKey(model.extent, model.features[a].box) < HilbertKey(model.extent, model.features[b].box);
        });
        Writers::ZncGroup group;
        group.objectClass = key.objectClass;
        group.geometry = key.geometry;
        group.primaryRecord = key.primary;
        group.alternateRecord = key.alternate;
        group.scale = key.scale;
        // The position this group will take when it is appended at the end of the loop; the
        // references need it earlier.
        const int32_t groupIndex = static_cast<int32_t>(out.groups.size());
        for (size_t index : members) {
            const ModelFeature& feature = model.features[index];
            Writers::ZncFeature written;
            // A feature without a source was not read from the dataset: it keeps empty key bytes,
            // brings its own attributes, gets no reference and is not counted as written.
            if (feature.source != nullptr) {
                written.unread = KeyBytes(feature.source->name);
            }
            const auto& attributes = feature.source != nullptr ? feature.source->attributes : feature.ownAttributes;
            std::vector<std::pair<int32_t, std::string>> coded;
            for (const auto& [acronym, value] : attributes) {
                const int32_t code = context.schema->AttributeCode(acronym);
                // Code 0 means the schema does not know the acronym; only this attribute is
                // dropped, not the feature.
                if (code == 0) {
                    report.problems.push_back(feature.acronym + ": attribute " + acronym + " has no code; left out");
                    continue;
                }
                coded.emplace_back(code, value);
            }
            // Attributes are written by rising code; any with the same code keep their order.
            std::stable_sort(coded.begin(), coded.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [code, value] : coded) {
                if (value.size() > 65535) {
                    report.problems.push_back(feature.acronym + ": a value of attribute " + std::to_string(code) +
                                              " is longer than 65535 bytes; cut");
                    value.resize(65535);
                }
                written.attributes.push_back({code, value});
            }
            // Features without derived values get a null pointer here, and their value block stays
            // empty.
            if (std::unique_ptr<FeatureValueBlock> block = derived.ValueBlock(index)) {
                block->Serialise(written.valueBlock);
            }
            // Taken from the entries written so far, not from the count of members, because one
            // sounding feature can fill several entries.
            const int32_t featureIndex = static_cast<int32_t>(group.features.size());
            if (feature.geometry == 1 && !feature.soundings.empty()) {
                for (size_t s = 0; s < feature.soundings.size(); ++s) {
                    const ModelSounding& sounding = feature.soundings[s];
                    // Only the first sounding carries the key, attributes and value block; the
                    // others are bare entries that point back to it. Three soundings starting at
                    // entry 5 have sharedRecord -1, 5, 5.
                    Writers::ZncFeature entry = s == 0 ? written : Writers::ZncFeature();
                    entry.x = sounding.position.x;
                    entry.y = sounding.position.y;
                    entry.depth = RoundToInt32(sounding.depth * dataset.soundingFactor);
                    entry.entryFlags = SoundingEntryFlags(feature, sounding);
                    entry.sharedRecord = s == 0 ? -1 : featureIndex;
                    group.features.push_back(std::move(entry));
                    ++report.soundings;
                }
            } else if (feature.geometry == 1) {
                written.x = feature.point.x;
                written.y = feature.point.y;
                written.entryFlags = PointEntryFlags(feature);
                group.features.push_back(std::move(written));
            } else {
                written.featureFlags = GeometryFeatureFlags(feature);
                for (const EdgeUse& use : feature.edges) {
                    // Swaps the edge id of the model for its position in the edge array built
                    // above.
                    written.edges.push_back({edgeIndex.at(use.edge), EdgeFlags(model, feature, use)});
                }
                if (feature.geometry == 3) {
                    written.ringEdgeCounts = feature.ringEdgeCounts;
                }
                group.features.push_back(std::move(written));
            }
            if (feature.source != nullptr) {
                Writers::ZncReference reference;
                // Sections are 0 for single points, 1 for soundings, 2 for lines and 3 for areas;
                // the last two equal the geometry number.
                reference.section = feature.geometry == 1 ? (feature.soundings.empty() ? 0 : 1) : feature.geometry;
                reference.id = static_cast<int32_t>(feature.source->name.number);
                reference.part1 = feature.source->name.subdivision;
                reference.part2 = feature.source->name.agency;
                reference.group = groupIndex;
                // For a sounding feature this is its first entry, the one that holds the
                // attributes.
                reference.feature = featureIndex;
                out.references.push_back(reference);
                ++report.featuresWritten;
            }
        }
        out.groups.push_back(std::move(group));
    }
    out.portrayalBlock = records.Block();

    report.groups = static_cast<int32_t>(out.groups.size());
    report.portrayalRecords = records.Count();
    report.edges = static_cast<int32_t>(out.edges.size());
    cell.bytes = Writers::WriteZncCell(out);

    cell.catalog = Writers::CatalogRecord();
    cell.catalog.kind = 0;
    // Forced into one byte: a negative value becomes 0, anything above 255 becomes 255.
    cell.catalog.usageBand = static_cast<uint8_t>(std::clamp(dataset.intendedUsage, 0, 255));
    cell.catalog.x1 = model.extentMetres.x1;
    cell.catalog.y1 = model.extentMetres.y1;
    cell.catalog.x2 = model.extentMetres.x2;
    cell.catalog.y2 = model.extentMetres.y2;
    cell.catalog.name = dataset.name;
    // Raised to 0 before the cast, since -1 would turn into 4294967295.
    cell.catalog.compilationScale = static_cast<uint32_t>(std::max(dataset.compilationScale, 0));
    return true;
}

}  // namespace Velkor::Compiler
