// The presentation library: the colour tokens with one colour table per palette, the point symbols, the complex
// line styles and the area patterns, loaded from a "PSL" stream. After loading it is only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/ColorTable.h"
#include "chart/Symbols.h"

namespace Velkor {

class IReader;

// Why the last load of a "PSL" stream failed, by the part of the stream that failed; None after a successful load.
enum class LibraryLoadError : uint8_t {
    None = 0,
    NoReader,     // no reader, or one that is not open
    ShortHeader,  // the stream ends inside its 8-byte header
    BadMagic,     // the stream does not start with "PSL"
    ColorTables,  // the token block or a palette record is short or inconsistent
    Symbols,      // the symbol set is short or holds a malformed or repeated drawing
    Linestyles,   // the same for the line-style set
    Patterns,     // the same for the pattern set
};

class PresentationLibrary {
public:
    // Reads the token block and the palette records; false (and no tokens or palettes) on a short read, a block
    // size or record length of 0 or less, a block too short for its tokens, a palette whose colour count differs
    // from the token count, or a repeated palette key.
    bool ReadColorTables(IReader& reader);
    // Frees every palette and forgets the token names.
    void ClearColorTables() { colorTokens.Clear(); }
    // Version 0, no tokens, palettes, symbols, line styles or patterns.
    void Clear();
    bool Empty() const;
    // Why the last LoadPresentationLibraryFile of this library failed (None after a successful one).
    LibraryLoadError LastLoadError() const { return loadError_; }

    int32_t version = 0;
    ColorTokens colorTokens;
    Symbols symbols;
    Linestyles linestyles;
    Patterns patterns;

private:
    friend bool LoadPresentationLibraryFile(PresentationLibrary& library, IReader* reader);
    LibraryLoadError loadError_ = LibraryLoadError::None;
};

// Replaces the library's whole content by a "PSL" stream. False, with an empty library, on a wrong magic or when
// the colour tables or any of the three sets fail; the library keeps the reason. An absent or closed reader changes
// no content.
bool LoadPresentationLibraryFile(PresentationLibrary& library, IReader* reader);

// The "PSL" stream of a library: header, token block, palette records, then the symbol, line-style and pattern
// sets.
std::vector<uint8_t> WritePresentationLibrary(const PresentationLibrary& library);
// The parts of the stream, for writers that assemble one piece by piece: the block size and the token block; the
// palette count; one palette record with its length.
void AppendTokenBlock(std::vector<uint8_t>& out, const std::vector<std::string>& names);
void AppendPaletteRecord(std::vector<uint8_t>& out, const ColorTable& table);

// The JSON form: {"version": n, "tokens": [names], "palettes": [{"key": k, "colors": [[r, g, b], ...]}],
// "symbols": [...], "linestyles": [...], "patterns": [...]}, the sets in their JSON form. A text that is not UTF-8
// is written with each bad byte replaced by U+FFFD.
std::string PresentationLibraryToJson(const PresentationLibrary& library);
// Replaces the content by the JSON text's; false (and an empty library) when it is malformed.
bool PresentationLibraryFromJson(std::string_view text, PresentationLibrary& library);

}  // namespace Velkor
