/*
 * Forwards to the recorder and player singletons, except that describing a day reads its companion
 * file directly, without the player or the day file.
 */
#include "traffic/HistoryEntryPoints.h"

#include <set>

#include "traffic/HistoryDb.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"

namespace Velkor::AppCore {

bool StartHistoryRecorder()
{
    return HistoryRecorder::Instance().Start();
}

void ListHistoryNames(std::vector<std::string>& names)
{
    names.clear();
    // A copy made under the player's name lock, so a reload meanwhile cannot disturb the loop over
    // it.
    const std::set<std::string> recorded = HistoryPlayer::Instance().Names();
    names.assign(recorded.begin(), recorded.end());
}

std::string DescribeHistory(const std::string& name)
{
    HistoryCompanion companion;
    if (!LoadJsonArrayFile(companion, HistoryCompanionPath(name))) {
        return {};
    }
    std::string text;
    size_t written = 0;
    for (const auto& [mmsi, shipName] : companion.entries) {
        // A third entry only shows that there are more: A, B, C give "A,B,...", while A, B end as
        // "A,B".
        if (written == 2) {
            text += ",...";
            break;
        }
        if (written == 1) {
            text += ',';
        }
        text += shipName.empty() ? std::to_string(mmsi) : shipName;
        ++written;
    }
    return text;
}

}  // namespace Velkor::AppCore
