// Presentation instructions: what the chart data hands to the portrayal for one feature (draw this point symbol,
// fill with this colour, run this conditional-symbology procedure). One class per type code 1 to 15, all derived
// from InstBS.
//
// In memory an instruction refers to colour tokens, symbols, line styles and patterns of the presentation library
// by int16 index (-1 when a name could not be resolved; drawing code looks indices up as unsigned 16-bit numbers,
// so -1 finds nothing). The binary form refers to them by name, so a stored list stays valid when the library's
// order changes: Read and Write translate through the library.
//
// Binary form of a body (the type code byte in front of it belongs to the list, see InstList): little-endian
// numbers; a short string is a uint16 byte count and the bytes; a reference is a short string holding the name
// (length 0 for an index outside the library's set). SYS, DIR and SEC exist only at run time and have no body.
//
// Equality and hashing agree: equal instructions hash alike. Floats compare as floats (0.0 equals -0.0, a NaN
// equals nothing) and both zeros hash alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Velkor {

class ByteCursor;
class PresentationLibrary;
class Symbols;

// The type codes.
enum class InstKind : uint8_t {
    TX = 1,
    TE = 2,
    SY = 3,
    SYA = 4,
    SYD = 5,
    SYS = 6,
    DIR = 7,
    SEC = 8,
    LS = 9,
    LC = 10,
    AC = 11,
    AP = 12,
    CS = 13,
    DP = 14,
    SL = 15,
};

// The conditional-symbology procedures an InstCS calls, by number. None is never produced by the parsers.
enum class CsProcedure : uint8_t {
    None = 0,
    CLRLIN = 1,
    DATCVR = 2,
    DEPARE = 3,
    DEPCNT = 4,
    DEPVAL = 5,
    LEGLIN = 6,
    LIGHTS = 7,
    LITDSN = 8,
    OBSTRN = 9,
    OWNSHP = 10,
    PASTRK = 11,
    QUAPOS = 12,
    QUALIN = 13,
    QUAPNT = 14,
    RESARE = 15,
    RESTRN = 16,
    RESCSP = 17,
    SAFCON = 18,
    SLCONS = 19,
    SEABED = 20,
    SNDFRM = 21,
    SOUNDG = 22,
    SYMINS = 23,
    TOPMAR = 24,
    UDWHAZ = 25,
    VESSEL = 26,
    VRMEBL = 27,
    WRECKS = 28,
};

// Text weight of TX and TE; any value other than these three draws plain.
enum class InstTextWeight : uint8_t { Plain = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
// LS line pattern; values other than 1 and 2 draw solid.
enum class InstLinePattern : uint8_t { Solid = 0, Dashed = 1, Dotted = 2 };
// SL line cap and join; Default leaves the painter's own.
enum class InstLineCap : uint8_t { Default = 0, Butt = 1, Square = 2 };
enum class InstLineJoin : uint8_t { Default = 0, Miter = 1, Bevel = 2 };

// Hashing of instructions, instruction lists and portrayal records: each field contributes the FNV-1a 64 hash of
// its little-endian bytes, folded into a 64-bit seed by HashCombine.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

constexpr uint64_t Fnv1a64(const uint8_t* bytes, size_t size)
{
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

// seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2), wrapping.
constexpr void HashCombine(uint64_t& seed, uint64_t h)
{
    seed ^= h + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
}

// An integer field: FNV-1a over its bytes, least significant first.
template <typename T>
constexpr void HashCombineInteger(uint64_t& seed, T value)
{
    if constexpr (std::is_enum_v<T>) {
        HashCombineInteger(seed, static_cast<std::underlying_type_t<T>>(value));
    } else {
        static_assert(std::is_integral_v<T>, "integers only");
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        uint8_t bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        HashCombine(seed, Fnv1a64(bytes, sizeof(T)));
    }
}

// A text field: FNV-1a over its bytes (an empty text contributes the offset basis).
void HashCombineText(uint64_t& seed, std::string_view text);
// A float field: its four bytes, except that 0.0 and -0.0 both contribute four zero bytes.
void HashCombineFloat(uint64_t& seed, float value);

class InstBS {
public:
    virtual ~InstBS() = default;
    InstBS& operator=(const InstBS&) = delete;

    // A new instruction of the class for the type code (only its low 8 bits count) with the class's defaults;
    // null for 0 and for codes above 15.
    static std::unique_ptr<InstBS> Create(int32_t code);

    InstKind Kind() const { return kind_; }
    uint8_t Code() const { return static_cast<uint8_t>(kind_); }

    // Reads the body at the cursor (the type code already consumed) and moves past it. A name the library lacks
    // reads as index -1. False when the body runs past the end of the bytes; the instruction is then incomplete
    // and the cursor somewhere inside the body.
    virtual bool Read(ByteCursor& cursor, const PresentationLibrary& library) = 0;
    // Appends the body. A text, name or list longer than the binary form holds (65535 bytes or entries) is cut to
    // that length, so the bytes stay readable, and false is returned.
    virtual bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const = 0;
    virtual std::unique_ptr<InstBS> Clone() const = 0;
    // False for null or another type code; else the class's field comparison.
    virtual bool Equals(const InstBS* other) const = 0;
    // Folds the type code and the fields into the seed.
    virtual void Hash(uint64_t& seed) const = 0;

protected:
    explicit InstBS(InstKind kind) : kind_(kind) {}
    InstBS(const InstBS&) = default;

private:
    InstKind kind_;
};

// S-52 text: an attribute acronym ("OBJNAM") or a quoted literal, kept as written with its quotes.
class InstTX : public InstBS {
public:
    InstTX() : InstBS(InstKind::TX) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstTX>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    // True when the text is a quoted literal ('...'), which is shown as it stands, without its quotes.
    bool IsLiteral() const;
    // The literal without its quotes; the text itself when it is not a literal.
    std::string_view Literal() const;

    std::string text;
    int16_t bodySize = 10;
    uint8_t hjust = 3;  // S-52 HJUST 1 to 3
    uint8_t vjust = 3;  // S-52 VJUST 1 to 3
    // The font style of data-source texts (0 regular, 1 italic, 2 bold, 3 bold italic); the cells' texts go by the
    // weight instead.
    uint8_t style = 1;
    InstTextWeight weight = InstTextWeight::Plain;
    uint8_t wrap = 0;  // non-zero when the text may wrap
    int8_t xOffset = 0;
    int8_t yOffset = 0;
    uint8_t halo = 0;  // non-zero: drawn with a halo in haloColour
    int16_t haloColour = 0;
    int16_t colour = 0;
    int32_t displayGroup = 0;  // S-52 text group

protected:
    explicit InstTX(InstKind kind) : InstBS(kind) {}
    bool ReadText(ByteCursor& cursor, const PresentationLibrary& library);
    bool WriteText(std::vector<uint8_t>& out, const PresentationLibrary& library) const;
    bool TextEquals(const InstTX& other) const;
    void HashText(uint64_t& seed) const;
};

// S-52 formatted text: text holds the format (quotes kept); the attributes, in order, supply the values.
class InstTE : public InstTX {
public:
    InstTE() : InstTX(InstKind::TE) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstTE>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    std::vector<std::string> attributes;
};

// A point symbol by index into the library's symbols.
class InstSY : public InstBS {
public:
    InstSY() : InstBS(InstKind::SY) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSY>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    int16_t symbol = 0;

protected:
    explicit InstSY(InstKind kind) : InstBS(kind) {}
};

// The symbol rotated by the value of the named attribute (S-52 SY(name,ORIENT)).
class InstSYA : public InstSY {
public:
    InstSYA() : InstSY(InstKind::SYA) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSYA>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    std::string attribute;
};

// The symbol rotated by a fixed angle in degrees.
class InstSYD : public InstSY {
public:
    InstSYD() : InstSY(InstKind::SYD) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSYD>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    float rotation = 0.0f;
};

// Symbols drawn side by side (the digits of a depth label). Run time only: no body.
class InstSYS : public InstBS {
public:
    InstSYS() : InstBS(InstKind::SYS) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSYS>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    std::vector<uint16_t> symbols;
};

// The direction line of a directional light. Run time only: no body.
class InstDIR : public InstBS {
public:
    InstDIR() : InstBS(InstKind::DIR) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstDIR>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    float range = 0.0f;        // nominal range, 9 when the light has none
    float orientation = 0.0f;  // degrees
};

// A light sector. Run time only: no body.
class InstSEC : public InstBS {
public:
    InstSEC() : InstBS(InstKind::SEC) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSEC>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    float range = 0.0f;
    float sectorStart = 0.0f;  // degrees, 0 up to 360
    float sectorEnd = 0.0f;    // above the start; above 360 when the sector crosses north
    int32_t arcRadius = 0;
    int16_t colour = 0;
};

// S-52 simple line: pattern, width in S-52 line-width units, colour.
class InstLS : public InstBS {
public:
    InstLS() : InstBS(InstKind::LS) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstLS>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    InstLinePattern pattern = InstLinePattern::Solid;
    uint8_t width = 1;
    int16_t colour = 0;
};

// S-52 complex line by index into the library's line styles.
class InstLC : public InstBS {
public:
    InstLC() : InstBS(InstKind::LC) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstLC>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    int16_t linestyle = 0;
};

// S-52 area colour with its alpha (255 opaque).
class InstAC : public InstBS {
public:
    InstAC() : InstBS(InstKind::AC) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstAC>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    int16_t colour = 0;
    uint8_t alpha = 255;
};

// S-52 area pattern by index into the library's patterns.
class InstAP : public InstBS {
public:
    InstAP() : InstBS(InstKind::AP) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstAP>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    int16_t pattern = 0;
};

// A conditional-symbology procedure call.
class InstCS : public InstBS {
public:
    InstCS() : InstBS(InstKind::CS) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstCS>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    CsProcedure procedure = CsProcedure::None;
};

// A point style of the extended style texts: one text.
class InstDP : public InstBS {
public:
    InstDP() : InstBS(InstKind::DP) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstDP>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    std::string text;
};

// A line of the extended style texts.
class InstSL : public InstBS {
public:
    InstSL() : InstBS(InstKind::SL) {}

    bool Read(ByteCursor& cursor, const PresentationLibrary& library) override;
    bool Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const override;
    std::unique_ptr<InstBS> Clone() const override { return std::make_unique<InstSL>(*this); }
    bool Equals(const InstBS* other) const override;
    void Hash(uint64_t& seed) const override;

    int16_t colour = 0;
    uint8_t width = 1;
    InstLineCap cap = InstLineCap::Butt;
    InstLineJoin join = InstLineJoin::Default;
};

// Drawing rank by type code: AC and AP 1; LS, LC and SL 2; SY, SYA, SYD, SYS, DIR, SEC and DP 3; TX and TE 4;
// CS 5; anything else 0. Lists sorted by ascending rank draw fills, then lines, symbols and texts.
int InstSortRank(const InstBS& instruction);

// Helpers of the binary form.
// A uint16 byte count and the bytes.
bool ReadShortString(ByteCursor& cursor, std::string& text);
// Appends a short string; a text longer than 65535 bytes is cut to that length and false returned.
bool WriteShortString(std::vector<uint8_t>& out, std::string_view text);
// A colour reference: the token name, resolved with the library's token list (-1 for an unknown or empty name).
bool ReadColourToken(ByteCursor& cursor, const PresentationLibrary& library, int16_t& index);
// The token name of the index, or length 0 when the index lies outside the token list.
bool WriteColourToken(std::vector<uint8_t>& out, const PresentationLibrary& library, int16_t index);
// A symbol, line-style or pattern reference into the set, the same way.
bool ReadDrawingReference(ByteCursor& cursor, const Symbols& set, int16_t& index);
bool WriteDrawingReference(std::vector<uint8_t>& out, const Symbols& set, int16_t index);

// A library index (from IndexOf) as an instruction's int16 index: -1 for a missing name or an index that does not
// fit 16 bits.
int16_t ToInstructionIndex(int32_t index);

}  // namespace Velkor
