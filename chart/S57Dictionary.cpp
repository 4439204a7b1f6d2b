/*
 * Loads the S-57 dictionary from its binary stream, answers lookups by acronym and writes the
 * stream back. Load passes the stream to ReadStream, which checks the header and has ReadRecords
 * frame, parse and add first the object classes, then the attributes. Each group is one owning
 * vector plus two hash maps of raw pointers to its records, so a change to one of the three has to
 * be made in all. The Read and Write methods of a record mirror each other field by field.
 */
#include "chart/S57Dictionary.h"

#include <algorithm>

#include "base/ByteCursor.h"
#include "chart/ByteReader.h"

namespace Velkor {

namespace {

// On a short read the pairs stored so far stay in the map; ReadRecords then drops the whole
// record, so none of them reaches the dictionary.
bool ReadLocalisedNames(ByteCursor& cursor, std::map<std::string, std::string>& names)
{
    uint16_t count;
    if (!cursor.ReadU16(count)) {
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        std::string key;
        std::string name;
        if (!cursor.ReadText(key) || !cursor.ReadText(name)) {
            return false;
        }
        names[key] = std::move(name);  // a repeated key keeps its last text
    }
    return true;
}

// The count written is the count of pairs written: at most 65535, so the stream stays readable.
void WriteLocalisedNames(std::vector<uint8_t>& out, const std::map<std::string, std::string>& names)
{
    size_t count = std::min<size_t>(names.size(), 0xFFFF);
    AppendU16(out, static_cast<uint16_t>(count));
    auto pair = names.begin();
    for (size_t i = 0; i < count; ++i, ++pair) {
        AppendText(out, pair->first);
        AppendText(out, pair->second);
    }
}

// Reads count records of one group; each record is parsed by Record::Read and added by add. None, or why a record
// failed.
template <typename Record, typename Add>
DictionaryLoadError ReadRecords(IReader& reader, int32_t count, std::vector<uint8_t>& buffer, Add add)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!ReadValue(reader, length)) {
            return DictionaryLoadError::Truncated;
        }
        // Checked before the block is read, so a damaged prefix such as -1 or 2000000 is refused
        // before that many bytes are asked for.
        if (length < kMinDictionaryRecordLength || length > kMaxDictionaryRecordLength) {
            return DictionaryLoadError::BadRecordLength;
        }
        if (!ReadBlock(reader, length, buffer)) {
            return DictionaryLoadError::Truncated;
        }
        auto record = std::make_unique<Record>();
        // The cursor covers this one record. Bytes left over after its last field are ignored, and
        // the next length prefix is still found in its place.
        ByteCursor cursor(buffer);
        if (!record->Read(cursor)) {
            return DictionaryLoadError::MalformedRecord;
        }
        if (!add(std::move(record))) {
            return DictionaryLoadError::DuplicateEntry;
        }
    }
    return DictionaryLoadError::None;
}

}  // namespace

// The order of the calls is the byte layout, and && stops at the first field that does not fit.
// Write must append in the same order.
bool S57ObjectClass::Read(ByteCursor& cursor)
{
    return cursor.ReadI32(code) && cursor.ReadU8(category) && cursor.ReadU8(flags) && cursor.ReadText(acronym) &&
           cursor.ReadText(name) && ReadLocalisedNames(cursor, localisedNames);
}

void S57ObjectClass::Write(std::vector<uint8_t>& out) const
{
    AppendI32(out, code);
    AppendU8(out, category);
    AppendU8(out, flags);
    AppendText(out, acronym);
    AppendText(out, name);
    WriteLocalisedNames(out, localisedNames);
}

bool S57Attribute::Read(ByteCursor& cursor)
{
    return cursor.ReadI32(code) && cursor.ReadU8(attributeClass) && cursor.ReadU8(valueType) && cursor.ReadU8(flags) &&
           cursor.ReadText(acronym) && cursor.ReadText(name) && ReadLocalisedNames(cursor, localisedNames);
}

void S57Attribute::Write(std::vector<uint8_t>& out) const
{
    AppendI32(out, code);
    AppendU8(out, attributeClass);
    AppendU8(out, valueType);
    AppendU8(out, flags);
    AppendText(out, acronym);
    AppendText(out, name);
    WriteLocalisedNames(out, localisedNames);
}

// An unusable reader is turned away before Clear, so the old records survive and just the error
// changes. Beyond that point the old content is gone, and a failure midway clears again to drop
// the records already added.
bool S57Dictionary::Load(IReader* reader)
{
    if (reader == nullptr || !reader->IsOpen()) {
        loadError_ = DictionaryLoadError::NoReader;
        return false;
    }
    Clear();
    loadError_ = ReadStream(*reader);
    if (loadError_ != DictionaryLoadError::None) {
        Clear();
        return false;
    }
    return true;
}

DictionaryLoadError S57Dictionary::ReadStream(IReader& reader)
{
    uint8_t header[8];
    int32_t objectClassCount = 0;
    int32_t attributeCount = 0;
    if (!ReadExact(reader, header, 8)) {
        return DictionaryLoadError::ShortHeader;
    }
    if (header[0] != 'D' || header[1] != 'I' || header[2] != 'C') {
        return DictionaryLoadError::BadMagic;
    }
    // The version is stored before the records are read, and Clear leaves it alone, so a load that
    // fails later has still changed it.
    ByteCursor versionBytes(header, 8, 4);
    versionBytes.ReadI32(version_);
    if (!ReadValue(reader, objectClassCount) || !ReadValue(reader, attributeCount)) {
        return DictionaryLoadError::ShortHeader;
    }
    std::vector<uint8_t> buffer;
    const DictionaryLoadError classes =
        ReadRecords<S57ObjectClass>(reader, objectClassCount, buffer,
                                    [this](std::unique_ptr<S57ObjectClass> r) { return AddObjectClass(std::move(r)); });
    if (classes != DictionaryLoadError::None) {
        return classes;
    }
    return ReadRecords<S57Attribute>(reader, attributeCount, buffer,
                                     [this](std::unique_ptr<S57Attribute> r) { return AddAttribute(std::move(r)); });
}

// The maps go first, so they never hold pointers to freed records.
void S57Dictionary::Clear()
{
    attributesByCode_.clear();
    attributesByAcronym_.clear();
    attributes_.clear();
    objectClassesByCode_.clear();
    objectClassesByAcronym_.clear();
    objectClasses_.clear();
}

// Both keys are tested before anything is stored, so a refused record leaves no half entry. The
// raw pointers outlast the move and the growth of the vector, because the record stays where it is
// on the heap and only its unique_ptr moves.
bool S57Dictionary::AddObjectClass(std::unique_ptr<S57ObjectClass> objectClass)
{
    if (!objectClass || objectClassesByCode_.contains(objectClass->code) ||
        objectClassesByAcronym_.contains(objectClass->acronym)) {
        return false;
    }
    objectClassesByCode_[objectClass->code] = objectClass.get();
    objectClassesByAcronym_[objectClass->acronym] = objectClass.get();
    objectClasses_.push_back(std::move(objectClass));
    return true;
}

// Compared with attributes only: an attribute may share code 5 with an object class.
bool S57Dictionary::AddAttribute(std::unique_ptr<S57Attribute> attribute)
{
    if (!attribute || attributesByCode_.contains(attribute->code) ||
        attributesByAcronym_.contains(attribute->acronym)) {
        return false;
    }
    attributesByCode_[attribute->code] = attribute.get();
    attributesByAcronym_[attribute->acronym] = attribute.get();
    attributes_.push_back(std::move(attribute));
    return true;
}

// A class whose stored code is 0 gives 0 as well; FindObjectClass tells the two cases apart.
int32_t S57Dictionary::ObjectClassCode(std::string_view acronym) const
{
    const S57ObjectClass* found = FindObjectClass(acronym);
    return found != nullptr ? found->code : 0;
}

const S57ObjectClass* S57Dictionary::FindObjectClass(std::string_view acronym) const
{
    auto found = objectClassesByAcronym_.find(std::string(acronym));
    return found != objectClassesByAcronym_.end() ? found->second : nullptr;
}

const S57Attribute* S57Dictionary::FindAttribute(std::string_view acronym) const
{
    auto found = attributesByAcronym_.find(std::string(acronym));
    return found != attributesByAcronym_.end() ? found->second : nullptr;
}

// The length leaves out its own four bytes: a body of 20 bytes adds 24 to the stream.
void AppendDictionaryRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& body)
{
    AppendI32(out, static_cast<int32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> WriteS57Dictionary(const S57Dictionary& dictionary)
{
    // Magic with a zero byte, version and both counts, 16 bytes in the order ReadStream takes
    // them. The records follow in the order they were added.
    std::vector<uint8_t> out = {'D', 'I', 'C', 0};
    AppendI32(out, dictionary.Version());
    AppendI32(out, static_cast<int32_t>(dictionary.ObjectClasses().size()));
    AppendI32(out, static_cast<int32_t>(dictionary.Attributes().size()));
    std::vector<uint8_t> body;
    for (const auto& objectClass : dictionary.ObjectClasses()) {
        body.clear();
        objectClass->Write(body);
        AppendDictionaryRecord(out, body);
    }
    for (const auto& attribute : dictionary.Attributes()) {
        body.clear();
        attribute->Write(body);
        AppendDictionaryRecord(out, body);
    }
    return out;
}

}  // namespace Velkor
