#include "app/InstanceStart.h"

#include "platform/InstanceLock.h"

namespace Velkor {

InstanceCheck CheckSingleInstance(InstanceLock& lock)
{
    for (int attempt = 0; attempt < kInstanceTries; ++attempt) {
        if (lock.Create() != InstanceLockResult::AlreadyHeld) {
            return InstanceCheck::Run;
        }
        switch (lock.Wait(kInstanceWaitMs)) {
        case InstanceWaitResult::Acquired: return InstanceCheck::Run;
        case InstanceWaitResult::TimedOut:
            if (lock.ActivateOther()) {
                lock.Close();
                return InstanceCheck::OtherShown;
            }
            break;
        case InstanceWaitResult::Failed: break;
        }
        lock.Close();
    }
    return InstanceCheck::Failed;
}

}  // namespace Velkor
