/*
 * Opens a list file as ordered rows and decides whether a store can load from its local copy,
 * asking the space service for the file if needed.
 */
#include "overlays/ListFileRows.h"

#include "chart/DataSourceLayer.h"
#include "chart/SpaceServices.h"

namespace Velkor {

ListFileRows::~ListFileRows()
{
    // The cursor reads from the file, so it is closed first.
    cursor_.Close();
    file_.Close();
}

bool ListFileRows::Open(const std::string& path)
{
    if (path.empty() || !file_.Open(path) || file_.DefaultLayer() == nullptr) {
        return false;
    }
    DataSourceLayer& layer = *file_.DefaultLayer();
    DataSourceFilter filter;
    filter.tail = "ORDER BY OrderNumber";
    return layer.OpenQuery(filter, cursor_, layer.Fields(), false, false);
}

bool LoadListFromSpace(std::string_view fileName, const std::atomic<bool>& loaded, const std::function<void()>& load)
{
    if (loaded.load()) {
        return false;
    }
    SpaceService* space = InstalledSpaceService();
    SpaceFileEntry entry;
    if (space == nullptr || !space->FindFile(fileName, entry)) {
        return false;
    }
    if (entry.IsPresentLocally()) {
        load();
        return true;
    }
    // Only status 0 asks for the download; with any other status the caller just tries again
    // later.
    if (entry.localStatus == 0) {
        space->DownloadFile(fileName, 0);
    }
    return false;
}

}  // namespace Velkor
