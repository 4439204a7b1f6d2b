// The JSON form of the S-57 dictionary, the editable source from which the "DIC" stream is built.
#include <nlohmann/json.hpp>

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
    return {{"code", record.code},       {"acronym", record.acronym}, {"name", record.name},
            {"flags", record.flags},     {"names", names}};
}

// The most a 16-bit count of the binary form describes: longer texts and more names are refused rather than
// written cut short.
constexpr size_t kMaxCount16 = 0xFFFF;

template <typename Record>
bool ReadCommonFields(const json& value, Record& record)
{
    record.code = value.at("code").get<int32_t>();
    record.acronym = value.at("acronym").get<std::string>();
    record.name = value.at("name").get<std::string>();
    record.flags = value.at("flags").get<uint8_t>();
    const json& names = value.at("names");
    for (auto item = names.begin(); item != names.end(); ++item) {
        std::string name = item.value().template get<std::string>();
        if (item.key().size() > kMaxCount16 || name.size() > kMaxCount16) {
            return false;
        }
        record.localisedNames[item.key()] = std::move(name);
    }
    return record.acronym.size() <= kMaxCount16 && record.name.size() <= kMaxCount16 &&
           record.localisedNames.size() <= kMaxCount16;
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
    return document.dump(1);
}

bool S57DictionaryFromJson(std::string_view text, S57Dictionary& dictionary)
{
    dictionary.Clear();
    dictionary.SetVersion(0);
    try {
        json document = json::parse(text);
        dictionary.SetVersion(document.at("version").get<int32_t>());
        for (const json& value : document.at("objectClasses")) {
            auto objectClass = std::make_unique<S57ObjectClass>();
            bool fits = ReadCommonFields(value, *objectClass);
            objectClass->category = value.at("category").get<uint8_t>();
            if (!fits || !dictionary.AddObjectClass(std::move(objectClass))) {
                dictionary.Clear();
                return false;
            }
        }
        for (const json& value : document.at("attributes")) {
            auto attribute = std::make_unique<S57Attribute>();
            bool fits = ReadCommonFields(value, *attribute);
            attribute->attributeClass = value.at("attributeClass").get<uint8_t>();
            attribute->valueType = value.at("valueType").get<uint8_t>();
            if (!fits || !dictionary.AddAttribute(std::move(attribute))) {
                dictionary.Clear();
                return false;
            }
        }
    } catch (const json::exception&) {
        dictionary.Clear();
        return false;
    }
    return true;
}

}  // namespace Velkor
