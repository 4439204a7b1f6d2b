#include "ui/UserMarks.h"

namespace Velkor {

namespace {

UserMarkStore* installedStore = nullptr;

}  // namespace

UserMarkStore* InstalledUserMarkStore()
{
    return installedStore;
}

void InstallUserMarkStore(UserMarkStore* store)
{
    installedStore = store;
}

}  // namespace Velkor
