// A writer of user list files ("*.lst") for tests: the attribute-only layer "Default" with the eight fields of the
// common layout (OrderNumber, Name, PRIM, GEOM, Last, Json, Reserved1, Reserved2), filled with rows exactly as given,
// so that tests can store what the program never writes (invalid Json, short GEOM tails, texts in number fields).
// It builds on the data-source writer and depends on nothing of the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/writers/DataSourceWriter.h"

namespace Velkor::Writers {

// One row; each value as the column should hold it (monostate writes NULL).
struct UserListRow {
    int64_t id = 0;  // 0: the next id
    WriterValue orderNumber;
    WriterValue name;
    WriterValue prim;
    WriterValue geometry;
    WriterValue last;
    WriterValue json;
    WriterValue reserved1;
    WriterValue reserved2;
};

// Appends a little-endian int32, as the list files' blobs hold their numbers.
void PutListInt32(std::vector<uint8_t>& bytes, int32_t value);

// The GEOM blob of points: int32 x, int32 y each, little-endian, no header.
std::vector<uint8_t> PackListGeometry(const std::vector<WriterPoint>& points);

// Writes a new list file (an existing one is replaced). False, with the reason in error, when SQLite refuses.
bool WriteUserList(const std::string& path, const std::vector<UserListRow>& rows, std::string* error = nullptr);

}  // namespace Velkor::Writers
