// The compiled Chart 1 cells read back through the cell reader agree with what GDAL's S-57 driver reads from the
// S-57 files: feature counts class by class, every attribute value, and every point, sounding and vertex within a
// centimetre after projection.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <cpl_string.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

#include "base/MercatorProjection.h"
#include "base/PointBuffer.h"
#include "chart/CellReadState.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

// One feature as GDAL reads it.
struct GdalFeature {
    std::string acronym;
    // As the comparison below uses it: 1 is a point or sounding, 2 a line, and other values are
    // looked up among the areas.
    int primitive = 0;
    // Filled in the order FIDN, FIDS, AGEN, which must match the keys of the compiled cell's
    // references for the lookups to succeed.
    Key key;
    std::map<std::string, std::string> attributes;
    // Every vertex of its geometry (for soundings: the sounding), projected; soundings carry their depth.
    std::vector<IntPoint> vertices;
    // Summed over all polygons of the geometry, holes included. It stays 0 for points and lines.
    int rings = 0;
    double depth = 0.0;
};

// Fields of the driver that describe the record or its links and are not chart attributes. One
// missing from this set would land in the attribute map and upset the attribute count and lookup
// for each feature that has it set.
const std::set<std::string> kRecordFields = {"RCID",      "PRIM", "GRUP", "OBJL",      "RVER",      "AGEN",
                                             "FIDN",      "FIDS", "LNAM", "LNAM_REFS", "FFPT_RIND", "NAME_RCNM",
                                             "NAME_RCID", "ORNT", "USAG", "MASK",      "DEPTH"};

// Takes longitude first, then latitude, and ends in whole centimetres, the unit in which the
// cell's coordinates are compared.
IntPoint Project(double lon, double lat)
{
    double x = 0, y = 0;
    DefaultProjection().Forward(lon, lat, x, y);
    IntPoint p;
    MetresToCentimetres(x, y, p.x, p.y);
    return p;
}

// Walks nested geometries down to the parts that hold points themselves, and appends their
// vertices in the order met.
void CollectVertices(OGRGeometryH geometry, GdalFeature& feature)
{
    // Flattening drops the Z and M variants of the type, so a polygon with heights still counts as
    // a polygon.
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    if (type == wkbPolygon) {
        // Counted before descending, because the rings themselves are not of polygon type. An
        // outer ring with two holes adds 3 here, and the calls below then add only vertices.
        feature.rings += OGR_G_GetGeometryCount(geometry);
    }
    const int parts = OGR_G_GetGeometryCount(geometry);
    if (parts > 0) {
        for (int i = 0; i < parts; ++i) {
            CollectVertices(OGR_G_GetGeometryRef(geometry, i), feature);
        }
        return;
    }
    for (int i = 0; i < OGR_G_GetPointCount(geometry); ++i) {
        feature.vertices.push_back(Project(OGR_G_GetX(geometry, i), OGR_G_GetY(geometry, i)));
    }
}

// Fails the running test and returns an empty list when the source cannot be opened. The caller
// must check for that, since the failure here does not stop it.
std::vector<GdalFeature> ReadWithGdal(const std::string& path)
{
    CompilerSetup::Get();  // the driver reads the compiler's open catalogue
    std::vector<GdalFeature> features;
    // Splitting gives one feature per sounding, all with the key of their common record, and the
    // depth option adds the DEPTH field to them. The null pointer ends the list.
    const char* const options[] = {"SPLIT_MULTIPOINT=ON", "ADD_SOUNDG_DEPTH=ON", "LNAM_REFS=ON", nullptr};
    GDALDatasetH source = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, options, nullptr);
    EXPECT_NE(source, nullptr) << path;
    if (source == nullptr) {
        return features;
    }
    for (int l = 0; l < GDALDatasetGetLayerCount(source); ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(source, l);
        // This layer describes the data set as a whole and holds no chart features.
        if (std::string(OGR_L_GetName(layer)) == "DSID") {
            continue;
        }
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            GdalFeature feature;
            feature.acronym = OGR_L_GetName(layer);
            for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
                const std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
                // Unset fields leave the defaults in place and add no attribute, so the later
                // count covers only attributes that have a value.
                if (!OGR_F_IsFieldSetAndNotNull(f, i)) {
                    continue;
                }
                if (name == "PRIM") {
                    feature.primitive = OGR_F_GetFieldAsInteger(f, i);
                } else if (name == "FIDN") {
                    // The field arrives as a signed integer. The cast restores numbers above
                    // 2147483647: -946339629 becomes 3348627667.
                    std::get<0>(feature.key) = static_cast<uint32_t>(OGR_F_GetFieldAsInteger(f, i));
                } else if (name == "FIDS") {
                    std::get<1>(feature.key) = static_cast<uint16_t>(OGR_F_GetFieldAsInteger(f, i));
                } else if (name == "AGEN") {
                    std::get<2>(feature.key) = static_cast<uint16_t>(OGR_F_GetFieldAsInteger(f, i));
                } else if (name == "DEPTH") {
                    feature.depth = OGR_F_GetFieldAsDouble(f, i);
                }
                if (kRecordFields.count(name) == 0) {
                    feature.attributes[name] = OGR_F_GetFieldAsString(f, i);
                }
            }
            // The geometry still belongs to the feature, so its vertices must be copied out before
            // the feature is destroyed below.
            if (OGRGeometryH geometry = OGR_F_GetGeometryRef(f)) {
                CollectVertices(geometry, feature);
            }
            features.push_back(std::move(feature));
            OGR_F_Destroy(f);
        }
    }
    // Layers and their definitions belong to the data set, so it can be closed only after the last
    // of them has been used.
    GDALClose(source);
    return features;
}

// Every point of a within a centimetre of some point of b.
void ExpectCovered(const std::vector<IntPoint>& a, const std::vector<IntPoint>& b, const std::string& what)
{
    // Order and repeats play no part, and extra points in b go unnoticed, which is why callers run
    // the check both ways. An empty a passes; an empty b fails on the first point of a.
    for (const IntPoint& p : a) {
        bool found = false;
        for (const IntPoint& q : b) {
            // The tolerance holds for each axis on its own, so a point one centimetre off in both
            // x and y still matches.
            if (std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << what << ": no vertex within 1 cm of (" << p.x << ", " << p.y << ")";
        // One report per geometry is enough; a shifted one would otherwise fail at each of its
        // vertices.
        if (!found) {
            return;
        }
    }
}

class Chart1ReadBack : public ::testing::TestWithParam<std::string> {};

TEST_P(Chart1ReadBack, FeaturesAgreeWithTheS57Driver)
{
    const std::string name = GetParam();
    const std::vector<GdalFeature> gdal = ReadWithGdal(Chart1Source(name));
    ASSERT_FALSE(gdal.empty());

    ZNCFile cell;
    ASSERT_TRUE(cell.Open(Chart1Compiled(name)));
    const References references = ReadReferences(Chart1Compiled(name));
    const CellEntries entries = ReadEntries(cell);
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    ASSERT_NE(dictionary, nullptr);
    PointBuffer buffer;
    // The state is built on the buffer, so the buffer has to be declared first and outlive it.
    CellReadState state(buffer);

    // Counts class by class: features of GDAL (one per sounding) against the cell's entries.
    std::map<int32_t, int> cellCounts, gdalCounts;
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        ZNCFile::FeatureIterator cursor;
        cursor.InitAll(cell, cell.Group(g));
        while (cursor.Next()) {
            // Counts entries and not records: a record with five soundings adds five, just as the
            // split features of GDAL do.
            ++cellCounts[cell.Group(g).objectClass];
        }
    }
    bool hasCoverage = false;
    for (const GdalFeature& feature : gdal) {
        const S57ObjectClass* objectClass = dictionary->FindObjectClass(feature.acronym);
        ASSERT_NE(objectClass, nullptr) << feature.acronym;
        ++gdalCounts[objectClass->code];
        hasCoverage = hasCoverage || objectClass->code == 302;
    }
    if (!hasCoverage) {
        // Class 302 is the coverage area. If the cell has none, the lookup inserts a zero and the
        // check fails.
        ASSERT_EQ(cellCounts[302], 1) << "the compiler adds one coverage area";
        // Setting the count to 0 would not do, because map comparison also looks at the keys.
        cellCounts.erase(302);
    }
    EXPECT_EQ(cellCounts, gdalCounts);

    std::map<Key, std::vector<const GdalFeature*>> soundings;
    for (const GdalFeature& feature : gdal) {
        SCOPED_TRACE(feature.acronym + " " + std::to_string(std::get<0>(feature.key)) + "/" +
                     std::to_string(std::get<1>(feature.key)));
        if (feature.acronym == "SOUNDG") {
            // Collected by key, because the split soundings of one record share it. Their
            // positions and depths are compared after this loop, while their attributes are
            // checked here like those of other features.
            soundings[feature.key].push_back(&feature);
        }
        int32_t recordOffset = -1;
        std::vector<IntPoint> vertices;
        if (feature.primitive == 1) {
            const auto& section = feature.acronym == "SOUNDG" ? references.soundings : references.points;
            ASSERT_TRUE(section.count(feature.key));
            recordOffset = section.at(feature.key);
            ASSERT_TRUE(entries.byRecord.count(recordOffset));
            if (feature.acronym != "SOUNDG") {
                const ZNCFile::PointEntry& entry = entries.byRecord.find(recordOffset)->second.point;
                vertices.push_back({entry.x, entry.y});
            }
        } else {
            const auto& section = feature.primitive == 2 ? references.lines : references.areas;
            ASSERT_TRUE(section.count(feature.key));
            const int32_t geometry = section.at(feature.key);
            ASSERT_TRUE(entries.byGeometry.count(geometry));
            const ZNCFile::ExtentEntry& entry = entries.byGeometry.at(geometry).extent;
            // Points and soundings are referenced by record offset, lines and areas by geometry
            // offset. For the latter the record offset has to come from the extent entry.
            recordOffset = entry.RecordOffset();
            if (feature.primitive == 2) {
                ASSERT_TRUE(state.currentLineGeometry.Read(cell, entry.geometryOffset, entry.geometrySize));
                for (int32_t e = 0; e < state.currentLineGeometry.EdgeCount(); ++e) {
                    ASSERT_TRUE(state.edgePoints.Read(cell, state.currentLineGeometry.EdgeOffset(e),
                                                      state.currentLineGeometry.EdgeSize(e)));
                    // The same edge buffer serves each edge in turn, so its points are copied out
                    // before the next read. A vertex that two edges both hold appears twice, which
                    // the coverage check allows.
                    vertices.insert(vertices.end(), state.edgePoints.Points(),
                                    state.edgePoints.Points() + state.edgePoints.Count());
                }
            } else {
                ASSERT_TRUE(state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize));
                // The edge points serve as working space here, and the assembled outline ends up
                // in the buffer.
                ASSERT_TRUE(cell.LoadAreaPoints(state.currentAreaGeometry, state.edgePoints, buffer));
                vertices.assign(buffer.Points(), buffer.Points() + buffer.PointCount());
                // A ring count of 0 is taken as one ring, to agree with GDAL, which counts the
                // outer ring too.
                const int32_t rings = std::max(state.currentAreaGeometry.RingCount(), 1);
                EXPECT_EQ(rings, feature.rings);
            }
        }
        if (feature.acronym != "SOUNDG") {
            // The first call finds vertices the cell has lost, the second finds vertices it has
            // but the source does not.
            ExpectCovered(feature.vertices, vertices, "GDAL vertex in the cell");
            ExpectCovered(vertices, feature.vertices, "cell vertex in GDAL's geometry");
        }

        // Every attribute, as text, under its code; nothing more.
        ASSERT_TRUE(cell.ReadFeatureRecord(recordOffset, state.currentFeature));
        // Equal counts, together with finding each of GDAL's attributes below, prove that the cell
        // holds no additional ones.
        EXPECT_EQ(state.currentFeature.AttributeCount(), static_cast<int32_t>(feature.attributes.size()));
        for (const auto& [acronym, value] : feature.attributes) {
            const S57Attribute* attribute = dictionary->FindAttribute(acronym);
            // An acronym the dictionary does not know gets its code from the compiler's schema
            // instead.
            const int32_t code = attribute != nullptr ? attribute->code
                                                      : CompilerSetup::Get().Schema().AttributeCode(acronym);
            const std::optional<std::string_view> stored = state.currentFeature.FindAttribute(code);
            ASSERT_TRUE(stored.has_value()) << acronym;
            EXPECT_EQ(std::string(*stored), value) << acronym;
        }
    }

    // Soundings: each of GDAL's with its position and depth among its feature's entries.
    const double divisor = cell.SoundingDivisor();
    for (const auto& [key, list] : soundings) {
        // One record offset has an entry for each of its soundings, so the whole range is needed
        // and not just the first match.
        const auto range = entries.byRecord.equal_range(references.soundings.at(key));
        // Needed besides the search below, which would not notice an entry that GDAL does not
        // have.
        ASSERT_EQ(static_cast<size_t>(std::distance(range.first, range.second)), list.size());
        for (const GdalFeature* sounding : list) {
            bool found = false;
            for (auto it = range.first; it != range.second; ++it) {
                const ZNCFile::SoundingEntry& entry = it->second.sounding;
                // Position and depth must agree in the same entry; a match of the position in one
                // and of the depth in another does not count.
                found = found || (std::abs(entry.x - sounding->vertices.at(0).x) <= 1 &&
                                  std::abs(entry.y - sounding->vertices.at(0).y) <= 1 &&
                                  std::fabs(entry.depth / divisor - sounding->depth) < 1e-9);
            }
            EXPECT_TRUE(found) << "sounding of depth " << sounding->depth;
        }
    }
}

TEST_P(Chart1ReadBack, EveryGroupHasItsPortrayalRecords)
{
    ZNCFile cell;
    ASSERT_TRUE(cell.Open(Chart1Compiled(GetParam())));
    // The comma expression runs the setup first and then yields the library pointer, which is
    // dereferenced for the call.
    ASSERT_TRUE(cell.LoadPortrayalRecords(*(CompilerSetup::Get(), CurrentPresentationLibrary())));
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        EXPECT_NE(cell.PortrayalRecordAt(group.primaryRecord), nullptr) << "group " << g;
        // Groups of geometry 2, the lines, are checked for a primary record only. The others need
        // an alternate record as well.
        if (group.geometry != 2) {
            EXPECT_NE(cell.PortrayalRecordAt(group.alternateRecord), nullptr) << "group " << g;
        }
    }
    // This fixture has no teardown of its own, so the shared pool is emptied here, after the last
    // lookup.
    PortrayalRecordPool::Instance().Clear();
}

// Each cell name becomes the suffix of its test's name, so it must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cells, Chart1ReadBack, ::testing::ValuesIn(Chart1Cells()),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace Velkor::CompilerTest
