// The route selection over two fake route stores: activating a route clears the other store's active route; the
// active route restored from the settings in its store and direction (a local route's reversal too); the reversed
// flag read from the store that holds the active route; every store access under that store's mutex; and the
// core's restore with its redraw and the toast when the route's meetings cannot be set up.
#include "app/RouteSelection.h"

#include <future>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

// True when another thread cannot take the mutex now.
bool HeldElsewhere(std::mutex& mutex)
{
    // A thread may not call try_lock on a std::mutex it already holds, so the probe needs a thread
    // of its own. The launch policy guarantees one, where a deferred task would run inside get()
    // on the calling thread.
    return std::async(std::launch::async,
                      [&mutex] {
                          if (mutex.try_lock()) {
                              // The probe must give the mutex back on the thread that took it, or
                              // the store would stay locked after the check.
                              mutex.unlock();
                              return false;
                          }
                          return true;
                      })
        .get();
}

// A route store with named routes, each with a reversed flag.
class FakeRouteStore : public RouteStoreAccess {
public:
    // The log is borrowed and shared between the stores, so that the order of calls across both
    // can be compared. It must outlive them.
    explicit FakeRouteStore(std::vector<std::string> names, std::vector<std::string>* log, std::string tag)
        : log_(log), tag_(std::move(tag))
    {
        for (std::string& name : names) {
            // The keys of this map are the routes the store knows, so any later use of [] with a
            // new name would add a route.
            reversed[name] = false;
        }
    }

    std::mutex& Mutex() override { return mutex; }
    // Locks the mutex itself, so a caller must not hold it. The call is logged before the name is
    // looked up, so a failed activation shows in the log too, and an unknown name leaves the
    // active route as it was.
    bool SetActiveRoute(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log_->push_back(tag_ + " activate " + name);
        if (reversed.count(name) == 0) {
            return false;
        }
        active = name;
        return true;
    }
    void ReverseActiveRoute() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log_->push_back(tag_ + " reverse");
        if (!active.empty()) {
            reversed[active] = !reversed[active];
        }
    }
    // The caller must already hold Mutex(). The check only shows that some thread holds it, which
    // is enough in these single-threaded tests.
    void ClearActiveRouteLocked() override
    {
        EXPECT_TRUE(HeldElsewhere(mutex));
        log_->push_back(tag_ + " clear");
        active.clear();
    }
    bool ActiveRouteReversedLocked() override
    {
        EXPECT_TRUE(HeldElsewhere(mutex));
        // The test for an empty name comes first because [] would otherwise add "" to the known
        // routes.
        return !active.empty() && reversed[active];
    }

    std::mutex mutex;
    std::string active;
    std::map<std::string, bool> reversed;

private:
    std::vector<std::string>* log_;
    std::string tag_;
};

class RouteSelectionTest : public ::testing::Test {
protected:
    RouteSelectionTest()
    {
        InstallRouteStores(&shared, &local);
        SetActiveRouteIsLocal(false);
    }
    ~RouteSelectionTest() override
    {
        // The body runs before the members are destroyed, so the stores are uninstalled while they
        // still exist.
        InstallRouteStores(nullptr, nullptr);
        SetActiveRouteIsLocal(false);
    }

    // Declared before the stores, which keep its address, and so destroyed after them.
    std::vector<std::string> log;
    FakeRouteStore shared{{"A", "B"}, &log, "shared"};
    FakeRouteStore local{{"L"}, &log, "local"};
};

TEST_F(RouteSelectionTest, ActivatingARouteClearsTheOtherStoresActiveRoute)
{
    EXPECT_TRUE(ActivateSharedRoute("A"));
    EXPECT_TRUE(ActivateLocalRoute("L"));
    EXPECT_EQ(shared.active, "");
    EXPECT_EQ(local.active, "L");
    // The other store is cleared before the name is tried, so a failed activation still costs the
    // local route: "L" is gone although "missing" was never activated.
    EXPECT_FALSE(ActivateSharedRoute("missing"));
    EXPECT_EQ(local.active, "");
    EXPECT_EQ(log, (std::vector<std::string>{"local clear", "shared activate A", "shared clear", "local activate L",
                                             "local clear", "shared activate missing"}));
    ClearActiveRoutes();
    EXPECT_EQ(log.back(), "local clear");
    EXPECT_EQ(log[log.size() - 2], "shared clear");
}

TEST_F(RouteSelectionTest, TheActiveRouteIsRestoredInItsStoreAndDirection)
{
    // The name, local and reverse fields are what the settings ask for, and storedReversed is the
    // store's flag beforehand. For a route that is found, turned is expected when storedReversed
    // and reverse differ: stored true with reverse false needs one turn, while true with true
    // needs none.
    struct Case {
        const char* name;
        bool local;
        bool reverse;
        bool storedReversed;
        bool active;
        bool turned;
    };
    const Case cases[] = {
        {"A", false, false, false, true, false}, {"A", false, true, false, true, true},
        {"A", false, false, true, true, true},   {"A", false, true, true, true, false},
        {"L", true, true, false, true, true},    {"L", true, false, true, true, true},
        {"L", true, true, true, true, false},    {"L", false, true, false, false, false},
        {"A", true, true, false, false, false},  {"", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.local ? " local" : " shared") + (c.reverse ? " reverse" : ""));
        FakeRouteStore& store = c.local ? local : shared;
        shared.active.clear();
        local.active.clear();
        // Only known routes get the flag. Writing it for "L" in the shared store would add "L"
        // there, and the row that expects a failure would then find it.
        if (store.reversed.count(c.name) != 0) {
            store.reversed[c.name] = c.storedReversed;
        }
        // Starts from the opposite value, so the check below passes only if the restore sets the
        // flag, which it must do for routes it cannot find as well.
        SetActiveRouteIsLocal(!c.local);
        bool turned = false;
        EXPECT_EQ(RestoreActiveRoute(c.name, c.local, c.reverse, &turned), c.active);
        EXPECT_EQ(turned, c.turned);
        EXPECT_EQ(ActiveRouteIsLocal(), c.local);
        // The map is read only for routes that were found, since [] would add the missing name and
        // change the later rows.
        if (c.active) {
            EXPECT_EQ(store.active, c.name);
            EXPECT_EQ(store.reversed[c.name], c.reverse);
            EXPECT_EQ(GetActiveRouteFlag(), c.reverse);
        }
    }
}

TEST_F(RouteSelectionTest, TheFlagComesFromTheStoreThatHoldsTheActiveRoute)
{
    EXPECT_FALSE(GetActiveRouteFlag());
    local.reversed["L"] = true;
    ASSERT_TRUE(ActivateLocalRoute("L"));
    SetActiveRouteIsLocal(true);
    EXPECT_TRUE(GetActiveRouteFlag());
    // "L" is still active and reversed in the local store, but the flag now points at the shared
    // store, which has no active route, so the answer is false.
    SetActiveRouteIsLocal(false);
    EXPECT_FALSE(GetActiveRouteFlag());
}

TEST_F(RouteSelectionTest, WithoutStoresNothingIsActive)
{
    // Takes out the stores the fixture installed. The fakes still write to the log, so an empty
    // log at the end shows that neither was called.
    InstallRouteStores(nullptr, nullptr);
    EXPECT_FALSE(ActivateSharedRoute("A"));
    EXPECT_FALSE(ActivateLocalRoute("L"));
    EXPECT_FALSE(RestoreActiveRoute("A", false, true));
    EXPECT_FALSE(GetActiveRouteFlag());
    ClearActiveRoutes();
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteSelectionTest, TheCoreRestoresTheRecordsRouteAndSaysWhenItsMeetingsFail)
{
    uiRootPack root;
    std::vector<std::string> toasts;
    SetToastFunction([&](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    SetRootPack(&root);
    // The hook holds this variable by reference, so changing it later changes the hook's answer
    // without installing the hooks again.
    bool meetingsSetUp = false;
    int meetingChecks = 0;
    AppCoreHooks hooks;
    hooks.traffic.checkRouteMeetings = [&] {
        ++meetingChecks;
        return meetingsSetUp;
    };
    SetAppCoreHooks(hooks);
    SettingsRecord& settings = CurrentSettings();
    settings.RouteName = "L";
    settings.RouteLocation = true;
    settings.RouteReverse = true;

    AppCore::SetActiveRoute();
    EXPECT_EQ(local.active, "L");
    // "L" starts unreversed and the settings ask for reversed, so the restore turns it once. The
    // route stays active even though its meetings fail.
    EXPECT_TRUE(local.reversed["L"]);
    EXPECT_TRUE(AppCore::GetActiveRouteFlag());
    EXPECT_EQ(meetingChecks, 1);
    EXPECT_EQ(toasts, (std::vector<std::string>{"设置航线失败"}));

    // A route that no store holds: no meetings, no toast.
    settings.RouteName = "none";
    meetingsSetUp = true;
    AppCore::SetActiveRoute();
    EXPECT_EQ(meetingChecks, 1);
    // RouteReverse is still true from the first restore, which is why "B" ends up reversed in the
    // shared store. The meetings succeed this time, so the toast count stays at 1.
    settings.RouteName = "B";
    settings.RouteLocation = false;
    AppCore::SetActiveRoute();
    EXPECT_EQ(meetingChecks, 2);
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(shared.reversed["B"]);

    AppCore::ClearActiveRoute();
    EXPECT_EQ(shared.active, "");
    EXPECT_FALSE(AppCore::GetActiveRouteFlag());

    // The toast function and the hook refer to locals of this test and must be removed before it
    // returns. The settings are a reference to the current record, so the assignment resets that
    // record for later tests.
    SetRootPack(nullptr);
    SetToastFunction({});
    SetAppCoreHooks({});
    settings = SettingsRecord{};
}

}  // namespace
}  // namespace Velkor
