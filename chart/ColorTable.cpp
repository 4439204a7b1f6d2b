/*
 * Keeps the colour token names, the palettes with a colour for each, and references that resolve a
 * token and cache the result. Token names must be added before a palette is read, because Read
 * expects exactly as many colours as its owner has names. A reference goes from name to index to
 * colour, and repeats this only when the table's serial has changed.
 */
#include "chart/ColorTable.h"

#include <atomic>

#include "base/ByteCursor.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {

namespace {

uint64_t NextTableSerial()
{
    // Counting up before returning makes 1 the first serial, so 0 stays free to mean that no table
    // was resolved yet.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

ColorTable::ColorTable(const ColorTokens* owner) : owner_(owner), serial_(NextTableSerial()) {}

bool ColorTable::Read(ByteCursor& cursor)
{
    // Taken even if the read then fails, so colours cached from the old contents are looked up
    // again.
    serial_ = NextTableSerial();
    key = 0;
    colors.clear();
    uint8_t newKey = 0;
    int32_t count = 0;
    const uint8_t* bytes = nullptr;
    size_t tokens = owner_ != nullptr ? owner_->Names().size() : 0;
    if (!cursor.ReadU8(newKey) || !cursor.ReadI32(count) || count < 0 || static_cast<size_t>(count) != tokens ||
        !cursor.ReadBytes(3 * tokens, bytes)) {
        return false;
    }
    key = newKey;
    colors.resize(tokens);
    for (size_t i = 0; i < tokens; ++i) {
        colors[i] = PackColor(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    }
    return true;
}

void ColorTable::Write(std::vector<uint8_t>& out) const
{
    // Alpha is not written: two colours take 1 + 4 + 6 = 11 bytes.
    AppendU8(out, key);
    AppendI32(out, Count());
    for (const Color color : colors) {
        AppendU8(out, color.r);
        AppendU8(out, color.g);
        AppendU8(out, color.b);
    }
}

uint32_t ColorTable::ColorAt(int32_t index) const
{
    return index >= 0 && index < Count() ? colors[static_cast<size_t>(index)] : 0;
}

int32_t ColorTokens::IndexOf(std::string_view name) const
{
    auto found = index_.find(name);
    return found != index_.end() ? found->second : -1;
}

void ColorTokens::AddToken(std::string name)
{
    // The index is taken before the name is appended, and the name is moved only after the map has
    // used it.
    index_.insert_or_assign(name, static_cast<int32_t>(names_.size()));
    names_.push_back(std::move(name));
}

bool ColorTokens::AddPalette(std::unique_ptr<ColorTable> table)
{
    if (!table || palettes_.contains(table->key)) {
        return false;
    }
    uint8_t key = table->key;
    palettes_.emplace(key, std::move(table));
    return true;
}

const ColorTable* ColorTokens::Palette(uint8_t key) const
{
    auto found = palettes_.find(key);
    return found != palettes_.end() ? found->second.get() : nullptr;
}

void ColorTokens::Clear()
{
    palettes_.clear();
    names_.clear();
    index_.clear();
}

ColorRef ColorRef::FromToken(std::string token)
{
    ColorRef ref;
    ref.byToken_ = 1;
    ref.token_ = std::move(token);
    return ref;
}

ColorRef ColorRef::FromColor(uint32_t color)
{
    ColorRef ref;
    ref.color_ = color;
    return ref;
}

uint32_t ColorRef::Get()
{
    return Get(CurrentPresentationLibrary(), CurrentPortrayalSettings().PaletteKey);
}

uint32_t ColorRef::Get(const PresentationLibrary* library, uint8_t paletteKey)
{
    if (byToken_ == 0 || library == nullptr) {
        return color_;
    }
    const ColorTable* table = library->colorTokens.Palette(paletteKey);
    // Day and night tables have different serials, so switching palettes also leads to a new
    // lookup.
    if (table == nullptr || table->Serial() == tableSerial_) {
        return color_;
    }
    tableSerial_ = table->Serial();
    color_ = table->ColorAt(library->colorTokens.IndexOf(token_));
    return color_;
}

}  // namespace Velkor
