// The draw-list builders of the two chart passes. While a pass walks the feature groups of one cell, a builder
// collects its draw items (point, line and area lists), the edge records of the cell's line and area geometry, and
// the instruction lists that the conditional procedures make, interned so that equal lists are kept once. The edge
// map holds each edge once, however many features share it, with one record per distinct list on it: every
// feature's line along a shared edge is drawn, in display-priority order, so a higher line overdraws a lower one
// where they coincide and a dashed line shows the lower through its gaps.
//
//   S57DrawC (FirstPassDrawList): the pass over the whole view: texts, and the symbols placed at the label anchors
//     of areas and lines. It takes only edge lists with something to place and queues text items.
//   S57DrawT (SecondPassDrawList): the pass per raster tile: fills, patterns, lines, point symbols and soundings.
//     It takes only edge lists with lines to draw, and every list offered for the second pass alone.
//
// A pass sets the cell (with the read state its geometry is read into), builds, draws and clears the builder after
// every cell, also when it gives up early. Every list an edge record points to belongs either to a portrayal record
// (in the process-wide pool) or to the builder's interned lists, which the clear deletes.
//
// Threads: render thread only; the builders have no lock. Draw items, edge records and text items come from the
// draw-item pool (DrawItemPool.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/InstList.h"
#include "portrayal/EdgeMap.h"

namespace Velkor {

class CoverageMask;
class InstTX;
class PointBuffer;
class ZNCFile;
struct CellReadState;

// Which of the item classes a draw item is; the item order takes it as its second key.
enum class DrawItemKind : uint8_t {
    FeatureGroup = 0,   // DrawItemL
    AreaFeature = 1,    // DrawItemA
    PointFeature = 2,   // DrawItemP
    Symbols = 3,        // DrawItemSYS
    RotatedSymbols = 4  // DrawItemSYSA
};

// One edge of the cell as a builder keeps it.
struct EdgeRecord {
    int32_t EdgeOffset = 0;  // file offset of the edge's point array in the cell (the map key)
    int32_t EdgeSize = 0;    // byte size of that array
    int32_t OrderKey = 0;    // the submitting feature's record offset (0 for area boundaries)
    uint8_t SecondPassOnly = 0;
    uint8_t Reversed = 0;  // the submitting feature runs along the edge backwards
    uint8_t Priority = 0;
    const InstList* Instructions = nullptr;  // not owned
    EdgeRecord* Next = nullptr;              // the record of another list on the same edge, or null
};

// A text queued by the first pass, drawn at the end of its cell.
struct TextItem {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t RecordOffset = 0;             // the feature whose attributes make the text; 0 or less: none
    const InstTX* Instruction = nullptr;  // a TX or a TE
    uint8_t Owned = 0;                    // 1: the item owns a copy of the instruction
    uint8_t Priority = 0;
};

class S57Draw {
public:
    // A draw item: a small object from the draw-item pool, freed back to it by its deleting destructor.
    class DrawItem {
    public:
        virtual ~DrawItem() = default;
        DrawItem(const DrawItem&) = delete;
        DrawItem& operator=(const DrawItem&) = delete;

        virtual DrawItemKind Kind() const = 0;
        // 1 point, 2 line, 3 area.
        virtual uint8_t GeometryType() const = 0;
        virtual uint8_t DisplayPriority() const = 0;
        // The item's instruction list, or null.
        virtual const InstList* Instructions() const = 0;

        // From the draw-item pool (the heap without one); a null result makes the new-expression null.
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block, size_t size) noexcept;

    protected:
        DrawItem() = default;
    };
    class DrawItemL;
    class DrawItemA;
    class DrawItemP;
    class DrawItemSYS;
    class DrawItemSYSA;

    using ItemList = std::vector<std::unique_ptr<DrawItem>>;

    S57Draw();
    virtual ~S57Draw();
    S57Draw(const S57Draw&) = delete;
    S57Draw& operator=(const S57Draw&) = delete;

    // Deletes the area, line and point items, returns the edge records to the pool, deletes the interned lists and
    // forgets the cell; the storage of the lists is kept for the next cell.
    virtual void Clear();

    // Registers the list for one edge: a new edge gets a record, and so does each further list on an edge already
    // held (every list on a shared edge is drawn). The same list offered again keeps one record, which takes the
    // later offer's fields when its priority is at least the stored one. True when the edge carries the list; false
    // when no record could be had.
    virtual bool AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed,
                             uint8_t priority, const InstList& list, int32_t orderKey);
    // Registers the list for every edge of the current feature's line (geometry 2) or area (geometry 3) geometry in
    // the read state, through AddEdgeItem: edges flagged not drawn (0x10), and for areas those flagged not part of
    // the boundary (0x80), are passed over; an edge run backwards (0x20) is marked reversed. True when at least one
    // edge took the list; false for any other geometry.
    virtual bool AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                                 int32_t orderKey);

    // The interned list equal to this one, or null.
    const InstList* FindInternedList(const InstList& list) const;
    // Takes the list over (an equal interned list, if any, is kept and the new one deleted); the interned list.
    const InstList* InternList(std::unique_ptr<InstList> list);
    // The submit pattern: an equal interned list is used in place of the new one (which is deleted); offer(list)
    // registers it and answers whether any registration took it; a new list that was taken is interned, one that
    // was not is deleted. The result is offer's.
    template <typename Offer>
    bool SubmitList(std::unique_ptr<InstList> list, Offer&& offer)
    {
        if (!list) {
            return false;
        }
        if (const InstList* interned = FindInternedList(*list)) {
            list.reset();
            return offer(*interned);
        }
        const bool taken = offer(*list);
        if (taken) {
            InternList(std::move(list));
        }
        return taken;
    }
    // SubmitList with AddFeatureEdges.
    bool SubmitFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, std::unique_ptr<InstList> list,
                            int32_t orderKey);

    // The cell whose features are being built, and the read state that its features and geometry are read into
    // (the chart set's shared one in the passes). Both stay until Clear.
    void SetCurrentCell(const ZNCFile* cell, CellReadState* state);
    const ZNCFile* CurrentCell() const { return cell_; }
    CellReadState* ReadState() const { return state_; }

    // The current area feature's rings in screen pixels, from the area geometry last read into the read state:
    // each edge's points through the process-wide view matrix (TransformPointsToScreen, which may thin them),
    // appended to the process-wide point buffer (SharedPointBuffer is the read state's) with the point shared with
    // the previous edge of a ring left out and an edge flagged 0x20 taken backwards; one part per ring when there
    // are two rings or more. box receives the union of the edges' screen boxes. Null when there is no cell, an
    // edge's points cannot be read, the ring edge counts do not fit the edges, or the buffer cannot grow.
    const PointBuffer* LoadAreaOnScreen(IntRect& box);
    // LoadAreaOnScreen, then, unless the box lies inside the process-wide clipper's rectangle, the rings clipped to
    // it (the clipper's output) with the box clamped to it.
    const PointBuffer* LoadAreaOnScreenClipped(IntRect& box);

    ItemList& AreaItems() { return areaItems_; }
    ItemList& LineItems() { return lineItems_; }
    ItemList& PointItems() { return pointItems_; }
    const ItemList& AreaItems() const { return areaItems_; }
    const ItemList& LineItems() const { return lineItems_; }
    const ItemList& PointItems() const { return pointItems_; }

    const EdgeMap& Edges() const { return edges_; }
    // The edge records, every list of a shared edge among them, in the order the passes draw them: by priority,
    // then order key, then edge offset, then the order the lists were offered in.
    void EdgeRecordsInDrawingOrder(std::vector<EdgeRecord*>& out) const;
    // Returns every edge record to the pool and empties the map (the passes do it once the edges are drawn).
    void ReleaseEdgeRecords();
    size_t InternedListCount() const { return interned_.size(); }

    // Deletes every item of a list through its deleting destructor and empties it.
    static void DeleteItems(ItemList& items);

private:
    struct ListHash {
        size_t operator()(const InstList* list) const;
    };
    struct ListEqual {
        bool operator()(const InstList* a, const InstList* b) const { return InstList::Equals(*a, *b); }
    };

    const ZNCFile* cell_ = nullptr;
    CellReadState* state_ = nullptr;
    EdgeMap edges_;
    ItemList areaItems_;
    ItemList lineItems_;
    ItemList pointItems_;
    std::unordered_set<InstList*, ListHash, ListEqual> interned_;  // owned
};

// The first pass's builder.
class S57DrawC : public S57Draw {
public:
    S57DrawC() = default;
    // Frees the text items, then the rest.
    ~S57DrawC() override;

    // Frees the text items (and the copies they own), then S57Draw::Clear.
    void Clear() override;
    // Passed on only when secondPassOnly is 0 and the list has something to place: a TX, TE, SY, SYA or SYS, or a
    // CS other than QUAPOS and SLCONS; refused (false) otherwise.
    bool AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed, uint8_t priority,
                     const InstList& list, int32_t orderKey) override;
    bool AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                         int32_t orderKey) override;

    // Queues a text whose instruction belongs to a list that outlives the item; false when no item could be had.
    bool QueueText(int32_t x, int32_t y, int32_t recordOffset, const InstTX& instruction, uint8_t priority);
    // Queues a text that owns its instruction (a copy); the copy is deleted when no item could be had.
    bool QueueOwnedText(int32_t x, int32_t y, int32_t recordOffset, std::unique_ptr<InstTX> instruction,
                        uint8_t priority);
    const std::vector<TextItem*>& TextItems() const { return textItems_; }

    // The coverage mask of the running view pass (labels whose point it covers are left out); null outside it.
    void SetCoverageMask(const CoverageMask* mask) { coverageMask_ = mask; }
    const CoverageMask* CurrentCoverageMask() const { return coverageMask_; }

private:
    void FreeTextItems();

    std::vector<TextItem*> textItems_;
    const CoverageMask* coverageMask_ = nullptr;
};

// The tile pass's builder.
class S57DrawT : public S57Draw {
public:
    // Passed on when secondPassOnly is set or the list has lines to draw (an LS, LC or CS); refused otherwise.
    bool AddEdgeItem(int32_t edgeOffset, int32_t edgeSize, uint8_t secondPassOnly, uint8_t reversed, uint8_t priority,
                     const InstList& list, int32_t orderKey) override;
    bool AddFeatureEdges(uint8_t geometry, uint8_t secondPassOnly, uint8_t priority, const InstList& list,
                         int32_t orderKey) override;
};

// The process-wide builders, made on first use.
S57DrawC& FirstPassDrawList();
S57DrawT& SecondPassDrawList();

// Folds each instruction's hash into a seed of 0, in list order: equal lists hash alike.
uint64_t HashInstructionList(const InstList& list);

// Whether the first pass has anything of a feature group to draw: for points (geometry 1) a TX, TE or a CS of
// LIGHTS or SYMINS; for lines and areas a TX, TE, SY, SYA, SYS or a CS other than QUAPOS and SLCONS.
bool HasFirstPassInstructions(uint8_t geometry, const InstList& list);
// Whether the second pass has: for points (mode 1) an SY, SYA or any CS; for lines (2) an LS, LC or any CS; for
// areas (3) an LS, LC, AC, AP or a CS other than RESTRN; never for other modes.
bool HasSecondPassInstructions(uint8_t mode, const InstList& list);

}  // namespace Velkor
