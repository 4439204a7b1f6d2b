/*
 * Reads the S-57 object classes and attributes from two CSV tables and adds a fixed list of
 * extension rows. Each table is cut into lines, each line into fields, and a row is kept only when
 * its code lies in the standard ranges. Letters in the tables become small numbers through their
 * position in a lookup string. ReadS57Catalogue checks for repeated codes and acronyms before
 * AddExtensionRows is called, so a clash with an extension row is only noticed when the dictionary
 * is built.
 */
#include "tools/s52import/S57Catalogue.h"

#include <charconv>
#include <set>
#include <sstream>

namespace Velkor {

namespace {

// Both ends of each range are included: 163 is kept, 164 is skipped. The ranges end far below the
// first extension code, 17053, so a row from the table cannot take an extension's code.
bool IsStandardClass(int32_t code)
{
    return (code >= 1 && code <= 163) || (code >= 300 && code <= 312) || (code >= 400 && code <= 402) ||
           (code >= 500 && code <= 504);
}

bool IsStandardAttribute(int32_t code)
{
    return (code >= 1 && code <= 192) || (code >= 300 && code <= 304) || (code >= 400 && code <= 402);
}

// Accepts a field only if the whole of it is a decimal number that fits: "42" gives 42, while an
// empty field, "42 ", " 42" and "42a" are refused.
bool ParseCode(const std::string& text, int32_t& code)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The lines of a table after its header line, without line ends.
std::vector<std::string> DataLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // The text is read in binary, so a file with CRLF line ends still has its carriage return
        // here; left in, it would become part of the last field and spoil the comparison with the
        // class letter.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The first line is dropped whatever it holds, even when it is blank.
        if (header) {
            header = false;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A letter's position is the number stored, so the order matters: G is 0, M 1, C 2 and $ 3. For
// the value types below, E is 0 and S is 5.
constexpr std::string_view kClassLetters = "GMC$";
constexpr std::string_view kTypeLetters = "ELFIAS";

struct ExtensionClass {
    int32_t code;
    const char* acronym;
    const char* name;
};

// Attributes carry their value type as a number, on the same scale as the positions in
// kTypeLetters; class and flags are the same for each row and are set in AddExtensionRows.
struct ExtensionAttribute {
    int32_t code;
    const char* acronym;
    uint8_t valueType;
    const char* name;
};

constexpr ExtensionClass kExtensionClasses[] = {
    {17053, "BRGARE", "Bridge area"},
    {17054, "BUNSTA", "Bunker station"},
    {17055, "COMARE", "Communication area"},
    {26001, "BERARE", "Berth area"},
    {26002, "BNKLNE", "Bank line"},
    {26003, "BTRCTR", "Boat traffic control"},
    {26004, "CBLSUR", "Cable survey"},
    {26006, "FSWFAM", "Fresh water farm"},
    {26007, "HABADM", "Harbour administration"},
    {26008, "LCBSRT", "Local cable route"},
    {26009, "OFRPLF", "Offshore platform"},
    {26010, "ORPARE", "Operation area"},
    {26011, "PIPSRL", "Pipeline survey line"},
    {26012, "RBDARE", "Roadbed area"},
    {26013, "REGSTR", "Regulated structure"},
    {26014, "RIVARE", "River area"},
    {26016, "SHPLFT", "Ship lift"},
    {26017, "WATCON", "Water conservancy structure"},
    {26018, "WATMEA", "Water measurement station"},
    {26019, "SHLRPS", "Shelter place"},
    {26020, "WHAFBT", "Wharf berth"},
    {26021, "BCNNVG", "Beacon, navigational"},
    {26022, "BOYNVG", "Buoy, navigational"},
    {26023, "BCNSGN", "Beacon, signal"},
    {26024, "BOYSGN", "Buoy, signal"},
    {26025, "DISLNE", "Distance line"},
    {26026, "FLOVEA", "Flow velocity area"},
    {26027, "VTATON", "Virtual aid to navigation"},
};

constexpr ExtensionAttribute kExtensionAttributes[] = {
    {17055, "CLSDNG", 0, "Class of dangerous cargo"},
    {17056, "DIRIMP", 1, "Direction of impact"},
    {17065, "BUNVES", 0, "Bunker vessel"},
    {17067, "CATBUN", 1, "Category of bunker"},
    {17069, "CATCOM", 1, "Category of communication"},
    {17073, "COMCTN", 5, "Communication"},
    {17076, "TRSHGD", 1, "Transshipping goods"},
    {26001, "CATBNK", 0, "Category of bank"},
    {26002, "CATBTH", 1, "Category of berth"},
    {26003, "CATBTR", 0, "Category of boat traffic control"},
    {26004, "CATFFA", 0, "Category of fresh water farm"},
    {26005, "CATHAB", 0, "Category of harbour administration"},
    {26006, "CATLCB", 0, "Category of local cable"},
    {26007, "CATMEA", 0, "Category of measurement"},
    {26008, "CATREG", 1, "Category of regulated structure"},
    {26009, "CATRIV", 1, "Category of river"},
    {26010, "CATORP", 1, "Category of operation area"},
    {26011, "CATSLF", 1, "Category of ship lift"},
    {26012, "CATWCN", 1, "Category of water conservancy structure"},
    {26013, "CATSHL", 1, "Category of shelter place"},
    {26014, "CATWBT", 1, "Category of wharf berth"},
    {26015, "SPDMAX", 1, "Maximum speed"},
    {26016, "CATNGM", 1, "Category of navigational mark"},
    {26017, "CATSGM", 1, "Category of signal mark"},
    {26018, "CATBYD", 1, "Category of buoy"},
    {26019, "CODADN", 5, "Code of administrative division"},
    {26020, "CATFVA", 1, "Category of flow velocity area"},
    {26021, "MFLVEL", 2, "Maximum flow velocity"},
    {26022, "FVVAL1", 2, "Flow velocity value 1"},
    {26023, "FVVAL2", 2, "Flow velocity value 2"},
    {30000, "UPDMSG", 5, "Update message"},
};

// Works for classes and attributes alike, as it needs only a code and an acronym. It reports the
// first repeat it meets, and for each row checks the code before the acronym.
template <typename Row>
bool CheckUnique(const std::vector<Row>& rows, const char* group, std::string& error)
{
    std::set<int32_t> codes;
    std::set<std::string> acronyms;
    for (const Row& row : rows) {
        if (!codes.insert(row.code).second) {
            error = std::string(group) + " code " + std::to_string(row.code) + " appears twice";
            return false;
        }
        if (!acronyms.insert(row.acronym).second) {
            error = std::string(group) + " acronym " + row.acronym + " appears twice";
            return false;
        }
    }
    return true;
}

}  // namespace

// Commas inside quotes belong to the field, and the quotes themselves are dropped: 7,"Area,
// small",ABC gives 7, then Area, small, then ABC. There is always at least one field, and a
// trailing comma adds an empty one. A quote left open takes in the rest of the line.
std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // Inside quotes, two quotes in a row stand for one; the second is skipped so that it
            // does not end the quoted part.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Rows are appended to the catalogue, which is not cleared first. On failure the rows read so far
// stay in it.
bool ReadS57Catalogue(const std::string& classesCsv, const std::string& attributesCsv, S57Catalogue& catalogue,
                      std::string& error)
{
    // Code, name, acronym, attribute lists A, B, C, class letter, primitives.
    for (const std::string& line : DataLines(classesCsv)) {
        std::vector<std::string> fields = SplitCsvLine(line);
        int32_t code = 0;
        // The field count is tested first, because fields[6] is read below. A malformed line fails
        // the whole import even if its code would have been skipped.
        if (fields.size() < 7 || !ParseCode(fields[0], code)) {
            error = "malformed object-class line: " + line;
            return false;
        }
        // Skipped before the letter is checked, so rows outside the standard ranges may hold
        // letters that are not known here.
        if (!IsStandardClass(code)) {
            continue;
        }
        // The field must be exactly one character; otherwise "GM" would pass on its first letter.
        // npos stands for both a wrong length and an unknown letter.
        size_t category = fields[6].size() == 1 ? kClassLetters.find(fields[6][0]) : std::string_view::npos;
        if (category == std::string_view::npos || fields[2].empty()) {
            error = "object class " + fields[0] + " has no acronym or an unknown class letter";
            return false;
        }
        // The row takes the acronym before the name, the reverse of the columns. The 1 is the
        // flags value of rows from the tables; extension rows get 8.
        catalogue.classes.push_back({code, static_cast<uint8_t>(category), 1, fields[2], fields[1]});
    }
    // Code, name, acronym, type letter, class letter.
    for (const std::string& line : DataLines(attributesCsv)) {
        std::vector<std::string> fields = SplitCsvLine(line);
        int32_t code = 0;
        if (fields.size() < 5 || !ParseCode(fields[0], code)) {
            error = "malformed attribute line: " + line;
            return false;
        }
        if (!IsStandardAttribute(code)) {
            continue;
        }
        size_t type = fields[3].size() == 1 ? kTypeLetters.find(fields[3][0]) : std::string_view::npos;
        if (type == std::string_view::npos || fields[2].empty()) {
            error = "attribute " + fields[0] + " has no acronym or an unknown type letter";
            return false;
        }
        // Unlike the type letter, an unexpected class letter is no error: N gives 1, S gives 2 and
        // anything else 0.
        uint8_t attributeClass = fields[4] == "N" ? 1 : fields[4] == "S" ? 2 : 0;
        catalogue.attributes.push_back({code, attributeClass, static_cast<uint8_t>(type), 1, fields[2], fields[1]});
    }
    return CheckUnique(catalogue.classes, "object-class", error) &&
           CheckUnique(catalogue.attributes, "attribute", error);
}

// Call it once, after the tables are read: a second call would append the same codes again, and
// the dictionary would refuse them. Extension classes get category 0, the position of G, and
// extension attributes get class 0.
void AddExtensionRows(S57Catalogue& catalogue)
{
    for (const ExtensionClass& row : kExtensionClasses) {
        catalogue.classes.push_back({row.code, 0, 8, row.acronym, row.name});
    }
    for (const ExtensionAttribute& row : kExtensionAttributes) {
        catalogue.attributes.push_back({row.code, 0, row.valueType, 8, row.acronym, row.name});
    }
}

}  // namespace Velkor
