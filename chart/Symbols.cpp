/*
 * Reads, writes, compares and measures drawings built from strokes, and keeps them in an ordered
 * list with an index from name to position. A drawing hands the work to its strokes in turn, and a
 * Pattern adds six fill fields around what Symbol does. Binary records and JSON elements take the
 * same path: CreateDrawing makes an empty drawing, the drawing reads itself, and Add then files it
 * under the name just read. A list read that fails partway leaves the list empty, so callers don't
 * see half a set.
 */
#include "chart/Symbols.h"

#include <nlohmann/json.hpp>

#include "base/ByteCursor.h"
#include "base/JsonFields.h"
#include "base/Text.h"
#include "chart/ByteReader.h"

namespace Velkor {

namespace {

using nlohmann::json;

// Largest value the 16-bit stroke count of the binary form can hold; ReadJson applies it to
// strokes and to the name's length too.
constexpr size_t kMaxCount16 = 0xFFFF;

// Joins the boxes that measure returns for the strokes; no strokes give (0, 0, 0, 0).
template <typename Measure>
SymbolBox UnionOfStrokes(const std::vector<std::unique_ptr<Stroke>>& strokes, Measure measure)
{
    SymbolBox box;
    for (size_t i = 0; i < strokes.size(); ++i) {
        SymbolBox strokeBox = measure(*strokes[i]);
        // The first box replaces the zero box instead of extending it, or the origin would be
        // drawn in: a lone stroke at (100, 100, 200, 150) would come out as (0, 0, 200, 150).
        if (i == 0) {
            box = strokeBox;
        } else {
            box.Extend(strokeBox);
        }
    }
    return box;
}

}  // namespace

// --- Symbol ------------------------------------------------------------------------------------------------------

void Symbol::Reset()
{
    name.clear();
    pivotX = 0;
    pivotY = 0;
    strokes.clear();
}

// Expects name, pivot, stroke count, then a kind byte and body per stroke, the order WriteBytes
// uses. On failure the drawing is reset, dropping strokes already read.
bool Symbol::ReadBytes(ByteCursor& cursor)
{
    Reset();
    uint16_t count = 0;
    bool ok = cursor.ReadText(name) && cursor.ReadI16(pivotX) && cursor.ReadI16(pivotY) && cursor.ReadU16(count);
    for (uint16_t i = 0; ok && i < count; ++i) {
        uint8_t kind = 0;
        std::unique_ptr<Stroke> stroke;
        // The order of the tests matters: an unknown kind makes Create return null, which stops
        // the chain before ReadBytes is called on it.
        ok = cursor.ReadU8(kind) && (stroke = Stroke::Create(kind)) != nullptr && stroke->ReadBytes(cursor);
        if (ok) {
            strokes.push_back(std::move(stroke));
        }
    }
    if (!ok) {
        Reset();
    }
    return ok;
}

void Symbol::WriteBytes(std::vector<uint8_t>& out) const
{
    AppendText(out, name);
    AppendI16(out, pivotX);
    AppendI16(out, pivotY);
    // Strokes past 65535 are left out so that the count matches what follows it; 65536 cast
    // straight to 16 bits would be written as 0.
    size_t count = std::min(strokes.size(), kMaxCount16);
    AppendU16(out, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        AppendU8(out, strokes[i]->Kind());
        strokes[i]->WriteBytes(out);
    }
}

bool Symbol::ReadJson(const json& value)
{
    Reset();
    std::string newName;
    std::string pivot;
    if (!JsonGetString(value, "name", newName) || !JsonGetString(value, "pivot", pivot)) {
        return false;
    }
    std::vector<std::string> pieces;
    SplitString(pivot, pieces, ",");
    const json* strokeList = JsonFindArray(value, "strokes");
    // The null test has to come before strokeList->size(). Name and pivot are still in locals
    // here, so a refusal leaves the drawing reset.
    if (pieces.size() != 2 || newName.size() > kMaxCount16 || strokeList == nullptr ||
        strokeList->size() > kMaxCount16) {
        return false;
    }
    name = std::move(newName);
    // A pivot of "120,-35" gives pivotX 120 and pivotY -35.
    pivotX = static_cast<int16_t>(LeadingInteger(pieces[0]));
    pivotY = static_cast<int16_t>(LeadingInteger(pieces[1]));
    for (const json& element : *strokeList) {
        if (!element.is_object()) {
            Reset();
            return false;
        }
        // The JSON carries no kind: a "path" member makes the stroke a path, and anything else is
        // tried as a symbol call. Both kinds are known to Create, so the result needs no null
        // test.
        std::unique_ptr<Stroke> stroke =
            Stroke::Create(JsonFindMember(element, "path") != nullptr ? kStrokePath : kStrokeSymbolCall);
        if (!stroke->ReadJson(element)) {
            Reset();
            return false;
        }
        strokes.push_back(std::move(stroke));
    }
    return true;
}

void Symbol::WriteJson(json& out) const
{
    out["name"] = name;
    out["pivot"] = std::to_string(pivotX) + ',' + std::to_string(pivotY);
    json list = json::array();
    for (const auto& stroke : strokes) {
        json element = json::object();
        stroke->WriteJson(element);
        list.push_back(std::move(element));
    }
    out["strokes"] = std::move(list);
}

bool Symbol::Equals(const Symbol& other) const
{
    // Comparing dynamic types keeps a plain Symbol from equalling a Pattern, and Pattern::Equals
    // relies on it for its cast.
    if (typeid(*this) != typeid(other) || name != other.name || pivotX != other.pivotX || pivotY != other.pivotY ||
        strokes.size() != other.strokes.size()) {
        return false;
    }
    for (size_t i = 0; i < strokes.size(); ++i) {
        if (!strokes[i]->Equals(*other.strokes[i])) {
            return false;
        }
    }
    return true;
}

SymbolBox Symbol::BoundingBox(const PresentationLibrary* library) const
{
    // Starting the chain with this drawing means a symbol call that leads back to it is refused by
    // Enter.
    SymbolCallChain chain(this);
    return BoundingBox(library, chain);
}

// Measures with the pen. It doesn't enter this drawing into the chain, so the caller must have it
// open already.
SymbolBox Symbol::BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const
{
    return UnionOfStrokes(strokes, [&](const Stroke& stroke) { return stroke.BoundingBoxWithPen(library, chain); });
}

// As BoundingBox, but from the strokes' boxes without the pen.
SymbolBox Symbol::StrokesBox(const PresentationLibrary* library, SymbolCallChain& chain) const
{
    return UnionOfStrokes(strokes, [&](const Stroke& stroke) { return stroke.BoundingBox(library, chain); });
}

// --- Pattern -----------------------------------------------------------------------------------------------------

void Pattern::Reset()
{
    Symbol::Reset();
    fillType = 0;
    spaceType = 0;
    horzMin = 0;
    horzMax = 0;
    vertMin = 0;
    vertMax = 0;
}

bool Pattern::ReadBytes(ByteCursor& cursor)
{
    if (!Symbol::ReadBytes(cursor)) {
        return false;
    }
    // The fill fields follow the strokes, in the order WriteBytes appends them. If one is short,
    // the Symbol part already read is reset as well.
    if (cursor.ReadU8(fillType) && cursor.ReadU8(spaceType) && cursor.ReadI16(horzMin) && cursor.ReadI16(horzMax) &&
        cursor.ReadI16(vertMin) && cursor.ReadI16(vertMax)) {
        return true;
    }
    Reset();
    return false;
}

void Pattern::WriteBytes(std::vector<uint8_t>& out) const
{
    Symbol::WriteBytes(out);
    AppendU8(out, fillType);
    AppendU8(out, spaceType);
    AppendI16(out, horzMin);
    AppendI16(out, horzMax);
    AppendI16(out, vertMin);
    AppendI16(out, vertMax);
}

bool Pattern::ReadJson(const json& value)
{
    if (!Symbol::ReadJson(value)) {
        return false;
    }
    if (JsonGetInteger(value, "fillType", fillType) && JsonGetInteger(value, "spaceType", spaceType) &&
        JsonGetInteger(value, "horzMin", horzMin) && JsonGetInteger(value, "horzMax", horzMax) &&
        JsonGetInteger(value, "vertMin", vertMin) && JsonGetInteger(value, "vertMax", vertMax)) {
        return true;
    }
    Reset();
    return false;
}

void Pattern::WriteJson(json& out) const
{
    // These members and those of Symbol::WriteJson share one flat object, which is why ReadJson
    // hands the same value to both readers.
    out["fillType"] = fillType;
    out["spaceType"] = spaceType;
    out["horzMin"] = horzMin;
    out["horzMax"] = horzMax;
    out["vertMin"] = vertMin;
    out["vertMax"] = vertMax;
    Symbol::WriteJson(out);
}

bool Pattern::Equals(const Symbol& other) const
{
    if (!Symbol::Equals(other)) {
        return false;
    }
    // The cast is valid because Symbol::Equals has just established that both objects have the
    // same dynamic type.
    const auto& pattern = static_cast<const Pattern&>(other);
    return fillType == pattern.fillType && spaceType == pattern.spaceType && horzMin == pattern.horzMin &&
           horzMax == pattern.horzMax && vertMin == pattern.vertMin && vertMax == pattern.vertMax;
}

// --- Symbols -----------------------------------------------------------------------------------------------------

void Symbols::Clear()
{
    index_.clear();
    drawings_.clear();
}

// Takes ownership. A null drawing or a name already present is refused, and a refused drawing is
// destroyed.
bool Symbols::Add(std::unique_ptr<Symbol> drawing)
{
    if (!drawing || index_.contains(drawing->name)) {
        return false;
    }
    // Must precede the push: Count() is then the new drawing's position (3 when three are held),
    // and the name is read before the pointer is moved away.
    index_.emplace(drawing->name, Count());
    drawings_.push_back(std::move(drawing));
    return true;
}

bool Symbols::Read(IReader& reader)
{
    Clear();
    int32_t count = 0;
    if (!ReadValue(reader, count)) {
        return false;
    }
    std::vector<uint8_t> buffer;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        // A record must have at least one byte; zero and negative lengths are refused before
        // ReadBlock is asked for them.
        if (!ReadValue(reader, length) || length <= 0 || !ReadBlock(reader, length, buffer)) {
            Clear();
            return false;
        }
        std::unique_ptr<Symbol> drawing = CreateDrawing();
        ByteCursor cursor(buffer);
        // The drawing must be read before Add, which checks its name for duplicates; a repeated
        // name fails the whole read.
        if (!drawing->ReadBytes(cursor) || !Add(std::move(drawing))) {
            Clear();
            return false;
        }
    }
    return true;
}

void Symbols::WriteBytes(std::vector<uint8_t>& out) const
{
    AppendI32(out, Count());
    // Each drawing is built here first because its length goes in front of it. Records of 30 and
    // 12 bytes append 4 + (4 + 30) + (4 + 12) = 54 bytes.
    std::vector<uint8_t> record;
    for (const auto& drawing : drawings_) {
        record.clear();
        drawing->WriteBytes(record);
        AppendI32(out, static_cast<int32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
}

bool Symbols::Write(FILE* file) const
{
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> bytes;
    WriteBytes(bytes);
    // True means the stream accepted all bytes; the file is neither flushed nor closed here.
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool Symbols::ReadJson(const json& value)
{
    Clear();
    if (!value.is_array()) {
        return false;
    }
    for (const json& element : value) {
        std::unique_ptr<Symbol> drawing = CreateDrawing();
        if (!drawing->ReadJson(element) || !Add(std::move(drawing))) {
            Clear();
            return false;
        }
    }
    return true;
}

void Symbols::WriteJson(json& out) const
{
    // A null value becomes an array even when there are no drawings. An existing array is appended
    // to, and any other type is left untouched.
    if (out.is_null()) {
        out = json::array();
    }
    if (!out.is_array()) {
        return;
    }
    for (const auto& drawing : drawings_) {
        json element = json::object();
        drawing->WriteJson(element);
        out.push_back(std::move(element));
    }
}

int32_t Symbols::IndexOf(std::string_view name) const
{
    auto found = index_.find(name);
    return found != index_.end() ? found->second : -1;
}

const Symbol* Symbols::Find(std::string_view name) const
{
    // An absent name gives -1, which At turns into a null pointer.
    return At(IndexOf(name));
}

// The list keeps ownership. The pointer survives later Add calls, which move the owning pointers
// but not the drawings, and ends with Clear or a new read.
const Symbol* Symbols::At(int32_t index) const
{
    return index >= 0 && index < Count() ? drawings_[static_cast<size_t>(index)].get() : nullptr;
}

// Order counts: the same drawings in a different sequence are unequal.
bool Symbols::Equals(const Symbols& other) const
{
    if (Count() != other.Count()) {
        return false;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        if (!drawings_[static_cast<size_t>(i)]->Equals(*other.drawings_[static_cast<size_t>(i)])) {
            return false;
        }
    }
    return true;
}

}  // namespace Velkor
