/*
 * Gives the store its default behaviour: lookup scans whatever Marks() returns, writes report
 * failure, and one unowned pointer serves the whole process.
 */
#include "ui/UserMarks.h"

#include <algorithm>

namespace Velkor {

namespace {

UserMarkStore* installedStore = nullptr;

}  // namespace

UserMark* UserMarkStore::Find(int32_t id)
{
    for (UserMark* mark : Marks()) {
        // Null entries are skipped; the first match wins, so −1 finds the first unnumbered mark.
        if (mark != nullptr && mark->id == id) {
            return mark;
        }
    }
    return nullptr;
}

bool UserMarkStore::OpenFile(bool /*create*/)
{
    // An already loaded store skips Reload, so its record pointers stay valid.
    return Loaded() || Reload();
}

int32_t UserMarkStore::AddMark(const UserMark& /*mark*/, const std::string& /*styleName*/)
{
    return -1;
}

bool UserMarkStore::DeleteMarks(const std::set<int32_t>& /*ids*/)
{
    return false;
}

bool UserMarkStore::SaveMarkGeometry(int32_t /*id*/, const std::vector<IntPoint>& /*points*/, double /*radius*/)
{
    return false;
}

UserMarkStore* InstalledUserMarkStore()
{
    return installedStore;
}

void InstallUserMarkStore(UserMarkStore* store)
{
    // The previous store is not deleted.
    installedStore = store;
}

}  // namespace Velkor
