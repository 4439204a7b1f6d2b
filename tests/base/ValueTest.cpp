/*
 * Checks a value holder that keeps one kind of content at a time and converts it to integer,
 * double or text on request. Small builders make one Value each through its setter, so that a
 * single table can hold every kind beside its four expected conversions. A second test follows one
 * object through changes of kind, clearing and a null blob.
 */
#include "base/Value.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

Value Int(int32_t v)
{
    Value value;
    value.SetInt(v);
    return value;
}
Value Int64(int64_t v)
{
    Value value;
    value.SetInt64(v);
    return value;
}
Value Double(double v)
{
    Value value;
    value.SetDouble(v);
    return value;
}
Value Text(std::string_view v)
{
    Value value;
    value.SetText(v);
    return value;
}
// A literal passed here ends at its first NUL, so blobs with zero bytes are built from a
// string_view with an explicit length.
Value Blob(std::string_view bytes)
{
    Value value;
    value.SetBlob(bytes.data(), bytes.size());
    return value;
}
Value Bool(bool v)
{
    Value value;
    value.SetBool(v);
    return value;
}

struct Conversion {
    const char* what;
    Value value;
    int32_t asInt;
    int64_t asInt64;
    double asDouble;
    std::string asText;
};

TEST(ValueTest, ConversionTable)
{
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    // Doubles round halves away from zero (2.5 to 3, -2.5 to -3) and stop at the integer limits,
    // while text "3.75" is cut to 3. An int64 keeps its low 32 bits as an int: 4294967297 is 2^32
    // + 1 and gives 1. A blob is read as a little-endian number only at the matching size, 4 bytes
    // for int and 8 for int64 and double: 01 00 00 80 is 0x80000001, or INT32_MIN + 1.
    const Conversion cases[] = {
        {"empty", Value(), 0, 0, 0.0, ""},
        {"int", Int(-7), -7, -7, -7.0, "-7"},
        {"int64 low bits", Int64(4294967297LL), 1, 4294967297LL, 4294967297.0, "4294967297"},
        {"int64 negative", Int64(-1), -1, -1, -1.0, "-1"},
        {"double 2.5", Double(2.5), 3, 3, 2.5, "2.5"},
        {"double -2.5", Double(-2.5), -3, -3, -2.5, "-2.5"},
        {"double 2.25", Double(2.25), 2, 2, 2.25, "2.25"},
        {"double 0.1", Double(0.1), 0, 0, 0.1, "0.1"},
        {"double large", Double(1234567.0), 1234567, 1234567, 1234567.0, "1.23457e+06"},
        {"double beyond int32", Double(1e12), INT32_MAX, 1000000000000LL, 1e12, "1e+12"},
        {"double below int64", Double(-1e300), INT32_MIN, INT64_MIN, -1e300, "-1e+300"},
        {"double nan", Double(kNan), 0, 0, kNan, "nan"},
        {"text number", Text("12abc"), 12, 12, 12.0, "12abc"},
        {"text blanks", Text("  -42 "), -42, -42, -42.0, "  -42 "},
        {"text decimal", Text("3.75"), 3, 3, 3.75, "3.75"},
        {"text letters", Text("abc"), 0, 0, 0.0, "abc"},
        {"text empty", Text(""), 0, 0, 0.0, ""},
        {"text huge", Text("99999999999"), INT32_MAX, 99999999999LL, 99999999999.0, "99999999999"},
        {"blob 4 bytes", Blob(std::string_view("\x01\x00\x00\x80", 4)), INT32_MIN + 1, 0, 0.0, "0X01000080"},
        {"blob 3 bytes", Blob("\x01\x02\x03"), 0, 0, 0.0, "0X010203"},
        {"blob 8 bytes", Blob(std::string_view("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)), 0, 0x3FF8000000000000LL, 1.5,
         "0X000000000000F83F"},
        {"blob two", Blob("\x0A\xFF"), 0, 0, 0.0, "0X0AFF"},
        {"blob empty", Blob(""), 0, 0, 0.0, ""},
        {"bool true", Bool(true), 1, 1, 1.0, "TRUE"},
        {"bool false", Bool(false), 0, 0, 0.0, "FALSE"},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.ToInt(), c.asInt);
        EXPECT_EQ(c.value.ToInt64(), c.asInt64);
        // NaN is unequal to itself, so an equality check would fail even on the right result.
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(c.value.ToDouble()));
        } else {
            EXPECT_DOUBLE_EQ(c.value.ToDouble(), c.asDouble);
        }
        EXPECT_EQ(c.value.ToText(), c.asText);
    }
}

TEST(ValueTest, KindsAndClear)
{
    Value value = Text("abc");
    EXPECT_EQ(value.Kind(), kFieldText);
    EXPECT_EQ(value.Bytes(), "abc");
    value.SetInt(5);
    EXPECT_EQ(value.Kind(), kFieldInt);
    // Bytes() must not return what an earlier kind left behind.
    EXPECT_EQ(value.Bytes(), "");  // the text is gone
    value = Blob("\x01\x02");
    EXPECT_EQ(value.Kind(), kFieldBlob);
    value.Clear();
    EXPECT_EQ(value.Kind(), kFieldEmpty);
    EXPECT_EQ(value.ToText(), "");
    EXPECT_EQ(value.ToInt64(), 0);
    // A null pointer gives an empty blob whatever length comes with it; the kind is still blob,
    // not empty.
    value.SetBlob(nullptr, 4);
    EXPECT_EQ(value.Kind(), kFieldBlob);
    EXPECT_EQ(value.Bytes(), "");
}

}  // namespace
}  // namespace Velkor
