#include "render/BandWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#include "platform/ProgramName.h"

namespace Velkor {

namespace {

constexpr std::chrono::seconds kStopLimit{5};
constexpr const char* kDrawingBandsVariable = "HELMWARD_DRAWING_BANDS";

// One worker: the band it is given, its stop request and its end. The thread holds it too, so that a worker left to
// itself by a stop that timed out never reads freed memory.
struct Worker {
    std::condition_variable wake;  // a band or a stop for it
    bool assigned = false;         // guarded by the pool's mutex
    bool stop = false;             // guarded by the pool's mutex
    std::mutex endMutex;
    std::condition_variable endedCondition;
    bool ended = false;  // guarded by endMutex
    std::thread thread;
};

struct Pool {
    // Guards the workers' flags, busy, the job and the count of bands not yet drawn.
    std::mutex mutex;
    std::condition_variable finished;
    // Set by the drawing that has the workers, and by a stop; idle tells a waiting stop it was cleared. (A flag rather
    // than a timed mutex, whose timed lock the thread checker does not see.)
    bool busy = false;
    std::condition_variable idle;
    const std::function<void(int)>* job = nullptr;
    int pending = 0;
    // What each band's job threw, by band (band 0's is kept by the caller); empty while none did.
    std::exception_ptr failures[kMostDrawingBands];
    // Worker i draws band i + 1. Changed only while busy is set by the one who changes it.
    std::vector<std::shared_ptr<Worker>> workers;
    std::atomic<int> running{0};
};

// Clears busy when the one who set it is done, by any way out.
class BusyRelease {
public:
    explicit BusyRelease(Pool& pool) : pool_(pool) {}
    ~BusyRelease()
    {
        {
            std::lock_guard lock(pool_.mutex);
            pool_.busy = false;
        }
        pool_.idle.notify_all();
    }
    BusyRelease(const BusyRelease&) = delete;
    BusyRelease& operator=(const BusyRelease&) = delete;

private:
    Pool& pool_;
};

Pool& ThePool()
{
    // Never destroyed: a worker left to itself may still wait on it when the process ends.
    static Pool* pool = new Pool;
    return *pool;
}

thread_local bool onBandWorker = false;

std::atomic<int>& BandsSet()
{
    static std::atomic<int> bands{0};
    return bands;
}

void WorkerMain(Pool& pool, const std::shared_ptr<Worker>& worker, int band)
{
    onBandWorker = true;
    std::unique_lock lock(pool.mutex);
    for (;;) {
        worker->wake.wait(lock, [&] { return worker->stop || worker->assigned; });
        if (worker->stop) {
            break;
        }
        worker->assigned = false;
        const std::function<void(int)>* job = pool.job;
        lock.unlock();
        // A job that throws ends its band: the failure goes to the caller, which hands it on once every band ended.
        std::exception_ptr failure;
        try {
            (*job)(band);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        pool.failures[band] = std::move(failure);
        if (--pool.pending == 0) {
            pool.finished.notify_all();
        }
    }
    lock.unlock();
    std::lock_guard ended(worker->endMutex);
    worker->ended = true;
    worker->endedCondition.notify_all();
}

// Starts workers until there are enough for count bands; false when one cannot be started. Called with busy set.
bool EnsureWorkers(Pool& pool, int count)
{
    while (static_cast<int>(pool.workers.size()) < count - 1) {
        auto worker = std::make_shared<Worker>();
        const int band = static_cast<int>(pool.workers.size()) + 1;
        try {
            worker->thread = std::thread(WorkerMain, std::ref(pool), worker, band);
        } catch (const std::system_error&) {
            return false;
        }
        pool.workers.push_back(std::move(worker));
        pool.running.fetch_add(1);
    }
    return true;
}

}  // namespace

int MachineDrawingBands()
{
    static const int machine = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int processors = 1;
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            processors = CPU_COUNT(&set);
        } else {
            processors = static_cast<int>(std::thread::hardware_concurrency());
        }
        return std::clamp(processors, 1, kMostDrawingBands);
    }();
    return machine;
}

int DrawingBandsOfValue(const char* value, std::string& complaint)
{
    complaint.clear();
    if (value == nullptr || *value == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long bands = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && bands >= 1 && bands <= kMostDrawingBands) {
        return static_cast<int>(bands);
    }
    complaint = std::string(kDrawingBandsVariable) + " is not a number of bands from 1 to " +
                std::to_string(kMostDrawingBands) + " (\"" + value +
                "\"); it is ignored, and each drawing chooses its own bands";
    return 0;
}

int DrawingBandsSet()
{
    static const int environment = [] {
        std::string complaint;
        const int bands = DrawingBandsOfValue(std::getenv(kDrawingBandsVariable), complaint);
        if (!complaint.empty()) {
            WriteProgramLine(complaint);
        }
        return bands;
    }();
    const int set = BandsSet().load();
    return set > 0 ? set : environment;
}

void SetDrawingBands(int bands)
{
    BandsSet().store(bands <= 0 ? 0 : std::min(bands, kMostDrawingBands));
}

bool RunOnBandWorkers(int count, const std::function<void(int band)>& job)
{
    if (count < 2 || count > kMostDrawingBands || onBandWorker) {
        return false;
    }
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.busy) {
            return false;
        }
        pool.busy = true;
    }
    BusyRelease release(pool);
    if (!EnsureWorkers(pool, count)) {
        return false;
    }
    {
        std::lock_guard lock(pool.mutex);
        pool.job = &job;
        pool.pending = count - 1;
        for (int i = 0; i < count - 1; ++i) {
            pool.workers[static_cast<size_t>(i)]->assigned = true;
        }
    }
    for (int i = 0; i < count - 1; ++i) {
        pool.workers[static_cast<size_t>(i)]->wake.notify_one();
    }
    // Band 0 failing must not end the call before the workers' bands: they still run the caller's job.
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::unique_lock lock(pool.mutex);
        pool.finished.wait(lock, [&] { return pool.pending == 0; });
        pool.job = nullptr;
        for (int band = 1; band < count; ++band) {
            if (failure == nullptr) {
                failure = pool.failures[band];
            }
            pool.failures[band] = nullptr;
        }
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
    return true;
}

void StopBandWorkers()
{
    if (onBandWorker) {
        return;
    }
    Pool& pool = ThePool();
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::unique_lock lock(pool.mutex);
        if (!pool.idle.wait_for(lock, kStopLimit, [&] { return !pool.busy; })) {
            return;
        }
        pool.busy = true;
    }
    BusyRelease release(pool);
    {
        std::lock_guard lock(pool.mutex);
        workers.swap(pool.workers);
        for (const std::shared_ptr<Worker>& worker : workers) {
            worker->stop = true;
        }
    }
    for (const std::shared_ptr<Worker>& worker : workers) {
        worker->wake.notify_one();
    }
    for (const std::shared_ptr<Worker>& worker : workers) {
        bool ended = false;
        {
            std::unique_lock lock(worker->endMutex);
            ended = worker->endedCondition.wait_for(lock, kStopLimit, [&] { return worker->ended; });
        }
        if (ended) {
            worker->thread.join();
        } else {
            worker->thread.detach();
        }
        pool.running.fetch_sub(1);
    }
}

int BandWorkerCount()
{
    return ThePool().running.load();
}

}  // namespace Velkor
