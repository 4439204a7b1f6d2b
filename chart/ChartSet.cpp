#include "chart/ChartSet.h"

#include <cmath>

#include "base/Text.h"

namespace Velkor {

ChartSet::ChartSet(std::string_view directory) : directory_(JoinPath(directory))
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
    if (catalogRoot_) {
        catalogRoot_->Clear();
    }
    cells_.clear();
}

void ChartSet::ApplyProjection(CatalogProjection kind, bool chartSetEllipsoid)
{
    const double referenceLatitude = projection_.referenceLatitude;
    projection_.a = kWgs84SemiMajorAxis;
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
    const auto found = cells_.find(name);
    return found == cells_.end() ? nullptr : found->second.get();
}

}  // namespace Velkor
