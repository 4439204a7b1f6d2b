// What the conditional-symbology procedures share: the context filled once after the presentation library has
// loaded (the symbol indices of the sounding digits and safety-contour labels, the object-class codes the
// procedures compare with, the portrayal settings), the table that says which procedure runs for a procedure number
// and geometry and in which pass, the low-accuracy rule, and the sequence by which a procedure offers its boundary
// lists to a builder edge by edge.
//
// Conventions of the procedures: attributes are read from the feature read last (CurrentFeature in the builder's
// read state) by their acronym through the S-57 dictionary; names of symbols, line styles and colours are looked
// up in the presentation library when an instruction is made, and a name the library lacks makes no instruction.
// Instructions a procedure makes are new objects owned by whoever receives them.
//
// The context is written at engine start, before the render thread exists, and only read afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "chart/InstList.h"
#include "chart/Instructions.h"
#include "chart/ZNCFile.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

struct PortrayalSettings;

struct CsContext {
    // The process-wide settings; null until CacheSymbolIndices has run.
    const PortrayalSettings* Settings = nullptr;

    // Symbol indices, -1 when the library lacks the symbol. Those ending in a digit and 0 start a run of ten digit
    // symbols in digit order.
    int16_t SOUNDS00 = -1, SOUNDS10 = -1, SOUNDS20 = -1, SOUNDS30 = -1, SOUNDS40 = -1, SOUNDS50 = -1;
    int16_t SOUNDSA1 = -1, SOUNDSB1 = -1, SOUNDSC2 = -1;
    int16_t SOUNDG00 = -1, SOUNDG10 = -1, SOUNDG20 = -1, SOUNDG30 = -1, SOUNDG40 = -1, SOUNDG50 = -1;
    int16_t SOUNDGB1 = -1, SOUNDGC2 = -1;
    int16_t SAFCON00 = -1, SAFCON10 = -1, SAFCON20 = -1, SAFCON50 = -1, SAFCON60 = -1;

    // Object-class codes, 0 when the dictionary lacks the acronym (no feature has class 0).
    int32_t DRGARE = 0, DEPARE = 0, COALNE = 0, OBSTRN = 0, UWTROC = 0;
};

const CsContext& TheCsContext();

// Fills the context from the loaded presentation library and dictionary and keeps the settings pointer; changes
// nothing when either is missing. The last step of a successful library load.
void CacheSymbolIndices(const PortrayalSettings* settings);

// A position-quality code (the low four bits of an edge's or point entry's flag byte) of 2 to 9: low accuracy.
bool IsLowAccuracyFlag(uint8_t flags);

// --- Which procedure runs for a procedure number ------------------------------------------------------------------

enum class CsRoutine : uint8_t {
    None,
    Depare,            // depth areas
    Depcnt,            // depth contours; takes the line feature over
    Lights,            // lights
    Obstrn,            // obstructions and underwater rocks
    QuaposPoint,       // quality of position of a point
    Qualin,            // quality of position of a line
    ResareArea,        // restricted areas
    Restrn,            // the restriction symbol centred in an area
    LowAccuracyPoint,  // the symbol LOWACC01 on a point of low accuracy
    Slcons,            // shoreline constructions, lines
    SlconsArea,        // shoreline constructions, area boundaries
    Symins,            // symbol instructions of the feature
    Topmar,            // topmarks
    Wrecks,            // wrecks
};

// A condition that the pass step checks before it runs the routine.
enum class CsCondition : uint8_t {
    None,
    LightsClass,        // only for features of object class 75 (LIGHTS)
    RestrnAttribute,    // only when the feature has the attribute RESTRN
    NoOwnBoundaryLine,  // only when the area step drew no LS or LC of the feature's own
};

struct CsDispatch {
    CsRoutine routine = CsRoutine::None;
    bool firstPass = false;
    bool secondPass = false;
    CsCondition condition = CsCondition::None;
};

// The routine for a procedure number and a feature geometry (1 point, 2 line, 3 area), with the passes whose steps
// run it; None (in no pass) where nothing runs, and the CS instruction then yields nothing.
CsDispatch DispatchCsProcedure(CsProcedure procedure, uint8_t geometry);

// The first, or the last, CS instruction of the list whose procedure is one of those given; null when none is.
const InstCS* FindFirstCs(const InstList& list, std::initializer_list<CsProcedure> procedures);
const InstCS* FindLastCs(const InstList& list, std::initializer_list<CsProcedure> procedures);

// --- Boundary lists -----------------------------------------------------------------------------------------------

// A new boundary list: the procedure's own instructions followed by a copy of each of the feature's instructions
// (those its step keeps, for line features), sorted by drawing rank, equal ranks keeping their order. Null entries
// are passed over.
std::unique_ptr<InstList> MakeBoundaryList(std::vector<std::unique_ptr<InstBS>> own,
                                           std::span<const InstBS* const> featureInstructions = {});

// Offers the list for the edges of the current line (geometry 2) or area (geometry 3) geometry of the builder's
// read state, one AddEdgeItem per edge: edges flagged not drawn (0x10), for areas also those not part of the
// boundary (0x80), and those whose flag byte accept rejects are passed over; bit 0x20 gives the reversed flag. True
// when at least one edge took the list.
template <typename Accept>
bool OfferToEdges(S57Draw& builder, uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                  int32_t orderKey, Accept&& accept);

// Submits a boundary list: an equal interned list of the builder is used in its place, the list is offered with
// offer(builder, list) (OfferToEdges or AddFeatureEdges), and a new list is interned when an offer was taken and
// deleted otherwise. The result is offer's.
template <typename Offer>
bool SubmitBoundaryList(S57Draw& builder, std::unique_ptr<InstList> list, Offer&& offer)
{
    return builder.SubmitList(std::move(list), [&](const InstList& submitted) { return offer(builder, submitted); });
}

// --- Implementation of the template -------------------------------------------------------------------------------

// The line or area geometry of the builder's read state for geometry 2 or 3; null otherwise or without a state.
const ZNCFile::LineData* BuilderGeometry(const S57Draw& builder, uint8_t geometry);

template <typename Accept>
bool OfferToEdges(S57Draw& builder, uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                  int32_t orderKey, Accept&& accept)
{
    const ZNCFile::LineData* data = BuilderGeometry(builder, geometry);
    if (data == nullptr) {
        return false;
    }
    const bool area = geometry == ZNCFile::kGeometryArea;
    bool taken = false;
    for (int32_t edge = 0; edge < data->EdgeCount(); ++edge) {
        const uint8_t flags = data->EdgeFlags(edge);
        if ((flags & ZNCFile::LineData::kEdgeHidden) != 0 ||
            (area && (flags & ZNCFile::LineData::kEdgeNotAreaBoundary) != 0) || !accept(flags)) {
            continue;
        }
        const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
        if (builder.AddEdgeItem(data->EdgeOffset(edge), data->EdgeSize(edge), secondPassOnly, reversed, priority, list,
                                orderKey)) {
            taken = true;
        }
    }
    return taken;
}

}  // namespace Velkor
