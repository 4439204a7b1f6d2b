/*
 * Keeps a schema's fields in column order beside a map from lower-cased name to position, and the
 * two must change together. Appending adds one map entry, while inserting or removing at the front
 * shifts the other positions and so rebuilds the map. New names are made unique before their field
 * enters the list; a ready-made definition is refused on a clash instead.
 */
#include "base/FieldInfo.h"

#include <array>

#include "base/Text.h"

namespace Velkor {

namespace {

constexpr std::array<std::string_view, 7> kReservedNames = {"velkor_id", "velkor_rd", "velkor_ge", "velkor_x1",
                                                            "velkor_x2", "velkor_y1", "velkor_y2"};

}  // namespace

int32_t FieldList::IndexOf(std::string_view name) const
{
    auto found = index_.find(AsciiToLowerText(name));
    return found != index_.end() ? found->second : -1;
}

bool FieldList::IsReservedName(std::string_view lowered)
{
    for (std::string_view reserved : kReservedNames) {
        if (lowered == reserved) {
            return true;
        }
    }
    return false;
}

bool FieldList::MakeUniqueName(std::string& lowered, std::string& suffix) const
{
    suffix.clear();
    if (!lowered.empty() && !IsReservedName(lowered) && index_.count(lowered) == 0) {
        return true;
    }
    // The whole suffixed name is looked up, so with depth and depth_0 both taken, another depth
    // becomes depth_1. Reserved names need no second check here, as none ends in an underscore
    // followed only by digits.
    for (unsigned counter = 0;; ++counter) {
        std::string candidate(1, '_');
        candidate += std::to_string(counter);
        if (index_.count(lowered + candidate) == 0) {
            suffix = std::move(candidate);
            lowered += suffix;
            return true;
        }
    }
}

std::shared_ptr<FieldInfo> FieldList::MakeField(std::string_view name, uint8_t kind, std::string& indexName) const
{
    indexName = AsciiToLowerText(name);
    std::string suffix;
    MakeUniqueName(indexName, suffix);
    auto field = std::make_shared<FieldInfo>();
    // The same suffix goes on the key and on the caller's spelling (depth_0 and Depth_0), so
    // RebuildIndex gets the same key back by lower-casing the name.
    field->name = std::string(name) + suffix;
    field->kind = kind;
    return field;
}

bool FieldList::AddField(std::string_view name, uint8_t kind)
{
    std::string indexName;
    fields_.push_back(MakeField(name, kind, indexName));
    index_[indexName] = static_cast<int32_t>(fields_.size() - 1);
    return true;
}

bool FieldList::InsertFieldFirst(std::string_view name, uint8_t kind)
{
    std::string indexName;
    fields_.insert(fields_.begin(), MakeField(name, kind, indexName));
    RebuildIndex();
    return true;
}

bool FieldList::AddFieldInfo(std::shared_ptr<FieldInfo> field)
{
    if (field == nullptr) {
        return false;
    }
    // The key is taken before the move below empties the pointer. It isn't updated if a holder of
    // the shared definition later changes its name.
    std::string lowered = AsciiToLowerText(field->name);
    if (index_.count(lowered) != 0) {
        return false;
    }
    fields_.push_back(std::move(field));
    index_[lowered] = static_cast<int32_t>(fields_.size() - 1);
    return true;
}

bool FieldList::RemoveFirst()
{
    if (fields_.empty()) {
        return false;
    }
    fields_.erase(fields_.begin());
    RebuildIndex();
    return true;
}

void FieldList::RebuildIndex()
{
    index_.clear();
    for (size_t i = 0; i < fields_.size(); ++i) {
        index_[AsciiToLowerText(fields_[i]->name)] = static_cast<int32_t>(i);
    }
}

}  // namespace Velkor
