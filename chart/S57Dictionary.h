// The S-57 dictionary: joins the numeric object-class and attribute codes that chart cells store to the six-letter
// acronyms that the portrayal rules use. Loaded once at start-up from a "DIC" stream and only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velkor {

class ByteCursor;
class IReader;

// Why the last load of a "DIC" stream failed; None after a successful load.
enum class DictionaryLoadError : uint8_t {
    None = 0,
    NoReader,         // no reader, or one that is not open
    ShortHeader,      // the stream ends inside its header or its two counts
    BadMagic,         // the stream does not start with "DIC"
    BadRecordLength,  // a record length outside 1..1048576
    Truncated,        // the stream ends inside a record
    MalformedRecord,  // a record whose fields run past its length
    DuplicateEntry,   // a code or acronym repeated within the object classes or within the attributes
};

// Record length limits of the "DIC" format.
constexpr int32_t kMinDictionaryRecordLength = 1;
constexpr int32_t kMaxDictionaryRecordLength = 0x100000;

struct S57ObjectClass {
    int32_t code = 0;
    uint8_t category = 0;  // 0 geographic, 1 meta, 2 collection, 3 cartographic
    uint8_t flags = 0;
    std::string acronym;
    std::string name;
    std::map<std::string, std::string> localisedNames;  // language key ("zh_CN") to name

    // Parses a record body; false when a field runs past the record.
    bool Read(ByteCursor& cursor);
    void Write(std::vector<uint8_t>& out) const;

    bool operator==(const S57ObjectClass&) const = default;
};

struct S57Attribute {
    int32_t code = 0;
    uint8_t attributeClass = 0;  // 0 feature attribute, 1 national language, 2 spatial
    uint8_t valueType = 0;       // 0 enumerated, 1 list, 2 float, 3 integer, 4 coded string, 5 free text
    uint8_t flags = 0;
    std::string acronym;
    std::string name;
    std::map<std::string, std::string> localisedNames;

    bool Read(ByteCursor& cursor);
    void Write(std::vector<uint8_t>& out) const;

    bool operator==(const S57Attribute&) const = default;
};

class S57Dictionary {
public:
    // Replaces the whole content by the stream's. False (and an empty dictionary) on a wrong magic, a short read, a
    // record length outside 1..1048576, a record whose fields run past its length, or a duplicate code or acronym
    // within the object classes or within the attributes; the reason is kept (LastLoadError). An absent or closed
    // reader changes no content.
    bool Load(IReader* reader);
    // Why the last Load failed (None after a successful one).
    DictionaryLoadError LastLoadError() const { return loadError_; }
    // Frees every record; the version stays.
    void Clear();

    // Adds a record unless its code or acronym is already in its group (used by loading and by builders).
    bool AddObjectClass(std::unique_ptr<S57ObjectClass> objectClass);
    bool AddAttribute(std::unique_ptr<S57Attribute> attribute);

    // Code of the object class with that acronym (case matters); 0 when there is none.
    int32_t ObjectClassCode(std::string_view acronym) const;
    const S57ObjectClass* FindObjectClass(std::string_view acronym) const;
    const S57Attribute* FindAttribute(std::string_view acronym) const;

    int32_t Version() const { return version_; }
    void SetVersion(int32_t version) { version_ = version; }
    const std::vector<std::unique_ptr<S57ObjectClass>>& ObjectClasses() const { return objectClasses_; }
    const std::vector<std::unique_ptr<S57Attribute>>& Attributes() const { return attributes_; }

private:
    // Reads the header and both groups; None, or why the stream failed.
    DictionaryLoadError ReadStream(IReader& reader);

    int32_t version_ = 0;
    DictionaryLoadError loadError_ = DictionaryLoadError::None;
    std::vector<std::unique_ptr<S57Attribute>> attributes_;
    std::unordered_map<int32_t, S57Attribute*> attributesByCode_;
    std::unordered_map<std::string, S57Attribute*> attributesByAcronym_;
    std::vector<std::unique_ptr<S57ObjectClass>> objectClasses_;
    std::unordered_map<int32_t, S57ObjectClass*> objectClassesByCode_;
    std::unordered_map<std::string, S57ObjectClass*> objectClassesByAcronym_;
};

// The "DIC" stream of a dictionary: header, object-class records, attribute records.
std::vector<uint8_t> WriteS57Dictionary(const S57Dictionary& dictionary);
// One length-prefixed record around a body, as the stream holds it.
void AppendDictionaryRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& body);

// The JSON form: {"version": n, "objectClasses": [...], "attributes": [...]}, each record an object with "code",
// "acronym", "name", "flags", "names" (language key to name) and "category", or "attributeClass" and "valueType".
// A text that is not UTF-8 is written with each bad byte replaced by U+FFFD.
std::string S57DictionaryToJson(const S57Dictionary& dictionary);
// Replaces the content by the JSON text's; false (and an empty dictionary) when it is malformed or repeats a code
// or acronym within a group.
bool S57DictionaryFromJson(std::string_view text, S57Dictionary& dictionary);

}  // namespace Velkor
