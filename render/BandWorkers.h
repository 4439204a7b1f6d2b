// The band workers: a small pool of threads, owned by the chart engine, that draw the horizontal bands of one image
// at the same time (Canvas::DrawInBands). Band 0 is drawn by the thread that asks, band i by worker i, each on a
// canvas of its own, so that what a thread keeps for drawing (its text layouts, its fonts, a band canvas's kept
// coverages) stays on that thread from one drawing to the next.
//
// How many bands: the drawing chooses, from its work, at most one for each processor the process may run on (its
// processor affinity, as taskset sets it) and at most kMostDrawingBands, so that a machine of one processor draws in
// one band on the thread that asks, with no worker at all. Workers are started when a drawing first needs them and
// wait, without using the processor, until the next one.
//
// Any thread may draw in bands; one drawing at a time has the workers, and a drawing that finds them busy is told so
// (and draws in one band itself).
#pragma once

#include <functional>
#include <string>

namespace Velkor {

inline constexpr int kMostDrawingBands = 8;

// The number of bands every image is to be drawn in, when one is set: by SetDrawingBands, or else by the environment
// variable HELMWARD_DRAWING_BANDS (1 to kMostDrawingBands; read once, for benchmarks and tests of the running
// program; another value is ignored, which the first read says on standard error). 0 when none is set: a drawing
// then chooses its bands from its work, at most MachineDrawingBands.
int DrawingBandsSet();
// The number of bands a value of HELMWARD_DRAWING_BANDS sets: 1 to kMostDrawingBands, or 0 for none (no value or an
// empty one). A value that is no such number sets none, and complaint then says so.
int DrawingBandsOfValue(const char* value, std::string& complaint);
// Sets the number of bands (clamped to 1 ... kMostDrawingBands); 0 goes back to the environment's, or to none. For
// tests and benchmarks; any thread.
void SetDrawingBands(int bands);
// The machine's number of bands: one for each processor the process may run on, at most kMostDrawingBands.
int MachineDrawingBands();

// Runs job(0) on the calling thread and job(1) ... job(count - 1) each on a worker of its own, all at the same time,
// and returns when every one has returned. A job that throws ends its own band only: the call still returns only
// once every band has ended, and then throws what the lowest band that failed threw (the workers stay ready for the
// next call). False, running nothing, when count is below 2 or above kMostDrawingBands, when another thread's jobs
// have the workers, or when a worker cannot be started.
bool RunOnBandWorkers(int count, const std::function<void(int band)>& job);

// Ends the workers (the engine's stop), waiting at most 5 s for each; a worker that does not end in time is left
// to itself. Later drawings start workers again. Not on a worker.
void StopBandWorkers();
// How many workers are running: for tests.
int BandWorkerCount();

}  // namespace Velkor
