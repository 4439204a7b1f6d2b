// A linear Kalman filter of one fixed shape: four states and two observations, a constant-velocity model in
// geographic coordinates. The own-ship predictor keeps seven of them, one per tracked point of the hull.
//
// State: [latitude x 1000, longitude x 1000, latitude velocity, longitude velocity]. Positions are thousandths of
// a degree; a velocity v moves the position state by 0.001 v per second, so v / 1e6 is degrees per second.
// Latitude always comes first in the state and the observation.
//
// A filter is a plain value that owns its matrices (Matrix.h) and frees them only through FreeMatrices; the
// predictor keeps each filter on the heap behind a KalmanFilterPtr, whose deleter frees the matrices too. A filter
// is used by one thread at a time (the predictor's owner serialises every use).
#pragma once

#include <cstdint>
#include <memory>

#include "traffic/Matrix.h"

namespace Velkor {

struct KalmanFilter;

struct KalmanFilterDeleter {
    void operator()(KalmanFilter* filter) const noexcept;
};

// An owning pointer to a heap filter; it may be empty.
using KalmanFilterPtr = std::unique_ptr<KalmanFilter, KalmanFilterDeleter>;

struct KalmanFilter {
    static constexpr int32_t kStates = 4;
    static constexpr int32_t kObservations = 2;

    int32_t stateDimension = kStates;
    int32_t observationDimension = kObservations;
    Matrix stateTransition;              // F, 4 x 4
    Matrix observationModel;             // H, 2 x 4
    Matrix processNoise;                 // Q, 4 x 4
    Matrix observationNoise;             // R, 2 x 2
    Matrix observation;                  // z, 2 x 1
    Matrix predictedState;               // 4 x 1
    Matrix predictedCovariance;          // 4 x 4
    Matrix innovation;                   // 2 x 1
    Matrix innovationCovariance;         // S, 2 x 2; destroyed by each inversion
    Matrix inverseInnovationCovariance;  // 2 x 2
    Matrix gain;                         // K, 4 x 2
    Matrix stateEstimate;                // x, 4 x 1
    Matrix estimateCovariance;           // P, 4 x 4
    Matrix verticalScratch;              // 4 x 2: predicted P times H transposed, kept through an update
    Matrix bigSquareScratch;             // 4 x 4

    // True when every matrix exists (AllocateMatrices either allocates all fifteen or none).
    bool Allocated() const { return !stateTransition.Empty(); }

    // A filter with every matrix allocated with its shape and filled with zeros; when memory runs out, a filter
    // without matrices (Allocated() false).
    static KalmanFilter AllocateMatrices();
    // A filter set up for a noise factor and a position noise: F the identity with the one-second coupling 0.001,
    // H picking the two positions, Q = diag(positionNoise, positionNoise, 1, 1), R = diag(noise x positionNoise)
    // twice, state 0 and P = 1e12 I (the start position is unknown).
    static KalmanFilter Create(double noise, double positionNoise);
    static void FreeMatrices(KalmanFilter& filter);
    // One prediction and one estimation step; allocates nothing. A singular innovation covariance (impossible with
    // positive noise) is not reported.
    static void Update(KalmanFilter& filter);
    // Sets the coupling for the elapsed seconds and the observation [latitude x 1000; longitude x 1000] (note the
    // argument order: longitude first), then runs Update. Nothing for an empty pointer or a filter without matrices.
    static void Observe(KalmanFilterPtr& filter, double longitude, double latitude, double elapsedSeconds);
};

// A new heap filter made by KalmanFilter::Create; empty when the record or its matrices cannot be allocated.
KalmanFilterPtr NewKalmanFilter(double noise, double positionNoise);
// Frees the filter's matrices and the record, and empties the pointer; nothing for an empty pointer.
void DeleteKalmanFilter(KalmanFilterPtr& filter);

}  // namespace Velkor
