/*
 * Builds a one-cell chart on disk and loads it through the program's own chart set, so tests read
 * the quay from real files. The north-south loader only works out two end points and hands over to
 * the line loader, which writes the cell, then its catalogue, then switches the process-wide
 * working folder and chart set.
 */
#include "tests/overlays/support/QuayChartFolder.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "overlays/DockFeatures.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor::TestSupport {

namespace {

constexpr int32_t kSoundingClass = 129;

// Rounds to nearest, since a bare cast would cut 1.15 m (114.99999999999999 after scaling) to 114
// instead of 115. Results must fit int32_t, about ±21,474,836 m.
int32_t QuayCentimetres(double metres)
{
    return static_cast<int32_t>(std::lround(metres * 100.0));
}

}  // namespace

bool LoadQuayChartFolder(const TempDir& dir, double cx, double cy, double quayX, double halfLength,
                         const std::vector<Writers::ZncFeature>& soundings)
{
    // With cy 2000 and halfLength 150, the quay runs from y 1850 to 2150.
    return LoadQuayLineChartFolder(dir, cx, cy, {quayX, cy - halfLength}, {quayX, cy + halfLength}, soundings);
}

bool LoadQuayLineChartFolder(const TempDir& dir, double cx, double cy, DoublePoint from, DoublePoint to,
                             const std::vector<Writers::ZncFeature>& soundings)
{
    const std::string charts = dir.MakeDir("data");
    Writers::ZncCell cell;
    cell.extent = {cx - 5000.0, cy - 5000.0, cx + 5000.0, cy + 5000.0};
    cell.edges = {
        {{{QuayCentimetres(from.x), QuayCentimetres(from.y)}, {QuayCentimetres(to.x), QuayCentimetres(to.y)}}}};
    Writers::ZncGroup quays;
    quays.objectClass = kShorelineConstructionClass;
    quays.geometry = 2;
    Writers::ZncFeature quay;
    quay.edges = {{0, 0}};
    quays.features = {quay};
    cell.groups = {quays};
    if (!soundings.empty()) {
        Writers::ZncGroup points;
        points.objectClass = kSoundingClass;
        points.geometry = 1;
        points.features = soundings;
        cell.groups.push_back(points);
    }
    if (!Writers::WriteBytesToFile(charts + "/QUAY.znc", Writers::WriteZncCell(cell))) {
        return false;
    }
    Writers::CatalogFile catalogue;
    Writers::CatalogRecord record;
    record.name = "QUAY";
    // Same metre extent as the cell itself, unlike the edge points, which are centimetres.
    record.x1 = cell.extent[0];
    record.y1 = cell.extent[1];
    record.x2 = cell.extent[2];
    record.y2 = cell.extent[3];
    catalogue.records = {record};
    if (!Writers::WriteCatalogFile(charts + "/cells.cat", catalogue)) {
        return false;
    }
    // Reached only once both files are written; an earlier failure leaves the previous working
    // folder in place.
    SetWorkingFolder(dir.Path());
    ChartSet::Instance().FollowWorkingFolder();
    return ChartSet::Instance().LoadCatalogFile();
}

void UnloadQuayChartFolder()
{
    ChartSet::Instance().Reset();
    SetWorkingFolder("");
}

}  // namespace Velkor::TestSupport
