// The conditional-symbology procedures as the chart passes call them: one slot per procedure. The procedures the
// program holds fill their slots from the start (BuiltInPassProcedures); a test or tool may put its own stand-in in a
// slot. An empty slot yields nothing, exactly as a procedure that has nothing to say for the feature; the passes then
// draw the feature's own instructions only.
//
// Every procedure reads the feature read last (CurrentFeature in the builder's read state) and the process-wide
// settings and library; instructions it hands back are new objects owned by the receiver.
//
// The slots are written before the render thread exists and only read on it afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chart/InstList.h"
#include "chart/Instructions.h"
#include "portrayal/CsHazards.h"

namespace Velkor {

class CurrentFeature;
class S57Draw;

struct PassProcedures {
    // Depth areas: (own visible, priority, contour visible, builder, object code, list out).
    std::function<void(bool, uint8_t, bool, S57Draw&, int32_t, InstList&)> depare;
    // Depth contours: (builder, priority); submits the contour's own edge lists.
    std::function<void(S57Draw&, uint8_t)> depcnt;
    // Restricted areas: (builder, list out, priority in/out); submits the boundary itself.
    std::function<void(S57Draw&, InstList&, uint8_t&)> resareArea;
    // The restriction symbol of a set of RESTRN values (bit v for value v); null for none.
    std::function<std::unique_ptr<InstBS>(const std::array<bool, 32>&)> restrn;
    // The feature's own symbol instructions appended to the list.
    std::function<void(const CurrentFeature&, InstList&)> symins;
    // Lights: (builder, feature, list out).
    std::function<void(S57Draw&, const CurrentFeature&, InstList&)> lights;
    // The light description text of the feature (UTF-8), empty for none.
    std::function<std::string(const CurrentFeature&)> litdsn;
    // Obstructions: (builder, object code, geometry, fields); false draws nothing.
    std::function<bool(S57Draw&, int32_t, uint8_t, HazardRequest&)> obstrn;
    // Wrecks: (builder, geometry, fields).
    std::function<bool(S57Draw&, uint8_t, HazardRequest&)> wrecks;
    // Quality of position of a line: (builder, object code, priority, the feature's kept instructions, order key).
    std::function<void(S57Draw&, int32_t, uint8_t, std::span<const InstBS* const>, int32_t)> qualin;
    // Shoreline constructions, lines: (builder, priority, kept instructions, order key).
    std::function<void(S57Draw&, uint8_t, std::span<const InstBS* const>, int32_t)> slcons;
    // Shoreline constructions, area boundaries: (builder, priority).
    std::function<void(S57Draw&, uint8_t)> slconsArea;
    // Topmarks and the quality of a point's position: a symbol instruction or null.
    std::function<std::unique_ptr<InstBS>(const CurrentFeature&)> topmar;
    std::function<std::unique_ptr<InstBS>(const CurrentFeature&)> quaposPoint;
    // The digit symbols of a sounding: (depth in metres, swept, low accuracy, symbols out).
    std::function<void(double, bool, bool, std::vector<uint16_t>&)> soundingSymbols;
    // The text of a TX (its attribute's value) or a TE (its format filled in); empty for none. Without this slot
    // the passes show a TX's attribute value as it is stored and no TE.
    std::function<std::string(const CurrentFeature&, const InstTX&)> featureText;
};

// The slots filled with the procedures the program holds: depth areas and contours, obstructions and wrecks, symbol
// instructions and sounding digits, restricted areas, lights and their descriptions, topmarks, shoreline
// constructions, the quality of lines, and feature texts.
PassProcedures BuiltInPassProcedures();
// The process-wide slots, BuiltInPassProcedures until changed.
PassProcedures& ThePassProcedures();

// The text of a TX or TE for the feature: the featureText slot, or the stored value of the TX's attribute.
std::string PassFeatureText(const CurrentFeature& feature, const InstTX& instruction);

}  // namespace Velkor
