/*
 * Hands out the edited points, their selection and a projection from one function-local static,
 * choosing between installed sources and built-in fallbacks on each call. References from the
 * getters should not be kept across an install.
 */
#include "ui/EditPoints.h"

#include "base/MercatorProjection.h"

namespace Velkor {

namespace {

struct EditPointGlobals {
    std::vector<DoublePoint> ownPoints;
    std::set<int> ownSelection;
    std::vector<DoublePoint>* points = nullptr;
    std::set<int>* selection = nullptr;
    ProjectionSource projection;
};

EditPointGlobals& Globals()
{
    static EditPointGlobals globals;
    return globals;
}

}  // namespace

std::vector<DoublePoint>& EditPoints()
{
    EditPointGlobals& g = Globals();
    return g.points != nullptr ? *g.points : g.ownPoints;
}

std::set<int>& EditPointSelection()
{
    EditPointGlobals& g = Globals();
    return g.selection != nullptr ? *g.selection : g.ownSelection;
}

void InstallEditPoints(std::vector<DoublePoint>* points, std::set<int>* selection)
{
    EditPointGlobals& g = Globals();
    // Both pointers change together, so selected indices are not paired with another owner's
    // points.
    if (points == nullptr || selection == nullptr) {
        g.points = nullptr;
        g.selection = nullptr;
        g.ownPoints.clear();
        g.ownSelection.clear();
        return;
    }
    g.points = points;
    g.selection = selection;
}

void InstallEditPointProjection(ProjectionSource source)
{
    Globals().projection = std::move(source);
}

const MercatorProjection& EditPointProjection()
{
    const EditPointGlobals& g = Globals();
    if (g.projection) {
        // The source is asked on every call, so a newly opened chart set counts at once.
        if (const MercatorProjection* projection = g.projection()) {
            return *projection;
        }
    }
    return DefaultProjection();
}

}  // namespace Velkor
