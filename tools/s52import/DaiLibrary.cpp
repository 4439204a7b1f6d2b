/*
 * Reads the text form of a presentation library into colour tables, drawings and look-up rows.
 * ParseDaiLibrary splits the text into lines, gathers the fields of a record and hands them to
 * RecordParser when the record closes, which picks a parsing method by the first field's tag.
 * Faults do not stop the run: they are added to the library's list of problems, and reading goes
 * on with the next entry, record or line. Fields are only views into the text, while the results
 * are copied into the library.
 */
#include "tools/s52import/DaiLibrary.h"

#include <charconv>
#include <cstdlib>

namespace Velkor {

namespace {

constexpr char kUnitSeparator = '\x1f';

// Both views point into the text given to ParseDaiLibrary and are valid only as long as it is.
struct Field {
    std::string_view tag;
    std::string_view data;
};

// The next unit of a field's data: the bytes up to the unit separator (or the end); position moves past it.
std::string_view NextUnit(std::string_view data, size_t& position)
{
    // Past the end the result is empty and the position stays. For "AB", a separator and "C", the
    // calls give "AB" and position 3, then "C" and position 5, one more than the size of 4;
    // callers must therefore compare with >= or <, not with equality.
    if (position >= data.size()) {
        return {};
    }
    size_t end = data.find(kUnitSeparator, position);
    if (end == std::string_view::npos) {
        end = data.size();
    }
    std::string_view unit = data.substr(position, end - position);
    position = end + 1;
    return unit;
}

bool ParseDouble(std::string_view text, double& value)
{
    // strtod needs a terminated string, which a view does not promise, hence the copy. The whole
    // text must be used up, so an empty unit or one with trailing characters fails.
    std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

// A fixed-width decimal field of the given width at the position; moves the position past it.
bool ParseFixed(std::string_view data, size_t& position, size_t width, int32_t& value)
{
    // With too few characters the position stays where it is; otherwise it moves on even if the
    // digits are bad. All the characters must belong to the number: "00350" gives 350, while a
    // blank in front makes it fail, since from_chars skips none.
    if (position + width > data.size()) {
        return false;
    }
    std::string_view digits = data.substr(position, width);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    position += width;
    return error == std::errc() && end == digits.data() + digits.size();
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == kUnitSeparator || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Turns the fields of one record at a time into an entry of the library, which it holds by
// reference and which must outlive it.
class RecordParser {
public:
    explicit RecordParser(DaiLibrary& library) : library_(library) {}

    void Parse(const std::vector<Field>& fields, size_t recordNumber)
    {
        record_ = recordNumber;
        if (fields.empty()) {
            return;
        }
        std::string_view kind = fields.front().tag;
        // The three drawing kinds share one layout and differ only in their tags, so a single
        // method serves them all. A record of another kind is ignored without a problem being
        // noted.
        if (kind == "COLS") {
            ParseColours(fields);
        } else if (kind == "SYMB") {
            ParseDrawing(fields, DrawingKind::Symbol, "SYMD", "SXPO", "SCRF", "SVCT");
        } else if (kind == "LNST") {
            ParseDrawing(fields, DrawingKind::Linestyle, "LIND", "LXPO", "LCRF", "LVCT");
        } else if (kind == "PATT") {
            ParseDrawing(fields, DrawingKind::Pattern, "PATD", "PXPO", "PCRF", "PVCT");
        } else if (kind == "LUPT") {
            ParseLookup(fields);
        }
    }

private:
    void Problem(const std::string& text)
    {
        library_.problems.push_back("record " + std::to_string(record_) + ": " + text);
    }

    void ParseColours(const std::vector<Field>& fields)
    {
        DaiColourTable table;
        std::string_view head = fields.front().data;
        // Module "CS", record id (5), status (3), then the table's name.
        if (head.size() < 11) {
            Problem("colour table without a name");
            return;
        }
        size_t position = 10;
        table.name = std::string(NextUnit(head, position));
        for (size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].tag != "CCIE") {
                continue;
            }
            std::string_view data = fields[i].data;
            DaiColour colour;
            // A bad colour costs only itself; the table is kept with the others, even if none
            // remain.
            if (data.size() < 5) {
                Problem("short colour entry in table " + table.name);
                continue;
            }
            colour.token = std::string(data.substr(0, 5));
            size_t at = 5;
            // The order matters: each call moves the position on to the next unit, and || runs
            // them from left to right, stopping at the first failure.
            if (!ParseDouble(NextUnit(data, at), colour.x) || !ParseDouble(NextUnit(data, at), colour.y) ||
                !ParseDouble(NextUnit(data, at), colour.luminance)) {
                Problem("colour " + colour.token + " of table " + table.name + " has unreadable numbers");
                continue;
            }
            table.colours.push_back(std::move(colour));
        }
        library_.colourTables.push_back(std::move(table));
    }

    bool ParseDefinition(std::string_view data, DaiDrawing& drawing)
    {
        // Returning false may leave the drawing half filled, so the caller has to drop it.
        if (data.size() < 8) {
            return false;
        }
        drawing.name = std::string(data.substr(0, 8));
        size_t position = 8;
        // Linestyles have no letter for vector or raster, so their numbers begin right after the
        // name, at 8; those of a symbol begin at 9.
        if (drawing.kind != DrawingKind::Linestyle) {
            if (position >= data.size()) {
                return false;
            }
            if (data[position] != 'V') {
                return false;  // a raster drawing
            }
            ++position;
        }
        // Only patterns have these 16 extra bytes, two words of three letters and two distances of
        // five digits, so their pivot begins at 25.
        if (drawing.kind == DrawingKind::Pattern) {
            if (position + 6 > data.size()) {
                return false;
            }
            drawing.fillKind = std::string(data.substr(position, 3));
            drawing.spacingKind = std::string(data.substr(position + 3, 3));
            position += 6;
            if (!ParseFixed(data, position, 5, drawing.minDistance) ||
                !ParseFixed(data, position, 5, drawing.maxDistance)) {
                return false;
            }
        }
        return ParseFixed(data, position, 5, drawing.pivotX) && ParseFixed(data, position, 5, drawing.pivotY) &&
               ParseFixed(data, position, 5, drawing.width) && ParseFixed(data, position, 5, drawing.height) &&
               ParseFixed(data, position, 5, drawing.boxX) && ParseFixed(data, position, 5, drawing.boxY);
    }

    void ParseDrawing(const std::vector<Field>& fields, DrawingKind kind, std::string_view definitionTag,
                      std::string_view descriptionTag, std::string_view colourTag, std::string_view vectorTag)
    {
        DaiDrawing drawing;
        // The kind is set first because ParseDefinition chooses its columns by it.
        drawing.kind = kind;
        bool defined = false;
        for (size_t i = 1; i < fields.size(); ++i) {
            const Field& field = fields[i];
            if (field.tag == definitionTag) {
                if (!ParseDefinition(field.data, drawing)) {
                    Problem("unreadable or raster definition field " + std::string(field.data));
                    return;
                }
                defined = true;
            } else if (field.tag == descriptionTag) {
                drawing.description = Trimmed(field.data);
            } else if (field.tag == colourTag) {
                std::string_view data = field.data;
                while (!data.empty() && data.back() == kUnitSeparator) {
                    data.remove_suffix(1);
                }
                // Each reference is one letter and a token of five: "ACHBLKBCHRED" maps A to CHBLK
                // and B to CHRED. Closing separators are removed first, as they would spoil the
                // division by six.
                if (data.size() % 6 != 0) {
                    Problem("colour references of " + drawing.name + " are not letter-token pairs");
                    return;
                }
                for (size_t at = 0; at < data.size(); at += 6) {
                    drawing.colourRefs[data[at]] = std::string(data.substr(at + 1, 5));
                }
            } else if (field.tag == vectorTag) {
                // Vector data may be spread over several fields; they are joined in file order,
                // without the separators.
                for (char c : field.data) {
                    if (c != kUnitSeparator) {
                        drawing.vectors += c;
                    }
                }
            }
        }
        if (!defined) {
            Problem("drawing record without a definition field");
            return;
        }
        library_.drawings.push_back(std::move(drawing));
    }

    // The units of a field, without the empty one the closing separator leaves.
    static std::vector<std::string> Units(std::string_view data)
    {
        std::vector<std::string> units;
        size_t position = 0;
        while (position < data.size()) {
            std::string_view unit = NextUnit(data, position);
            if (!unit.empty()) {
                units.emplace_back(unit);
            }
        }
        return units;
    }

    // LUPT: module "LU", record id (5), status (3), object class (6), geometry (1), display priority (5), radar
    // (1), table name up to the separator.
    void ParseLookup(const std::vector<Field>& fields)
    {
        DaiLookup lookup;
        std::string_view head = fields.front().data;
        // Each column is read only if the head reaches it, so a short head leaves the later
        // members at their defaults.
        if (head.size() > 10) {
            lookup.objectClass = std::string(head.substr(10, 6));
        }
        if (head.size() > 16) {
            lookup.geometry = head[16];
        }
        size_t position = 17;
        // The priority fills columns 17 to 21. A head that ends within them is an error, and the
        // row is dropped; one that ends before them is accepted.
        if (head.size() > position && !ParseFixed(head, position, 5, lookup.displayPriority)) {
            Problem("look-up row of " + lookup.objectClass + " has an unreadable display priority");
            return;
        }
        if (head.size() > 22) {
            lookup.radar = head[22];
            size_t at = 23;
            lookup.table = std::string(NextUnit(head, at));
        }
        for (size_t i = 1; i < fields.size(); ++i) {
            const Field& field = fields[i];
            if (field.tag == "ATTC") {
                lookup.attributes = Units(field.data);
            } else if (field.tag == "INST") {
                // Only the first unit counts here; anything after the separator is ignored.
                size_t at = 0;
                lookup.instructions = std::string(NextUnit(field.data, at));
            } else if (field.tag == "DISC") {
                size_t at = 0;
                lookup.category = std::string(NextUnit(field.data, at));
            } else if (field.tag == "LUCM") {
                size_t at = 0;
                std::string_view group = NextUnit(field.data, at);
                size_t start = 0;
                // The width is the unit's own length, so the entire unit must be digits. An empty
                // unit leaves the default in place.
                if (!group.empty() && !ParseFixed(group, start, group.size(), lookup.viewingGroup)) {
                    Problem("look-up row of " + lookup.objectClass + " has an unreadable viewing group");
                    return;
                }
            }
        }
        library_.lookups.push_back(std::move(lookup));
    }

    DaiLibrary& library_;
    size_t record_ = 0;
};

}  // namespace

const DaiColourTable* DaiLibrary::FindTable(std::string_view name) const
{
    // The name must match exactly, and the first match wins. The pointer leads into the library's
    // own tables, so the library must outlive it.
    for (const DaiColourTable& table : colourTables) {
        if (table.name == name) {
            return &table;
        }
    }
    return nullptr;
}

bool ParseDaiLibrary(std::string_view text, DaiLibrary& library)
{
    // Results are added to what the library already holds; nothing is cleared first.
    RecordParser parser(library);
    std::vector<Field> fields;
    bool inRecord = false;
    size_t recordNumber = 0;
    size_t lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        // Accepts lines that end in a carriage return and a line feed.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // Four bytes of tag and five of length come before the data, so a line of exactly nine is
        // a field with no data. The limit holds for the opening and closing lines of a record too.
        if (line.size() < 9) {
            library.problems.push_back("line " + std::to_string(lineNumber) + " is too short for a field");
            continue;
        }
        Field field{line.substr(0, 4), line.substr(9)};
        if (field.tag == "0001") {
            // A new record begins while the last is still open: the fields gathered so far are
            // parsed before they are cleared, so that record is not lost.
            if (inRecord) {
                library.problems.push_back("record " + std::to_string(recordNumber) + " is not closed");
                parser.Parse(fields, recordNumber);
            }
            fields.clear();
            inRecord = true;
            ++recordNumber;
            continue;
        }
        if (field.tag == "****") {
            // A closing line outside a record has no effect.
            if (inRecord) {
                parser.Parse(fields, recordNumber);
            }
            fields.clear();
            inRecord = false;
            continue;
        }
        if (!inRecord) {
            library.problems.push_back("line " + std::to_string(lineNumber) + " stands outside a record");
            continue;
        }
        // The declared length counts the data bytes; a field cut short keeps what it has.
        int32_t declared = 0;
        std::string_view lengthText = line.substr(4, 5);
        // from_chars does not skip blanks, so a length padded on the left, such as "   12", is
        // stripped to "12" first.
        while (!lengthText.empty() && lengthText.front() == ' ') {
            lengthText.remove_prefix(1);
        }
        auto [lengthEnd, error] = std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), declared);
        if (error != std::errc() || lengthEnd != lengthText.data() + lengthText.size() || declared < 0) {
            library.problems.push_back("line " + std::to_string(lineNumber) + " has no valid field length");
            continue;
        }
        // Data beyond the declared length is cut off: a length of 3 with five bytes present keeps
        // the first three.
        if (static_cast<size_t>(declared) < field.data.size()) {
            field.data = field.data.substr(0, static_cast<size_t>(declared));
        }
        fields.push_back(field);
    }
    if (inRecord) {
        library.problems.push_back("the last record is not closed");
        parser.Parse(fields, recordNumber);
    }
    // Look-up rows alone do not make a library. In all other cases the result is true, even with
    // problems noted, so callers who care must look at the list.
    if (library.colourTables.empty() && library.drawings.empty()) {
        library.problems.push_back("no colour table and no drawing found");
        return false;
    }
    return true;
}

}  // namespace Velkor
