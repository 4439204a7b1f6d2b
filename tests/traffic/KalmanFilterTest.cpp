// The four-state Kalman filter of the own-ship predictor.
#include "traffic/KalmanFilter.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

// Reads one entry of the state column: 0 is latitude and 1 longitude, both in thousandths of a
// degree, and 2 and 3 are their velocities. The filter must be non-empty and have its matrices.
double State(const KalmanFilterPtr& filter, int i)
{
    return filter->stateEstimate.data[i][0];
}

TEST(KalmanFilter, CreateSetsUpTheModel)
{
    KalmanFilterPtr filter = NewKalmanFilter(600.0, 1e-6);
    ASSERT_TRUE(filter);
    const KalmanFilter& f = *filter;
    EXPECT_EQ(f.stateDimension, 4);
    EXPECT_EQ(f.observationDimension, 2);
    // Scales velocity to position: a velocity of 10 moves the position 10 * 0.001 = 0.01 in one
    // second, which is 0.00001 degree.
    EXPECT_EQ(f.stateTransition.data[0][2], 0.001);
    EXPECT_EQ(f.stateTransition.data[1][3], 0.001);
    EXPECT_EQ(f.stateTransition.data[0][0], 1.0);
    EXPECT_EQ(f.stateTransition.data[2][0], 0.0);
    EXPECT_EQ(f.observationModel.data[0][0], 1.0);
    EXPECT_EQ(f.observationModel.data[1][1], 1.0);
    EXPECT_EQ(f.observationModel.data[0][1], 0.0);
    EXPECT_EQ(f.processNoise.data[0][0], 1e-6);
    EXPECT_EQ(f.processNoise.data[2][2], 1.0);
    // 600 * 1e-6 = 6e-4; the product may be rounded, so it is not compared exactly.
    EXPECT_DOUBLE_EQ(f.observationNoise.data[0][0], 6e-4);
    EXPECT_DOUBLE_EQ(f.observationNoise.data[1][1], 6e-4);
    EXPECT_EQ(f.observationNoise.data[0][1], 0.0);
    // A variance this large marks the starting velocity as unknown, so the first measured movement
    // decides it.
    EXPECT_EQ(f.estimateCovariance.data[3][3], 1e12);
    EXPECT_EQ(f.estimateCovariance.data[0][1], 0.0);
    // Shapes as the update needs them.
    EXPECT_EQ(f.gain.rows, 4);
    EXPECT_EQ(f.gain.cols, 2);
    EXPECT_EQ(f.verticalScratch.rows, 4);
    EXPECT_EQ(f.verticalScratch.cols, 2);
    EXPECT_EQ(f.observation.rows, 2);
    EXPECT_EQ(f.observation.cols, 1);
}

TEST(KalmanFilter, FirstObservationTakesThePosition)
{
    KalmanFilterPtr filter = NewKalmanFilter(600.0, 1e-6);
    ASSERT_TRUE(filter);
    KalmanFilter::Observe(filter, 122.5, 31.25, 0.0);
    // Latitude first in the state, though Observe takes the longitude first.
    EXPECT_NEAR(State(filter, 0), 31250.0, 31250.0 * 1e-15);
    EXPECT_NEAR(State(filter, 1), 122500.0, 122500.0 * 1e-15);
    EXPECT_EQ(State(filter, 2), 0.0);
    EXPECT_EQ(State(filter, 3), 0.0);
    // One fix with no elapsed time tells nothing of the velocity, so its variance must stay near
    // 1e12 for the second fix to set it.
    EXPECT_NEAR(filter->estimateCovariance.data[2][2], 1e12, 1e3);
    EXPECT_NEAR(filter->estimateCovariance.data[3][3], 1e12, 1e3);
}

TEST(KalmanFilter, SteadyMotionGivesItsVelocity)
{
    // 0.00001 degree of latitude per second: a latitude velocity of 10.
    for (double noise : {600.0, 1.0}) {
        KalmanFilterPtr filter = NewKalmanFilter(noise, 1e-6);
        ASSERT_TRUE(filter);
        for (int second = 0; second < 20; ++second) {
            // The first fix has no predecessor, hence zero elapsed seconds.
            KalmanFilter::Observe(filter, 122.0, 31.0 + second * 1e-5, second == 0 ? 0.0 : 1.0);
            // Two fixes are enough: the latitude moves by 0.01 in the state's units, and 0.01 /
            // 0.001 = 10, whichever noise is used.
            if (second >= 1) {
                EXPECT_NEAR(State(filter, 2), 10.0, 1e-6) << "noise " << noise << " second " << second;
                EXPECT_NEAR(State(filter, 3), 0.0, 1e-6) << "noise " << noise << " second " << second;
            }
        }
    }
}

TEST(KalmanFilter, EmptyPointersAreIgnoredAndDeletionEmpties)
{
    KalmanFilterPtr empty;
    KalmanFilter::Observe(empty, 1.0, 2.0, 1.0);  // nothing happens
    EXPECT_FALSE(empty);
    DeleteKalmanFilter(empty);
    EXPECT_FALSE(empty);

    KalmanFilterPtr filter = NewKalmanFilter(1.0, 1e-6);
    ASSERT_TRUE(filter);
    // The pointer is passed by reference, so the caller's own variable is emptied.
    DeleteKalmanFilter(filter);
    EXPECT_FALSE(filter);
}

TEST(KalmanFilter, AFilterWithoutMatricesIsIgnored)
{
    // Built without NewKalmanFilter, the pointer is set but the matrices are not, so a null check
    // alone would not stop Observe.
    KalmanFilterPtr filter(new KalmanFilter());  // no matrices allocated
    EXPECT_FALSE(filter->Allocated());
    KalmanFilter::Observe(filter, 1.0, 2.0, 1.0);
    EXPECT_FALSE(filter->Allocated());
}

}  // namespace
}  // namespace Velkor
