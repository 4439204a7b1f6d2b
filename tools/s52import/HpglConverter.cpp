/*
 * Turns the semicolon-separated drawing commands of one text into a list of strokes. The converter
 * keeps a pen state, a pen position and two path buffers, one for lines being drawn and one for
 * the polygon. Each command is trimmed, checked and dispatched, then either changes that state,
 * adds to a buffer or appends a stroke. Pending lines are written out before anything that must
 * follow them in drawing order or would change their pen, and once more at the end of the text.
 * Failing commands add a note and stop the conversion, while lesser faults add a note and let it
 * go on.
 */
#include "tools/s52import/HpglConverter.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace Velkor {

namespace {

// Must pass before a value is cast to int16_t, since the cast itself would silently wrap a number
// such as 40000.
bool FitsInt16(long value)
{
    return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

// Decimal integers separated by commas; false when a piece is not one.
bool ParseNumbers(std::string_view text, std::vector<long>& numbers)
{
    numbers.clear();
    // Commands such as PD or FP may come without arguments, so an empty text gives an empty list
    // and not an error.
    if (text.empty()) {
        return true;
    }
    size_t position = 0;
    while (true) {
        size_t comma = text.find(',', position);
        std::string_view piece = text.substr(position, comma == std::string_view::npos ? text.npos : comma - position);
        long value = 0;
        // from_chars skips no blanks and accepts no plus sign, so "10,20" gives 10 and 20 while
        // "10, 20" is refused. The end pointer is compared as well because "12x" would otherwise
        // be read as 12. A trailing comma leaves an empty last piece, which fails too.
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
            return false;
        }
        numbers.push_back(value);
        if (comma == std::string_view::npos) {
            return true;
        }
        position = comma + 1;
    }
}

// Collects path commands in the stroke form: runs of lines share one "L" command of up to 255 points.
class PathBuilder {
public:
    // Looks at the command bytes alone, as each coordinate is pushed together with a command.
    bool Empty() const { return commands_.empty(); }

    // Forgets the open count byte, as the other non-line commands do, so that the next line writes
    // a new "L" after this command and is not counted into a run that lies before it.
    void MoveTo(int16_t x, int16_t y)
    {
        commands_ += 'M';
        Push(x, y);
        lineCount_ = std::string::npos;
    }

    void LineTo(int16_t x, int16_t y)
    {
        // The count is one byte, so a full run is left at 255 and a new "L" is started. A figure
        // of 256 lines becomes one "L" with count 255 and a second with count 1.
        if (lineCount_ == std::string::npos || static_cast<uint8_t>(commands_[lineCount_]) == 255) {
            commands_ += 'L';
            lineCount_ = commands_.size();
            // The count starts at zero and is raised below for each point, this first one
            // included. A move and two lines thus give the bytes 'M', 'L', 2 and six coordinates.
            commands_ += '\0';
        }
        commands_[lineCount_] = static_cast<char>(static_cast<uint8_t>(commands_[lineCount_]) + 1);
        Push(x, y);
    }

    // Takes two opposite corners of the bounding box, not a centre and radius.
    void Ellipse(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
    {
        commands_ += 'E';
        Push(x1, y1);
        Push(x2, y2);
        lineCount_ = std::string::npos;
    }

    // Adds three coordinates, the end point and the radius, while the two flags go into the
    // command bytes. The start is the path's current point, so a figure must already be open.
    void Arc(int16_t x, int16_t y, int16_t radius, bool large, bool sweep)
    {
        commands_ += 'A';
        commands_ += static_cast<char>(large ? 1 : 0);
        commands_ += static_cast<char>(sweep ? 1 : 0);
        Push(x, y);
        coordinates_.push_back(radius);
        lineCount_ = std::string::npos;
    }

    void Close()
    {
        commands_ += 'Z';
        lineCount_ = std::string::npos;
    }

    // Moves the collected path into the stroke and starts empty again.
    void TakeInto(DrawingStroke& stroke)
    {
        stroke.commands = std::move(commands_);
        stroke.coordinates = std::move(coordinates_);
        // Moved-from containers are valid but their content is unspecified, and the count index
        // would still point into the old bytes, so all three are reset.
        Clear();
    }

    void Clear()
    {
        commands_.clear();
        coordinates_.clear();
        lineCount_ = std::string::npos;
    }

    const std::string& Commands() const { return commands_; }
    const std::vector<int16_t>& Coordinates() const { return coordinates_; }

private:
    void Push(int16_t x, int16_t y)
    {
        coordinates_.push_back(x);
        coordinates_.push_back(y);
    }

    std::string commands_;
    std::vector<int16_t> coordinates_;
    size_t lineCount_ = std::string::npos;  // index of the count byte of the open "L" command
};

// What a line stroke takes from the pen. The width is already converted to stroke units, and an
// empty token means that no colour has been selected yet. The comparison lets ChangePen tell a
// real change from a repeated selection.
struct PenState {
    std::string token;
    uint8_t width = 1;

    bool operator==(const PenState&) const = default;
};

// The stroke width, in units of 0.2 mm, of a pen of the given library units of 0.3 mm: 1.5 units, halves rounded
// up. The thinnest line (SW1, 0.3 mm) becomes 0.4 mm, about 1.5 pixels at the 0.25 to 0.3 mm pixel pitch of chart
// displays, so thin lines and sounding digits keep a fully inked core; rounded down to 0.2 mm they drew under a
// pixel wide and came out faint. SW2 and SW4 keep their exact 0.6 and 1.2 mm; SW3 becomes 1.0 mm.
long PenWidth(long units)
{
    return (units * 3 + 1) / 2;
}

class Converter {
public:
    Converter(const std::map<char, std::string>& refs, std::vector<DrawingStroke>& strokes,
              std::vector<std::string>& problems)
        : refs_(refs), strokes_(strokes), problems_(problems)
    {
    }

    // Splits at semicolons; the last command needs none. On a failure it returns at once without
    // flushing, so strokes appended earlier stay in the caller's list while the pending lines are
    // lost.
    bool Run(std::string_view text)
    {
        size_t position = 0;
        // The "<=" lets a text ending in ";" run one more round with an empty command, which is
        // skipped. The position then becomes size + 1 and ends the loop.
        while (position <= text.size()) {
            size_t end = text.find(';', position);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view command = text.substr(position, end - position);
            position = end + 1;
            while (!command.empty() && (command.front() == ' ' || command.front() == '\r' || command.front() == '\n')) {
                command.remove_prefix(1);
            }
            while (!command.empty() && (command.back() == ' ' || command.back() == '\r' || command.back() == '\n')) {
                command.remove_suffix(1);
            }
            if (command.empty()) {
                continue;
            }
            if (!Execute(command)) {
                return false;
            }
        }
        // A polygon still being built here is only noted; nothing more is emitted from it.
        if (polygonMode_) {
            problems_.push_back("polygon mode is not left at the end");
        }
        FlushLines();
        return true;
    }

private:
    bool Fail(const std::string& text)
    {
        problems_.push_back(text);
        return false;
    }

    bool Execute(std::string_view command)
    {
        if (command.size() < 2) {
            return Fail("unreadable command \"" + std::string(command) + "\"");
        }
        std::string_view name = command.substr(0, 2);
        std::string_view arguments = command.substr(2);
        // SP and SC take a letter and a name, so they are handled before the arguments are read as
        // numbers.
        if (name == "SP") {
            return SelectPen(arguments);
        }
        if (name == "SC") {
            return CallSymbol(arguments);
        }
        std::vector<long> numbers;
        if (!ParseNumbers(arguments, numbers)) {
            return Fail("unreadable numbers in \"" + std::string(command) + "\"");
        }
        for (long number : numbers) {
            // Checking here lets the handlers below cast coordinates without a test of their own.
            // AA is exempt because its third number is an angle, so Arc checks its centre itself.
            if (!FitsInt16(number) && name != "AA") {
                return Fail("number out of range in \"" + std::string(command) + "\"");
            }
        }
        if (name == "SW") {
            // The converted width has to fit a byte: 170 units give 255 and pass, 171 give 257 and
            // fail.
            if (numbers.size() != 1 || numbers[0] < 0 || PenWidth(numbers[0]) > 255) {
                return Fail("bad pen width \"" + std::string(command) + "\"");
            }
            ChangePen(PenState{pen_.token, static_cast<uint8_t>(PenWidth(numbers[0]))});
            return true;
        }
        if (name == "ST") {
            if (numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 4) {
                return Fail("bad transparency \"" + std::string(command) + "\"");
            }
            // Pending lines need no flush here, because their pens are written with a fixed alpha
            // of 255. The value is read when a polygon is filled, so an ST between PM2 and FP
            // still counts.
            fillAlpha_ = static_cast<uint8_t>(std::lround(255.0 * (1.0 - static_cast<double>(numbers[0]) / 4.0)));
            return true;
        }
        if (name == "PU") {
            return PenUp(numbers, command);
        }
        if (name == "PD") {
            return PenDown(numbers, command);
        }
        if (name == "CI") {
            if (numbers.size() != 1 || numbers[0] <= 0) {
                return Fail("bad circle \"" + std::string(command) + "\"");
            }
            return Circle(x_, y_, numbers[0]);
        }
        if (name == "AA") {
            return Arc(numbers, command);
        }
        if (name == "PM") {
            return PolygonMode(numbers, command);
        }
        if (name == "FP" || name == "EP") {
            return EmitPolygon(name == "FP");
        }
        // Reached only after the arguments were read as numbers in range; an unknown command with
        // other text after it has already failed above.
        problems_.push_back("unknown command \"" + std::string(command) + "\" skipped");
        return true;
    }

    bool SelectPen(std::string_view arguments)
    {
        if (arguments.size() != 1) {
            return Fail("bad colour selection \"SP" + std::string(arguments) + "\"");
        }
        auto found = refs_.find(arguments[0]);
        if (found == refs_.end()) {
            return Fail("colour letter " + std::string(arguments) + " has no colour reference");
        }
        // The width is carried over, so SP and SW may come in either order.
        ChangePen(PenState{found->second, pen_.width});
        return true;
    }

    // Collected lines take their pen when they are flushed, not when they are drawn, so the flush
    // must come before the assignment. Selecting the same pen again does nothing and the running
    // stroke continues.
    void ChangePen(const PenState& pen)
    {
        if (!(pen == pen_)) {
            FlushLines();
            pen_ = pen;
        }
    }

    // A trailing number without its partner is left out (the points before it are kept).
    void NoteOddCount(const std::vector<long>& numbers, std::string_view command)
    {
        if (numbers.size() % 2 != 0) {
            problems_.push_back("the last number of \"" + std::string(command) + "\" has no partner and is ignored");
        }
    }

    bool NeedColour()
    {
        if (pen_.token.empty()) {
            return Fail("drawing before a colour was selected");
        }
        return true;
    }

    bool PenUp(const std::vector<long>& numbers, std::string_view command)
    {
        NoteOddCount(numbers, command);
        // PU without numbers does not move the pen, so a following PD can go on with the same
        // figure.
        if (!numbers.empty() && !polygonMode_) {
            linesOpen_ = false;
        }
        for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
            // Inside a polygon a move ends the current figure. The next one is opened later, from
            // the new position, by the first line or arc, so several moves in a row leave no empty
            // figures.
            if (polygonMode_ && polygonOpen_) {
                polygon_.Close();
                polygonOpen_ = false;
            }
            x_ = static_cast<int16_t>(numbers[i]);
            y_ = static_cast<int16_t>(numbers[i + 1]);
        }
        return true;
    }

    bool PenDown(const std::vector<long>& numbers, std::string_view command)
    {
        NoteOddCount(numbers, command);
        if (polygonMode_) {
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
                // Has to run before the position is updated, since it starts the figure at the old
                // position.
                OpenPolygonFigure();
                x_ = static_cast<int16_t>(numbers[i]);
                y_ = static_cast<int16_t>(numbers[i + 1]);
                polygon_.LineTo(x_, y_);
            }
            return true;
        }
        if (!NeedColour()) {
            return false;
        }
        if (numbers.empty()) {
            // A dot: a line of no length, which the round cap draws as a disc of the pen's width.
            lines_.MoveTo(x_, y_);
            lines_.LineTo(x_, y_);
            linesOpen_ = true;
            return true;
        }
        for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
            // The move is written only when a line really follows. "PU0,0;PD10,0,10,10" gives one
            // move to 0,0 and one run of two lines, and a further PD extends that run.
            if (!linesOpen_) {
                lines_.MoveTo(x_, y_);
                linesOpen_ = true;
            }
            x_ = static_cast<int16_t>(numbers[i]);
            y_ = static_cast<int16_t>(numbers[i + 1]);
            lines_.LineTo(x_, y_);
        }
        return true;
    }

    // Serves both CI and arcs of a full turn. The arguments are long so that the edges can be
    // tested before narrowing: a centre of 32000 with radius 1000 reaches 33000 and fails. The pen
    // stays where it is.
    bool Circle(long cx, long cy, long radius)
    {
        if (!FitsInt16(cx - radius) || !FitsInt16(cx + radius) || !FitsInt16(cy - radius) || !FitsInt16(cy + radius)) {
            return Fail("circle out of range");
        }
        auto x1 = static_cast<int16_t>(cx - radius);
        auto y1 = static_cast<int16_t>(cy - radius);
        auto x2 = static_cast<int16_t>(cx + radius);
        auto y2 = static_cast<int16_t>(cy + radius);
        if (polygonMode_) {
            polygon_.Ellipse(x1, y1, x2, y2);
            return true;
        }
        if (!NeedColour()) {
            return false;
        }
        lines_.Ellipse(x1, y1, x2, y2);
        linesOpen_ = false;  // a line after the circle starts its own figure
        return true;
    }

    bool Arc(const std::vector<long>& numbers, std::string_view command)
    {
        if (numbers.size() != 3 || !FitsInt16(numbers[0]) || !FitsInt16(numbers[1])) {
            return Fail("bad arc \"" + std::string(command) + "\"");
        }
        double cx = static_cast<double>(numbers[0]);
        double cy = static_cast<double>(numbers[1]);
        double angle = static_cast<double>(numbers[2]);
        double dx = x_ - cx;
        double dy = y_ - cy;
        double radius = std::hypot(dx, dy);
        // With the pen practically on the centre, or with no turn, there is nothing to draw and
        // the pen does not move. The limit of 0.5 also means that the rounded radius below is at
        // least 1.
        if (radius < 0.5 || angle == 0.0) {
            return true;
        }
        long r = std::lround(radius);
        // A full turn ends where it began, and an arc given by its end point cannot express that,
        // so it is drawn as a circle.
        if (std::fabs(angle) >= 360.0) {
            return Circle(numbers[0], numbers[1], r);
        }
        double turn = angle * std::numbers::pi / 180.0;
        // Rotates the vector from the centre to the pen and rounds to whole units. With the centre
        // at 0,0, the pen at 100,0 and an angle of 90 the end is 0,100, which lies below the
        // centre as y grows downwards.
        long endX = std::lround(cx + dx * std::cos(turn) - dy * std::sin(turn));
        long endY = std::lround(cy + dx * std::sin(turn) + dy * std::cos(turn));
        if (!FitsInt16(endX) || !FitsInt16(endY) || !FitsInt16(r)) {
            return Fail("arc out of range");
        }
        // Two arcs of the same radius and direction flag-free description join two points, so the
        // flag picks the longer one: 270 degrees sets it, 90 does not.
        bool large = std::fabs(angle) > 180.0;
        bool sweep = angle < 0.0;  // positive angles are the arc command's default direction
        if (polygonMode_) {
            OpenPolygonFigure();
            polygon_.Arc(static_cast<int16_t>(endX), static_cast<int16_t>(endY), static_cast<int16_t>(r), large, sweep);
        } else {
            if (!NeedColour()) {
                return false;
            }
            if (!linesOpen_) {
                lines_.MoveTo(x_, y_);
                linesOpen_ = true;
            }
            lines_.Arc(static_cast<int16_t>(endX), static_cast<int16_t>(endY), static_cast<int16_t>(r), large, sweep);
        }
        // Updated last, because opening a figure above needs the arc's start.
        x_ = static_cast<int16_t>(endX);
        y_ = static_cast<int16_t>(endY);
        return true;
    }

    void OpenPolygonFigure()
    {
        if (!polygonOpen_) {
            polygon_.MoveTo(x_, y_);
            polygonOpen_ = true;
        }
    }

    bool PolygonMode(const std::vector<long>& numbers, std::string_view command)
    {
        if (numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 2) {
            return Fail("bad polygon mode \"" + std::string(command) + "\"");
        }
        // PM0 discards the previous polygon, whether or not it was drawn. No move is written yet,
        // so a polygon made of a single circle holds just the ellipse.
        if (numbers[0] == 0) {
            polygon_.Clear();
            polygonMode_ = true;
            polygonOpen_ = false;
            return true;
        }
        if (!polygonMode_) {
            problems_.push_back("\"" + std::string(command) + "\" outside polygon mode ignored");
            return true;
        }
        if (polygonOpen_) {
            polygon_.Close();
            polygonOpen_ = false;
        }
        if (numbers[0] == 2) {
            polygonMode_ = false;
        }
        return true;
    }

    bool EmitPolygon(bool fill)
    {
        if (polygonMode_) {
            problems_.push_back("polygon used before polygon mode was left");
            // Closes the open figure and leaves polygon mode, so the polygon is still drawn as if
            // PM2 had come first.
            PolygonMode({2}, "PM2");
        }
        if (polygon_.Empty()) {
            problems_.push_back(std::string(fill ? "fill" : "outline") + " of an empty polygon ignored");
            return true;
        }
        if (!NeedColour()) {
            return false;
        }
        // Lines drawn earlier must come before the polygon in the list, or they would be painted
        // in the wrong order.
        FlushLines();
        DrawingStroke stroke;
        if (fill) {
            stroke.brush = DrawingBrush{pen_.token, fillAlpha_};
        } else {
            stroke.pen = DrawingPen{pen_.token, 255, pen_.width, 0, 0};
        }
        // Copied, not moved: the polygon stays until the next PM0, so FP followed by EP fills and
        // outlines the same shape.
        stroke.commands = polygon_.Commands();
        stroke.coordinates = polygon_.Coordinates();
        strokes_.push_back(std::move(stroke));
        return true;
    }

    bool CallSymbol(std::string_view arguments)
    {
        // Takes the text up to the first comma, or all of it when there is none.
        std::string_view name = arguments.substr(0, arguments.find(','));
        if (name.empty()) {
            return Fail("symbol call without a name");
        }
        // Keeps the call after the lines drawn before it and makes later lines start a new stroke.
        // No colour is needed, as the stroke carries just the name and the position.
        FlushLines();
        DrawingStroke stroke;
        stroke.isCall = true;
        stroke.x = x_;
        stroke.y = y_;
        stroke.symbolName = std::string(name);
        strokes_.push_back(std::move(stroke));
        return true;
    }

    // Turns the collected lines into one stroke with the current pen, so it must run while pen_ is
    // still the pen they were drawn with. Clearing linesOpen_ makes the next line begin with its
    // own move, which a new stroke needs. Without collected lines no stroke is added.
    void FlushLines()
    {
        linesOpen_ = false;
        if (lines_.Empty()) {
            return;
        }
        DrawingStroke stroke;
        stroke.pen = DrawingPen{pen_.token, 255, pen_.width, 0, 0};
        lines_.TakeInto(stroke);
        strokes_.push_back(std::move(stroke));
    }

    // These three refer to the caller's objects, which must outlive the converter; results and
    // notes are appended to what they already hold.
    const std::map<char, std::string>& refs_;
    std::vector<DrawingStroke>& strokes_;
    std::vector<std::string>& problems_;
    PenState pen_;
    uint8_t fillAlpha_ = 255;  // transparency applies to polygon fills only
    int16_t x_ = 0;
    int16_t y_ = 0;
    PathBuilder lines_;
    bool linesOpen_ = false;  // the pen path's current point is the pen's position
    PathBuilder polygon_;
    bool polygonMode_ = false;
    bool polygonOpen_ = false;
};

}  // namespace

bool ConvertHpgl(std::string_view commands, const std::map<char, std::string>& colourRefs,
                 std::vector<DrawingStroke>& strokes, std::vector<std::string>& problems)
{
    // A new converter for each call, so pen, transparency, position and polygon never carry over
    // from one drawing to the next.
    Converter converter(colourRefs, strokes, problems);
    return converter.Run(commands);
}

}  // namespace Velkor
