// One S-57 cell as GDAL's S-57 driver reads it (base cell with its updates applied), held in a plain form for the
// compiler: the dataset's identification and parameters, the vector records (isolated and connected nodes, edges
// with their nodes and spatial quality), and every feature with all its attributes as text, its spatial links
// (edge or node, orientation, usage, mask), its links to other features, and, for soundings, each sounding with
// its depth.
//
// The driver is opened with the options that make it hand all of this over: the vector records as layers of
// their own (RETURN_PRIMITIVES), the spatial links on the features (RETURN_LINKAGES), the feature-to-feature links
// (LNAM_REFS), soundings split into one point each with a DEPTH field (SPLIT_MULTIPOINT, ADD_SOUNDG_DEPTH), texts
// recoded to UTF-8 (RECODE_BY_DSSI). The catalogue it reads must be the compiler's own (S57Schema.h): call
// PrepareGdal once before the first read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Velkor::Compiler {

struct GeoPoint {
    double lon = 0.0;  // degrees
    double lat = 0.0;
};

// Record names (RCNM) of the vector records.
constexpr int32_t kIsolatedNode = 110;
constexpr int32_t kConnectedNode = 120;
constexpr int32_t kEdgeRecord = 130;

struct S57Node {
    int32_t id = 0;
    GeoPoint position;
    int32_t quapos = 0;  // spatial attribute QUAPOS, 0 when not given
};

struct S57Edge {
    int32_t id = 0;
    int32_t beginNode = 0;  // connected-node record ids; 0 when the link is missing
    int32_t endNode = 0;
    // From the begin node through the edge's own points to the end node.
    std::vector<GeoPoint> points;
    int32_t quapos = 0;
};

// One spatial link of a feature (FSPT).
struct S57SpatialLink {
    int32_t recordName = 0;     // RCNM
    int32_t recordId = 0;       // RCID
    int32_t orientation = 255;  // 1 forward, 2 reverse, 255 none
    int32_t usage = 255;        // 1 exterior, 2 interior, 3 exterior truncated by the data limit, 255 none
    int32_t mask = 255;         // 1 masked, 2 shown, 255 none
};

// A feature's long name (LNAM): producing agency, feature identification number and subdivision.
struct S57Name {
    uint16_t agency = 0;
    uint32_t number = 0;
    uint16_t subdivision = 0;

    friend bool operator==(const S57Name&, const S57Name&) = default;
    friend auto operator<=>(const S57Name&, const S57Name&) = default;
};

// One link to another feature (FFPT): its long name and the relationship indicator (1 master, 2 slave, 3 peer).
struct S57FeatureLink {
    S57Name name;
    int32_t indicator = 0;
};

struct S57Sounding {
    GeoPoint position;
    double depth = 0.0;  // metres
    int32_t node = 0;    // the sounding node's record id
};

struct S57Feature {
    int32_t recordId = 0;     // RCID
    int32_t objectClass = 0;  // OBJL
    std::string acronym;      // the object class's acronym
    int32_t primitive = 0;    // 1 point, 2 line, 3 area, 255 none
    int32_t group = 0;        // 1 skin of the earth, 2 every other feature
    S57Name name;
    // Every attribute of the feature (feature and national attributes): acronym and value as the file holds it,
    // texts in UTF-8; an attribute present without a value has an empty text. Ordered by acronym.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<S57SpatialLink> spatial;
    std::vector<S57FeatureLink> links;
    // Point features: the position and the node.
    bool hasPoint = false;
    GeoPoint point;
    // Soundings: one per depth.
    std::vector<S57Sounding> soundings;

    // The attribute's text, or null when the feature does not have it.
    const std::string* Attribute(const std::string& key) const;
};

struct S57Dataset {
    std::string path;
    std::string name;              // the file name without folder and extension, "AA5C1AB1"
    int32_t intendedUsage = 0;     // DSID INTU, 1 (overview) to 6 (berthing)
    int32_t compilationScale = 0;  // DSPM CSCL
    int32_t soundingFactor = 10;   // DSPM SOMF: depths in the file are multiplied by it
    int32_t edition = 0;
    int32_t update = 0;
    std::string issueDate;   // DSID ISDT, YYYYMMDD
    std::string updateDate;  // DSID UADT
    std::map<int32_t, S57Node> isolatedNodes;
    std::map<int32_t, S57Node> connectedNodes;
    std::map<int32_t, S57Edge> edges;
    std::vector<S57Feature> features;  // in the order the driver gives them, layer by layer
    // What the driver said while reading (warnings and errors), in order.
    std::vector<std::string> messages;
};

// Registers GDAL's drivers and points the S-57 driver at the catalogue folder (written by WriteS57Schema). Call once,
// before the first ReadS57Dataset; later calls change nothing.
void PrepareGdal(const std::string& catalogueFolder);
// Frees what GDAL holds for the process (drivers, caches); call at the end of a run.
void ReleaseGdal();

// Reads one cell file (its update files beside it are applied). False, with a message, when the driver cannot open
// it or it holds no dataset identification.
bool ReadS57Dataset(const std::string& path, S57Dataset& dataset, std::string& error);

// The long name of a feature from GDAL's 16-digit hexadecimal form; false when the text is not one.
bool ParseLongName(const std::string& hex, S57Name& name);

}  // namespace Velkor::Compiler
