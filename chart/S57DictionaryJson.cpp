// The JSON form of the S-57 dictionary, the editable source from which the "DIC" stream is built.
#include <nlohmann/json.hpp>

#include "base/JsonFields.h"
#include "chart/S57Dictionary.h"

namespace Velkor {

namespace {

using nlohmann::json;

template <typename Record>
json CommonFields(const Record& record)
{
    json names = json::object();
    for (const auto& [key, name] : record.localisedNames) {
        names[key] = name;
    }
    return {{"code", record.code},
            {"acronym", record.acronym},
            {"name", record.name},
            {"flags", record.flags},
            {"names", names}};
}

// The most a 16-bit count of the binary form describes: longer texts and more names are refused rather than
// written cut short.
constexpr size_t kMaxCount16 = 0xFFFF;

// The fields both kinds of record have; false when one is missing or mistyped, or too long for its 16-bit count.
template <typename Record>
bool ReadCommonFields(const json& value, Record& record)
{
    const json* names = JsonFindObject(value, "names");
    if (!JsonGetExactInteger(value, "code", record.code) || !JsonGetString(value, "acronym", record.acronym) ||
        !JsonGetString(value, "name", record.name) || !JsonGetExactInteger(value, "flags", record.flags) ||
        names == nullptr) {
        return false;
    }
    for (auto item = names->begin(); item != names->end(); ++item) {
        std::string name;
        if (!JsonReadString(item.value(), name) || item.key().size() > kMaxCount16 || name.size() > kMaxCount16) {
            return false;
        }
        record.localisedNames[item.key()] = std::move(name);
    }
    return record.acronym.size() <= kMaxCount16 && record.name.size() <= kMaxCount16 &&
           record.localisedNames.size() <= kMaxCount16;
}

bool ReadDocument(const json& document, S57Dictionary& dictionary)
{
    int32_t version = 0;
    const json* objectClasses = JsonFindArray(document, "objectClasses");
    const json* attributes = JsonFindArray(document, "attributes");
    if (!JsonGetExactInteger(document, "version", version) || objectClasses == nullptr || attributes == nullptr) {
        return false;
    }
    dictionary.SetVersion(version);
    for (const json& value : *objectClasses) {
        auto objectClass = std::make_unique<S57ObjectClass>();
        if (!ReadCommonFields(value, *objectClass) || !JsonGetExactInteger(value, "category", objectClass->category) ||
            !dictionary.AddObjectClass(std::move(objectClass))) {
            return false;
        }
    }
    for (const json& value : *attributes) {
        auto attribute = std::make_unique<S57Attribute>();
        if (!ReadCommonFields(value, *attribute) ||
            !JsonGetExactInteger(value, "attributeClass", attribute->attributeClass) ||
            !JsonGetExactInteger(value, "valueType", attribute->valueType) ||
            !dictionary.AddAttribute(std::move(attribute))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string S57DictionaryToJson(const S57Dictionary& dictionary)
{
    json objectClasses = json::array();
    for (const auto& objectClass : dictionary.ObjectClasses()) {
        json value = CommonFields(*objectClass);
        value["category"] = objectClass->category;
        objectClasses.push_back(std::move(value));
    }
    json attributes = json::array();
    for (const auto& attribute : dictionary.Attributes()) {
        json value = CommonFields(*attribute);
        value["attributeClass"] = attribute->attributeClass;
        value["valueType"] = attribute->valueType;
        attributes.push_back(std::move(value));
    }
    json document = {{"version", dictionary.Version()}, {"objectClasses", objectClasses}, {"attributes", attributes}};
    // A text that is not UTF-8 (binary forms carry bytes) is written with each bad byte replaced by U+FFFD.
    return document.dump(1, ' ', false, json::error_handler_t::replace);
}

bool S57DictionaryFromJson(std::string_view text, S57Dictionary& dictionary)
{
    dictionary.Clear();
    dictionary.SetVersion(0);
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !ReadDocument(document, dictionary)) {
        dictionary.Clear();
        return false;
    }
    return true;
}

}  // namespace Velkor
