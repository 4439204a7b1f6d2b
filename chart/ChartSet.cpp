/*
 * Manages the lifetime of a chart set: the directory it reads, the projection it applies, and the
 * two stores of open files. The stores are made on first use under a CellLock, from the directory
 * held at that moment, and Reset destroys them so that the next open starts afresh. Reset takes
 * the cell mutex itself, so its caller must not hold a CellLock.
 */
#include "chart/ChartSet.h"

#include <cmath>

#include "base/PointBuffer.h"
#include "base/Text.h"
#include "chart/CellStore.h"
#include "chart/DataSource.h"
#include "chart/EngineServices.h"
#include "chart/ZNCFile.h"

namespace Velkor {

namespace {

// The folder "data" of the engine's working folder.
std::string WorkingChartDirectory()
{
    return JoinPath(JoinPath(WorkingFolder()) + "data");
}

}  // namespace

ChartSet& ChartSet::Instance()
{
    static ChartSet instance(WorkingChartDirectory());
    return instance;
}

void ChartSet::FollowWorkingFolder()
{
    if (WorkingFolder().empty()) {
        return;
    }
    std::string directory = WorkingChartDirectory();
    if (directory == directory_) {
        return;
    }
    // Must run before the lock below, because DestroyStores locks the same non-recursive mutex.
    // The old stores were given the old directory, so they go before it changes.
    Reset();
    std::lock_guard<std::mutex> lock(cellMutex_);
    directory_ = std::move(directory);
}

ChartSet::ChartSet(std::string_view directory) : directory_(JoinPath(directory)), readState_(SharedPointBuffer())
{
    InitWgs84Ellipsoid(ellipsoid_);
}

ChartSet::~ChartSet()
{
    Reset();
}

void ChartSet::Reset()
{
    projectionKind_ = CatalogProjection::Wgs84;
    ApplyProjection(CatalogProjection::Wgs84, false);
    DestroyStores();
    // The tree is built from raw pointers to the entries, so it is cleared before cells_ frees
    // them.
    if (catalogRoot_) {
        catalogRoot_->Clear();
    }
    cells_.clear();
    // LoadCatalogFile and LoadCatalog each reset, so one successful file load adds 2: compare the
    // number only for a difference.
    contentGeneration_.fetch_add(1);
}

void ChartSet::DestroyStores()
{
    std::lock_guard<std::mutex> lock(cellMutex_);
    cellStore_.reset();
    dataSourceStore_.reset();
}

ChartSet::CellLock::CellLock(ChartSet& chartSet) : chartSet_(&chartSet), lock_(chartSet.cellMutex_) {}

ZNCFile* ChartSet::CellLock::OpenCellFile(const CatalogCell& entry)
{
    if (!chartSet_->cellStore_) {
        chartSet_->cellStore_ = std::make_unique<CellStore>(chartSet_->projection_);
        chartSet_->cellStore_->SetDirectory(chartSet_->directory_);
    }
    return chartSet_->cellStore_->OpenCell(entry.Name);
}

DataSource* ChartSet::CellLock::OpenDataSource(const CatalogCell& entry)
{
    if (!chartSet_->dataSourceStore_) {
        chartSet_->dataSourceStore_ = std::make_unique<DataSourceStore>();
        chartSet_->dataSourceStore_->SetDirectory(chartSet_->directory_);
    }
    return chartSet_->dataSourceStore_->Open(entry.Name);
}

CellReadState& ChartSet::CellLock::State()
{
    return chartSet_->readState_;
}

void ChartSet::ApplyProjection(CatalogProjection kind, bool chartSetEllipsoid)
{
    // Kept aside and set again last, once a, e and e2 hold the new kind's values.
    const double referenceLatitude = projection_.referenceLatitude;
    projection_.a = kWgs84SemiMajorAxis;
    // A kind byte of 7, for example, takes the else branch: the same radius with zero
    // eccentricity.
    if (kind == CatalogProjection::Wgs84) {
        projection_.e = kWgs84Eccentricity;
        projection_.e2 = kWgs84EccentricitySquared;
        if (chartSetEllipsoid) {
            // The chart set's own WGS-84 ellipsoid carries e2 one unit in the last place above the constant.
            const double e2 = 0.0066943799901413165;
            ellipsoid_.SetShape(kWgs84SemiMajorAxis, kWgs84Flattening, std::sqrt(e2), e2);
        } else {
            InitWgs84Ellipsoid(ellipsoid_);
        }
    } else {
        projection_.e = 0.0;
        projection_.e2 = 0.0;
        InitSphereEllipsoid(ellipsoid_);
    }
    projection_.SetReferenceLatitude(referenceLatitude);
}

const CatalogCell* ChartSet::FindCell(std::string_view name) const
{
    // The map's std::less<> lets find compare a string_view without building a std::string.
    const auto found = cells_.find(name);
    return found == cells_.end() ? nullptr : found->second.get();
}

}  // namespace Velkor
