#include "portrayal/CsContext.h"

#include <algorithm>

#include "chart/CellReadState.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"

namespace Velkor {

namespace {

CsContext& Context()
{
    static CsContext context;
    return context;
}

const InstCS* FindCs(const InstList& list, std::initializer_list<CsProcedure> procedures, bool last)
{
    const InstCS* found = nullptr;
    for (const auto& instruction : list) {
        if (instruction->Kind() != InstKind::CS) {
            continue;
        }
        const auto& cs = static_cast<const InstCS&>(*instruction);
        if (std::find(procedures.begin(), procedures.end(), cs.procedure) != procedures.end()) {
            found = &cs;
            if (!last) {
                break;
            }
        }
    }
    return found;
}

}  // namespace

const CsContext& TheCsContext()
{
    return Context();
}

void CacheSymbolIndices(const PortrayalSettings* settings)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (library == nullptr || dictionary == nullptr) {
        return;
    }
    CsContext& context = Context();
    context.Settings = settings;
    const struct {
        const char* name;
        int16_t CsContext::*member;
    } symbols[] = {
        {"SOUNDS00", &CsContext::SOUNDS00}, {"SOUNDS10", &CsContext::SOUNDS10}, {"SOUNDS20", &CsContext::SOUNDS20},
        {"SOUNDS30", &CsContext::SOUNDS30}, {"SOUNDS40", &CsContext::SOUNDS40}, {"SOUNDS50", &CsContext::SOUNDS50},
        {"SOUNDSA1", &CsContext::SOUNDSA1}, {"SOUNDSB1", &CsContext::SOUNDSB1}, {"SOUNDSC2", &CsContext::SOUNDSC2},
        {"SOUNDG00", &CsContext::SOUNDG00}, {"SOUNDG10", &CsContext::SOUNDG10}, {"SOUNDG20", &CsContext::SOUNDG20},
        {"SOUNDG30", &CsContext::SOUNDG30}, {"SOUNDG40", &CsContext::SOUNDG40}, {"SOUNDG50", &CsContext::SOUNDG50},
        {"SOUNDGB1", &CsContext::SOUNDGB1}, {"SOUNDGC2", &CsContext::SOUNDGC2}, {"SAFCON00", &CsContext::SAFCON00},
        {"SAFCON10", &CsContext::SAFCON10}, {"SAFCON20", &CsContext::SAFCON20}, {"SAFCON50", &CsContext::SAFCON50},
        {"SAFCON60", &CsContext::SAFCON60},
    };
    for (const auto& symbol : symbols) {
        context.*symbol.member = ToInstructionIndex(library->symbols.IndexOf(symbol.name));
    }
    const struct {
        const char* acronym;
        int32_t CsContext::*member;
    } classes[] = {
        {"DRGARE", &CsContext::DRGARE}, {"DEPARE", &CsContext::DEPARE}, {"COALNE", &CsContext::COALNE},
        {"OBSTRN", &CsContext::OBSTRN}, {"UWTROC", &CsContext::UWTROC},
    };
    for (const auto& objectClass : classes) {
        context.*objectClass.member = dictionary->ObjectClassCode(objectClass.acronym);
    }
}

bool IsLowAccuracyFlag(uint8_t flags)
{
    const uint8_t quality = flags & 0x0F;
    return quality >= 2 && quality <= 9;
}

CsDispatch DispatchCsProcedure(CsProcedure procedure, uint8_t geometry)
{
    constexpr uint8_t point = ZNCFile::kGeometryPoint;
    constexpr uint8_t line = ZNCFile::kGeometryLine;
    constexpr uint8_t area = ZNCFile::kGeometryArea;
    auto both = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, true, true, condition};
    };
    auto first = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, true, false, condition};
    };
    auto second = [](CsRoutine routine, CsCondition condition = CsCondition::None) {
        return CsDispatch{routine, false, true, condition};
    };
    switch (procedure) {
    case CsProcedure::DEPARE: return geometry == area ? both(CsRoutine::Depare) : CsDispatch{};
    case CsProcedure::DEPCNT: return geometry == line ? both(CsRoutine::Depcnt) : CsDispatch{};
    case CsProcedure::LIGHTS:
        return geometry == point ? both(CsRoutine::Lights, CsCondition::LightsClass) : CsDispatch{};
    case CsProcedure::OBSTRN:
        if (geometry == point) {
            return second(CsRoutine::Obstrn);
        }
        return geometry == line || geometry == area ? both(CsRoutine::Obstrn) : CsDispatch{};
    case CsProcedure::QUAPOS:
        if (geometry == point) {
            return second(CsRoutine::QuaposPoint);
        }
        return geometry == line ? both(CsRoutine::Qualin) : CsDispatch{};
    case CsProcedure::RESARE: return geometry == area ? both(CsRoutine::ResareArea) : CsDispatch{};
    case CsProcedure::RESTRN:
        return geometry == area ? first(CsRoutine::Restrn, CsCondition::RestrnAttribute) : CsDispatch{};
    case CsProcedure::SLCONS:
        switch (geometry) {
        case point: return second(CsRoutine::LowAccuracyPoint);
        case line: return both(CsRoutine::Slcons);
        case area: return second(CsRoutine::SlconsArea, CsCondition::NoOwnBoundaryLine);
        default: return {};
        }
    case CsProcedure::SYMINS:
        return geometry == point || geometry == line || geometry == area ? both(CsRoutine::Symins) : CsDispatch{};
    case CsProcedure::TOPMAR: return geometry == point ? second(CsRoutine::Topmar) : CsDispatch{};
    case CsProcedure::WRECKS:
        if (geometry == point) {
            return second(CsRoutine::Wrecks);
        }
        return geometry == area ? both(CsRoutine::Wrecks) : CsDispatch{};
    default: return {};
    }
}

const InstCS* FindFirstCs(const InstList& list, std::initializer_list<CsProcedure> procedures)
{
    return FindCs(list, procedures, false);
}

const InstCS* FindLastCs(const InstList& list, std::initializer_list<CsProcedure> procedures)
{
    return FindCs(list, procedures, true);
}

std::unique_ptr<InstList> MakeBoundaryList(std::vector<std::unique_ptr<InstBS>> own,
                                           std::span<const InstBS* const> featureInstructions)
{
    std::vector<std::unique_ptr<InstBS>> instructions;
    instructions.reserve(own.size() + featureInstructions.size());
    for (auto& instruction : own) {
        if (instruction) {
            instructions.push_back(std::move(instruction));
        }
    }
    for (const InstBS* instruction : featureInstructions) {
        if (instruction != nullptr) {
            instructions.push_back(instruction->Clone());
        }
    }
    std::stable_sort(instructions.begin(), instructions.end(),
                     [](const auto& a, const auto& b) { return InstSortRank(*a) < InstSortRank(*b); });
    auto list = std::make_unique<InstList>();
    for (auto& instruction : instructions) {
        list->Append(std::move(instruction));
    }
    return list;
}

const ZNCFile::LineData* BuilderGeometry(const S57Draw& builder, uint8_t geometry)
{
    CellReadState* state = builder.ReadState();
    if (state == nullptr) {
        return nullptr;
    }
    if (geometry == ZNCFile::kGeometryLine) {
        return &state->currentLineGeometry;
    }
    if (geometry == ZNCFile::kGeometryArea) {
        return &state->currentAreaGeometry;
    }
    return nullptr;
}

}  // namespace Velkor
