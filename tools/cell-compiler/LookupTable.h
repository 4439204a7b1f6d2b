// The S-52 look-up tables of the presentation library (the LUPT rows of the DAI file with their ATTC, INST, DISC
// and LUCM fields) and the rule that picks the row portraying a feature.
//
// Tables by geometry: points have two, PAPER_CHART and SIMPLIFIED; lines one, LINES; areas two, PLAIN_BOUNDARIES
// and SYMBOLIZED_BOUNDARIES. Within a table, the rows of the feature's object class and geometry are weighed:
//   - a row's attribute combination is a list of conditions, each an attribute acronym followed by a value:
//       "CATLAM1"   the feature's attribute equals the value;
//       "ORIENT"    (no value) the feature has the attribute with some value;
//       "DRVAL1?"   the feature lacks the attribute or has it without a value;
//     values compare by the attribute's type in the S-57 dictionary: enumerated and integer values as integers,
//     float values as numbers, lists value by value in order (so COLOUR3,4,3 is not COLOUR4,3,4 and not COLOUR3),
//     texts as they are written;
//   - a row matches when all its conditions hold; of the matching rows the one with the most conditions wins, and
//     of rows with equally many the first in the table;
//   - when no row with conditions matches, the class's first row without conditions is the default; a class
//     without such a row, or without rows in the table, gets the table's row for the unknown class "######".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/s52import/DaiLibrary.h"

namespace Velkor {
class S57Dictionary;
}

namespace Velkor::Compiler {

// The feature's attribute text by acronym, or none when it lacks the attribute.
using AttributeValue = std::function<std::optional<std::string_view>(std::string_view acronym)>;

class LookupTable {
public:
    // The rows are kept by reference (indices below point into them); the dictionary gives attribute types and
    // may be null (then every value compares as text).
    LookupTable(const std::vector<DaiLookup>& rows, const S57Dictionary* dictionary);

    // The index of the row that portrays a feature of the class with the geometry ('P', 'L' or 'A') in the named
    // table; -1 when the table has no row for it, not even for the unknown class.
    int32_t Match(std::string_view table, std::string_view objectClass, char geometry,
                  const AttributeValue& attributes) const;

    // Whether one condition of an attribute combination holds.
    bool ConditionHolds(std::string_view condition, const AttributeValue& attributes) const;

    const std::vector<DaiLookup>& Rows() const { return rows_; }

private:
    struct Key {
        std::string table;
        std::string objectClass;
        char geometry;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    int32_t MatchClass(const Key& key, const AttributeValue& attributes) const;

    const std::vector<DaiLookup>& rows_;
    const S57Dictionary* dictionary_;
    std::map<Key, std::vector<int32_t>> byClass_;
};

// The table names.
inline constexpr std::string_view kPaperChartTable = "PAPER_CHART";
inline constexpr std::string_view kSimplifiedTable = "SIMPLIFIED";
inline constexpr std::string_view kLinesTable = "LINES";
inline constexpr std::string_view kPlainBoundariesTable = "PLAIN_BOUNDARIES";
inline constexpr std::string_view kSymbolizedBoundariesTable = "SYMBOLIZED_BOUNDARIES";

}  // namespace Velkor::Compiler
