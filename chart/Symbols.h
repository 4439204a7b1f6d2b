// The vector drawings of the presentation library: point symbols, complex line styles and area patterns, each a
// named drawing of strokes around a pivot, kept in named sets that the rest of the system addresses by index.
//
// A set's binary form is a count and length-prefixed drawing records; its JSON form is an array of drawing objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chart/SymbolStroke.h"

namespace Velkor {

class ByteCursor;
class IReader;
class PresentationLibrary;

class Symbol {
public:
    Symbol() = default;
    virtual ~Symbol() = default;
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    // Empty name, pivot (0, 0), no strokes (a pattern also zeroes its fill parameters).
    virtual void Reset();
    // Reads one drawing; false (and a reset drawing) on a short record, an unknown stroke kind or a bad stroke.
    virtual bool ReadBytes(ByteCursor& cursor);
    virtual void WriteBytes(std::vector<uint8_t>& out) const;
    // Reads a drawing object; false (and a reset drawing) when it is malformed.
    virtual bool ReadJson(const nlohmann::json& value);
    virtual void WriteJson(nlohmann::json& out) const;
    virtual bool Equals(const Symbol& other) const;

    // The union of the strokes' boxes with their pens, starting from the first stroke's; (0, 0, 0, 0) without
    // strokes. The renderer sizes the drawing's bitmap from it.
    SymbolBox BoundingBox(const PresentationLibrary* library) const;
    SymbolBox BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const;
    // The same without the pens.
    SymbolBox StrokesBox(const PresentationLibrary* library, SymbolCallChain& chain) const;

    std::string name;
    int16_t pivotX = 0;
    int16_t pivotY = 0;
    std::vector<std::unique_ptr<Stroke>> strokes;
};

// One repeat of a complex line.
class Linestyle : public Symbol {};

// An area fill drawing with its cell spacing.
class Pattern : public Symbol {
public:
    void Reset() override;
    bool ReadBytes(ByteCursor& cursor) override;
    void WriteBytes(std::vector<uint8_t>& out) const override;
    bool ReadJson(const nlohmann::json& value) override;
    void WriteJson(nlohmann::json& out) const override;
    bool Equals(const Symbol& other) const override;

    uint8_t fillType = 0;
    uint8_t spaceType = 0;
    int16_t horzMin = 0;
    int16_t horzMax = 0;
    int16_t vertMin = 0;
    int16_t vertMax = 0;
};

class Symbols {
public:
    Symbols() = default;
    virtual ~Symbols() = default;
    Symbols(const Symbols&) = delete;
    Symbols& operator=(const Symbols&) = delete;

    // Reads a set's binary form from the stream; false (and an empty set) on a short read, a record length of 0 or
    // less, a malformed drawing or a repeated name.
    bool Read(IReader& reader);
    // Writes the binary form; false on a short write.
    bool Write(FILE* file) const;
    void WriteBytes(std::vector<uint8_t>& out) const;
    // Reads a JSON array of drawing objects; false (and an empty set) when it is malformed or repeats a name.
    bool ReadJson(const nlohmann::json& value);
    // Appends each drawing's object to the output array (a null output becomes an array; any other kind of value
    // is left unchanged).
    void WriteJson(nlohmann::json& out) const;

    void Clear();
    // Adds a drawing at the end; false (the drawing is dropped) when its name is already in the set.
    bool Add(std::unique_ptr<Symbol> drawing);
    // An empty drawing of the set's class.
    virtual std::unique_ptr<Symbol> CreateDrawing() const { return std::make_unique<Symbol>(); }

    // Index of the drawing of that name (case matters), -1 when absent.
    int32_t IndexOf(std::string_view name) const;
    const Symbol* Find(std::string_view name) const;
    const Symbol* At(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(drawings_.size()); }
    bool Equals(const Symbols& other) const;

private:
    std::vector<std::unique_ptr<Symbol>> drawings_;
    std::map<std::string, int32_t, std::less<>> index_;
};

class Linestyles : public Symbols {
public:
    std::unique_ptr<Symbol> CreateDrawing() const override { return std::make_unique<Linestyle>(); }
};

class Patterns : public Symbols {
public:
    std::unique_ptr<Symbol> CreateDrawing() const override { return std::make_unique<Pattern>(); }
};

}  // namespace Velkor
