#include "portrayal/S57Draw.h"

#include <algorithm>
#include <new>

#include "base/PointBuffer.h"
#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/Instructions.h"
#include "chart/ZNCFile.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"

namespace Velkor {

namespace {

constexpr uint8_t kGeometryPoint = 1;
constexpr uint8_t kGeometryLine = 2;
constexpr uint8_t kGeometryArea = 3;

CsProcedure ProcedureOf(const InstBS& instruction)
{
    return static_cast<const InstCS&>(instruction).procedure;
}

}  // namespace

// --- S57Draw ------------------------------------------------------------------------------------------------------

S57Draw::S57Draw() : interned_(8)
{
    interned_.max_load_factor(1.0f);
}

S57Draw::~S57Draw()
{
    S57Draw::Clear();
}

void S57Draw::DeleteItems(ItemList& items)
{
    // Each item goes back to the pool through its deleting destructor.
    items.clear();
}

void S57Draw::Clear()
{
    DeleteItems(areaItems_);
    DeleteItems(lineItems_);
    ReleaseEdgeRecords();
    DeleteItems(pointItems_);
    for (InstList* list : interned_) {
        delete list;
    }
    interned_.clear();
    cell_ = nullptr;
    state_ = nullptr;
}

void S57Draw::SetCurrentCell(const ZNCFile* cell, CellReadState* state)
{
    cell_ = cell;
    state_ = state;
}

bool S57Draw::AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed,
                          uint8_t priority, const InstList& list, int32_t orderKey)
{
    EdgeRecord* head = edges_.Find(edgeOffset);
    EdgeRecord* last = nullptr;
    for (EdgeRecord* record = head; record != nullptr; record = record->Next) {
        if (record->Instructions == &list) {
            if (priority >= record->Priority) {
                record->OrderKey = orderKey;
                record->SecondPassOnly = secondPassOnly;
                record->Reversed = reversed;
                record->Priority = priority;
            }
            return true;
        }
        last = record;
    }
    void* block = PoolAllocate(sizeof(EdgeRecord));
    if (block == nullptr) {
        return false;
    }
    auto* record = new (block) EdgeRecord;
    record->EdgeOffset = edgeOffset;
    record->EdgeSize = edgeSize;
    record->OrderKey = orderKey;
    record->SecondPassOnly = secondPassOnly;
    record->Reversed = reversed;
    record->Priority = priority;
    record->Instructions = &list;
    if (last != nullptr) {
        last->Next = record;
    } else {
        edges_.Insert(record);
    }
    return true;
}

bool S57Draw::AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                              int32_t orderKey)
{
    if (state_ == nullptr || (geometry != kGeometryLine && geometry != kGeometryArea)) {
        return false;
    }
    const bool area = geometry == kGeometryArea;
    const ZNCFile::LineData& data = area ? static_cast<const ZNCFile::LineData&>(state_->currentAreaGeometry)
                                         : state_->currentLineGeometry;
    bool taken = false;
    for (int32_t edge = 0; edge < data.EdgeCount(); ++edge) {
        const uint8_t flags = data.EdgeFlags(edge);
        if ((flags & ZNCFile::LineData::kEdgeHidden) != 0 ||
            (area && (flags & ZNCFile::LineData::kEdgeNotAreaBoundary) != 0)) {
            continue;
        }
        const uint8_t reversed = (flags & ZNCFile::LineData::kEdgeReversed) != 0 ? 1 : 0;
        if (AddEdgeItem(data.EdgeOffset(edge), data.EdgeSize(edge), secondPassOnly, reversed, priority, list,
                        orderKey)) {
            taken = true;
        }
    }
    return taken;
}

size_t S57Draw::ListHash::operator()(const InstList* list) const
{
    return static_cast<size_t>(HashInstructionList(*list));
}

const InstList* S57Draw::FindInternedList(const InstList& list) const
{
    auto found = interned_.find(const_cast<InstList*>(&list));
    return found != interned_.end() ? *found : nullptr;
}

const InstList* S57Draw::InternList(std::unique_ptr<InstList> list)
{
    if (!list) {
        return nullptr;
    }
    auto [position, inserted] = interned_.insert(list.get());
    if (inserted) {
        return list.release();
    }
    return *position;
}

bool S57Draw::SubmitFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority,
                                 std::unique_ptr<InstList> list, int32_t orderKey)
{
    return SubmitList(std::move(list), [&](const InstList& submitted) {
        return AddFeatureEdges(geometry, secondPassOnly, priority, submitted, orderKey);
    });
}

void S57Draw::EdgeRecordsInDrawingOrder(std::vector<EdgeRecord*>& out) const
{
    out.clear();
    edges_.CollectInOffsetOrder(out);
    const size_t heads = out.size();
    for (size_t i = 0; i < heads; ++i) {
        for (EdgeRecord* record = out[i]->Next; record != nullptr; record = record->Next) {
            out.push_back(record);
        }
    }
    if (out.size() != heads) {
        // The further lists of each edge after its first, still by edge offset and in the order offered.
        std::stable_sort(out.begin(), out.end(),
                         [](const EdgeRecord* a, const EdgeRecord* b) { return a->EdgeOffset < b->EdgeOffset; });
    }
    std::stable_sort(out.begin(), out.end(), [](const EdgeRecord* a, const EdgeRecord* b) {
        if (a->Priority != b->Priority) {
            return a->Priority < b->Priority;
        }
        return a->OrderKey < b->OrderKey;
    });
}

void S57Draw::ReleaseEdgeRecords()
{
    edges_.ForEach([](EdgeRecord* head) {
        for (EdgeRecord* record = head; record != nullptr;) {
            EdgeRecord* next = record->Next;
            PoolFree(record, sizeof(EdgeRecord));
            record = next;
        }
    });
    edges_.Clear();
}

const PointBuffer* S57Draw::LoadAreaOnScreen(IntRect& box)
{
    box = {};
    if (cell_ == nullptr || state_ == nullptr) {
        return nullptr;
    }
    PointBuffer& points = state_->points;
    points.Clear();
    const ZNCFile::AreaData& area = state_->currentAreaGeometry;
    ZNCFile::PointArray& edgePoints = state_->edgePoints;
    const int32_t edges = area.EdgeCount();
    const bool rings = area.RingCount() > 1;
    const int32_t ringCount = rings ? area.RingCount() : 1;
    // Edges may be shared, but an area holds no more points than twice the pairs its file has room for.
    const int64_t maxPoints = std::min<int64_t>(2 * (cell_->FileSize() / 8) + 16, kMaxPointBufferItems);
    bool haveBox = false;
    int32_t edge = 0;
    for (int32_t ring = 0; ring < ringCount; ++ring) {
        const int32_t ringEdges = rings ? area.RingEdgeCount(ring) : edges;
        if (ringEdges < 0 || ringEdges > edges - edge) {
            return nullptr;
        }
        const int32_t ringStart = points.PointCount();
        for (int32_t i = 0; i < ringEdges; ++i, ++edge) {
            if (!edgePoints.Read(*cell_, area.EdgeOffset(edge), area.EdgeSize(edge))) {
                return nullptr;
            }
            const int32_t n = edgePoints.Count();
            const int32_t used = points.PointCount();
            if (used + static_cast<int64_t>(n) > maxPoints) {
                return nullptr;
            }
            if (used + n > points.PointCapacity() &&
                !points.Reserve(static_cast<int32_t>(std::min<int64_t>(
                                    std::max<int64_t>(used + n, 2 * int64_t{points.PointCapacity()}), maxPoints)),
                                0)) {
                return nullptr;
            }
            IntPoint* out = points.Points() + used;
            IntRect edgeBox;
            int32_t kept = TransformPointsToScreen(edgePoints.Points(), n, out, edgeBox);
            if (kept <= 0) {
                continue;
            }
            if (haveBox) {
                box.x1 = std::min(box.x1, edgeBox.x1);
                box.y1 = std::min(box.y1, edgeBox.y1);
                box.x2 = std::max(box.x2, edgeBox.x2);
                box.y2 = std::max(box.y2, edgeBox.y2);
            } else {
                box = edgeBox;
                haveBox = true;
            }
            if ((area.EdgeFlags(edge) & ZNCFile::LineData::kEdgeReversed) != 0) {
                std::reverse(out, out + kept);
            }
            // A ring's later edges leave out the point they share with the edge before.
            if (i > 0) {
                std::copy(out + 1, out + kept, out);
                --kept;
            }
            points.SetPointCount(used + kept);
        }
        if (rings && !points.AppendPartLength(points.PointCount() - ringStart)) {
            return nullptr;
        }
    }
    return &points;
}

const PointBuffer* S57Draw::LoadAreaOnScreenClipped(IntRect& box)
{
    const PointBuffer* points = LoadAreaOnScreen(box);
    if (points == nullptr) {
        return nullptr;
    }
    PolygonClipper& clipper = PolygonClipper::Instance();
    if (box.x1 >= clipper.ClipX1() && box.y1 >= clipper.ClipY1() && box.x2 < clipper.ClipX2() &&
        box.y2 < clipper.ClipY2()) {
        return points;
    }
    if (points->PartCount() >= 2) {
        clipper.ClipPolygonParts(points->Points(), points->PointCount(), points->PartLengths(), points->PartCount());
    } else {
        clipper.ClipRing(points->Points(), points->PointCount());
    }
    box.x1 = std::clamp(box.x1, clipper.ClipX1(), clipper.ClipX2());
    box.x2 = std::clamp(box.x2, clipper.ClipX1(), clipper.ClipX2());
    box.y1 = std::clamp(box.y1, clipper.ClipY1(), clipper.ClipY2());
    box.y2 = std::clamp(box.y2, clipper.ClipY1(), clipper.ClipY2());
    return &clipper.Output();
}

// --- S57DrawC -----------------------------------------------------------------------------------------------------

S57DrawC::~S57DrawC()
{
    FreeTextItems();
}

void S57DrawC::FreeTextItems()
{
    for (TextItem* item : textItems_) {
        if (item->Owned != 0) {
            delete item->Instruction;
        }
        PoolFree(item, sizeof(TextItem));
    }
    textItems_.clear();
}

void S57DrawC::Clear()
{
    FreeTextItems();
    S57Draw::Clear();
}

bool S57DrawC::AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed,
                           uint8_t priority, const InstList& list, int32_t orderKey)
{
    if (secondPassOnly != 0 || !HasFirstPassInstructions(kGeometryLine, list)) {
        return false;
    }
    return S57Draw::AddEdgeItem(edgeOffset, edgeSize, secondPassOnly, reversed, priority, list, orderKey);
}

bool S57DrawC::AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                               int32_t orderKey)
{
    if (secondPassOnly != 0 || !HasFirstPassInstructions(kGeometryLine, list)) {
        return false;
    }
    return S57Draw::AddFeatureEdges(geometry, secondPassOnly, priority, list, orderKey);
}

bool S57DrawC::QueueText(int32_t x, int32_t y, int32_t recordOffset, const InstTX& instruction, uint8_t priority)
{
    void* block = PoolAllocate(sizeof(TextItem));
    if (block == nullptr) {
        return false;
    }
    auto* item = new (block) TextItem;
    item->X = x;
    item->Y = y;
    item->RecordOffset = recordOffset;
    item->Instruction = &instruction;
    item->Owned = 0;
    item->Priority = priority;
    textItems_.push_back(item);
    return true;
}

bool S57DrawC::QueueOwnedText(int32_t x, int32_t y, int32_t recordOffset, std::unique_ptr<InstTX> instruction,
                              uint8_t priority)
{
    if (!instruction || !QueueText(x, y, recordOffset, *instruction, priority)) {
        return false;
    }
    textItems_.back()->Owned = 1;
    instruction.release();
    return true;
}

// --- S57DrawT -----------------------------------------------------------------------------------------------------

bool S57DrawT::AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed,
                           uint8_t priority, const InstList& list, int32_t orderKey)
{
    if (secondPassOnly == 0 && !HasSecondPassInstructions(kGeometryLine, list)) {
        return false;
    }
    return S57Draw::AddEdgeItem(edgeOffset, edgeSize, secondPassOnly, reversed, priority, list, orderKey);
}

bool S57DrawT::AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                               int32_t orderKey)
{
    if (secondPassOnly == 0 && !HasSecondPassInstructions(kGeometryLine, list)) {
        return false;
    }
    return S57Draw::AddFeatureEdges(geometry, secondPassOnly, priority, list, orderKey);
}

// --- The process-wide builders and the list tests -----------------------------------------------------------------

S57DrawC& FirstPassDrawList()
{
    static S57DrawC builder;
    return builder;
}

S57DrawT& SecondPassDrawList()
{
    static S57DrawT builder;
    return builder;
}

uint64_t HashInstructionList(const InstList& list)
{
    uint64_t seed = 0;
    for (const auto& instruction : list) {
        instruction->Hash(seed);
    }
    return seed;
}

bool HasFirstPassInstructions(uint8_t geometry, const InstList& list)
{
    for (const auto& instruction : list) {
        switch (instruction->Kind()) {
        case InstKind::TX:
        case InstKind::TE: return true;
        case InstKind::SY:
        case InstKind::SYA:
        case InstKind::SYS:
            if (geometry != kGeometryPoint) {
                return true;
            }
            break;
        case InstKind::CS: {
            const CsProcedure procedure = ProcedureOf(*instruction);
            if (geometry == kGeometryPoint ? procedure == CsProcedure::LIGHTS || procedure == CsProcedure::SYMINS
                                           : procedure != CsProcedure::QUAPOS && procedure != CsProcedure::SLCONS) {
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return false;
}

bool HasSecondPassInstructions(uint8_t mode, const InstList& list)
{
    if (mode != kGeometryPoint && mode != kGeometryLine && mode != kGeometryArea) {
        return false;
    }
    for (const auto& instruction : list) {
        switch (instruction->Kind()) {
        case InstKind::SY:
        case InstKind::SYA:
            if (mode == kGeometryPoint) {
                return true;
            }
            break;
        case InstKind::LS:
        case InstKind::LC:
            if (mode != kGeometryPoint) {
                return true;
            }
            break;
        case InstKind::AC:
        case InstKind::AP:
            if (mode == kGeometryArea) {
                return true;
            }
            break;
        case InstKind::CS:
            if (mode != kGeometryArea || ProcedureOf(*instruction) != CsProcedure::RESTRN) {
                return true;
            }
            break;
        default: break;
        }
    }
    return false;
}

}  // namespace Velkor
