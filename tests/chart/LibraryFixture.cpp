/*
 * Builds the small presentation library and S-57 dictionary that chart tests share, each both as
 * an object and as written bytes. The library is parsed from one JSON text, while the dictionary
 * is put together in code. The byte functions run a freshly made object through the matching
 * writer, so they depend on the object functions succeeding. A failed step is reported as a gtest
 * expectation, and the object is still returned.
 */
#include "tests/chart/LibraryFixture.h"

#include <gtest/gtest.h>

namespace Velkor::TestSupport {

// Strokes refer to symbols by name, so renaming BOYCAR01 or ACHARE90 also means changing CALLER01
// and ACHARE51. Each palette lists four colours, as many as there are tokens. DIAMOND1 covers a
// pattern with no strokes.
const char kFixtureLibraryJson[] = R"({
 "version": 20170405,
 "tokens": ["NODTA", "CHBLK", "CHMGD", "CHMGF"],
 "palettes": [
  {"key": 0, "colors": [[171, 192, 177], [0, 0, 0], [197, 69, 195], [211, 166, 233]]},
  {"key": 1, "colors": [[56, 61, 55], [7, 7, 7], [72, 24, 70], [91, 71, 99]]},
  {"key": 2, "colors": [[7, 7, 7], [1, 1, 1], [16, 6, 16], [20, 15, 22]]}
 ],
 "symbols": [
  {"name": "ACHARE90", "pivot": "1000,1000", "strokes": [
   {"pen": "255,CHMGD,1", "path": "E850,850,1150,1150;M1000,1150;L1000,1600;M812,1225;L1188,1225;M1000,1600;A625,1350,400,0,0"}]},
  {"name": "BOYCAR01", "pivot": "0,0", "strokes": [
   {"pen": "200,CHBLK,2,2,1", "brush": "128,CHMGF", "path": "M-100,-200;L100,-200,0,100;Z"}]},
  {"name": "CALLER01", "pivot": "50,50", "strokes": [
   {"brush": "255,CHBLK", "path": "M0,0;L10,10"},
   {"at": "500,600", "symbolName": "BOYCAR01"}]}
 ],
 "linestyles": [
  {"name": "ACHARE51", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "M0,0;L1000,0"},
   {"at": "300,0", "symbolName": "BOYCAR01"},
   {"at": "700,0", "symbolName": "ACHARE90"}]}
 ],
 "patterns": [
  {"name": "AIRARE02", "pivot": "1904,1468", "fillType": 1, "spaceType": 0,
   "horzMin": 2000, "horzMax": 10000, "vertMin": 2000, "vertMax": 10000,
   "strokes": [{"pen": "255,CHMGD,1", "path": "M1904,1468;L2000,1500"}]},
  {"name": "DIAMOND1", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 0, "horzMax": 0, "vertMin": 0, "vertMax": 0, "strokes": []}
 ]
})";

std::unique_ptr<PresentationLibrary> MakeFixtureLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(PresentationLibraryFromJson(kFixtureLibraryJson, *library));
    return library;
}

std::vector<uint8_t> FixtureLibraryBytes()
{
    return WritePresentationLibrary(*MakeFixtureLibrary());
}

std::unique_ptr<S57Dictionary> MakeFixtureDictionary()
{
    auto dictionary = std::make_unique<S57Dictionary>();
    dictionary->SetVersion(20170405);
    // Flags and the localised name are the same for each class; the test data varies only in code,
    // category and the two names.
    auto addClass = [&](int32_t code, uint8_t category, const char* acronym, const char* name) {
        auto objectClass = std::make_unique<S57ObjectClass>();
        objectClass->code = code;
        objectClass->category = category;
        objectClass->flags = 1;
        objectClass->acronym = acronym;
        objectClass->name = name;
        objectClass->localisedNames["zh_CN"] = "名称";
        EXPECT_TRUE(dictionary->AddObjectClass(std::move(objectClass)));
    };
    auto addAttribute = [&](int32_t code, uint8_t attributeClass, uint8_t valueType, const char* acronym) {
        auto attribute = std::make_unique<S57Attribute>();
        attribute->code = code;
        attribute->attributeClass = attributeClass;
        attribute->valueType = valueType;
        attribute->flags = 8;
        attribute->acronym = acronym;
        attribute->name = acronym;
        EXPECT_TRUE(dictionary->AddAttribute(std::move(attribute)));
    };
    // Code 1 is used again by the attribute AGENCY below, and both adds must succeed: classes and
    // attributes are numbered apart.
    addClass(1, 0, "ADMARE", "Administration Area (Named)");
    addClass(42, 0, "DEPARE", "Depth area");
    addClass(300, 1, "M_ACCY", "Accuracy of data");
    addAttribute(1, 0, 0, "AGENCY");
    addAttribute(179, 0, 2, "VALSOU");
    addAttribute(402, 2, 0, "QUAPOS");
    return dictionary;
}

std::vector<uint8_t> FixtureDictionaryBytes()
{
    return WriteS57Dictionary(*MakeFixtureDictionary());
}

}  // namespace Velkor::TestSupport
