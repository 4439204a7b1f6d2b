/*
 * Runs the predict and correct steps of a linear Kalman filter on matrices owned by the filter
 * record. NewKalmanFilter obtains the heap record and fills it through Create, which gets its
 * storage from AllocateMatrices. Observe then stores the elapsed time and the fix in the filter
 * and calls Update, which carries state and covariance from one call to the next. Intermediate
 * results live in the filter's own matrices, so the order of the lines in Update matters.
 */
#include "traffic/KalmanFilter.h"

#include <new>

namespace Velkor {

namespace {

constexpr double kUnknownStartVariance = 1e12;
constexpr double kCouplingPerSecond = 0.001;

// The fifteen matrices of a filter, in declaration order, with their shapes.
template <typename Visit>
void ForEachMatrix(KalmanFilter& filter, Visit visit)
{
    // Allocated looks at stateTransition alone, which is a valid test only because allocation ends
    // with all matrices or none.
    visit(filter.stateTransition, 4, 4);
    visit(filter.observationModel, 2, 4);
    visit(filter.processNoise, 4, 4);
    visit(filter.observationNoise, 2, 2);
    visit(filter.observation, 2, 1);
    visit(filter.predictedState, 4, 1);
    visit(filter.predictedCovariance, 4, 4);
    visit(filter.innovation, 2, 1);
    visit(filter.innovationCovariance, 2, 2);
    visit(filter.inverseInnovationCovariance, 2, 2);
    visit(filter.gain, 4, 2);
    visit(filter.stateEstimate, 4, 1);
    visit(filter.estimateCovariance, 4, 4);
    visit(filter.verticalScratch, 4, 2);
    visit(filter.bigSquareScratch, 4, 4);
}

}  // namespace

void KalmanFilterDeleter::operator()(KalmanFilter* filter) const noexcept
{
    if (filter != nullptr) {
        // A Matrix has no destructor, so deleting the record alone would leak the rows.
        KalmanFilter::FreeMatrices(*filter);
        delete filter;
    }
}

KalmanFilter KalmanFilter::AllocateMatrices()
{
    KalmanFilter filter;
    bool complete = true;
    ForEachMatrix(filter, [&complete](Matrix& matrix, int32_t rows, int32_t cols) {
        // After the first failure the remaining matrices stay empty; FreeMatrices below releases
        // the earlier ones and passes over the empty ones.
        if (complete) {
            matrix = Matrix::Allocate(rows, cols);
            complete = !matrix.Empty();
        }
    });
    if (!complete) {
        FreeMatrices(filter);
    }
    return filter;
}

KalmanFilter KalmanFilter::Create(double noise, double positionNoise)
{
    KalmanFilter filter = AllocateMatrices();
    if (!filter.Allocated()) {
        return filter;
    }
    Matrix::SetIdentity(filter.stateTransition);
    filter.stateTransition.data[0][2] = kCouplingPerSecond;
    filter.stateTransition.data[1][3] = kCouplingPerSecond;
    Matrix::Set(filter.observationModel, 1, 0, 0, 0, 0, 1, 0, 0);
    // With noise 10 and positionNoise 2, Q is diag(2, 2, 1, 1) and R is diag(20, 20).
    Matrix::Set(filter.processNoise, positionNoise, 0, 0, 0, 0, positionNoise, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix::Set(filter.observationNoise, noise * positionNoise, 0, 0, noise * positionNoise);
    Matrix::Set(filter.stateEstimate, 0, 0, 0, 0);
    Matrix::SetIdentity(filter.estimateCovariance);
    // Against an R such as 20 this variance makes the position gain almost 1, so the first
    // observation practically replaces the zero start state.
    Matrix::Scale(filter.estimateCovariance, kUnknownStartVariance);
    return filter;
}

void KalmanFilter::FreeMatrices(KalmanFilter& filter)
{
    ForEachMatrix(filter, [](Matrix& matrix, int32_t, int32_t) { Matrix::Free(matrix); });
}

void KalmanFilter::Update(KalmanFilter& filter)
{
    KalmanFilter& f = filter;
    // Prediction.
    Matrix::Multiply(f.stateTransition, f.stateEstimate, f.predictedState);
    Matrix::Multiply(f.stateTransition, f.estimateCovariance, f.bigSquareScratch);
    Matrix::MultiplyByTranspose(f.bigSquareScratch, f.stateTransition, f.predictedCovariance);
    Matrix::Add(f.predictedCovariance, f.processNoise, f.predictedCovariance);
    // Estimation.
    Matrix::Multiply(f.observationModel, f.predictedState, f.innovation);
    Matrix::Subtract(f.observation, f.innovation, f.innovation);
    Matrix::MultiplyByTranspose(f.predictedCovariance, f.observationModel, f.verticalScratch);
    Matrix::Multiply(f.observationModel, f.verticalScratch, f.innovationCovariance);
    Matrix::Add(f.innovationCovariance, f.observationNoise, f.innovationCovariance);
    // Invert leaves the identity in innovationCovariance, so S can no longer be read after this
    // line.
    Matrix::Invert(f.innovationCovariance, f.inverseInnovationCovariance);
    Matrix::Multiply(f.verticalScratch, f.inverseInnovationCovariance, f.gain);
    Matrix::Multiply(f.gain, f.innovation, f.stateEstimate);
    // The gain times the innovation is only the correction; the estimate is complete once the
    // prediction is added.
    Matrix::Add(f.stateEstimate, f.predictedState, f.stateEstimate);
    Matrix::Multiply(f.gain, f.observationModel, f.bigSquareScratch);
    Matrix::IdentityMinus(f.bigSquareScratch);
    Matrix::Multiply(f.bigSquareScratch, f.predictedCovariance, f.estimateCovariance);
}

void KalmanFilter::Observe(KalmanFilterPtr& filter, double longitude, double latitude, double elapsedSeconds)
{
    if (!filter || !filter->Allocated()) {
        return;
    }
    // Set before Update because the prediction uses it: after 2 seconds the coupling is 0.002, so
    // a velocity of 100 moves the position state by 0.2, which is 0.0002 degrees.
    filter->stateTransition.data[0][2] = kCouplingPerSecond * elapsedSeconds;
    filter->stateTransition.data[1][3] = kCouplingPerSecond * elapsedSeconds;
    filter->observation.data[0][0] = latitude * 1000.0;
    filter->observation.data[1][0] = longitude * 1000.0;
    Update(*filter);
}

KalmanFilterPtr NewKalmanFilter(double noise, double positionNoise)
{
    KalmanFilterPtr filter(new (std::nothrow) KalmanFilter());
    if (!filter) {
        return filter;
    }
    *filter = KalmanFilter::Create(noise, positionNoise);
    // The assignment copied only the matrix pointers, and the temporary frees nothing when it
    // ends, so the heap record is now their one owner.
    if (!filter->Allocated()) {
        filter.reset();
    }
    return filter;
}

void DeleteKalmanFilter(KalmanFilterPtr& filter)
{
    filter.reset();
}

}  // namespace Velkor
