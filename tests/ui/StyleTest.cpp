// Style keys read and written in a view's JSON style, and the resolution of text and size values.
#include <limits>

#include <gtest/gtest.h>

#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"
#include "ui/uiStyle.h"
#include "ui/uiValues.h"

namespace Velkor {
namespace {

using nlohmann::json;

// Makes a style object with a single key. Passing nullptr stores a JSON null under the key, which
// is a different case from a style that lacks the key.
json WithKey(std::string_view key, json value)
{
    json style = json::object();
    style[std::string(key)] = std::move(value);
    return style;
}

// Numbers count as set when they differ from zero by more than a tiny tolerance, which lies
// between 0.0000009 and 0.0001 by these cases; the sign does not matter. A string is set when it
// is not empty, so even "0" gives true. Null, containers, a missing key and a style that is not an
// object give false without an error.
TEST(StyleTest, FlagReadsEveryKindOfValue)
{
    const std::string key(kStyleModeless);
    struct FlagCase {
        const char* name;
        json style;
        bool expected;
    } cases[] = {
        {"true", WithKey(key, true), true},
        {"false", WithKey(key, false), false},
        {"integer 2", WithKey(key, 2), true},
        {"integer -1", WithKey(key, -1), true},
        {"integer 0", WithKey(key, 0), false},
        {"unsigned 7", WithKey(key, 7u), true},
        {"float 0.5", WithKey(key, 0.5), true},
        {"float -0.0001", WithKey(key, -0.0001), true},
        {"float 0.0000005", WithKey(key, 0.0000005), false},
        {"float -0.0000009", WithKey(key, -0.0000009), false},
        {"string \"0\"", WithKey(key, "0"), true},
        {"empty string", WithKey(key, ""), false},
        {"null", WithKey(key, nullptr), false},
        {"object", WithKey(key, json::object({{"a", 1}})), false},
        {"array", WithKey(key, json::array({1})), false},
        {"missing key", WithKey("other", true), false},
        {"style that is an array", json::array({true}), false},
        {"style that is null", json(), false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StyleGetFlag(c.style, key), c.expected);
    }
}

// Values end up as a 32-bit word. Fractions are cut towards zero before a negative number wraps,
// so -2.7 becomes -2 and then 0xFFFFFFFE. Strings are read as signed decimal numbers up to the
// first character that does not fit, and saturate at the signed limits. The found flag tells
// whether the key holds a usable kind of value, not whether the text was a number: "red" gives 0
// and found.
TEST(StyleTest, ColourReadsEveryKindOfValue)
{
    const std::string key(kStyleMaskColor);
    struct ColourCase {
        const char* name;
        json style;
        uint32_t expected;
        bool found;
    } cases[] = {
        {"unsigned word", WithKey(key, 0x800000FFu), 0x800000FF, true},
        {"negative integer", WithKey(key, -1), 0xFFFFFFFF, true},
        {"float truncated", WithKey(key, 255.9), 255, true},
        {"negative float truncated", WithKey(key, -2.7), 0xFFFFFFFE, true},
        {"true", WithKey(key, true), 1, true},
        {"false", WithKey(key, false), 0, true},
        {"decimal string with blanks and sign", WithKey(key, "  +1234xyz"), 1234, true},
        {"string beyond the 32-bit range saturates", WithKey(key, "99999999999"), 0x7FFFFFFF, true},
        {"negative string beyond the range saturates", WithKey(key, "-99999999999"), 0x80000000, true},
        {"string without digits", WithKey(key, "red"), 0, true},
        {"null", WithKey(key, nullptr), 0, false},
        {"array", WithKey(key, json::array({1})), 0, false},
        {"missing key", WithKey("other", 5), 0, false},
        {"style that is a string", json("x"), 0, false},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite of the expected result shows that the function sets the flag
        // itself, also when it finds nothing.
        bool found = !c.found;
        EXPECT_EQ(StyleGetColor(c.style, found), c.expected);
        EXPECT_EQ(found, c.found);
    }
}

TEST(StyleTest, SetMaskColourMakesAnObjectOfNullAndRefusesOtherKinds)
{
    // A default-constructed json is null, which stands for a view that has no style yet.
    json style;
    EXPECT_TRUE(StyleSetMaskColor(style, 0xD0303030));
    EXPECT_TRUE(style.is_object());
    // The value is above the signed 32-bit maximum, so it has to be stored as unsigned to stay a
    // positive number in the JSON.
    EXPECT_TRUE(style[std::string(kStyleMaskColor)].is_number_unsigned());
    bool found = false;
    EXPECT_EQ(StyleGetColor(style, found), 0xD0303030u);

    json array = json::array({1, 2});
    EXPECT_FALSE(StyleSetMaskColor(array, 1));
    // A refused write must leave the style as it was, not just return false.
    EXPECT_EQ(array, json::array({1, 2}));
}

TEST(StyleTest, RemoveOutClickToCloseSaysWhetherTheKeyWasThere)
{
    json style = WithKey(kStyleOutClickToClose, true);
    EXPECT_TRUE(StyleRemoveOutClickToClose(style));
    EXPECT_FALSE(StyleGetFlag(style, kStyleOutClickToClose));
    // The second call finds the key gone and returns false, so the result tells whether this call
    // removed something. A style that is not an object is answered the same way.
    EXPECT_FALSE(StyleRemoveOutClickToClose(style));
    json notObject = 3;
    EXPECT_FALSE(StyleRemoveOutClickToClose(notObject));
}

TEST(StyleTest, ResolveTextLooksUpKeysStartingWithOneAt)
{
    uiRootPack root;
    // The table cases below depend on this default, since the root pack's language picks the
    // entry.
    EXPECT_EQ(root.language, "zh");
    struct TextCase {
        const char* name;
        uiTextValue value;
        bool withRoot;
        std::string expected;
    } cases[] = {
        {"plain text", std::string("航线"), true, "航线"},
        {"empty text", std::string(), true, ""},
        {"a key that is not in the table", std::string("@title"), true, ""},
        {"a doubled mark is not reduced", std::string("@@title"), true, "@@title"},
        {"a lone mark", std::string("@"), true, ""},
        {"a mark inside the text", std::string("a@b"), true, "a@b"},
        {"a key without a root pack", std::string("@greeting"), false, ""},
        {"a key in the table", std::string("@greeting"), true, "你好"},
        {"a provider's text", std::function<std::string()>([] { return std::string("@greeting"); }), true, "你好"},
        {"an empty provider", std::function<std::string()>(), true, ""},
    };
    // The table can be filled after the cases are built because a key is looked up only when
    // ResolveText runs. A provider's result goes through the same lookup, so its "@greeting" also
    // becomes the table text.
    TextTable()["greeting"]["zh"] = "你好";
    TextTable()["greeting"]["en"] = "hello";
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveText(c.value, c.withRoot ? &root : nullptr), c.expected);
    }
    // There is no fall-back to another language: the key exists in zh and en, yet de gives an
    // empty text.
    root.language = "de";
    EXPECT_EQ(ResolveText(std::string("@greeting"), &root), "");
    // The table is shared beyond this test, so its entries are removed before they can reach
    // another one.
    TextTable().clear();
}

// The scale is in millimetres per pixel, so 8 mm at 0.2 give 8 / 0.2 = 40 px. A callback is handed
// the scale and its result is taken as pixels without a further conversion: 1 / 0.2 = 5. An empty
// callback gives 0 instead of being called, which would throw.
TEST(StyleTest, ResolveSizeTurnsLengthsIntoPixels)
{
    struct SizeCase {
        const char* name;
        uiSizeValue value;
        float expected;
    } cases[] = {
        {"millimetres", uiLength::Mm(8), 40},
        {"pixels", uiLength::Px(8), 8},
        {"another unit counts as pixels", uiLength{static_cast<uiLengthUnit>(5), 8}, 8},
        {"callback of the scale", std::function<float(float)>([](float scale) { return 1 / scale; }), 5},
        {"empty callback", std::function<float(float)>(), 0},
        {"default value", uiSizeValue(), 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ResolveSize(c.value, 0.2f), c.expected);
    }
}

}  // namespace
}  // namespace Velkor
