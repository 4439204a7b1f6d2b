/*
 * Implements the strokes of a chart symbol: SkPath, a path with an optional pen and brush, and
 * SkSC, a call of another symbol by name. Both convert to and from binary and JSON and measure
 * their bounding box. A path keeps command bytes and coordinates in two arrays that make sense
 * only together; PathCommandWalker pairs them up again for checking, printing and measuring.
 * Measuring a call leads into the called symbol, so a SymbolCallChain travels along and stops
 * cycles and deep nesting.
 */
#include "chart/SymbolStroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "base/ByteCursor.h"
#include "base/JsonFields.h"
#include "base/LittleEndian.h"
#include "base/Text.h"
#include "chart/PresentationLibrary.h"
#include "chart/Symbols.h"

namespace Velkor {

namespace {

using nlohmann::json;

// The most entries a 16-bit count of the binary form can describe.
constexpr size_t kMaxCount16 = 0xFFFF;

// Keeps the low 16 bits, so a number outside the range wraps: 40000 becomes -25536.
int16_t To16(long long value)
{
    return static_cast<int16_t>(value);
}

int16_t RoundTo16(double value)
{
    return static_cast<int16_t>(static_cast<long long>(std::round(value)));
}

// Splits a text at commas into trimmed non-empty pieces.
std::vector<std::string> CommaPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    SplitString(text, pieces, ",");
    return pieces;
}

// How many coordinates a command letter takes; -1 for L (two per point), -2 for a byte that is no command.
int CoordinatesOf(char letter)
{
    switch (letter) {
    case 'M': return 2;
    case 'L': return -1;
    case 'C': return 6;
    case 'Q': return 4;
    case 'A': return 3;
    case 'E': return 4;
    case 'Z': return 0;
    default: return -2;
    }
}

bool ReadPen(ByteCursor& cursor, SkPen& pen)
{
    return cursor.ReadU8(pen.alpha) && cursor.ReadText(pen.token) && cursor.ReadU8(pen.width) &&
           cursor.ReadU8(pen.cap) && cursor.ReadU8(pen.join);
}

bool ReadBrush(ByteCursor& cursor, SkBrush& brush)
{
    return cursor.ReadU8(brush.alpha) && cursor.ReadText(brush.token);
}

void AppendNumbers(std::string& text, const int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(values[i]);
    }
}

}  // namespace

void SymbolBox::Extend(int16_t x, int16_t y)
{
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
}

void SymbolBox::Extend(const SymbolBox& other)
{
    x1 = std::min(x1, other.x1);
    y1 = std::min(y1, other.y1);
    x2 = std::max(x2, other.x2);
    y2 = std::max(y2, other.y2);
}

// The root is entered as open but not counted as a call, so a call back to it is refused while the
// full call depth remains available.
SymbolCallChain::SymbolCallChain(const Symbol* root)
{
    if (root != nullptr) {
        open_[count_++] = root;
    }
}

// Refuses a null symbol, a call beyond the depth limit and a symbol that is still open: with A
// open and B inside it, a call of A from B fails. The same symbol twice side by side is accepted,
// since Leave closes the first use. Call Leave after a true result and only then.
bool SymbolCallChain::Enter(const Symbol* symbol)
{
    if (symbol == nullptr || calls_ >= kMaxSymbolCallDepth ||
        std::find(open_, open_ + count_, symbol) != open_ + count_) {
        return false;
    }
    open_[count_++] = symbol;
    ++calls_;
    return true;
}

// The test on calls_ keeps the root in place when there is no call to leave.
void SymbolCallChain::Leave()
{
    if (calls_ > 0) {
        --calls_;
        --count_;
    }
}

std::unique_ptr<Stroke> Stroke::Create(uint8_t kind)
{
    if (kind == kStrokePath) {
        return std::make_unique<SkPath>();
    }
    if (kind == kStrokeSymbolCall) {
        return std::make_unique<SkSC>();
    }
    return nullptr;
}

SymbolBox Stroke::BoundingBox(const PresentationLibrary* library) const
{
    SymbolCallChain chain;
    return BoundingBox(library, chain);
}

SymbolBox Stroke::BoundingBoxWithPen(const PresentationLibrary* library) const
{
    SymbolCallChain chain;
    return BoundingBoxWithPen(library, chain);
}

// Hands out the next command with its coordinates; false means the end or a path that runs short,
// and Malformed tells which. For the bytes M, L, 2 and six coordinates, the first call gives M
// with two values at offset 0, the second L with the other four at offset 1, the third false.
bool PathCommandWalker::Next(PathCommand& command)
{
    while (!malformed_ && commandAt_ < commands_.size()) {
        char letter = static_cast<char>(commands_[commandAt_]);
        int wanted = CoordinatesOf(letter);
        if (wanted == -2) {
            // A byte that is no command is stepped over alone and takes no coordinates.
            ++commandAt_;
            continue;
        }
        command = PathCommand();
        command.letter = letter;
        command.offset = commandAt_;
        size_t argumentBytes = letter == 'L' ? 1 : letter == 'A' ? 2 : 0;
        // Neither this difference nor the one for the coordinates can wrap below zero: commandAt_
        // is less than the size here, and coordinateAt_ advances only after its own check has
        // passed.
        if (commands_.size() - commandAt_ - 1 < argumentBytes) {
            malformed_ = true;
            return false;
        }
        if (letter == 'L') {
            command.points = commands_[commandAt_ + 1];
            if (command.points == 0) {
                // An L of no points takes no coordinates and draws nothing.
                commandAt_ += 1 + argumentBytes;
                continue;
            }
            wanted = 2 * command.points;
        } else if (letter == 'A') {
            command.large = commands_[commandAt_ + 1];
            command.sweep = commands_[commandAt_ + 2];
        }
        if (coordinates_.size() - coordinateAt_ < static_cast<size_t>(wanted)) {
            malformed_ = true;
            return false;
        }
        // Points into the coordinate array instead of copying, so the values last only while that
        // array is unchanged.
        command.values = coordinates_.data() + coordinateAt_;
        command.valueCount = static_cast<size_t>(wanted);
        commandAt_ += 1 + argumentBytes;
        coordinateAt_ += static_cast<size_t>(wanted);
        return true;
    }
    return false;
}

// --- SkPath ------------------------------------------------------------------------------------------------------

void SkPath::Clear()
{
    pen.reset();
    brush.reset();
    commands.clear();
    coordinates.clear();
}

// Once ok is false the later reads are skipped and the path is emptied at the end, so a failed
// read leaves no half-filled stroke.
bool SkPath::ReadBytes(ByteCursor& cursor)
{
    Clear();
    uint8_t present = 0;
    bool ok = cursor.ReadU8(present);
    if (ok && present != 0) {
        pen.emplace();
        ok = ReadPen(cursor, *pen);
    }
    ok = ok && cursor.ReadU8(present);
    if (ok && present != 0) {
        brush.emplace();
        ok = ReadBrush(cursor, *brush);
    }
    uint16_t count = 0;
    const uint8_t* bytes = nullptr;
    ok = ok && cursor.ReadU16(count) && cursor.ReadBytes(count, bytes);
    if (ok) {
        commands.assign(bytes, bytes + count);
        ok = cursor.ReadU16(count) && cursor.ReadBytes(2u * count, bytes);
    }
    if (ok) {
        coordinates.resize(count);
        for (uint16_t i = 0; i < count; ++i) {
            coordinates[i] = static_cast<int16_t>(LoadUInt16LE(bytes + 2 * i));
        }
        // A dry run of the walker checks that the commands ask for no more coordinates than there
        // are; an L of 3 points with only 4 numbers fails. Spare coordinates at the end pass.
        PathCommandWalker walker(commands, coordinates);
        PathCommand command;
        while (walker.Next(command)) {
        }
        ok = !walker.Malformed();
    }
    if (!ok) {
        Clear();
    }
    return ok;
}

void SkPath::WriteBytes(std::vector<uint8_t>& out) const
{
    AppendU8(out, pen ? 1 : 0);
    if (pen) {
        AppendU8(out, pen->alpha);
        AppendText(out, pen->token);
        AppendU8(out, pen->width);
        AppendU8(out, pen->cap);
        AppendU8(out, pen->join);
    }
    AppendU8(out, brush ? 1 : 0);
    if (brush) {
        AppendU8(out, brush->alpha);
        AppendText(out, brush->token);
    }
    // Readers never build longer arrays than a 16-bit count can describe.
    size_t commandCount = std::min(commands.size(), kMaxCount16);
    AppendU16(out, static_cast<uint16_t>(commandCount));
    out.insert(out.end(), commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(commandCount));
    size_t coordinateCount = std::min(coordinates.size(), kMaxCount16);
    AppendU16(out, static_cast<uint16_t>(coordinateCount));
    for (size_t i = 0; i < coordinateCount; ++i) {
        AppendI16(out, coordinates[i]);
    }
}

// Joins the commands with semicolons, as in M0,0;L10,0,10,10;Z. Only an M or E at the very start
// goes without one; any other first letter gets a leading semicolon, whose empty piece SetPathText
// drops.
std::string SkPath::PathText() const
{
    std::string text;
    PathCommandWalker walker(commands, coordinates);
    PathCommand command;
    while (walker.Next(command)) {
        bool leading = command.offset == 0 && (command.letter == 'M' || command.letter == 'E');
        if (!leading) {
            text += ';';
        }
        text += command.letter;
        AppendNumbers(text, command.values, command.valueCount);
        if (command.letter == 'A') {
            text += ',' + std::to_string(command.large) + ',' + std::to_string(command.sweep);
        }
    }
    return text;
}

// Builds new arrays and moves them in at the end, so a refused text leaves the old path as it was.
bool SkPath::SetPathText(const std::string& text)
{
    std::vector<uint8_t> newCommands;
    std::vector<int16_t> newCoordinates;
    std::vector<std::string> pieces;
    SplitString(text, pieces, ";");
    for (const std::string& piece : pieces) {
        char letter = piece[0];
        int wanted = CoordinatesOf(letter);
        // Stricter than the binary form: an unknown letter fails here, where the walker would skip
        // it, and Z must stand alone.
        if (wanted == -2 || (letter == 'Z' && piece != "Z")) {
            return false;
        }
        std::vector<std::string> numbers = CommaPieces(piece.substr(1));
        std::vector<int16_t> values;
        for (const std::string& number : numbers) {
            values.push_back(To16(LeadingInteger(number)));
        }
        if (letter == 'L') {
            if (values.empty() || values.size() % 2 != 0) {
                return false;
            }
            // The point count of an L is a single byte, so a long line is split: 300 points become
            // an L of 255 and an L of 45 over one unbroken run of 600 coordinates.
            for (size_t points = values.size() / 2; points > 0;) {
                size_t chunk = std::min<size_t>(points, 255);
                newCommands.push_back('L');
                newCommands.push_back(static_cast<uint8_t>(chunk));
                points -= chunk;
            }
            newCoordinates.insert(newCoordinates.end(), values.begin(), values.end());
        } else if (letter == 'A') {
            if (values.size() != 5) {
                return false;
            }
            // The fourth and fifth numbers are flags and go into the command bytes; only the end
            // point and the radius become coordinates.
            newCommands.push_back('A');
            newCommands.push_back(static_cast<uint8_t>(LeadingInteger(numbers[3])));
            newCommands.push_back(static_cast<uint8_t>(LeadingInteger(numbers[4])));
            newCoordinates.insert(newCoordinates.end(), values.begin(), values.begin() + 3);
        } else {
            if (values.size() != static_cast<size_t>(wanted)) {
                return false;
            }
            newCommands.push_back(static_cast<uint8_t>(letter));
            newCoordinates.insert(newCoordinates.end(), values.begin(), values.end());
        }
        // WriteBytes would cut longer arrays at its 16-bit counts, so they are refused here.
        if (newCommands.size() > kMaxCount16 || newCoordinates.size() > kMaxCount16) {
            return false;
        }
    }
    commands = std::move(newCommands);
    coordinates = std::move(newCoordinates);
    return true;
}

bool SkPath::ReadJson(const json& value)
{
    Clear();
    const json* penValue = JsonFindMember(value, "pen");
    const json* brushValue = JsonFindMember(value, "brush");
    std::string penText;
    std::string brushText;
    std::string pathText;
    if ((penValue == nullptr && brushValue == nullptr) ||
        (penValue != nullptr && !JsonReadString(*penValue, penText)) ||
        (brushValue != nullptr && !JsonReadString(*brushValue, brushText)) || !JsonGetString(value, "path", pathText)) {
        return false;
    }
    if (penValue != nullptr) {
        std::vector<std::string> pieces = CommaPieces(penText);
        if ((pieces.size() != 3 && pieces.size() != 5) || pieces[1].size() > kMaxCount16) {
            return false;
        }
        pen.emplace();
        pen->alpha = static_cast<uint8_t>(LeadingInteger(pieces[0]));
        pen->token = pieces[1];
        pen->width = static_cast<uint8_t>(LeadingInteger(pieces[2]));
        if (pieces.size() == 5) {
            pen->cap = static_cast<uint8_t>(LeadingInteger(pieces[3]));
            pen->join = static_cast<uint8_t>(LeadingInteger(pieces[4]));
        }
    }
    if (brushValue != nullptr) {
        std::vector<std::string> pieces = CommaPieces(brushText);
        if (pieces.size() != 2 || pieces[1].size() > kMaxCount16) {
            // The pen may already be set at this point, so it has to be cleared again.
            Clear();
            return false;
        }
        brush.emplace();
        brush->alpha = static_cast<uint8_t>(LeadingInteger(pieces[0]));
        brush->token = pieces[1];
    }
    if (!SetPathText(pathText)) {
        Clear();
        return false;
    }
    return true;
}

void SkPath::WriteJson(json& out) const
{
    if (pen) {
        std::string text = std::to_string(pen->alpha) + ',' + pen->token + ',' + std::to_string(pen->width);
        // The short form stands for cap 1 and join 0, so these must be the SkPen defaults that
        // ReadJson falls back on.
        if (pen->cap != 1 || pen->join != 0) {
            text += ',' + std::to_string(pen->cap) + ',' + std::to_string(pen->join);
        }
        out["pen"] = text;
    }
    if (brush) {
        out["brush"] = std::to_string(brush->alpha) + ',' + brush->token;
    }
    // Always written, even when empty, so that every stroke reads back.
    out["path"] = PathText();
}

// Measures the path without its pen. The current point is carried along because an arc does not
// store its own start. Control points of C and Q are taken in like points of the line, so the box
// can be larger than the curve.
SymbolBox SkPath::PathBox() const
{
    SymbolBox box;
    if (commands.empty() || coordinates.empty()) {
        return box;
    }
    int16_t currentX = 0;
    int16_t currentY = 0;
    PathCommandWalker walker(commands, coordinates);
    PathCommand command;
    while (walker.Next(command)) {
        const int16_t* v = command.values;
        switch (command.letter) {
        case 'M':
            currentX = v[0];
            currentY = v[1];
            // An opening M replaces the box instead of extending it, so that the box's initial
            // value does not count as a point of the path.
            if (command.offset == 0) {
                box = SymbolBox::AtPoint(currentX, currentY);
            } else {
                box.Extend(currentX, currentY);
            }
            break;
        case 'L':
        case 'C':
        case 'Q':
            for (size_t i = 0; i + 1 < command.valueCount; i += 2) {
                currentX = v[i];
                currentY = v[i + 1];
                box.Extend(currentX, currentY);
            }
            break;
        case 'E':
            if (command.offset == 0) {
                box = SymbolBox::AtPoint(v[0], v[1]);
            } else {
                box.Extend(v[0], v[1]);
            }
            box.Extend(v[2], v[3]);
            break;
        case 'A':
            box.Extend(ArcBoundingBox(currentX, currentY, v[0], v[1], v[2], command.large, command.sweep));
            currentX = v[0];
            currentY = v[1];
            break;
        default: break;
        }
    }
    return box;
}

SymbolBox SkPath::BoundingBox(const PresentationLibrary*, SymbolCallChain&) const
{
    return PathBox();
}

SymbolBox SkPath::BoundingBoxWithPen(const PresentationLibrary*, SymbolCallChain&) const
{
    SymbolBox box = PathBox();
    if (pen) {
        auto growth = static_cast<int16_t>(PenGrowth(pen->width, pen->join));
        box.x1 = static_cast<int16_t>(box.x1 - growth);
        box.y1 = static_cast<int16_t>(box.y1 - growth);
        box.x2 = static_cast<int16_t>(box.x2 + growth);
        box.y2 = static_cast<int16_t>(box.y2 + growth);
    }
    return box;
}

bool SkPath::Equals(const Stroke& other) const
{
    const auto* path = dynamic_cast<const SkPath*>(&other);
    return path != nullptr && pen == path->pen && brush == path->brush && commands == path->commands &&
           coordinates == path->coordinates;
}

// --- SkSC --------------------------------------------------------------------------------------------------------

void SkSC::Clear()
{
    x = 0;
    y = 0;
    symbolName.clear();
}

bool SkSC::ReadBytes(ByteCursor& cursor)
{
    return cursor.ReadI16(x) && cursor.ReadI16(y) && cursor.ReadText(symbolName);
}

void SkSC::WriteBytes(std::vector<uint8_t>& out) const
{
    AppendI16(out, x);
    AppendI16(out, y);
    AppendText(out, symbolName);
}

bool SkSC::ReadJson(const json& value)
{
    Clear();
    std::string at;
    std::string name;
    if (!JsonGetString(value, "at", at) || !JsonGetString(value, "symbolName", name)) {
        return false;
    }
    std::vector<std::string> pieces = CommaPieces(at);
    if (pieces.size() != 2 || name.size() > kMaxCount16) {
        return false;
    }
    x = To16(LeadingInteger(pieces[0]));
    y = To16(LeadingInteger(pieces[1]));
    symbolName = std::move(name);
    return true;
}

void SkSC::WriteJson(json& out) const
{
    out["at"] = std::to_string(x) + ',' + std::to_string(y);
    out["symbolName"] = symbolName;
}

const Symbol* SkSC::CalledSymbol(const PresentationLibrary* library) const
{
    return library != nullptr ? library->symbols.Find(symbolName) : nullptr;
}

// Measures the called symbol and moves the result so that its pivot lands on the call point. For a
// call at 100,50, a pivot at 10,5 and a box from 0,0 to 20,20, the shift is 90,45 and the box
// becomes 90,45 to 110,65. A symbol that is not found or may not be entered gives a default box.
template <typename Measure>
SymbolBox SkSC::CalledBox(const PresentationLibrary* library, SymbolCallChain& chain, Measure measure) const
{
    const Symbol* called = CalledSymbol(library);
    if (called == nullptr || !chain.Enter(called)) {
        return {};
    }
    SymbolBox box = measure(*called);
    chain.Leave();
    auto dx = static_cast<int16_t>(x - called->pivotX);
    auto dy = static_cast<int16_t>(y - called->pivotY);
    box.x1 = static_cast<int16_t>(box.x1 + dx);
    box.y1 = static_cast<int16_t>(box.y1 + dy);
    box.x2 = static_cast<int16_t>(box.x2 + dx);
    box.y2 = static_cast<int16_t>(box.y2 + dy);
    return box;
}

SymbolBox SkSC::BoundingBox(const PresentationLibrary* library, SymbolCallChain& chain) const
{
    return CalledBox(library, chain, [&](const Symbol& called) { return called.StrokesBox(library, chain); });
}

// Differs from BoundingBox in asking the called symbol for its BoundingBox instead of its
// StrokesBox. Both pass the chain on, so nested calls count against the same limit.
SymbolBox SkSC::BoundingBoxWithPen(const PresentationLibrary* library, SymbolCallChain& chain) const
{
    return CalledBox(library, chain, [&](const Symbol& called) { return called.BoundingBox(library, chain); });
}

bool SkSC::Equals(const Stroke& other) const
{
    const auto* call = dynamic_cast<const SkSC*>(&other);
    return call != nullptr && x == call->x && y == call->y && symbolName == call->symbolName;
}

// --- Boxes -------------------------------------------------------------------------------------------------------

SymbolBox ArcBoundingBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t r, uint8_t large, uint8_t sweep)
{
    SymbolBox box = SymbolBox::AtPoint(x0, y0);
    box.Extend(x1, y1);
    double d = std::hypot(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
    // No circle of this radius joins ends more than a diameter apart, for instance 100 apart with
    // r 40. The box of the two ends is the answer then, as it is for equal ends or a radius of
    // zero or less.
    if (r <= 0 || (x0 == x1 && y0 == y1) || d > 2.0 * r) {
        return box;
    }
    constexpr double kPi = std::numbers::pi;
    // The y difference is reversed, so the angle is counted with y pointing up; the minus in cy
    // turns it back.
    double theta = std::atan2(static_cast<double>(y0) - y1, static_cast<double>(x1) - x0);
    if (theta < 0) {
        theta += 2 * kPi;
    }
    // alpha is the angle between chord and radius, h the distance from the chord's middle to the
    // centre. Ends at 0,0 and 60,0 with r 50 give about 53.13 degrees and 40. min and max keep
    // rounding errors out of acos and sqrt.
    double alpha = std::acos(std::min(1.0, d / 2 / r));
    double h = std::sqrt(std::max(0.0, static_cast<double>(r) * r - d * d / 4));
    double sweepAngle;
    double start;
    double normal;
    // The large arc covers 180 degrees plus twice alpha, the small one 180 minus twice alpha:
    // 286.26 or 73.74 in the example. Equal flags put the centre on one side of the chord,
    // different flags on the other; sweep makes the angle negative.
    if (large != 0 && sweep != 0) {
        sweepAngle = -(2 * alpha + kPi);
        start = theta - alpha;
        normal = theta - kPi / 2;
    } else if (large != 0) {
        sweepAngle = 2 * alpha + kPi;
        start = theta + alpha;
        normal = theta + kPi / 2;
    } else if (sweep != 0) {
        sweepAngle = -(kPi - 2 * alpha);
        start = theta + alpha;
        normal = theta + kPi / 2;
    } else {
        sweepAngle = kPi - 2 * alpha;
        start = theta - alpha;
        normal = theta - kPi / 2;
    }
    // With both flags 0 the example has its centre at 30,40.
    double cx = (x0 + x1) / 2.0 + std::cos(normal) * h;
    double cy = (y0 + y1) / 2.0 - std::sin(normal) * h;
    constexpr double kDegrees = 57.29577951308232;
    auto reduce = [](double degrees) {
        degrees = std::fmod(degrees, 360.0);
        return degrees < 0 ? degrees + 360.0 : degrees;
    };
    // From here on angles are in degrees, with 0 towards larger x and 90 towards larger y. The
    // example starts at 233.13.
    double s = reduce((2 * kPi - (start + kPi)) * kDegrees);
    double w = sweepAngle * kDegrees;
    // A negative arc is walked from its other end, so the tests below deal only with growing
    // angles.
    if (w < 0) {
        s = reduce(s + w);
        w = -w;
    }
    // Written this way round so that a NaN returns here as well.
    if (!(w > 0)) {
        return box;
    }
    // s and w each stay within one turn, so an extreme is met at its own angle or one turn later.
    // In the example e is 306.87: only 270 is passed, and the box grows to y -10. An arc from 300
    // to 500 passes 360 and 450.
    double e = s + w;
    // An arc starting at exactly 0 has this extreme as an end point, which is already in the box.
    if (s > 0 && e >= 360) {
        box.Extend(RoundTo16(cx + r), RoundTo16(cy));
    }
    if ((s <= 90 && e > 90) || e >= 450) {
        box.Extend(RoundTo16(cx), RoundTo16(cy + r));
    }
    if ((s <= 180 && e > 180) || e >= 540) {
        box.Extend(RoundTo16(cx - r), RoundTo16(cy));
    }
    if ((s <= 270 && e > 270) || e >= 630) {
        box.Extend(RoundTo16(cx), RoundTo16(cy - r));
    }
    return box;
}

// Comes to ten units per step of width, rounded up: width 2 gives 20, and width 0 counts as 1 and
// gives 10. Join 1 multiplies the width by ten, so width 1 then gives 100.
int PenGrowth(uint8_t width, uint8_t join)
{
    float w = width == 0 ? 1.0f : static_cast<float>(width);
    if (join == 1) {
        w *= 10.0f;
    }
    float growth = w * 0.5f * 0.2f / 0.01f;
    return static_cast<int>(std::ceil(growth));
}

}  // namespace Velkor
