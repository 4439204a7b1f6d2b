/*
 * Merges the attribute and object-class tables of GDAL's S-57 catalogue with the program's
 * dictionary and writes the result as two CSV texts that GDAL's driver can load. BuildS57Schema
 * reads both files, takes the catalogue's rows first and fills gaps from the dictionary, then
 * renders the texts once the attribute list is complete, because each class row repeats that whole
 * list. The acronym-to-code maps double as the check for repeated acronyms while rows are
 * gathered. WriteS57Schema puts the finished texts in a folder, so it needs a schema that was
 * built successfully.
 */
#include "tools/cell-compiler/S57Schema.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "chart/S57Dictionary.h"
#include "tools/s52import/S57Catalogue.h"

namespace Velkor::Compiler {

namespace {

// Binary mode leaves line ends as they are in the file, which is why CsvRows strips a trailing
// '\r' itself.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The first line is dropped as the header whatever it holds, even when blank; later blank lines
// give no row.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (header) {
            header = false;
            continue;
        }
        if (!line.empty()) {
            rows.push_back(SplitCsvLine(line));
        }
    }
    return rows;
}

// The whole text must be a number from 1 to 65535: "75" passes, while "", "75x", "0" and "65536"
// fail and leave code untouched. A number too large for long is clamped by strtol and so fails the
// range check too.
bool ParseCode(const std::string& text, int32_t& code)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value <= 0 || value > 65535) {
        return false;
    }
    code = static_cast<int32_t>(value);
    return true;
}

// A field in double quotes, quotes inside doubled.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // The character goes out first and a quote is then repeated, so a"b becomes "a""b".
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

}  // namespace

// Returns 0 for an unknown acronym, which cannot be mistaken for a catalogue code because
// ParseCode refuses 0. The map's transparent comparison lets the string_view be looked up without
// making a string.
int32_t S57Schema::AttributeCode(std::string_view acronym) const
{
    const auto it = attributeCodes.find(acronym);
    return it == attributeCodes.end() ? 0 : it->second;
}

// The schema is cleared first and filled as rows are accepted, so after a false return it may hold
// some codes but no complete tables.
bool BuildS57Schema(const std::string& catalogueFolder, const S57Dictionary* dictionary, S57Schema& schema,
                    std::string& error)
{
    schema = S57Schema();
    std::string attributesText, classesText;
    const std::string attributesPath = catalogueFolder + "/s57attributes.csv";
    const std::string classesPath = catalogueFolder + "/s57objectclasses.csv";
    if (!ReadText(attributesPath, attributesText)) {
        error = "cannot read " + attributesPath;
        return false;
    }
    if (!ReadText(classesPath, classesText)) {
        error = "cannot read " + classesPath;
        return false;
    }

    // Attributes: code, name, acronym, type, class.
    struct AttributeRow {
        int32_t code;
        std::string name, acronym, attributeClass;
    };
    std::vector<AttributeRow> attributes;
    std::set<int32_t> attributeCodesSeen;
    for (const auto& fields : CsvRows(attributesText)) {
        int32_t code = 0;
        // The order of the tests matters: the size check guards the indexing, and the insert comes
        // last so that a row refused for another reason does not claim its code. Of rows sharing a
        // code or an acronym, the first one stays.
        if (fields.size() < 5 || !ParseCode(fields[0], code) || fields[2].empty() ||
            schema.attributeCodes.count(fields[2]) != 0 || !attributeCodesSeen.insert(code).second) {
            continue;
        }
        attributes.push_back({code, fields[1], fields[2], fields[4]});
        schema.attributeCodes.emplace(fields[2], code);
    }
    if (dictionary != nullptr) {
        for (const auto& attribute : dictionary->Attributes()) {
            // An entry is added only when both its acronym and its code are still free. If the
            // catalogue gave code 500 to one acronym, a dictionary entry with code 500 under
            // another acronym is left out, so one code does not stand for two attributes.
            if (schema.attributeCodes.count(attribute->acronym) != 0 ||
                !attributeCodesSeen.insert(attribute->code).second) {
                continue;
            }
            const char* attributeClass = attribute->attributeClass == 1   ? "N"
                                         : attribute->attributeClass == 2 ? "S"
                                                                          : "F";
            attributes.push_back({attribute->code, attribute->name, attribute->acronym, attributeClass});
            schema.attributeCodes.emplace(attribute->acronym, attribute->code);
        }
    }
    if (attributes.empty()) {
        error = attributesPath + " holds no attributes";
        return false;
    }

    // Object classes: code, name, acronym, attribute sets A, B and C, class, primitives.
    struct ClassRow {
        int32_t code;
        std::string name, acronym, classLetter, primitives;
    };
    std::vector<ClassRow> classes;
    std::set<int32_t> classCodesSeen;
    for (const auto& fields : CsvRows(classesText)) {
        int32_t code = 0;
        // Eight fields are needed because the last one read is fields[7]. The three attribute sets
        // in fields[3] to fields[5] are not kept, since the full list replaces them.
        if (fields.size() < 8 || !ParseCode(fields[0], code) || fields[2].empty() ||
            schema.classCodes.count(fields[2]) != 0 || !classCodesSeen.insert(code).second) {
            continue;
        }
        classes.push_back({code, fields[1], fields[2], fields[6], fields[7]});
        schema.classCodes.emplace(fields[2], code);
    }
    if (dictionary != nullptr) {
        for (const auto& objectClass : dictionary->ObjectClasses()) {
            if (schema.classCodes.count(objectClass->acronym) != 0 ||
                !classCodesSeen.insert(objectClass->code).second) {
                continue;
            }
            static const char* const kLetters[] = {"G", "M", "C", "$"};
            // The category indexes the letters only below 4; a larger one falls back to "G". The
            // added class is declared for all three primitives.
            const char* letter = objectClass->category < 4 ? kLetters[objectClass->category] : "G";
            classes.push_back({objectClass->code, objectClass->name, objectClass->acronym, letter, "Point;Line;Area;"});
            schema.classCodes.emplace(objectClass->acronym, objectClass->code);
        }
    }
    if (classes.empty()) {
        error = classesPath + " holds no object classes";
        return false;
    }

    // This must follow both attribute loops, or entries from the dictionary would be missing from
    // the classes. Two attributes COLOUR and DRVAL1 give "COLOUR;DRVAL1;".
    std::string every;
    for (const AttributeRow& row : attributes) {
        every += row.acronym + ";";
    }
    schema.attributesCsv = "\"Code\",\"Attribute\",\"Acronym\",\"Attributetype\",\"Class\"\n";
    for (const AttributeRow& row : attributes) {
        schema.attributesCsv += std::to_string(row.code) + "," + Quoted(row.name) + "," + row.acronym + ",S," +
                                (row.attributeClass.empty() ? "F" : row.attributeClass) + "\n";
    }
    schema.classesCsv = "\"Code\",\"ObjectClass\",\"Acronym\",\"Attribute_A\",\"Attribute_B\",\"Attribute_C\","
                        "\"Class\",\"Primitives\"\n";
    for (const ClassRow& row : classes) {
        // The full list fills Attribute_A, and the three commas after it leave Attribute_B and
        // Attribute_C empty, which keeps the class letter and primitives in their own columns.
        schema.classesCsv += std::to_string(row.code) + "," + Quoted(row.name) + "," + row.acronym + "," + every +
                             ",,," + row.classLetter + "," + row.primitives + "\n";
    }
    return true;
}

bool WriteS57Schema(const S57Schema& schema, const std::string& folder, std::string& error)
{
    std::error_code code;
    // The error code overload does not throw, and its result is not examined: a folder that could
    // not be made shows up below as a file that cannot be written.
    std::filesystem::create_directories(folder, code);
    for (const auto& [name, text] :
         {std::pair<const char*, const std::string*>{"s57attributes.csv", &schema.attributesCsv},
          {"s57objectclasses.csv", &schema.classesCsv}}) {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << *text;
        // Closing before the test flushes the buffer, so a full disk is noticed here and not lost
        // in the destructor. When the second file fails, the first stays on disk.
        out.close();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace Velkor::Compiler
