/*
 * Pins down how a dictionary of object classes and attributes loads from bytes and JSON, writes
 * itself back, and fails. Record bodies from ClassBody and AttributeBody go through StreamOf,
 * which puts a header in front, and LoadBytes feeds the stream to a dictionary that is then
 * queried by acronym or by its load error. Several malformed streams are good ones patched at
 * fixed byte offsets, so those offsets and the layout built in StreamOf have to change together.
 * The tests share no dictionary; where one loads twice into the same object, the point is what the
 * second load does to the earlier contents.
 */
#include "chart/S57Dictionary.h"

#include <gtest/gtest.h>

#include "base/ByteCursor.h"
#include "chart/ByteReader.h"
#include "tests/chart/LibraryFixture.h"

namespace Velkor {
namespace {

// The reader lives only for this call, so a test can load from a temporary vector. Only success or
// failure is returned; the reason for a failure stays in the dictionary and is read with
// LastLoadError.
bool LoadBytes(S57Dictionary& dictionary, const std::vector<uint8_t>& bytes)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return dictionary.Load(&reader);
}

// A "DIC" stream from raw record bodies.
std::vector<uint8_t> StreamOf(const std::vector<std::vector<uint8_t>>& classes,
                              const std::vector<std::vector<uint8_t>>& attributes)
{
    // The header takes 16 bytes: the magic at offset 0, the version at 4, the class count at 8 and
    // the attribute count at 12. The first record's length therefore starts at offset 16, which
    // later tests patch directly.
    std::vector<uint8_t> out = {'D', 'I', 'C', 0};
    AppendI32(out, 1);
    AppendI32(out, static_cast<int32_t>(classes.size()));
    AppendI32(out, static_cast<int32_t>(attributes.size()));
    // Classes have to come before attributes, because the stream has no marker between the groups
    // and only the two counts tell them apart.
    for (const auto& body : classes) {
        AppendDictionaryRecord(out, body);
    }
    for (const auto& body : attributes) {
        AppendDictionaryRecord(out, body);
    }
    return out;
}

// Gives a body without its length prefix, which AppendDictionaryRecord adds later. A test can thus
// lengthen or shorten the body first and still get a prefix that matches. For "DEPARE" the body
// has 18 bytes: code 4, category 1, flags 1, acronym 2 + 6, empty name 2, pair count 2.
std::vector<uint8_t> ClassBody(int32_t code, const char* acronym)
{
    S57ObjectClass objectClass;
    objectClass.code = code;
    objectClass.acronym = acronym;
    std::vector<uint8_t> body;
    objectClass.Write(body);
    return body;
}

// Like ClassBody, but an attribute has three single-byte fields after its code instead of two, so
// a six-letter acronym gives 19 bytes.
std::vector<uint8_t> AttributeBody(int32_t code, const char* acronym)
{
    S57Attribute attribute;
    attribute.code = code;
    attribute.acronym = acronym;
    std::vector<uint8_t> body;
    attribute.Write(body);
    return body;
}

TEST(S57DictionaryWriter, WritesTheHeaderAndRecordLayout)
{
    S57Dictionary dictionary;
    dictionary.SetVersion(20170405);
    auto depare = std::make_unique<S57ObjectClass>();
    // The category is left unset here and has to appear in the expected bytes as 0.
    depare->code = 42;
    depare->flags = 1;
    depare->acronym = "DEPARE";
    depare->name = "Depth";
    depare->localisedNames["zh_CN"] = "A";
    // The dictionary takes over the object, so depare must not be used after this line.
    ASSERT_TRUE(dictionary.AddObjectClass(std::move(depare)));
    auto quapos = std::make_unique<S57Attribute>();
    quapos->code = 402;
    quapos->attributeClass = 2;
    quapos->valueType = 0;
    quapos->flags = 9;
    quapos->acronym = "QUAPOS";
    ASSERT_TRUE(dictionary.AddAttribute(std::move(quapos)));

    // Integers are little-endian: the version 20170405 is 0x0133C6A5 and is stored as A5 C6 33 01.
    // A record's length leaves out its own four bytes, so the class record counts 6 for the fixed
    // fields, 8 for the acronym, 7 for the name, 2 for the pair count and 10 for the pair, which
    // makes 33.
    const std::vector<uint8_t> expected = {
        'D', 'I', 'C', 0, 0xA5, 0xC6, 0x33, 0x01, 1, 0, 0, 0, 1, 0, 0, 0,
        // object class: length 33, code 42, category 0, flags 1, "DEPARE", "Depth", one pair "zh_CN" -> "A"
        33, 0, 0, 0, 42, 0, 0, 0, 0, 1, 6, 0, 'D', 'E', 'P', 'A', 'R', 'E', 5, 0, 'D', 'e', 'p', 't', 'h', 1, 0, 5, 0,
        'z', 'h', '_', 'C', 'N', 1, 0, 'A',
        // attribute: length 19, code 402, class 2, type 0, flags 9, "QUAPOS", empty name, no pairs
        19, 0, 0, 0, 0x92, 0x01, 0, 0, 2, 0, 9, 6, 0, 'Q', 'U', 'A', 'P', 'O', 'S', 0, 0, 0, 0};
    EXPECT_EQ(WriteS57Dictionary(dictionary), expected);
}

TEST(S57Dictionary, RoundTripsThroughBytesAndJson)
{
    std::unique_ptr<S57Dictionary> original = TestSupport::MakeFixtureDictionary();
    std::vector<uint8_t> bytes = WriteS57Dictionary(*original);

    S57Dictionary loaded;
    // An assertion rather than an expectation, as the lines below index into lists that a failed
    // load would leave empty.
    ASSERT_TRUE(LoadBytes(loaded, bytes));
    EXPECT_EQ(loaded.Version(), 20170405);
    ASSERT_EQ(loaded.ObjectClasses().size(), 3u);
    ASSERT_EQ(loaded.Attributes().size(), 3u);
    // Both lists hold three entries, so one index serves for both. The pointers are dereferenced
    // to compare the records themselves, not their addresses.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(*loaded.ObjectClasses()[i], *original->ObjectClasses()[i]);
        EXPECT_EQ(*loaded.Attributes()[i], *original->Attributes()[i]);
    }

    S57Dictionary fromJson;
    // The JSON is made from the loaded dictionary, not from the original, so the final byte
    // comparison covers the whole chain from bytes to object to JSON to object to bytes.
    ASSERT_TRUE(S57DictionaryFromJson(S57DictionaryToJson(loaded), fromJson));
    EXPECT_EQ(WriteS57Dictionary(fromJson), bytes);
}

TEST(S57Dictionary, LooksUpByAcronymWithinEachGroup)
{
    S57Dictionary dictionary;
    ASSERT_TRUE(LoadBytes(dictionary, TestSupport::FixtureDictionaryBytes()));
    EXPECT_EQ(dictionary.ObjectClassCode("DEPARE"), 42);
    EXPECT_EQ(dictionary.ObjectClassCode("ADMARE"), 1);
    // VALSOU exists only as an attribute, so the class lookup gives 0, its answer for an unknown
    // acronym. The attribute lookup answers with a null pointer instead. Both compare case
    // exactly.
    EXPECT_EQ(dictionary.ObjectClassCode("VALSOU"), 0);
    EXPECT_EQ(dictionary.ObjectClassCode("depare"), 0);
    ASSERT_NE(dictionary.FindAttribute("VALSOU"), nullptr);
    EXPECT_EQ(dictionary.FindAttribute("VALSOU")->code, 179);
    EXPECT_EQ(dictionary.FindAttribute("AGENCY")->code, 1);  // the same code as ADMARE, in the other group
    EXPECT_EQ(dictionary.FindAttribute("DEPARE"), nullptr);
    EXPECT_EQ(dictionary.FindAttribute("valsou"), nullptr);
}

TEST(S57Dictionary, EmptyGroupsLoad)
{
    S57Dictionary dictionary;
    ASSERT_TRUE(LoadBytes(dictionary, StreamOf({}, {})));
    EXPECT_EQ(dictionary.Version(), 1);
    EXPECT_EQ(dictionary.ObjectClassCode("DEPARE"), 0);
    EXPECT_EQ(dictionary.FindAttribute("VALSOU"), nullptr);

    std::vector<uint8_t> negativeCounts = StreamOf({}, {});
    // An object-class count of -1 means no records.
    negativeCounts[8] = 0xFF;
    // Together with byte 8 this fills the whole class count at offsets 8 to 11, giving 0xFFFFFFFF,
    // which is -1 as a signed 32-bit number.
    negativeCounts[9] = negativeCounts[10] = negativeCounts[11] = 0xFF;
    EXPECT_TRUE(LoadBytes(dictionary, negativeCounts));
}

TEST(S57Dictionary, ARecordLongerThanItsFieldsSkipsTheRest)
{
    std::vector<uint8_t> padded = ClassBody(42, "DEPARE");
    // The padding goes in before StreamOf measures the body, so the prefix says 23 for 18 bytes of
    // fields. A loader that went on from the end of the fields would take the nines for the next
    // record's length and miss DEPCNT.
    padded.insert(padded.end(), {9, 9, 9, 9, 9});
    S57Dictionary dictionary;
    ASSERT_TRUE(LoadBytes(dictionary, StreamOf({padded, ClassBody(43, "DEPCNT")}, {AttributeBody(179, "VALSOU")})));
    EXPECT_EQ(dictionary.ObjectClassCode("DEPCNT"), 43);
    EXPECT_NE(dictionary.FindAttribute("VALSOU"), nullptr);
}

// One stream that must be refused, with the label printed when an expectation fails and the error
// the loader has to report.
struct MalformedDictionary {
    const char* what;
    std::vector<uint8_t> bytes;
    DictionaryLoadError reason;
};

std::vector<MalformedDictionary> MalformedDictionaries()
{
    std::vector<MalformedDictionary> cases;
    // The base for the patched cases has 61 bytes: the header of 16, a class record of 4 + 18 and
    // an attribute record of 4 + 19.
    std::vector<uint8_t> good = StreamOf({ClassBody(42, "DEPARE")}, {AttributeBody(179, "VALSOU")});

    std::vector<uint8_t> magic = good;
    magic[2] = 'X';
    cases.push_back({"wrong magic", magic, DictionaryLoadError::BadMagic});
    // Eight bytes hold the magic and the version but neither count, so the stream ends inside the
    // header.
    cases.push_back(
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), DictionaryLoadError::ShortHeader});
    // Acronym and code are separate keys: within a group, repeating either one is refused even
    // when the other differs.
    cases.push_back({"duplicate class acronym", StreamOf({ClassBody(42, "DEPARE"), ClassBody(43, "DEPARE")}, {}),
                     DictionaryLoadError::DuplicateEntry});
    cases.push_back({"duplicate class code", StreamOf({ClassBody(42, "DEPARE"), ClassBody(42, "DEPCNT")}, {}),
                     DictionaryLoadError::DuplicateEntry});
    cases.push_back({"duplicate attribute acronym",
                     StreamOf({}, {AttributeBody(1, "VALSOU"), AttributeBody(2, "VALSOU")}),
                     DictionaryLoadError::DuplicateEntry});
    cases.push_back({"duplicate attribute code", StreamOf({}, {AttributeBody(1, "AGENCY"), AttributeBody(1, "VALSOU")}),
                     DictionaryLoadError::DuplicateEntry});

    // A hand-written header announcing one class and no attributes. The length appended next is
    // then the first thing the loader reads after it.
    std::vector<uint8_t> zeroLength = {'D', 'I', 'C', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    AppendI32(zeroLength, 0);
    cases.push_back({"record length 0", zeroLength, DictionaryLoadError::BadRecordLength});
    std::vector<uint8_t> hugeLength = {'D', 'I', 'C', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    AppendI32(hugeLength, 0x100001);
    // The stream really holds the 1048577 bytes it claims, so the length limit is what refuses it.
    // Without this the case could just as well fail as truncated.
    hugeLength.resize(hugeLength.size() + 0x100001, 0);
    cases.push_back({"record length above 1048576", hugeLength, DictionaryLoadError::BadRecordLength});
    std::vector<uint8_t> beyond = good;
    // Only the low byte of the length changes, from 18 to 200. That is far below the limit, but
    // only 41 bytes follow the prefix, hence Truncated and not BadRecordLength.
    beyond[16] = 200;  // the first record claims more bytes than the stream holds
    cases.push_back({"record length beyond the data", beyond, DictionaryLoadError::Truncated});

    std::vector<uint8_t> shortBody = ClassBody(42, "DEPARE");
    // Eight bytes keep the code, category, flags and the acronym's count. StreamOf then writes a
    // matching length of 8, so the record fits the stream and only its fields overrun it.
    shortBody.resize(8);  // the acronym's count says 6 bytes, the record holds 0
    cases.push_back({"fields beyond the record", StreamOf({shortBody}, {}), DictionaryLoadError::MalformedRecord});
    return cases;
}

TEST(S57Dictionary, MalformedStreamsFailAndLeaveItEmpty)
{
    for (const MalformedDictionary& malformed : MalformedDictionaries()) {
        S57Dictionary dictionary;
        // Loading good data first shows that a failed load discards what was there, instead of
        // merely adding nothing to an empty dictionary.
        ASSERT_TRUE(LoadBytes(dictionary, TestSupport::FixtureDictionaryBytes()));
        EXPECT_FALSE(LoadBytes(dictionary, malformed.bytes)) << malformed.what;
        EXPECT_EQ(dictionary.LastLoadError(), malformed.reason) << malformed.what;
        EXPECT_TRUE(dictionary.ObjectClasses().empty()) << malformed.what;
        EXPECT_TRUE(dictionary.Attributes().empty()) << malformed.what;
        // DEPARE and AGENCY are both in the fixture, so these two lookups would still succeed if
        // only the lists were emptied.
        EXPECT_EQ(dictionary.ObjectClassCode("DEPARE"), 0) << malformed.what;
        EXPECT_EQ(dictionary.FindAttribute("AGENCY"), nullptr) << malformed.what;
    }
}

TEST(S57Dictionary, AbsentOrClosedReaderChangesNothing)
{
    S57Dictionary dictionary;
    ASSERT_TRUE(LoadBytes(dictionary, TestSupport::FixtureDictionaryBytes()));
    EXPECT_FALSE(dictionary.Load(nullptr));
    EXPECT_EQ(dictionary.LastLoadError(), DictionaryLoadError::NoReader);
    // A reader that never opened a file counts as no reader. Unlike a malformed stream, this keeps
    // the earlier contents, as the last lookup shows.
    FileReader closed;
    EXPECT_FALSE(dictionary.Load(&closed));
    EXPECT_EQ(dictionary.LastLoadError(), DictionaryLoadError::NoReader);
    EXPECT_EQ(dictionary.ObjectClassCode("DEPARE"), 42);
}

TEST(S57Dictionary, EveryTruncationFailsCleanly)
{
    std::vector<uint8_t> bytes = TestSupport::FixtureDictionaryBytes();
    // The full size is left out because it loads. A cut exactly between two records must fail too,
    // since the header's counts promise more.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        S57Dictionary dictionary;
        EXPECT_FALSE(LoadBytes(dictionary, cut)) << size;
        // The exact reason is not pinned, as it depends on whether the cut falls in the header, a
        // length or a body.
        EXPECT_NE(dictionary.LastLoadError(), DictionaryLoadError::None) << size;
        EXPECT_TRUE(dictionary.ObjectClasses().empty() && dictionary.Attributes().empty()) << size;
    }
}

TEST(S57DictionaryJson, RejectsMalformedDocuments)
{
    S57Dictionary dictionary;
    EXPECT_FALSE(S57DictionaryFromJson("not json", dictionary));
    EXPECT_FALSE(
        S57DictionaryFromJson(R"({"version": 1, "objectClasses": [{"code": 1}], "attributes": []})", dictionary));
    // Two complete classes that differ in code but share the acronym "A", so the uniqueness rule
    // holds for JSON as it does for bytes.
    EXPECT_FALSE(S57DictionaryFromJson(
        R"({"version": 1, "attributes": [],
            "objectClasses": [{"code": 1, "acronym": "A", "name": "", "flags": 0, "names": {}, "category": 0},
                              {"code": 2, "acronym": "A", "name": "", "flags": 0, "names": {}, "category": 0}]})",
        dictionary));
    EXPECT_TRUE(dictionary.ObjectClasses().empty());

    // Members of the wrong type: a string code, a fractional flag, a number as a name, names as an array.
    const char* const classes[] = {
        R"({"code": "1", "acronym": "A", "name": "", "flags": 0, "names": {}, "category": 0})",
        R"({"code": 1, "acronym": "A", "name": "", "flags": 0.5, "names": {}, "category": 0})",
        R"({"code": 1, "acronym": "A", "name": "", "flags": 0, "names": {"zh_CN": 7}, "category": 0})",
        R"({"code": 1, "acronym": "A", "name": "", "flags": 0, "names": [], "category": 0})",
        R"({"code": 1, "acronym": "A", "name": "", "flags": 0, "names": {}})",
    };
    // The last entry has no wrong type but lacks its category, so a missing member is refused like
    // a mistyped one.
    for (const char* objectClass : classes) {
        const std::string text =
            std::string(R"({"version": 1, "attributes": [], "objectClasses": [)") + objectClass + "]}";
        EXPECT_FALSE(S57DictionaryFromJson(text, dictionary)) << objectClass;
        EXPECT_TRUE(dictionary.ObjectClasses().empty()) << objectClass;
    }
    EXPECT_FALSE(S57DictionaryFromJson(R"({"version": "1", "objectClasses": [], "attributes": []})", dictionary));
    EXPECT_FALSE(S57DictionaryFromJson(R"({"version": 1, "objectClasses": {}, "attributes": []})", dictionary));

    // A text longer than its 16-bit byte count can describe is refused, not written cut short.
    std::string longName(70000, 'n');
    // The long text is tried once as the name and once as a localised name. A 16-bit count ends at
    // 65535; cut to that width, 70000 would become 4464.
    for (const std::string& field : {std::string(R"("name": ")") + longName + R"(", "names": {})",
                                     std::string(R"("name": "", "names": {"zh_CN": ")") + longName + R"("})"}) {
        std::string text = R"({"version": 1, "objectClasses": [], "attributes": [{"code": 1, "acronym": "A", )" +
                           field + R"(, "flags": 0, "attributeClass": 0, "valueType": 0}]})";
        EXPECT_FALSE(S57DictionaryFromJson(text, dictionary));
        EXPECT_TRUE(dictionary.Attributes().empty());
    }
}

// Texts that are not UTF-8 are written to the JSON form with each bad byte replaced by U+FFFD, never by an abort.
TEST(S57DictionaryJson, TextsThatAreNotUtf8AreReplacedWhenWritten)
{
    S57Dictionary dictionary;
    auto objectClass = std::make_unique<S57ObjectClass>();
    objectClass->code = 42;
    objectClass->acronym = "DEP\xFF";
    // The key ends in the first byte of a two-byte sequence, and the value is a three-byte
    // sequence without its last byte. Broken sequences are thus covered as well as 0xFF, which
    // UTF-8 never uses.
    objectClass->localisedNames["zh\xC3"] = "\xE6\xB7";
    ASSERT_TRUE(dictionary.AddObjectClass(std::move(objectClass)));
    const std::string text = S57DictionaryToJson(dictionary);
    EXPECT_NE(text.find("DEP\xEF\xBF\xBD"), std::string::npos);
    S57Dictionary again;
    ASSERT_TRUE(S57DictionaryFromJson(text, again));
    // The replacement cannot be undone: after reading back, the class is found under the acronym
    // holding U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(again.ObjectClassCode("DEP\xEF\xBF\xBD"), 42);
}

// Numbers that do not fit their field exactly are format failures: the version, codes and flags are never cut
// to a width or converted from a fraction.
TEST(S57DictionaryJson, RejectsNumbersOutsideTheirFields)
{
    // Numbers are passed as text so that spellings such as 1e300 and 3e10 reach the parser exactly
    // as written.
    const auto document = [](const std::string& version, const std::string& code, const std::string& flags,
                             const std::string& category) {
        return R"({"version": )" + version + R"(, "attributes": [], "objectClasses": [{"code": )" + code +
               R"(, "acronym": "DEPARE", "name": "", "flags": )" + flags + R"(, "names": {}, "category": )" + category +
               "}]}";
    };
    struct Case {
        const char* version;
        const char* code;
        const char* flags;
        const char* category;
    };
    // A row breaks one field and keeps the other three valid. Several values would look harmless
    // if cut: 4294967297 is 2^32 + 1 and would become version 1, and 256 would become 0 in a byte.
    // 3e10 and 30000000000 are the same number in floating and integer form.
    const Case refused[] = {
        {"1e300", "42", "0", "0"}, {"20170405.5", "42", "0", "0"}, {"4294967297", "42", "0", "0"},
        {"1", "3e10", "0", "0"},   {"1", "30000000000", "0", "0"}, {"1", "-2147483649", "0", "0"},
        {"1", "42", "256", "0"},   {"1", "42", "-1", "0"},         {"1", "42", "1e300", "0"},
        {"1", "42", "0", "256"},   {"1", "42", "0", "-1"},
    };
    S57Dictionary dictionary;
    for (const Case& c : refused) {
        const std::string text = document(c.version, c.code, c.flags, c.category);
        EXPECT_FALSE(S57DictionaryFromJson(text, dictionary)) << text;
        EXPECT_TRUE(dictionary.ObjectClasses().empty()) << text;
    }
    for (const char* attribute : {R"("attributeClass": 256, "valueType": 0)", R"("attributeClass": 0, "valueType": -1)",
                                  R"("attributeClass": 0, "valueType": 1.5)"}) {
        const std::string text = std::string(R"({"version": 1, "objectClasses": [], "attributes": [{"code": 1, )") +
                                 R"("acronym": "A", "name": "", "flags": 0, "names": {}, )" + attribute + "}]}";
        EXPECT_FALSE(S57DictionaryFromJson(text, dictionary)) << text;
        EXPECT_TRUE(dictionary.Attributes().empty()) << text;
    }
    // The upper bounds themselves are accepted: 2147483647 for a 32-bit code and 255 for a byte of
    // flags.
    ASSERT_TRUE(S57DictionaryFromJson(document("20170405", "2147483647", "255", "3"), dictionary));
    EXPECT_EQ(dictionary.Version(), 20170405);
    ASSERT_EQ(dictionary.ObjectClasses().size(), 1u);
    EXPECT_EQ(dictionary.ObjectClasses()[0]->code, INT32_MAX);
    EXPECT_EQ(dictionary.ObjectClasses()[0]->flags, 255);
}

}  // namespace
}  // namespace Velkor
