// Fakes of what the traffic code reaches outside itself: the main chart view and render thread, the route stores'
// progress, and the AIS server's name search. Each installs itself for its lifetime.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ViewTransform.h"
#include "traffic/ChartViewLink.h"
#include "traffic/RouteProgressLink.h"
#include "traffic/ServerNameQuery.h"

namespace Velkor::TestSupport {

// Stands in for the chart window, route stores and name server, so tests can feed input to the
// traffic code and read back what it asked for. Constructors hand a raw pointer to a global link
// and destructors set that link to null, so two live fakes of one kind would disturb each other.
// The route store is the exception: a separate guard links it. Tests set the public fields
// directly, before other threads start using them.
class RecordingChartView : public ChartViewLink {
public:
    RecordingChartView() { SetChartViewLink(this); }
    ~RecordingChartView() override { SetChartViewLink(nullptr); }
    RecordingChartView(const RecordingChartView&) = delete;
    RecordingChartView& operator=(const RecordingChartView&) = delete;

    bool MainViewTransform(ViewTransform& transform) override
    {
        std::lock_guard lock(mutex);
        // The transform is written even when hasView is false, so callers must go by the return
        // value.
        transform = view;
        return hasView;
    }
    bool MainViewRendered() override { return rendered.load(); }
    void CenterMainView(double x, double y) override
    {
        std::lock_guard lock(mutex);
        centres.emplace_back(x, y);
    }
    void RequestRedraw() override { ++redraws; }
    void WakeRenderThread() override { ++wakes; }

    // Returns a copy made under the lock, so a test can read it while another thread is still
    // centring.
    std::vector<std::pair<double, double>> Centres()
    {
        std::lock_guard lock(mutex);
        return centres;
    }

    std::mutex mutex;
    bool hasView = true;
    std::atomic<bool> rendered{true};
    ViewTransform view;
    std::vector<std::pair<double, double>> centres;
    std::atomic<int> redraws{0};
    std::atomic<int> wakes{0};
};

// A route store whose progress the test sets; UpdateProgress records its arguments and applies `update`.
class FakeRouteStore : public RouteProgressStore {
public:
    struct Call {
        double longitude, latitude, x, y, speed, course;
    };

    std::mutex& Mutex() override { return mutex_; }
    bool HasActiveRoute() const override { return active; }
    // Hands out a reference without locking; hold Mutex() for as long as it is used.
    RouteProgress& Progress() override { return progress; }
    void UpdateProgress(double longitude, double latitude, double x, double y, double speed, double course) override
    {
        std::lock_guard lock(mutex_);
        calls.push_back({longitude, latitude, x, y, speed, course});
        if (update) {
            // Runs with mutex_ held, so the callback must not lock Mutex() again: std::mutex is
            // not recursive.
            update(progress);
        }
    }

    bool active = true;
    RouteProgress progress;
    std::vector<Call> calls;
    std::function<void(RouteProgress&)> update;

private:
    std::mutex mutex_;
};

// Installs two route stores for the lifetime of the guard.
class InstalledRouteStores {
public:
    // The stores are not owned; declare them before the guard so that they are destroyed after it.
    InstalledRouteStores(RouteProgressStore* shared, RouteProgressStore* local)
    {
        SetRouteProgressStores(shared, local);
    }
    ~InstalledRouteStores()
    {
        SetRouteProgressStores(nullptr, nullptr);
        // A test may have switched to the local route; left at 1, the flag would carry over into
        // the next test.
        LocalRouteActive().store(0);
    }
    InstalledRouteStores(const InstalledRouteStores&) = delete;
    InstalledRouteStores& operator=(const InstalledRouteStores&) = delete;
};

class FakeNameServer : public ServerNameQuery {
public:
    FakeNameServer() { SetServerNameQuery(this); }
    ~FakeNameServer() override { SetServerNameQuery(nullptr); }
    FakeNameServer(const FakeNameServer&) = delete;
    FakeNameServer& operator=(const FakeNameServer&) = delete;

    void SetPendingQuery(uint8_t kind, std::string_view text, int32_t limit) override
    {
        // The text is copied because the view may not outlive the call. Nothing here locks, so use
        // this fake from one thread.
        pending.push_back({kind, std::string(text), limit});
    }
    bool CopyResults(uint8_t kind, std::string_view text, std::vector<NameHit>& out) override
    {
        // With answeredText "A", a query for "AB" returns false and leaves out untouched; a match
        // appends to what out already holds.
        if (kind != answeredKind || text != answeredText) {
            return false;
        }
        out.insert(out.end(), answer.begin(), answer.end());
        return true;
    }

    struct Pending {
        uint8_t kind;
        std::string text;
        int32_t limit;
    };
    std::vector<Pending> pending;
    uint8_t answeredKind = 1;
    std::string answeredText;
    std::vector<NameHit> answer;
};

}  // namespace Velkor::TestSupport
