// The render command's web-map demonstration (--web-map-demo): a loopback HTTP server on 127.0.0.1 that draws
// numbered tiles on request (a checkerboard of two pale tints, a frame and the text "zoom/column/row", drawn on the
// thread that calls Pump), registered
// as the one web-map source below the chart. Build tools stay below the network folder, so the tiles are fetched
// by a small stand-in for the tile tasks: one worker that prepares each request (PrepareWebMapRequest), fetches it
// over loopback and leaves the answer for Pump, which stores it (CompleteWebMapFetch) as the task manager's poll
// does in the program.
#pragma once

#include <cstdint>
#include <memory>

namespace Velkor {

class WebMapDemo {
public:
    WebMapDemo();
    ~WebMapDemo();
    WebMapDemo(const WebMapDemo&) = delete;
    WebMapDemo& operator=(const WebMapDemo&) = delete;

    // Starts the server and registers the source; only before the render thread starts. False when the server
    // cannot listen.
    bool Start();
    // Stores the fetched tiles (the UI thread's part); true when no fetch is waiting, running or unstored.
    bool Pump();
    // Tiles served so far.
    uint32_t Served() const;
    // Removes the source, cancels the tasks and stops the server; only while no render thread runs.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Velkor
