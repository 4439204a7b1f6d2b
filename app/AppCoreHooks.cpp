#include "app/AppCoreHooks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Velkor {

namespace {

AppCoreHooks& Hooks()
{
    static AppCoreHooks hooks;
    return hooks;
}

struct Contributor {
    int rank = 0;
    AppCoreHookContributor add = nullptr;
};

std::vector<Contributor>& Contributors()
{
    static std::vector<Contributor> contributors;
    return contributors;
}

}  // namespace

void SetAppCoreHooks(AppCoreHooks hooks)
{
    Hooks() = std::move(hooks);
}

const AppCoreHooks& CurrentAppCoreHooks()
{
    return Hooks();
}

bool RegisterAppCoreHooks(int rank, AppCoreHookContributor contributor)
{
    if (contributor != nullptr) {
        Contributors().push_back(Contributor{rank, contributor});
    }
    return true;
}

AppCoreHooks RegisteredAppCoreHooks()
{
    std::vector<Contributor> ordered = Contributors();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Contributor& a, const Contributor& b) { return a.rank < b.rank; });
    AppCoreHooks hooks;
    for (const Contributor& contributor : ordered) {
        contributor.add(hooks);
    }
    return hooks;
}

}  // namespace Velkor
