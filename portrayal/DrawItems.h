// The draw items that the builders collect for one cell, their drawing order, and the symbol operations used with
// them.
//
//   DrawItemL     a whole feature group of the cell (all features of one object class and geometry sharing one
//                 portrayal record); the pass walks the group's features when it draws it.
//   DrawItemA     one area feature whose list a conditional procedure made (it owns the list).
//   DrawItemP     one point feature at a screen point whose list a procedure made (it owns the list).
//   DrawItemSYS   plain symbols centred at one screen point, rotation 0.
//   DrawItemSYSA  symbols at one screen point with their own rotations: each entry is a symbol index in its high 16
//                 bits and a rotation in whole degrees (0 to 359, from SymbolRotation) in its low 16 bits.
//
// Every item, and the symbol and entry arrays (up to 64 symbols, 32 entries), come from the draw-item pool. New
// items are made with new and are null when the pool has no memory; an item whose array could not be had keeps a
// count of 0. Symbol indices are those of the presentation library's symbols; points are pixels of the canvas of the
// running pass.
//
// Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "chart/ZNCFile.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

class CurrentFeature;
class InstSYA;
struct PortrayalRecord;

class S57Draw::DrawItemL : public S57Draw::DrawItem {
public:
    // Neither is owned; both must outlive the item (the open cell and the portrayal-record pool).
    DrawItemL(const ZNCFile::FeatureGroup& group, const PortrayalRecord& record) : group_(&group), record_(&record) {}

    DrawItemKind Kind() const override { return DrawItemKind::FeatureGroup; }
    uint8_t GeometryType() const override { return group_->geometry; }
    uint8_t DisplayPriority() const override;
    const InstList* Instructions() const override;

    const ZNCFile::FeatureGroup& Group() const { return *group_; }
    const PortrayalRecord& Record() const { return *record_; }

private:
    const ZNCFile::FeatureGroup* group_;
    const PortrayalRecord* record_;
};

class S57Draw::DrawItemA : public S57Draw::DrawItem {
public:
    // The feature's area geometry block lies at geometryOffset and holds geometrySize bytes; its record follows.
    DrawItemA(int32_t geometryOffset, int32_t geometrySize, std::unique_ptr<InstList> list, uint8_t priority)
        : geometryOffset_(geometryOffset), geometrySize_(geometrySize), list_(std::move(list)), priority_(priority)
    {
    }

    DrawItemKind Kind() const override { return DrawItemKind::AreaFeature; }
    uint8_t GeometryType() const override { return 3; }
    uint8_t DisplayPriority() const override { return priority_; }
    const InstList* Instructions() const override { return list_.get(); }

    int32_t GeometryOffset() const { return geometryOffset_; }
    int32_t GeometrySize() const { return geometrySize_; }
    int32_t RecordOffset() const { return geometryOffset_ + geometrySize_; }

private:
    int32_t geometryOffset_;
    int32_t geometrySize_;
    std::unique_ptr<InstList> list_;
    uint8_t priority_;
};

class S57Draw::DrawItemP : public S57Draw::DrawItem {
public:
    DrawItemP(int32_t x, int32_t y, std::unique_ptr<InstList> list, uint8_t priority)
        : x_(x), y_(y), list_(std::move(list)), priority_(priority)
    {
    }

    DrawItemKind Kind() const override { return DrawItemKind::PointFeature; }
    uint8_t GeometryType() const override { return 1; }
    uint8_t DisplayPriority() const override { return priority_; }
    const InstList* Instructions() const override { return list_.get(); }

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }

private:
    int32_t x_;
    int32_t y_;
    std::unique_ptr<InstList> list_;
    uint8_t priority_;
};

class S57Draw::DrawItemSYS : public S57Draw::DrawItem {
public:
    // Copies the symbols (at most 65535) into an array from the pool.
    DrawItemSYS(int32_t x, int32_t y, std::span<const uint16_t> symbols, uint8_t priority);
    ~DrawItemSYS() override;

    DrawItemKind Kind() const override { return DrawItemKind::Symbols; }
    uint8_t GeometryType() const override { return 1; }
    uint8_t DisplayPriority() const override { return priority_; }
    const InstList* Instructions() const override { return nullptr; }

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    std::span<const uint16_t> SymbolIndices() const { return {symbols_, count_}; }

private:
    int32_t x_;
    int32_t y_;
    uint16_t* symbols_ = nullptr;
    uint16_t count_ = 0;
    uint8_t priority_;
};

class S57Draw::DrawItemSYSA : public S57Draw::DrawItem {
public:
    // Copies the entries (at most 65535) into an array from the pool.
    DrawItemSYSA(int32_t x, int32_t y, std::span<const uint32_t> entries, uint8_t priority);
    ~DrawItemSYSA() override;

    DrawItemKind Kind() const override { return DrawItemKind::RotatedSymbols; }
    uint8_t GeometryType() const override { return 1; }
    uint8_t DisplayPriority() const override { return priority_; }
    const InstList* Instructions() const override { return nullptr; }

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    std::span<const uint32_t> Entries() const { return {entries_, count_}; }

    static uint32_t MakeEntry(uint16_t symbol, uint16_t rotation) { return (uint32_t{symbol} << 16) | rotation; }
    static uint16_t EntrySymbol(uint32_t entry) { return static_cast<uint16_t>(entry >> 16); }
    static uint16_t EntryRotation(uint32_t entry) { return static_cast<uint16_t>(entry & 0xFFFF); }

private:
    int32_t x_;
    int32_t y_;
    uint32_t* entries_ = nullptr;
    uint16_t count_ = 0;
    uint8_t priority_;
};

// Puts the items in drawing order: a stable sort by display priority, then kind, so that higher priorities are
// drawn later and equal keys keep the order they were added in.
void OrderDrawItems(S57Draw::ItemList& items);

// Draws the item's symbols with the process-wide chart painter, rotation 0, in array order; nothing without one.
void DrawSymbolItem(const S57Draw::DrawItemSYS& item);

// The screen rotation of an SYA symbol on the feature read last: its attribute (a bearing in degrees) less the view
// rotation, turned into the painter's counter-clockwise whole degrees (360 - r, 0 for r of 0 or 360). False, with
// rotation 0, without a dictionary or when the attribute is missing, empty or not a finite number. Callers pass the
// view rotation as CurrentViewRotation() / 100.
bool SymbolRotation(const CurrentFeature& feature, double viewRotationDegrees, const InstSYA& instruction,
                    uint16_t& rotation);

// Draws one SYA symbol at (x, y) turned by its attribute's bearing less the view rotation; nothing without the
// chart painter, the dictionary or the attribute.
void DrawRotatedSymbol(const CurrentFeature& feature, double viewRotationDegrees, int32_t x, int32_t y,
                       const InstSYA& instruction);

}  // namespace Velkor
