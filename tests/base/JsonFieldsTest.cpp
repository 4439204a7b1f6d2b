/*
 * Checks the JSON readers against one shared, read-only document whose members cover the cases
 * that matter: wrong types, missing names, null, negative numbers and values too wide for the
 * output. A test typically walks a table of member names, sets the output to a marker such as 77
 * or "default", calls the reader and compares, so an output left alone can be told from one that
 * was written. Two rules for integers stand side by side: the plain readers keep the low bits of a
 * number that is too wide, while the exact ones refuse it. Floating-point numbers are refused by
 * both, even when whole.
 */
#include "base/JsonFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velkor {
namespace {

// The numbers are picked for their bit patterns: "wide" is 2^32 + 5, so a cut to 32 bits leaves 5,
// and "big" is 2^64 - 1, the largest value the parser still keeps as an integer. Several tables
// depend on these values, so a change here must be carried into each of them.
const nlohmann::json& Document()
{
    // Parsed on the first call and then shared; a syntax error in the text would throw from that
    // call.
    static const nlohmann::json document = nlohmann::json::parse(R"({
        "three": 3, "minusOne": -1, "half": 1.5, "text": "Yangshan", "null": null, "flag": true,
        "big": 18446744073709551615, "wide": 4294967301, "object": {"three": 3},
        "names": ["north", 1, "south", null, ["nested"]],
        "red": [255, 0, 0], "redHalf": [255, 0, 0, 128], "negativeAlpha": [255, 0, 0, -1], "short": [255, 0],
        "long": [1, 2, 3, 4, 5], "over": [300, 0, 0], "negativeRed": [-1, 0, 0], "floatGreen": [0, 1.0, 0],
        "textBlue": [0, 0, "0"], "mixed": [16, 32, 64, 0]
    })");
    return document;
}

// Members that must leave an output untouched whatever the reader.
const char* const kNeverAnything[] = {"missing", "null", "flag", "object"};

TEST(JsonFields, UnsignedReader)
{
    struct Case {
        const char* name;
        uint32_t expected;
    };
    // A negative number wraps modulo 2^32, so -1 gives 4294967295, the same result as the low half
    // of "big".
    const Case cases[] = {
        {"three", 3},         {"minusOne", 4294967295u},
        {"big", 4294967295u},                // the low 32 bits
        {"wide", 5},          {"half", 77},  // floating point: unchanged
        {"text", 77},         {"names", 77},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so that a value written by an earlier case cannot be taken for
        // the marker.
        uint32_t out = 77;
        JsonGetUInt(Document(), c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // "flag" is in this list because a boolean must not be read as 0 or 1.
    for (const char* name : kNeverAnything) {
        uint32_t out = 77;
        JsonGetUInt(Document(), name, out);
        EXPECT_EQ(out, 77u) << name;
    }
}

TEST(JsonFields, Int64Reader)
{
    struct Case {
        const char* name;
        int64_t expected;
    };
    // "wide" fits in 64 bits and comes through whole here, unlike in the unsigned reader. "big"
    // has all 64 bits set, which reads as -1 in a signed variable.
    const Case cases[] = {
        {"three", 3},         {"minusOne", -1}, {"big", -1} /* the bit pattern */,
        {"wide", 4294967301}, {"half", 77},     {"text", 77},
    };
    for (const Case& c : cases) {
        int64_t out = 77;
        JsonGetInt64(Document(), c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    for (const char* name : kNeverAnything) {
        int64_t out = 77;
        JsonGetInt64(Document(), name, out);
        EXPECT_EQ(out, 77) << name;
    }
}

TEST(JsonFields, AnyNumberReader)
{
    struct Case {
        const char* name;
        float expected;
    };
    // The one numeric reader so far that takes 1.5. A float has 24 significant bits, so 2^64 - 1
    // rounds to 2^64, and the expected literal rounds the same way.
    const Case cases[] = {
        {"three", 3.0f}, {"minusOne", -1.0f}, {"half", 1.5f}, {"big", 18446744073709551615.0f}, {"text", 77.0f}};
    for (const Case& c : cases) {
        float out = 77.0f;
        JsonGetAnyNumber(Document(), c.name, out);
        EXPECT_FLOAT_EQ(out, c.expected) << c.name;
    }
    for (const char* name : kNeverAnything) {
        float out = 77.0f;
        JsonGetAnyNumber(Document(), name, out);
        EXPECT_EQ(out, 77.0f) << name;
    }
}

TEST(JsonFields, DoubleAndBooleanReaders)
{
    struct Case {
        const char* name;
        bool found;
        double expected;
    };
    // The result and the output are checked together: false must come with the marker 77 intact.
    // 4294967301 is below 2^53, so a double holds it exactly.
    const Case numbers[] = {{"three", true, 3.0},         {"minusOne", true, -1.0}, {"half", true, 1.5},
                            {"wide", true, 4294967301.0}, {"text", false, 77.0},    {"flag", false, 77.0},
                            {"null", false, 77.0},        {"missing", false, 77.0}, {"object", false, 77.0}};
    for (const Case& c : numbers) {
        double out = 77.0;
        EXPECT_EQ(JsonGetDouble(Document(), c.name, out), c.found) << c.name;
        EXPECT_DOUBLE_EQ(out, c.expected) << c.name;
    }
    bool flag = false;
    EXPECT_TRUE(JsonGetBool(Document(), "flag", flag));
    EXPECT_TRUE(flag);
    // A number is not taken for a truth value: "three" is refused, not read as true.
    for (const char* name : {"three", "text", "null", "missing", "object"}) {
        bool out = false;
        EXPECT_FALSE(JsonGetBool(Document(), name, out)) << name;
        EXPECT_FALSE(out) << name;
    }
}

TEST(JsonFields, StringReaders)
{
    std::string text = "default";
    JsonGetString(Document(), "text", text);
    EXPECT_EQ(text, "Yangshan");
    for (const char* name : {"three", "names", "missing", "null", "flag", "object"}) {
        std::string out = "default";
        JsonGetString(Document(), name, out);
        EXPECT_EQ(out, "default") << name;
    }

    // String elements are appended in order; numbers, null and nested arrays are skipped.
    std::vector<std::string> names = {"kept"};
    JsonGetStringArray(Document(), "names", names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "north", "south"}));
    // A lone string is not treated as a list of one element, so "text" adds nothing.
    for (const char* name : {"text", "three", "missing", "object"}) {
        std::vector<std::string> out = {"kept"};
        JsonGetStringArray(Document(), name, out);
        EXPECT_EQ(out, (std::vector<std::string>{"kept"})) << name;
    }
}

TEST(JsonFields, ColourReader)
{
    // Differs from every colour expected below, so an unchanged output cannot pass for a decoded
    // one.
    constexpr uint32_t kUnchanged = 0x12345678;
    struct Case {
        const char* name;
        uint32_t expected;
    };
    // Red fills the lowest byte and alpha the highest: 16, 32, 64, 0 gives 0x10 + 0x2000 +
    // 0x400000 = 0x00402010. With three elements alpha becomes 255. A negative red is cut to 8
    // bits, but a negative alpha rejects the whole colour, as does any length other than three or
    // four or an element that is not an integer.
    const Case cases[] = {
        {"red", 4278190335u},                                   // red 255, alpha 255
        {"redHalf", 0x800000FFu},                               // alpha 128
        {"over", 0xFF00002Cu},                                  // 300 cut to 8 bits is 44
        {"negativeRed", 0xFF0000FFu},  {"mixed", 0x00402010u},  // bytes in memory order red, green, blue, alpha
        {"negativeAlpha", kUnchanged}, {"short", kUnchanged},  {"long", kUnchanged},    {"floatGreen", kUnchanged},
        {"textBlue", kUnchanged},      {"three", kUnchanged},  {"missing", kUnchanged}, {"null", kUnchanged},
    };
    for (const Case& c : cases) {
        uint32_t out = kUnchanged;
        JsonGetColor(Document(), c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(JsonFields, ReadersSayWhetherTheMemberWasThereWithItsType)
{
    struct Case {
        const char* name;
        bool integer;  // JsonGetUInt, JsonGetInt64, JsonGetInteger
        bool number;   // JsonGetAnyNumber
        bool text;     // JsonGetString
        bool texts;    // JsonGetStringArray
        bool colour;   // JsonGetColor
    };
    // For the string list the result tells only that the member is an array: "red" holds no string
    // at all and still gives true. The colour reader also looks at the length and the elements, so
    // "short" and "textBlue" are true for one and false for the other.
    const Case cases[] = {
        {"three", true, true, false, false, false},     {"minusOne", true, true, false, false, false},
        {"half", false, true, false, false, false},     {"text", false, false, true, false, false},
        {"names", false, false, false, true, false},    {"red", false, false, false, true, true},
        {"short", false, false, false, true, false},    {"textBlue", false, false, false, true, false},
        {"missing", false, false, false, false, false}, {"null", false, false, false, false, false},
        {"flag", false, false, false, false, false},    {"object", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        uint32_t number = 0;
        int64_t wide = 0;
        int16_t narrow = 0;
        float real = 0;
        std::string text;
        std::vector<std::string> texts;
        uint32_t colour = 0;
        EXPECT_EQ(JsonGetUInt(Document(), c.name, number), c.integer) << c.name;
        EXPECT_EQ(JsonGetInt64(Document(), c.name, wide), c.integer) << c.name;
        EXPECT_EQ(JsonGetInteger(Document(), c.name, narrow), c.integer) << c.name;
        EXPECT_EQ(JsonGetAnyNumber(Document(), c.name, real), c.number) << c.name;
        EXPECT_EQ(JsonGetString(Document(), c.name, text), c.text) << c.name;
        EXPECT_EQ(JsonGetStringArray(Document(), c.name, texts), c.texts) << c.name;
        EXPECT_EQ(JsonGetColor(Document(), c.name, colour), c.colour) << c.name;
    }
}

TEST(JsonFields, IntegersAreCutToTheVariable)
{
    uint8_t byte = 7;
    EXPECT_FALSE(JsonGetInteger(Document(), "over", byte));  // an array is no integer
    EXPECT_EQ(byte, 7);
    // The JsonRead functions take the value itself instead of an object and a name. 300 - 256 =
    // 44.
    EXPECT_TRUE(JsonReadInteger(nlohmann::json(300), byte));
    EXPECT_EQ(byte, 44);  // the low 8 bits
    int16_t narrow = 0;
    EXPECT_TRUE(JsonGetInteger(Document(), "minusOne", narrow));
    EXPECT_EQ(narrow, -1);
    int32_t wide = 0;
    EXPECT_TRUE(JsonGetInteger(Document(), "wide", wide));
    EXPECT_EQ(wide, 5);  // 4294967301 cut to 32 bits
    // 1.0 is whole but stored as floating point, and "5" is a string; neither is converted, and
    // the 5 from "wide" stays.
    EXPECT_FALSE(JsonReadInteger(nlohmann::json(1.0), wide));
    EXPECT_FALSE(JsonReadInteger(nlohmann::json("5"), wide));
    EXPECT_EQ(wide, 5);

    std::string text = "kept";
    EXPECT_FALSE(JsonReadString(nlohmann::json(5), text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(JsonReadString(nlohmann::json("north"), text));
    EXPECT_EQ(text, "north");

    // The find functions check the kind as well as the name: a member of the other kind gives a
    // null pointer, just like a missing one.
    EXPECT_NE(JsonFindArray(Document(), "names"), nullptr);
    EXPECT_EQ(JsonFindArray(Document(), "object"), nullptr);
    EXPECT_NE(JsonFindObject(Document(), "object"), nullptr);
    EXPECT_EQ(JsonFindObject(Document(), "names"), nullptr);
    // A name is not used as an index, so "0" finds nothing in an array.
    EXPECT_EQ(JsonFindMember(nlohmann::json::array({1}), "0"), nullptr);
}

TEST(JsonFields, ExactIntegersMustFitTheVariable)
{
    struct Case {
        const char* text;
        bool fitsInt32;
        bool fitsUInt8;
    };
    // The rows sit on both sides of each limit: 255 and 256 for uint8_t, 2^31 - 1 and 2^31, -2^31
    // and -2^31 - 1 for int32_t. 2^64 - 1 must be refused, where a cut would have turned it into
    // -1. 3e10 and 1e300 parse as floating point, so their type alone rules them out.
    const Case cases[] = {
        {"0", true, true},
        {"255", true, true},
        {"256", true, false},
        {"-1", true, false},
        {"2147483647", true, false},
        {"2147483648", false, false},
        {"-2147483648", true, false},
        {"-2147483649", false, false},
        {"18446744073709551615", false, false},
        {"1e300", false, false},
        {"3e10", false, false},
        {"1.0", false, false},
        {"0.5", false, false},
        {"\"1\"", false, false},
        {"null", false, false},
    };
    for (const Case& c : cases) {
        const nlohmann::json value = nlohmann::json::parse(c.text);
        int32_t wide = 77;
        uint8_t byte = 77;
        EXPECT_EQ(JsonReadExactInteger(value, wide), c.fitsInt32) << c.text;
        EXPECT_EQ(JsonReadExactInteger(value, byte), c.fitsUInt8) << c.text;
        if (c.fitsInt32) {
            EXPECT_EQ(wide, value.get<int64_t>()) << c.text;
        } else {
            // A refusal must leave the output as it was, without a partly converted value.
            EXPECT_EQ(wide, 77) << c.text;
        }
        if (!c.fitsUInt8) {
            EXPECT_EQ(byte, 77) << c.text;
        }
        // The nested braces build an object with the single member "n", so the lookup by name is
        // held to the same answers as the direct read.
        const nlohmann::json object = {{"n", value}};
        int32_t member = 77;
        EXPECT_EQ(JsonGetExactInteger(object, "n", member), c.fitsInt32) << c.text;
    }
}

TEST(JsonFields, ValuesThatAreNotObjectsAreLeftAlone)
{
    // The last value is a string equal to the name being asked for, which must not count as having
    // that member. In the array, the library's own access by name would throw, so the readers have
    // to check for an object first.
    for (const nlohmann::json& value :
         {nlohmann::json(), nlohmann::json::array({3, 4}), nlohmann::json(3), nlohmann::json("three")}) {
        uint32_t number = 77;
        int64_t wide = 77;
        float real = 77.0f;
        std::string text = "default";
        std::vector<std::string> texts;
        uint32_t colour = 77;
        JsonGetUInt(value, "three", number);
        JsonGetInt64(value, "three", wide);
        JsonGetAnyNumber(value, "three", real);
        JsonGetString(value, "three", text);
        JsonGetStringArray(value, "three", texts);
        JsonGetColor(value, "three", colour);
        EXPECT_EQ(number, 77u);
        EXPECT_EQ(wide, 77);
        EXPECT_EQ(real, 77.0f);
        EXPECT_EQ(text, "default");
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(colour, 77u);
    }
    // The member of a nested object is not looked for at the top.
    uint32_t number = 77;
    // Indexing a const document by name requires that the member exists, so "object" must stay in
    // the text above.
    JsonGetUInt(Document()["object"], "three", number);
    EXPECT_EQ(number, 3u);
}

}  // namespace
}  // namespace Velkor
