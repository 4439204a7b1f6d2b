// The display values of the traffic that the ship layers read while they draw: the depth (sounding) alarms of the
// own ship and of the targets, the docking display modes and the curved own-ship vector. One process-wide block
// (EngineRenderParameters::Instance()).
//
// The sounding values are guarded by the block's own mutex, taken alone. The docking modes and the curved-vector
// switch are atomics, because the render thread reads them without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Velkor {

struct SoundingAlert {
    uint8_t on = 0;
    float depthMargin = 80.0f;  // centimetres
    float range = 200.0f;       // metres
};

class EngineRenderParameters {
public:
    EngineRenderParameters() = default;
    EngineRenderParameters(const EngineRenderParameters&) = delete;
    EngineRenderParameters& operator=(const EngineRenderParameters&) = delete;

    static EngineRenderParameters& Instance();

    std::mutex& Mutex() { return mutex_; }

    // Guarded by the mutex.
    SoundingAlert ownSounding;
    SoundingAlert targetSounding;

    std::atomic<uint8_t> ownDockMode{1};
    std::atomic<uint8_t> targetDockMode{1};
    std::atomic<uint8_t> curveVector{0};

private:
    std::mutex mutex_;
};

}  // namespace Velkor
