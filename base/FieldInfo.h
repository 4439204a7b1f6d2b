// Field kinds, the field definition and the ordered, name-indexed field list that describes the columns of a
// data-source table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// Field kinds (one byte, shared by field definitions, the data-source registry and values).
constexpr uint8_t kFieldEmpty = 0;   // values only: no value
constexpr uint8_t kFieldInt = 1;     // signed 32-bit integer, integer column
constexpr uint8_t kFieldInt64 = 2;   // signed 64-bit integer, integer column
constexpr uint8_t kFieldDouble = 3;  // double, real column
constexpr uint8_t kFieldText = 4;    // UTF-8 text, text column
constexpr uint8_t kFieldBlob = 5;    // bytes, blob column
constexpr uint8_t kFieldBool = 6;    // boolean, integer column holding 0 or 1

struct FieldInfo {
    std::string name;  // the caller's letter case, with a uniqueness suffix when one was needed
    uint8_t kind = kFieldEmpty;
};

// A schema: fields in column order and an index from each lower-cased name to its position. Names are unique
// without regard to ASCII letter case; the data-source tables' own column names are never given to a field.
class FieldList {
public:
    // Position of the field whose name equals the argument without regard to ASCII case; -1 when absent.
    int32_t IndexOf(std::string_view name) const;

    // Appends a new field named by the unique-name rule (see MakeUniqueName); always true.
    bool AddField(std::string_view name, uint8_t kind);
    // Inserts a new field, named by the unique-name rule, at position 0; always true.
    bool InsertFieldFirst(std::string_view name, uint8_t kind);
    // Appends the same (shared) definition without renaming; false for null or for a name already present.
    bool AddFieldInfo(std::shared_ptr<FieldInfo> field);
    // Removes the field at position 0; false when the list is empty.
    bool RemoveFirst();
    void RebuildIndex();

    // One of the seven reserved column names ("velkor_id", "velkor_rd", "velkor_ge", "velkor_x1", "velkor_x2",
    // "velkor_y1", "velkor_y2"); the argument is lower-cased already.
    static bool IsReservedName(std::string_view lowered);
    // The unique-name rule: a non-empty, unreserved, unused lower-cased name is kept with an empty suffix;
    // otherwise the first of "_0", "_1", ... that gives an unused name becomes the suffix and is appended to
    // lowered. Always true.
    bool MakeUniqueName(std::string& lowered, std::string& suffix) const;

    size_t Size() const { return fields_.size(); }
    const std::vector<std::shared_ptr<FieldInfo>>& Fields() const { return fields_; }
    const std::map<std::string, int32_t>& Index() const { return index_; }

private:
    std::shared_ptr<FieldInfo> MakeField(std::string_view name, uint8_t kind, std::string& indexName) const;

    std::vector<std::shared_ptr<FieldInfo>> fields_;
    std::map<std::string, int32_t> index_;
};

}  // namespace Velkor
