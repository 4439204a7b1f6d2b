/*
 * Turns a tap on the boarding button into a toast, the leaving form or the boarding form.
 * OpenVirtualBoarding copies the picked MMSI out of the target table, then works through early
 * returns, so each step may rely on the checks before it. The table mutex is taken twice, for the
 * pick and for the lookup, and is not held while a toast or form is made.
 */
#include "panels/main/VirtualBoarding.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "panels/main/BoardSetting.h"
#include "panels/main/ExitBoard.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;
// A picked target whose last report is this many seconds old or older cannot be boarded.
constexpr int64_t kStaleSeconds = 61;

constexpr std::string_view kPickATarget = "请选择一个AIS船舶";
constexpr std::string_view kTargetDeleted = "虚拟登船失败，该船舶已被删除";
constexpr std::string_view kTargetStale = "虚拟登船失败，该船舶已超过1分钟没有更新";

void Show(uiRootPack& root, uiView* form)
{
    // A null result means the form was not taken over, so it still belongs to this function and
    // has to be deleted here.
    if (root.ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

}  // namespace

bool VirtualBoardingActive()
{
    return OwnMmsiIsSet();
}

void OpenVirtualBoarding(uiView* button)
{
    uiRootPack* root = button != nullptr ? button->RootPack() : nullptr;
    if (root == nullptr) {
        return;
    }
    TargetTable& table = TargetTable::Instance();
    uint32_t picked = kNoMmsi;
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        picked = table.pickedMmsi;
    }
    const bool boarded = OwnMmsiIsSet();
    if (picked == kNoMmsi && !boarded) {
        ShowReplyToast(root, kPickATarget);
        return;
    }
    if (boarded) {
        Show(*root, new ExitBoard(root->rootGroup.frame.Width(), root->displayScale));
        return;
    }
    bool found = false;
    int64_t lastReport = 0;
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        if (const ShipRecord* target = table.Find(picked)) {
            found = true;
            // Only the time is copied out: the record pointer must not be used once the lock is
            // released.
            lastReport = target->time;
        }
    }
    if (!found) {
        ShowReplyToast(root, kTargetDeleted);
        return;
    }
    // A report 60 s old still passes; one 61 s old is refused.
    if (ProgramNowSeconds() - lastReport >= kStaleSeconds) {
        ShowReplyToast(root, kTargetStale);
        return;
    }
    Show(*root, new BoardSetting(BoardSetting::PickedDimensions(), CurrentSettings().PosDev != 0));
}

}  // namespace UI
