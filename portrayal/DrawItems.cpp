#include "portrayal/DrawItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ChartPainter.h"
#include "chart/Instructions.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/DrawItemPool.h"

namespace Velkor {

namespace {

// An array of count elements from the pool; null (and count 0) when it cannot be had.
template <typename T>
T* CopyToPoolArray(std::span<const T> source, uint16_t& count)
{
    count = 0;
    const size_t n = std::min<size_t>(source.size(), UINT16_MAX);
    if (n == 0) {
        return nullptr;
    }
    auto* array = static_cast<T*>(PoolAllocate(n * sizeof(T)));
    if (array == nullptr) {
        return nullptr;
    }
    std::memcpy(array, source.data(), n * sizeof(T));
    count = static_cast<uint16_t>(n);
    return array;
}

}  // namespace

void* S57Draw::DrawItem::operator new(size_t size) noexcept
{
    return PoolAllocate(size);
}

void S57Draw::DrawItem::operator delete(void* block, size_t size) noexcept
{
    PoolFree(block, size);
}

uint8_t S57Draw::DrawItemL::DisplayPriority() const
{
    return record_->displayPriority;
}

const InstList* S57Draw::DrawItemL::Instructions() const
{
    return &record_->instructions;
}

S57Draw::DrawItemSYS::DrawItemSYS(int32_t x, int32_t y, std::span<const uint16_t> symbols, uint8_t priority)
    : x_(x), y_(y), priority_(priority)
{
    symbols_ = CopyToPoolArray(symbols, count_);
}

S57Draw::DrawItemSYS::~DrawItemSYS()
{
    PoolFree(symbols_, size_t{count_} * sizeof(uint16_t));
}

S57Draw::DrawItemSYSA::DrawItemSYSA(int32_t x, int32_t y, std::span<const uint32_t> entries, uint8_t priority)
    : x_(x), y_(y), priority_(priority)
{
    entries_ = CopyToPoolArray(entries, count_);
}

S57Draw::DrawItemSYSA::~DrawItemSYSA()
{
    PoolFree(entries_, size_t{count_} * sizeof(uint32_t));
}

void OrderDrawItems(S57Draw::ItemList& items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a->DisplayPriority() != b->DisplayPriority()) {
            return a->DisplayPriority() < b->DisplayPriority();
        }
        return a->Kind() < b->Kind();
    });
}

void DrawSymbolItem(const S57Draw::DrawItemSYS& item)
{
    ChartPainter* painter = TheChartPainter();
    if (painter == nullptr) {
        return;
    }
    for (uint16_t symbol : item.SymbolIndices()) {
        painter->DrawSymbol(symbol, item.X(), item.Y(), 0);
    }
}

namespace {

// The attribute's bearing; false when it cannot be read as a finite number.
bool AttributeBearing(const CurrentFeature& feature, const InstSYA& instruction, double& value)
{
    bool missing = true;
    value = 0.0;
    return feature.AttrDouble(CurrentS57Dictionary(), instruction.attribute, value, missing) && !missing &&
           std::isfinite(value);
}

}  // namespace

bool SymbolRotation(const CurrentFeature& feature, double viewRotationDegrees, const InstSYA& instruction,
                    uint16_t& rotation)
{
    rotation = 0;
    double value = 0.0;
    if (!AttributeBearing(feature, instruction, value) || !std::isfinite(viewRotationDegrees)) {
        return false;
    }
    double a = std::fmod(value - viewRotationDegrees, 360.0);
    if (a < 0.0) {
        a += 360.0;
    }
    if (a >= 360.0) {
        a -= 360.0;
    }
    const auto r = static_cast<int32_t>(std::floor(a + 0.5));
    rotation = static_cast<uint16_t>(r == 0 || r >= 360 ? 0 : 360 - r);
    return true;
}

void DrawRotatedSymbol(const CurrentFeature& feature, double viewRotationDegrees, int32_t x, int32_t y,
                       const InstSYA& instruction)
{
    ChartPainter* painter = TheChartPainter();
    double value = 0.0;
    if (painter == nullptr || !AttributeBearing(feature, instruction, value)) {
        return;
    }
    painter->DrawSymbolAtBearing(x, y, static_cast<uint16_t>(instruction.symbol), value - viewRotationDegrees);
}

}  // namespace Velkor
