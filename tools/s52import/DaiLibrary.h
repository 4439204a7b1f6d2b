// The records of a presentation library in the DAI exchange form: plain text, one field per line ("CCIE   30..."
// = a four-letter tag, a five-character length and the field's data), records opened by a "0001" line and closed
// by "****". The colour tables, the vector drawings and the rows of the look-up tables are taken; anything unknown
// is skipped. Malformed records are dropped with a note in the problems list, so one bad record never loses the rest.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/s52import/VectorDrawing.h"

namespace Velkor {

// One colour of a table: the token and its CIE chromaticity x, y and luminance L (cd/m², 0 to 100).
struct DaiColour {
    std::string token;
    double x = 0;
    double y = 0;
    double luminance = 0;
};

struct DaiColourTable {
    std::string name;  // "DAY", "DUSK", "NIGHT"
    std::vector<DaiColour> colours;
};

// A symbol, line style or pattern as the file holds it: the drawing's description fields, its colour references
// (pen letter to token) and its vector commands joined in file order.
struct DaiDrawing {
    DrawingKind kind = DrawingKind::Symbol;
    std::string name;
    int32_t pivotX = 0;
    int32_t pivotY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t boxX = 0;  // upper-left corner of the drawing's box
    int32_t boxY = 0;
    // Patterns: "STG" (staggered) or "LIN" (linear), "CON" (constant) or "SCL" (scale-dependent) spacing, and the
    // minimum and maximum spacing between cells.
    std::string fillKind;
    std::string spacingKind;
    int32_t minDistance = 0;
    int32_t maxDistance = 0;
    std::string description;
    std::map<char, std::string> colourRefs;
    std::string vectors;
};

// One row of a look-up table (LUPT record): which features it portrays and how. Fields the row's head lacks keep
// their defaults.
struct DaiLookup {
    std::string table;        // PAPER_CHART, SIMPLIFIED, LINES, PLAIN_BOUNDARIES, SYMBOLIZED_BOUNDARIES
    std::string objectClass;  // the six-letter acronym
    char geometry = 0;        // 'P' point, 'L' line, 'A' area
    int32_t displayPriority = 0;
    char radar = 0;  // 'O' over radar, 'S' suppressed by radar
    // The attribute combination (ATTC), each an acronym followed by its value ("CATACH8", "ORIENT").
    std::vector<std::string> attributes;
    std::string instructions;  // INST, the S-52 instruction text
    std::string category;      // DISC: DISPLAYBASE, STANDARD, OTHER
    int32_t viewingGroup = 0;  // LUCM
};

struct DaiLibrary {
    std::vector<DaiColourTable> colourTables;
    std::vector<DaiDrawing> drawings;
    std::vector<DaiLookup> lookups;
    std::vector<std::string> problems;

    const DaiColourTable* FindTable(std::string_view name) const;
};

// Parses the whole text; false (with a problem noted) only when no colour table and no drawing was found.
bool ParseDaiLibrary(std::string_view text, DaiLibrary& library);

}  // namespace Velkor
