// The rows of the program's S-57 dictionary: the standard object classes and attributes of the IHO object
// catalogue, read from the catalogue tables in CSV form (the two tables GDAL's data package installs:
// s57objectclasses.csv and s57attributes.csv), plus the program's own extension rows.
//
// From the tables only the standard rows are taken: object classes 1-163, 300-312, 400-402, 500-504 and attributes
// 1-192, 300-304, 400-402 (the tables also carry other producers' extensions, which the program does not use). The
// class letter G, M, C, $ becomes the category 0, 1, 2, 3; the attribute type letter E, L, F, I, A, S becomes the
// value type 0 to 5; the attribute class N (national language) becomes 1, S (spatial) 2, any other 0. Standard rows
// get flags 1, extension rows flags 8. The catalogue carries English names only, so no localised names are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velkor {

struct S57ClassRow {
    int32_t code = 0;
    uint8_t category = 0;
    uint8_t flags = 0;
    std::string acronym;
    std::string name;
};

struct S57AttributeRow {
    int32_t code = 0;
    uint8_t attributeClass = 0;
    uint8_t valueType = 0;
    uint8_t flags = 0;
    std::string acronym;
    std::string name;
};

struct S57Catalogue {
    std::vector<S57ClassRow> classes;
    std::vector<S57AttributeRow> attributes;
};

// Parses the two tables' texts and appends their standard rows; false with a message on a malformed table or a
// repeated code or acronym.
bool ReadS57Catalogue(const std::string& classesCsv, const std::string& attributesCsv, S57Catalogue& catalogue,
                      std::string& error);

// Appends the program's extension classes and attributes (national classes 17053-17055 and 26001-26027, their
// attributes 17055-17076 and 26001-26023, and 30000 UPDMSG).
void AddExtensionRows(S57Catalogue& catalogue);

// The fields of one CSV line: comma-separated, double quotes around fields that hold commas, "" for a quote.
std::vector<std::string> SplitCsvLine(const std::string& line);

}  // namespace Velkor
