// Colour tokens and the colour tables of the palettes: an S-52 colour token names a colour index, and each palette
// (day, dusk, night) holds one colour per token.
//
// Colours are the program's colour words (base/Color.h); loaded colours have alpha 255.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"

namespace Velkor {

class ByteCursor;
class ColorTokens;
class PresentationLibrary;

// One palette: a colour per token of its owner, in token order. Each table made, and each Read into it, takes a
// serial number never used before in the process, so a holder of a colour looked up in a table can tell a new table
// from the one it used, even at the same address.
class ColorTable {
public:
    explicit ColorTable(const ColorTokens* owner);
    ColorTable(const ColorTable&) = delete;
    ColorTable& operator=(const ColorTable&) = delete;

    // Fills the table from a palette record body: key, colour count, then red, green, blue per token. False, with
    // an empty table (key 0, no colours), when the count differs from the owner's token count or the record is
    // too short for its colours.
    bool Read(ByteCursor& cursor);
    // The record body that Read takes.
    void Write(std::vector<uint8_t>& out) const;

    const ColorTokens* Owner() const { return owner_; }
    int32_t Count() const { return static_cast<int32_t>(colors.size()); }
    // The colour of a token index; 0 when the index is outside the table.
    uint32_t ColorAt(int32_t index) const;
    // Above 0; see the class comment.
    uint64_t Serial() const { return serial_; }

    uint8_t key = 0;
    std::vector<uint32_t> colors;

private:
    const ColorTokens* owner_;
    uint64_t serial_;
};

class ColorTokens {
public:
    // Index of the token name (exact, case-sensitive), -1 when absent. A name listed twice answers its later index.
    int32_t IndexOf(std::string_view name) const;
    // Appends a token name; its index is the number of names before it.
    void AddToken(std::string name);
    const std::vector<std::string>& Names() const { return names_; }

    // Adds a palette under its key; false (the table is dropped) when the key is taken.
    bool AddPalette(std::unique_ptr<ColorTable> table);
    // The palette of a key, none when absent.
    const ColorTable* Palette(uint8_t key) const;
    const std::map<uint8_t, std::unique_ptr<ColorTable>>& Palettes() const { return palettes_; }

    // Frees every palette and forgets the token names.
    void Clear();

private:
    std::vector<std::string> names_;
    std::map<std::string, int32_t, std::less<>> index_;
    std::map<uint8_t, std::unique_ptr<ColorTable>> palettes_;
};

// A colour held by its user: either fixed, or an S-52 token resolved against the palette in use.
class ColorRef {
public:
    static ColorRef FromToken(std::string token);
    static ColorRef FromColor(uint32_t color);

    // The colour in the current palette: Get with the loaded presentation library and the palette key of the
    // portrayal settings (chart/PortrayalSettings.h).
    uint32_t Get();
    // The colour: a fixed colour as stored; a token's colour from the library's palette of that key (no fallback to
    // another key). With no library or no such palette, or when the palette is the one resolved last time (the same
    // table serial, so a reloaded library is looked up again), the stored colour is returned (0 before the first
    // resolution). A token missing from the list gives 0.
    uint32_t Get(const PresentationLibrary* library, uint8_t paletteKey);

    bool ByToken() const { return byToken_ != 0; }
    const std::string& Token() const { return token_; }

private:
    uint8_t byToken_ = 0;
    std::string token_;
    uint32_t color_ = 0;
    uint64_t tableSerial_ = 0;  // of the table resolved last; 0 none
};

}  // namespace Velkor
