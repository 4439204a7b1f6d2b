// The strokes of a vector drawing of the presentation library: a path with an optional pen and brush, or a call of
// another symbol placed at a point. Each has a binary form (inside the "PSL" stream), a JSON form with the path
// text, and bounding boxes with and without the pen.
//
// Coordinates are signed 16-bit symbol units of 0.01 mm at symbol scale 1, y growing downwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Velkor {

class ByteCursor;
class PresentationLibrary;
class Symbol;

// A box in symbol units: least x, least y, greatest x, greatest y.
struct SymbolBox {
    int16_t x1 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t y2 = 0;

    static SymbolBox AtPoint(int16_t x, int16_t y) { return {x, y, x, y}; }
    void Extend(int16_t x, int16_t y);
    void Extend(const SymbolBox& other);
    bool operator==(const SymbolBox&) const = default;
};

// Symbol calls nest at most this deep; a deeper call, like a call that reaches a drawing already open, measures and
// draws nothing.
constexpr int kMaxSymbolCallDepth = 8;

// The drawings open while strokes are measured or drawn, outermost first. Shared by the bounding boxes here and by
// the renderer, so that a library whose symbols call each other in a cycle cannot recurse without end.
class SymbolCallChain {
public:
    // The chain starts with the drawing being measured or drawn (none for a lone stroke).
    explicit SymbolCallChain(const Symbol* root = nullptr);
    // Opens a called drawing; false when it is already open or kMaxSymbolCallDepth calls are open.
    bool Enter(const Symbol* symbol);
    void Leave();

private:
    const Symbol* open_[kMaxSymbolCallDepth + 1] = {};
    int count_ = 0;
    int calls_ = 0;
};

// Stroke kinds, written before each stroke in a drawing's binary form.
constexpr uint8_t kStrokePath = 1;
constexpr uint8_t kStrokeSymbolCall = 2;

class Stroke {
public:
    virtual ~Stroke() = default;
    // An empty stroke of the kind; none for an unknown kind.
    static std::unique_ptr<Stroke> Create(uint8_t kind);

    uint8_t Kind() const { return kind_; }

    virtual void Clear() = 0;
    virtual bool ReadBytes(ByteCursor& cursor) = 0;
    virtual void WriteBytes(std::vector<uint8_t>& out) const = 0;
    // Reads the stroke's JSON object; false (and a cleared stroke) when it is malformed.
    virtual bool ReadJson(const nlohmann::json& value) = 0;
    virtual void WriteJson(nlohmann::json& out) const = 0;
    virtual SymbolBox BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const = 0;
    virtual SymbolBox BoundingBoxWithPen(const PresentationLibrary* library, SymbolCallChain& chain) const = 0;
    virtual bool Equals(const Stroke& other) const = 0;

    SymbolBox BoundingBox(const PresentationLibrary* library) const;
    SymbolBox BoundingBoxWithPen(const PresentationLibrary* library) const;

protected:
    explicit Stroke(uint8_t kind) : kind_(kind) {}

private:
    uint8_t kind_;
};

struct SkPen {
    std::string token;  // colour token, for example "CHMGD"
    uint8_t alpha = 255;
    uint8_t width = 1;  // units of 0.2 mm at symbol scale 1
    uint8_t cap = 1;    // 1 flat, 2 square, else round
    uint8_t join = 0;   // 1 miter (limit 10), 2 bevel, else round
    bool operator==(const SkPen&) const = default;
};

struct SkBrush {
    std::string token;
    uint8_t alpha = 255;
    bool operator==(const SkBrush&) const = default;
};

// One command of a path, as the command and coordinate arrays hold it.
struct PathCommand {
    char letter = 0;     // M, L, C, Q, A, E or Z
    size_t offset = 0;   // position of the letter in the command array
    uint8_t points = 0;  // L only: 1 to 255 (an L of 0 points is never yielded)
    uint8_t large = 0;   // A only
    uint8_t sweep = 0;   // A only
    const int16_t* values = nullptr;
    size_t valueCount = 0;
};

// Walks the commands of a path. Bytes that are not one of the seven letters are skipped and take no coordinates, and
// so is an L of no points (with its count byte). A command whose argument bytes or coordinates run past the arrays
// ends the walk and marks the path malformed.
class PathCommandWalker {
public:
    PathCommandWalker(const std::vector<uint8_t>& commands, const std::vector<int16_t>& coordinates)
        : commands_(commands), coordinates_(coordinates)
    {
    }
    bool Next(PathCommand& command);
    bool Malformed() const { return malformed_; }

private:
    const std::vector<uint8_t>& commands_;
    const std::vector<int16_t>& coordinates_;
    size_t commandAt_ = 0;
    size_t coordinateAt_ = 0;
    bool malformed_ = false;
};

// A path in symbol units with an optional pen and brush.
class SkPath : public Stroke {
public:
    SkPath() : Stroke(kStrokePath) {}

    void Clear() override;
    // Reads the binary form; false (and a cleared stroke) when a command runs past the arrays. An L of no points
    // reads as nothing.
    bool ReadBytes(ByteCursor& cursor) override;
    void WriteBytes(std::vector<uint8_t>& out) const override;
    bool ReadJson(const nlohmann::json& value) override;
    void WriteJson(nlohmann::json& out) const override;
    SymbolBox BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const override;
    SymbolBox BoundingBoxWithPen(const PresentationLibrary* library, SymbolCallChain& chain) const override;
    bool Equals(const Stroke& other) const override;
    using Stroke::BoundingBox;
    using Stroke::BoundingBoxWithPen;

    // The path text: commands separated by ";", each its letter followed by its numbers joined by ",".
    std::string PathText() const;
    // Replaces the commands and coordinates by those of a path text; false (nothing changed) when it is malformed.
    bool SetPathText(const std::string& text);
    // The box of the path's points without the pen.
    SymbolBox PathBox() const;

    std::optional<SkPen> pen;
    std::optional<SkBrush> brush;
    std::vector<uint8_t> commands;
    std::vector<int16_t> coordinates;
};

// Draws the symbol set's drawing of that name with its pivot at (x, y) of the calling drawing.
class SkSC : public Stroke {
public:
    SkSC() : Stroke(kStrokeSymbolCall) {}

    void Clear() override;
    bool ReadBytes(ByteCursor& cursor) override;
    void WriteBytes(std::vector<uint8_t>& out) const override;
    bool ReadJson(const nlohmann::json& value) override;
    void WriteJson(nlohmann::json& out) const override;
    // The called drawing's box moved to the call's point; (0, 0, 0, 0) when the library or the name is missing,
    // and for a call that closes a cycle or nests deeper than kMaxSymbolCallDepth.
    SymbolBox BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const override;
    SymbolBox BoundingBoxWithPen(const PresentationLibrary* library, SymbolCallChain& chain) const override;
    bool Equals(const Stroke& other) const override;
    using Stroke::BoundingBox;
    using Stroke::BoundingBoxWithPen;

    // The called drawing of the library's symbol set; none when absent.
    const Symbol* CalledSymbol(const PresentationLibrary* library) const;

    int16_t x = 0;
    int16_t y = 0;
    std::string symbolName;

private:
    template <typename Measure>
    SymbolBox CalledBox(const PresentationLibrary* library, SymbolCallChain& chain, Measure measure) const;
};

// The box of a circular arc of radius r from (x0, y0) to (x1, y1) with the large-arc and sweep flags, the two end
// points included.
SymbolBox ArcBoundingBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t r, uint8_t large, uint8_t sweep);

// How far a pen of that width and join reaches beyond the path, in symbol units.
int PenGrowth(uint8_t width, uint8_t join);

}  // namespace Velkor
