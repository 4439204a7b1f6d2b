/*
 * Reads one S-57 cell through GDAL's C interface and copies it into plain structures that no
 * longer depend on GDAL. ReadS57Dataset opens the file, then reads the identification, the nodes,
 * the edges and finally the feature layers; edges come after connected nodes because they look up
 * their end positions there. Driver messages raised meanwhile are gathered in the dataset.
 * PrepareGdal has to run before the first read, and ReleaseGdal after the last. The small field
 * helpers turn absent fields into fallback values, so the readers can ask for a field that a layer
 * does not have.
 */
#include "tools/cell-compiler/S57Source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>

namespace Velkor::Compiler {

namespace {

// Fields the driver adds to every feature; all others are the feature's attributes.
const std::set<std::string, std::less<>> kRecordFields = {
    "RCID",      "PRIM",      "GRUP",      "OBJL",      "RVER", "AGEN", "FIDN", "FIDS", "LNAM",
    "LNAM_REFS", "FFPT_RIND", "NAME_RCNM", "NAME_RCID", "ORNT", "USAG", "MASK", "DEPTH"};

// Layers that are not features.
const std::set<std::string, std::less<>> kPrimitiveLayers = {"DSID", "IsolatedNode", "ConnectedNode", "Edge", "Face"};

// Collects the driver's messages while a cell is read.
class MessageCollector {
public:
    // Installs the handler for the lifetime of the object. The vector is held by reference and
    // must outlive the collector. GDAL keeps its handlers on a stack per thread, so the collector
    // has to be destroyed on the thread that made it, in reverse order of any nested handlers.
    explicit MessageCollector(std::vector<std::string>& messages) : messages_(messages)
    {
        CPLPushErrorHandlerEx(&MessageCollector::Handle, this);
    }
    ~MessageCollector() { CPLPopErrorHandler(); }
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

private:
    // GDAL calls this as a plain C function, so the collector is recovered from the user data
    // given when the handler was pushed.
    static void CPL_STDCALL Handle(CPLErr level, CPLErrorNum, const char* message)
    {
        auto* self = static_cast<MessageCollector*>(CPLGetErrorHandlerUserData());
        if (self == nullptr || level == CE_Debug || message == nullptr) {
            return;
        }
        std::string text = message;
        // Line breaks become spaces and trailing spaces go, so each message is one line: "bad
        // record\n" as a warning is stored as "warning: bad record". Levels other than warning and
        // debug are labelled as errors.
        std::replace(text.begin(), text.end(), '\n', ' ');
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        self->messages_.push_back((level == CE_Warning ? "warning: " : "error: ") + text);
    }

    std::vector<std::string>& messages_;
};

int FieldIndex(OGRFeatureDefnH definition, const char* name)
{
    return OGR_FD_GetFieldIndex(definition, name);
}

// The index test comes first because FieldIndex gives -1 for a field the layer lacks. A field
// holding an empty text still counts as set.
bool IsSet(OGRFeatureH feature, int index)
{
    return index >= 0 && OGR_F_IsFieldSetAndNotNull(feature, index);
}

// The fallback stands for both a layer without the field and a feature without a value, so callers
// cannot tell these two apart.
int32_t IntField(OGRFeatureH feature, OGRFeatureDefnH definition, const char* name, int32_t fallback = 0)
{
    const int index = FieldIndex(definition, name);
    return IsSet(feature, index) ? OGR_F_GetFieldAsInteger(feature, index) : fallback;
}

// The text GDAL returns belongs to the feature and may be overwritten by a later call, so it is
// copied at once.
std::string TextField(OGRFeatureH feature, OGRFeatureDefnH definition, const char* name)
{
    const int index = FieldIndex(definition, name);
    return IsSet(feature, index) ? std::string(OGR_F_GetFieldAsString(feature, index)) : std::string();
}

// The array belongs to the feature; copying it lets the result be used after the feature is
// destroyed. An absent field gives an empty list.
std::vector<int32_t> IntListField(OGRFeatureH feature, OGRFeatureDefnH definition, const char* name)
{
    std::vector<int32_t> values;
    const int index = FieldIndex(definition, name);
    if (!IsSet(feature, index)) {
        return values;
    }
    int count = 0;
    const int* list = OGR_F_GetFieldAsIntegerList(feature, index, &count);
    for (int i = 0; i < count; ++i) {
        values.push_back(list[i]);
    }
    return values;
}

// GDAL ends this list with a null pointer and may return null for the list itself, so both are
// tested.
std::vector<std::string> TextListField(OGRFeatureH feature, OGRFeatureDefnH definition, const char* name)
{
    std::vector<std::string> values;
    const int index = FieldIndex(definition, name);
    if (!IsSet(feature, index)) {
        return values;
    }
    char** list = OGR_F_GetFieldAsStringList(feature, index);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        values.emplace_back(list[i]);
    }
    return values;
}

// A null layer leaves the map as it is, so a cell without such nodes is accepted.
void ReadNodes(OGRLayerH layer, std::map<int32_t, S57Node>& nodes)
{
    if (layer == nullptr) {
        return;
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        S57Node node;
        node.id = IntField(feature, definition, "RCID");
        node.quapos = IntField(feature, definition, "QUAPOS");
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        // A node without a position is left out, so looking up its id later finds nothing. When an
        // id occurs twice, the later record replaces the earlier one.
        if (geometry != nullptr && OGR_G_GetPointCount(geometry) > 0) {
            node.position = {OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)};
            nodes[node.id] = node;
        }
        // Each feature from OGR_L_GetNextFeature belongs to the caller, while its geometry belongs
        // to the feature; the coordinates must therefore be copied before this call.
        OGR_F_Destroy(feature);
    }
}

// Needs dataset.connectedNodes to be filled already, since the end positions of the edges are
// taken from there.
void ReadEdges(OGRLayerH layer, S57Dataset& dataset)
{
    if (layer == nullptr) {
        return;
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        S57Edge edge;
        edge.id = IntField(feature, definition, "RCID");
        edge.quapos = IntField(feature, definition, "QUAPOS");
        // The two node links: TOPI 1 begins the edge, 2 ends it.
        for (const char* suffix : {"_0", "_1"}) {
            // TOPI, and not the suffix, decides which end a link describes: with TOPI_0 = 2 and
            // TOPI_1 = 1, the first link gives endNode and the second beginNode. Any other value
            // leaves the end at 0.
            const int32_t topology = IntField(feature, definition, (std::string("TOPI") + suffix).c_str());
            const int32_t node = IntField(feature, definition, (std::string("NAME_RCID") + suffix).c_str());
            if (topology == 1) {
                edge.beginNode = node;
            } else if (topology == 2) {
                edge.endNode = node;
            }
        }
        // The driver's edge geometry holds the edge's own points only; the nodes are added around them.
        const auto begin = dataset.connectedNodes.find(edge.beginNode);
        // A node that is not found adds no point. With both nodes found and three points of its
        // own, an edge gets five points; with only the end node found it gets four, so the first
        // point is then not the begin node.
        if (begin != dataset.connectedNodes.end()) {
            edge.points.push_back(begin->second.position);
        }
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        const int count = geometry != nullptr ? OGR_G_GetPointCount(geometry) : 0;
        for (int i = 0; i < count; ++i) {
            edge.points.push_back({OGR_G_GetX(geometry, i), OGR_G_GetY(geometry, i)});
        }
        const auto end = dataset.connectedNodes.find(edge.endNode);
        if (end != dataset.connectedNodes.end()) {
            edge.points.push_back(end->second.position);
        }
        dataset.edges[edge.id] = std::move(edge);
        OGR_F_Destroy(feature);
    }
}

// The layer must not be null; ReadS57Dataset checks that first. Only the first record is read, and
// an empty layer leaves the defaults in place.
void ReadIdentification(OGRLayerH layer, S57Dataset& dataset)
{
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    OGR_L_ResetReading(layer);
    if (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        dataset.intendedUsage = IntField(feature, definition, "DSID_INTU");
        dataset.compilationScale = IntField(feature, definition, "DSPM_CSCL");
        dataset.soundingFactor = IntField(feature, definition, "DSPM_SOMF", 10);
        // Keeps the factor positive: a file that states 0 or a negative number gets 10, the same
        // as one that states nothing.
        if (dataset.soundingFactor <= 0) {
            dataset.soundingFactor = 10;
        }
        dataset.edition = IntField(feature, definition, "DSID_EDTN");
        dataset.update = IntField(feature, definition, "DSID_UPDN");
        dataset.issueDate = TextField(feature, definition, "DSID_ISDT");
        dataset.updateDate = TextField(feature, definition, "DSID_UADT");
        OGR_F_Destroy(feature);
    }
}

// Turns one layer into features, joining split soundings again. With three driver features in a
// row of record id 40 in a layer with a DEPTH field, the first makes an S57Feature holding one
// sounding, and the other two only append theirs to it.
void ReadFeatures(OGRLayerH layer, S57Dataset& dataset)
{
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const std::string acronym = OGR_L_GetName(layer);
    const int fieldCount = OGR_FD_GetFieldCount(definition);
    const int depthIndex = FieldIndex(definition, "DEPTH");
    OGR_L_ResetReading(layer);
    // Points at the last feature stored from a layer with a DEPTH field, and is null otherwise.
    // Only directly following records are compared with it, so the depths of one record must
    // arrive together to be joined.
    S57Feature* soundingFeature = nullptr;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        const int32_t recordId = IntField(feature, definition, "RCID");
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        // Split soundings arrive as one feature per depth, all with the record id of their sounding feature.
        if (depthIndex >= 0 && soundingFeature != nullptr && soundingFeature->recordId == recordId) {
            if (geometry != nullptr && OGR_G_GetPointCount(geometry) > 0) {
                const std::vector<int32_t> nodes = IntListField(feature, definition, "NAME_RCID");
                soundingFeature->soundings.push_back({{OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)},
                                                      OGR_F_GetFieldAsDouble(feature, depthIndex),
                                                      nodes.empty() ? 0 : nodes.front()});
            }
            // This path leaves the loop early, so it has to free the feature itself. A depth
            // without a point is dropped.
            OGR_F_Destroy(feature);
            continue;
        }
        S57Feature out;
        out.recordId = recordId;
        out.objectClass = IntField(feature, definition, "OBJL");
        out.acronym = acronym;
        out.primitive = IntField(feature, definition, "PRIM", 255);
        out.group = IntField(feature, definition, "GRUP");
        out.name.agency = static_cast<uint16_t>(IntField(feature, definition, "AGEN"));
        out.name.number = static_cast<uint32_t>(IntField(feature, definition, "FIDN"));
        out.name.subdivision = static_cast<uint16_t>(IntField(feature, definition, "FIDS"));
        for (int i = 0; i < fieldCount; ++i) {
            const char* fieldName = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
            // Passing over unset fields is what separates a missing attribute from one without a
            // value: the first gets no entry, the second an entry with an empty text.
            if (kRecordFields.count(fieldName) != 0 || !OGR_F_IsFieldSetAndNotNull(feature, i)) {
                continue;
            }
            out.attributes.emplace_back(fieldName, OGR_F_GetFieldAsString(feature, i));
        }
        // S57Feature::Attribute searches by halves and depends on this order; the layer's field
        // order need not be alphabetical.
        std::sort(out.attributes.begin(), out.attributes.end());
        const std::vector<int32_t> names = IntListField(feature, definition, "NAME_RCNM");
        const std::vector<int32_t> ids = IntListField(feature, definition, "NAME_RCID");
        const std::vector<int32_t> orientations = IntListField(feature, definition, "ORNT");
        const std::vector<int32_t> usages = IntListField(feature, definition, "USAG");
        const std::vector<int32_t> masks = IntListField(feature, definition, "MASK");
        // The parallel lists are paired by position, and a link needs both a record name and an
        // id. The other lists may be shorter: with three names and ids but two usages, the third
        // link keeps usage 255.
        for (size_t i = 0; i < names.size() && i < ids.size(); ++i) {
            S57SpatialLink link;
            link.recordName = names[i];
            link.recordId = ids[i];
            link.orientation = i < orientations.size() ? orientations[i] : 255;
            link.usage = i < usages.size() ? usages[i] : 255;
            link.mask = i < masks.size() ? masks[i] : 255;
            out.spatial.push_back(link);
        }
        const std::vector<std::string> references = TextListField(feature, definition, "LNAM_REFS");
        const std::vector<int32_t> indicators = IntListField(feature, definition, "FFPT_RIND");
        for (size_t i = 0; i < references.size(); ++i) {
            S57FeatureLink link;
            if (ParseLongName(references[i], link.name)) {
                // The indicator is taken by the reference's own position, not by the number of
                // links stored. If the second of three references cannot be parsed, the second
                // stored link still gets the third indicator.
                link.indicator = i < indicators.size() ? indicators[i] : 0;
                out.links.push_back(link);
            }
        }
        // For a layer with a DEPTH field, the position becomes the first sounding and hasPoint
        // stays false, so such a feature carries its places only in soundings. Lines and areas
        // take no coordinates here; their shape is reached through the spatial links.
        if (geometry != nullptr && out.primitive == 1 && OGR_G_GetPointCount(geometry) > 0) {
            if (depthIndex >= 0) {
                out.soundings.push_back({{OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)},
                                         OGR_F_GetFieldAsDouble(feature, depthIndex),
                                         ids.empty() ? 0 : ids.front()});
            } else {
                out.hasPoint = true;
                out.point = {OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)};
            }
        }
        OGR_F_Destroy(feature);
        dataset.features.push_back(std::move(out));
        // The pointer is taken anew after each push_back because the vector may have moved its
        // elements. It stays valid while further depths are joined, since that path adds no
        // feature.
        soundingFeature = depthIndex >= 0 ? &dataset.features.back() : nullptr;
    }
}

}  // namespace

// A binary search that relies on attributes being ordered by acronym. The pointer refers into the
// feature and is no longer valid once attributes changes or the feature goes away.
const std::string* S57Feature::Attribute(const std::string& key) const
{
    // lower_bound gives the first entry not below the key, which may be a different acronym, hence
    // the comparison before returning it.
    const auto it = std::lower_bound(attributes.begin(), attributes.end(), key,
                                     [](const auto& entry, const std::string& k) { return entry.first < k; });
    return it != attributes.end() && it->first == key ? &it->second : nullptr;
}

bool ParseLongName(const std::string& hex, S57Name& name)
{
    // The digits are checked beforehand because strtoul would quietly stop at a wrong character.
    // On failure the name is left untouched.
    if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    // The 16 digits split into 4, 8 and 4: "0226000000100001" gives agency 0x0226 = 550, number
    // 0x00000010 = 16 and subdivision 1.
    name.agency = static_cast<uint16_t>(std::strtoul(hex.substr(0, 4).c_str(), nullptr, 16));
    name.number = static_cast<uint32_t>(std::strtoul(hex.substr(4, 8).c_str(), nullptr, 16));
    name.subdivision = static_cast<uint16_t>(std::strtoul(hex.substr(12, 4).c_str(), nullptr, 16));
    return true;
}

void PrepareGdal(const std::string& catalogueFolder)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        // The option is set before any dataset is opened, so the driver finds the catalogue when
        // it first looks for it.
        CPLSetConfigOption("S57_CSV", catalogueFolder.c_str());
        GDALAllRegister();
    });
}

// Datasets must be closed before this. PrepareGdal does not register the drivers a second time in
// the same process, so no cell can be read afterwards.
void ReleaseGdal()
{
    GDALDestroyDriverManager();
    OGRCleanupAll();
}

bool ReadS57Dataset(const std::string& path, S57Dataset& dataset, std::string& error)
{
    // Clears what an earlier read left, so that one dataset object can be reused. On a false
    // return it may still hold the path, name and messages.
    dataset = S57Dataset();
    dataset.path = path;
    // "cells/AA5C1AB1.000" is cut after the slash and then at the last dot, giving "AA5C1AB1". A
    // dot in first place is not taken as the start of an extension, so ".000" stays whole.
    const size_t slash = path.find_last_of('/');
    dataset.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = dataset.name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        dataset.name.resize(dot);
    }

    // Created before the file is opened so that the reason for a failed open is caught. Its
    // destructor restores the former handler on every return below.
    MessageCollector collector(dataset.messages);
    const char* const options[] = {
        "UPDATES=APPLY",      "SPLIT_MULTIPOINT=ON", "ADD_SOUNDG_DEPTH=ON", "RETURN_PRIMITIVES=ON",
        "RETURN_LINKAGES=ON", "LNAM_REFS=ON",        "RECODE_BY_DSSI=ON",   nullptr};
    const char* const drivers[] = {"S57", nullptr};
    GDALDatasetH source = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr);
    if (source == nullptr) {
        error = "the S-57 driver cannot open it";
        if (!dataset.messages.empty()) {
            // The last message is taken as the closest to the failure; the earlier ones remain in
            // dataset.messages.
            error += " (" + dataset.messages.back() + ")";
        }
        return false;
    }
    OGRLayerH identification = GDALDatasetGetLayerByName(source, "DSID");
    if (identification == nullptr) {
        // The source is closed by hand on each path after a successful open, as GDALClose is not
        // tied to any object's lifetime.
        GDALClose(source);
        error = "it holds no dataset identification (DSID)";
        return false;
    }
    ReadIdentification(identification, dataset);
    ReadNodes(GDALDatasetGetLayerByName(source, "IsolatedNode"), dataset.isolatedNodes);
    ReadNodes(GDALDatasetGetLayerByName(source, "ConnectedNode"), dataset.connectedNodes);
    ReadEdges(GDALDatasetGetLayerByName(source, "Edge"), dataset);
    const int layers = GDALDatasetGetLayerCount(source);
    for (int i = 0; i < layers; ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(source, i);
        // The vector records and the identification were read above; without this test they would
        // be stored as chart features as well.
        if (kPrimitiveLayers.count(OGR_L_GetName(layer)) == 0) {
            ReadFeatures(layer, dataset);
        }
    }
    GDALClose(source);
    return true;
}

}  // namespace Velkor::Compiler
