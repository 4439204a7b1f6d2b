/*
 * Finds the look-up row that fits a feature. The constructor groups row numbers by table, object
 * class and geometry; Match looks in the group of the feature's class, then in that of the unknown
 * class, and MatchClass picks the row with the most conditions that all hold. Attribute values
 * come through the caller's callback, and the dictionary decides how they are compared. The result
 * is a position in the rows, or -1.
 */
#include "tools/cell-compiler/LookupTable.h"

#include <cmath>
#include <cstdlib>

#include "chart/S57Dictionary.h"

namespace Velkor::Compiler {

namespace {

constexpr std::string_view kUnknownClass = "######";

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// strtol needs a terminated string, which a view does not promise, hence the copy. The whole text
// must be the number: " 12 " is read, "12a" is not.
bool ParseInteger(std::string_view text, long& value)
{
    const std::string copy(Trim(text));
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(copy.c_str(), &end, 10);
    return end != copy.c_str() && *end == '\0';
}

bool ParseNumber(std::string_view text, double& value)
{
    const std::string copy(Trim(text));
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end != copy.c_str() && *end == '\0';
}

// One bad or empty piece fails the whole list, so "1,,3" and "4," are both refused; the loop bound
// lets the empty piece after a last comma be seen.
bool ParseList(std::string_view text, std::vector<long>& values)
{
    values.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        long value = 0;
        if (!ParseInteger(piece, value)) {
            return false;
        }
        values.push_back(value);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return !values.empty();
}

// Typed comparison lets "04" equal "4" and "2.50" equal "2.5". Lists must agree in order and
// length: "1,3" does not equal "3,1". Text that does not parse as its type equals nothing.
bool ValuesEqual(uint8_t valueType, std::string_view wanted, std::string_view actual)
{
    switch (valueType) {
    case 0:  // enumerated
    case 3:  // integer
    {
        long a = 0, b = 0;
        return ParseInteger(wanted, a) && ParseInteger(actual, b) && a == b;
    }
    case 1:  // list
    {
        std::vector<long> a, b;
        return ParseList(wanted, a) && ParseList(actual, b) && a == b;
    }
    case 2:  // float
    {
        double a = 0, b = 0;
        return ParseNumber(wanted, a) && ParseNumber(actual, b) && std::fabs(a - b) <= 1e-9;
    }
    default: return wanted == actual;
    }
}

}  // namespace

LookupTable::LookupTable(const std::vector<DaiLookup>& rows, const S57Dictionary* dictionary)
    : rows_(rows), dictionary_(dictionary)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const DaiLookup& row = rows_[i];
        // Row numbers go in ascending, which is what lets MatchClass settle ties in favour of the
        // earlier row.
        byClass_[{row.table, row.objectClass, row.geometry}].push_back(static_cast<int32_t>(i));
    }
}

// A condition is a six-character acronym followed by what is wanted: "COLOUR3" wants the value 3,
// "COLOUR" alone some value, and "COLOUR?" none. A blank value counts as absent.
bool LookupTable::ConditionHolds(std::string_view condition, const AttributeValue& attributes) const
{
    condition = Trim(condition);
    if (condition.size() < 6) {
        return false;
    }
    const std::string_view acronym = condition.substr(0, 6);
    const std::string_view wanted = condition.substr(6);
    const std::optional<std::string_view> actual = attributes ? attributes(acronym) : std::nullopt;
    const bool hasValue = actual.has_value() && !Trim(*actual).empty();
    if (wanted == "?") {
        return !hasValue;
    }
    if (wanted.empty()) {
        return hasValue;
    }
    if (!hasValue) {
        return false;
    }
    const S57Attribute* attribute = dictionary_ != nullptr ? dictionary_->FindAttribute(acronym) : nullptr;
    // An attribute the dictionary does not know gets type 5, which ValuesEqual compares as plain
    // text.
    return ValuesEqual(attribute != nullptr ? attribute->valueType : uint8_t{5}, wanted, *actual);
}

// With rows for no condition, "CATLAM1", and "CATLAM1" plus "COLOUR3", a feature with both values
// gets the third, one with only CATLAM 1 the second, and others the first.
int32_t LookupTable::MatchClass(const Key& key, const AttributeValue& attributes) const
{
    const auto it = byClass_.find(key);
    if (it == byClass_.end()) {
        return -1;
    }
    int32_t best = -1;
    size_t bestConditions = 0;
    int32_t fallback = -1;
    for (int32_t index : it->second) {
        const DaiLookup& row = rows_[static_cast<size_t>(index)];
        size_t conditions = 0;
        bool matches = true;
        for (const std::string& condition : row.attributes) {
            // Blank entries are not counted, so a row holding nothing else is still a fallback.
            if (Trim(condition).empty()) {
                continue;
            }
            ++conditions;
            if (!ConditionHolds(condition, attributes)) {
                matches = false;
                break;
            }
        }
        if (conditions == 0) {
            if (fallback < 0) {
                fallback = index;
            }
            continue;
        }
        // Strictly greater, so the first of several equally specific rows wins.
        if (matches && conditions > bestConditions) {
            best = index;
            bestConditions = conditions;
        }
    }
    return best >= 0 ? best : fallback;
}

int32_t LookupTable::Match(std::string_view table, std::string_view objectClass, char geometry,
                           const AttributeValue& attributes) const
{
    const int32_t found = MatchClass({std::string(table), std::string(objectClass), geometry}, attributes);
    if (found >= 0) {
        return found;
    }
    // Reached also when the class has rows but none fits and none is free of conditions.
    return MatchClass({std::string(table), std::string(kUnknownClass), geometry}, attributes);
}

}  // namespace Velkor::Compiler
