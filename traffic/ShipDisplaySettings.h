// The one block of ship display settings read by the ship layers, the prediction layer and the traffic monitor.
//
// Each field is an independent atomic value, written on the UI thread when settings are applied and read by any
// thread without a lock; a reader may see a mix of old and new fields while a change is being applied. The
// settings keys named beside the fields are the ones whose values the application copies in; keys with a prefix
// are "Own." or "Other." followed by the name.
#pragma once

#include <atomic>
#include <cstdint>

namespace Velkor {

struct ShipDisplaySettings {
    std::atomic<uint8_t> ownHeadingLine{1};        // "Own.HeadLine"
    std::atomic<uint8_t> ownVectorLine{1};         // "Own.VecLine"
    std::atomic<int32_t> ownVectorPeriod{360};     // "Own.VECPER", seconds
    std::atomic<uint8_t> ownBeamLine{1};           // "BeamLine"
    std::atomic<uint8_t> ownVectorMarks{1};        // "VECMRK": 0 none, 1 every minute, 2 every six minutes
    std::atomic<uint8_t> ownPastTrack{1};          // "Own.PastTrack"
    std::atomic<int32_t> ownTrackTime{600};        // "Own.TrackRecordTime", seconds of own track kept
    std::atomic<uint8_t> showRangeRing{0};         // "ShowFRM"
    std::atomic<int32_t> rangeRingRadius{10};      // "FRMRadius", tenths of a nautical mile
    std::atomic<uint8_t> showPrediction{0};        // "ShowPreShip"
    std::atomic<int32_t> predictionTime{0};        // "PreShipTime"
    std::atomic<int32_t> predictionCount{0};       // "PreShipCount"
    std::atomic<uint8_t> targetHeadingLine{1};     // "Other.HeadLine"
    std::atomic<uint8_t> targetVectorLine{1};      // "Other.VecLine"
    std::atomic<int32_t> targetVectorPeriod{360};  // "Other.VECPER", seconds
    std::atomic<uint8_t> targetPastTrack{1};       // "Other.PastTrack"
    std::atomic<int32_t> targetTrackTime{180};     // "Other.TrackRecordTime", seconds of target track kept
    std::atomic<int32_t> targetDeleteTime{1200};   // "DeleteTime", seconds without an update before removal
    std::atomic<uint8_t> labelType{1};             // "LabelType": 1 name, 2 call sign, other values none
    std::atomic<int32_t> atonExpiry{7200};         // no key: seconds without an update before an aid is removed

    // The program's block, in its initial state until the settings are applied.
    static ShipDisplaySettings& Instance();
};

}  // namespace Velkor
