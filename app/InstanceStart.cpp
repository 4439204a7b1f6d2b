#include "app/InstanceStart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/FileReports.h"
#include "app/ShellState.h"
#include "base/Clock.h"

namespace Velkor {

namespace {

// How another copy is named: the words before its process id, user and host, what joins them, and the name itself
// before and after them ("another copy (pid 1234, user pilot2)").
struct CopyNaming {
    const char* pid;
    const char* user;
    const char* host;
    const char* separator;
    const char* alone;
    const char* open;
    const char* close;
};

std::string NameCopy(const CopyNaming& naming, int32_t pid, const std::string& user, const std::string& host)
{
    const std::string process = pid > 0 ? std::to_string(pid) : std::string();
    std::string named;
    for (const auto& [word, value] :
         {std::pair<const char*, const std::string&>{naming.pid, process}, {naming.user, user}, {naming.host, host}}) {
        if (!value.empty()) {
            named += (named.empty() ? "" : naming.separator) + std::string(word) + value;
        }
    }
    return named.empty() ? std::string(naming.alone) : naming.alone + std::string(naming.open) + named + naming.close;
}

// The holder let go: this process took the lock, or no folder can hold it for this process now (it runs without one).
bool HolderLetGo(InstanceWaitResult result)
{
    return result == InstanceWaitResult::Acquired || result == InstanceWaitResult::Unusable;
}

}  // namespace

InstanceCheckResult CheckSingleInstance(InstanceLock& lock, const std::function<void(int32_t pid)>& waitingForStart,
                                        const std::function<bool()>& endRequested)
{
    if (lock.Create() != InstanceLockResult::AlreadyHeld) {
        return {};
    }
    return MeetInstanceHolder(lock, waitingForStart, endRequested);
}

InstanceCheckResult MeetInstanceHolder(InstanceLock& lock, const std::function<void(int32_t pid)>& waitingForStart,
                                       const std::function<bool()>& endRequested)
{
    Clock& clock = CurrentClock();
    const uint64_t begun = clock.TickMilliseconds();
    // Since when the holder's record has been unreadable, every look in a row (unknown); not while it is readable.
    bool unknown = false;
    uint64_t unknownSince = 0;
    bool sawStarting = false;
    int32_t pid = 0;
    const auto ended = [&] { return endRequested && endRequested(); };
    const auto end = [&](InstanceCheck outcome) {
        lock.Close();
        InstanceCheckResult result;
        result.outcome = outcome;
        result.pid = pid;
        return result;
    };
    // The holder cannot be asked: this start fails, naming it.
    const auto outOfReach = [&](const InstanceHolder& holder, HolderOutOfReach why) {
        InstanceCheckResult result = end(InstanceCheck::OtherUnreachable);
        result.state = holder.state;
        result.user = holder.user;
        result.host = holder.host;
        result.socket = holder.socket;
        result.outOfReach = why;
        return result;
    };
    const auto starting = [&] {
        if (!sawStarting && waitingForStart) {
            waitingForStart(pid);
        }
        sawStarting = true;
    };
    // The holder let go of the lock: a copy that was ending, this one runs; one that was starting ended, and this one
    // ends too instead of starting in its place.
    const auto letGo = [&]() -> InstanceCheckResult {
        if (!sawStarting) {
            return {};
        }
        return end(InstanceCheck::OtherEnded);
    };
    // Asks the holder to show itself; one wait for the answer. A copy that is ending has closed its socket and lets
    // go of the lock at once. Empty: a holder at its question did not answer (busy, or its question just closed);
    // it is waited for as a copy that is starting, and asked again at the next look that finds it asking.
    const auto ask = [&](const InstanceHolder& holder) -> std::optional<InstanceCheckResult> {
        const InstanceState state = holder.state;
        const ActivationAnswer answer = lock.ActivateOther();
        if (ended()) {
            return end(InstanceCheck::EndRequested);
        }
        if (answer == ActivationAnswer::Shown) {
            InstanceCheckResult result = end(InstanceCheck::OtherShown);
            result.state = state;
            return result;
        }
        if (answer == ActivationAnswer::Unreachable) {
            return outOfReach(holder, HolderOutOfReach::SocketDenied);
        }
        if (HolderLetGo(lock.Wait(kInstanceWaitMs))) {
            return letGo();
        }
        if (state == InstanceState::Asking &&
            clock.TickMilliseconds() - begun < static_cast<uint64_t>(kStartingCopyWaitMs)) {
            starting();
            return std::nullopt;
        }
        InstanceCheckResult result = end(InstanceCheck::OtherNotAnswering);
        result.state = state;
        result.answer = answer;
        return result;
    };
    for (;;) {
        if (ended()) {
            return end(InstanceCheck::EndRequested);
        }
        // A failed wait tells nothing more than a wait that ran out: the holder's record decides.
        if (HolderLetGo(lock.Wait(kInstanceWaitMs))) {
            return letGo();
        }
        if (ended()) {
            return end(InstanceCheck::EndRequested);
        }
        InstanceHolder holder = lock.Holder();
        const uint64_t now = clock.TickMilliseconds();
        if (holder.pid != 0) {
            pid = holder.pid;
        }
        // The working folder's holder that cannot be asked, whatever it shows; one that recorded nothing may be a
        // start that took the lock this moment, and is given the time to record itself.
        if (holder.outOfReach != HolderOutOfReach::None && holder.state != InstanceState::Unknown) {
            return outOfReach(holder, holder.outOfReach);
        }
        switch (holder.state) {
        case InstanceState::Running: return *ask(holder);
        case InstanceState::Asking:
            unknown = false;
            if (std::optional<InstanceCheckResult> result = ask(holder)) {
                return *result;
            }
            break;
        case InstanceState::Failed: {
            // Its box comes to the front; whatever the answer, its record has said why it failed.
            lock.ActivateOther();
            InstanceCheckResult result = end(ended() ? InstanceCheck::EndRequested : InstanceCheck::OtherFailed);
            result.reason = std::move(holder.reason);
            return result;
        }
        case InstanceState::Starting:
            unknown = false;
            starting();
            if (now - begun >= static_cast<uint64_t>(kStartingCopyWaitMs)) {
                return end(InstanceCheck::OtherStarting);
            }
            break;
        case InstanceState::Unknown: {
            if (!unknown) {
                unknown = true;
                unknownSince = now;
            }
            if (now - unknownSince >= static_cast<uint64_t>(kUnrecordedHolderMs)) {
                if (holder.outOfReach != HolderOutOfReach::None) {
                    return outOfReach(holder, holder.outOfReach);
                }
                return *ask(holder);
            }
            break;
        }
        }
    }
}

std::string OtherCopyName(int32_t pid, const std::string& user, const std::string& host)
{
    return NameCopy({"pid ", "user ", "host ", ", ", "another copy", " (", ")"}, pid, user, host);
}

std::string OtherCopyScreenName(int32_t pid, const std::string& user, const std::string& host)
{
    return NameCopy({"进程 ", "用户 ", "主机 ", "，", "另一个程序副本", "（", "）"}, pid, user, host);
}

WorkingLockWords WorkingLockLookWords(const WorkingLockLook& look, const std::string& lockFile)
{
    const std::string lost =
        "the working folder's lock file " + lockFile + " was removed or replaced while this copy ran";
    const std::string never = "; a lock file is never to be removed while a copy runs";
    switch (look.found) {
    case WorkingLockLook::Found::Kept: break;
    case WorkingLockLook::Found::TakenAgain:
        return {lost +
                    "; this copy holds the lock again on the file at its name, so that no other copy starts on the "
                    "working folder beside it" +
                    never,
                {}};
    case WorkingLockLook::Found::OtherHolds: {
        const InstanceHolder& holder = look.holder;
        return {lost + ", and " + OtherCopyName(holder.pid, holder.user, holder.host) +
                    " has taken the lock at its name: two copies run on the working folder, and neither sees what "
                    "the other saves; end one of them" +
                    never,
                "工作文件夹锁文件被删除，" + OtherCopyScreenName(holder.pid, holder.user, holder.host) +
                    "同时在运行，请关闭其中一个"};
    }
    case WorkingLockLook::Found::CannotTake: {
        const std::string why = look.problem ? look.problem->path + " " + look.problem->reason : std::string("unknown");
        return {lost + ", and the lock cannot be taken again there (" + why +
                    "): another copy may start on the working folder beside this one" + never,
                "工作文件夹锁文件被删除且无法重新建立，可能有另一份程序同时运行"};
    }
    }
    return {};
}

void WorkingLockWatch::Tick(InstanceLock& lock, uint64_t nowMs)
{
    if (!started_) {
        started_ = true;
        lastLook_ = nowMs;
        return;
    }
    if (nowMs - lastLook_ < kWorkingLockLookMs) {
        return;
    }
    lastLook_ = nowMs;
    const WorkingLockLook look = lock.KeepWorkingLock();
    if (look.found == WorkingLockLook::Found::Kept) {
        return;
    }
    const WorkingLockWords words = WorkingLockLookWords(look, lock.WorkingLockFile());
    // Another copy holding the lock, or a lock that cannot be taken, is found at every look: said once for as long as
    // the same is found. A lock taken again is said each time, and what is found after it is said anew.
    if (look.found == WorkingLockLook::Found::TakenAgain) {
        said_.clear();
    } else if (words.line == said_) {
        return;
    } else {
        said_ = words.line;
    }
    ReportFileLine(words.line);
    if (!words.toast.empty()) {
        ShowShellToast(words.toast);
    }
}

std::string NotListeningLine(const InstanceLock& lock, const std::string& shown)
{
    return "the single-instance lock's socket " + lock.SocketFile() + " cannot take requests (" + lock.ListenFailure() +
           "); another start cannot bring " + shown + " to the front";
}

}  // namespace Velkor
