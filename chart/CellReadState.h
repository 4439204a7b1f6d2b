// The read state that chart readers fill from a cell: the feature record read last, the line and area geometry
// buffers, the edge point array and the point buffer that receives area rings. Their storage only grows, so one
// instance serves a whole run.
//
// The chart passes (render thread) and the chart queries around the own ship (user-interface thread) share one
// instance. It is not locked here: the chart set owns that instance together with the mutex that guards it and the
// open cells, and every user holds that mutex while it reads cells or this state. Tests and tools keep their own.
#pragma once

#include "base/PointBuffer.h"
#include "chart/ZNCFeature.h"
#include "chart/ZNCFile.h"

namespace Velkor {

struct CellReadState {
    // Fills the given point buffer; the chart set passes the process-wide one (SharedPointBuffer).
    explicit CellReadState(PointBuffer& buffer) : points(buffer) {}
    CellReadState(const CellReadState&) = delete;
    CellReadState& operator=(const CellReadState&) = delete;

    CurrentFeature currentFeature;
    ZNCFile::LineData currentLineGeometry;
    ZNCFile::AreaData currentAreaGeometry;
    ZNCFile::PointArray edgePoints;
    PointBuffer& points;
};

}  // namespace Velkor
