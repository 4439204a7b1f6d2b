// The object catalogue that GDAL's S-57 driver reads while it builds its layers, rewritten so that nothing is lost.
//
// The driver makes one field per attribute that its catalogue lists for a class and drops every other attribute
// of a feature ("Attributes PERSTA ignored, not in expected schema"); it also turns enumerated, integer and float
// values into numbers, which loses how the file wrote them and whether a value was empty. The compiler therefore
// points the driver (configuration option S57_CSV) at a catalogue of its own, written from the catalogue tables
// that GDAL installs (s57attributes.csv, s57objectclasses.csv) and the program's S-57 dictionary:
//   - every attribute is declared of type S (free text), so values arrive as the file holds them;
//   - every object class lists every attribute;
//   - attributes and classes that the program's dictionary holds and GDAL's tables lack are added, so their
//     values are read too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Velkor {
class S57Dictionary;
}

namespace Velkor::Compiler {

struct S57Schema {
    // Acronym -> code, as the file's attribute and object-class labels are numbered.
    std::map<std::string, int32_t, std::less<>> attributeCodes;
    std::map<std::string, int32_t, std::less<>> classCodes;
    // The two tables in GDAL's CSV form.
    std::string attributesCsv;
    std::string classesCsv;

    int32_t AttributeCode(std::string_view acronym) const;
};

// Builds the schema from the two tables of GDAL's catalogue folder and the dictionary (may be null). False, with
// a message, when a table cannot be read or holds no rows.
bool BuildS57Schema(const std::string& catalogueFolder, const S57Dictionary* dictionary, S57Schema& schema,
                    std::string& error);

// Writes the two tables into the folder (created when missing). False, with a message, when they cannot be written.
bool WriteS57Schema(const S57Schema& schema, const std::string& folder, std::string& error);

}  // namespace Velkor::Compiler
