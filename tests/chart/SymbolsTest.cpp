/*
 * Checks named sets of drawings (symbols, linestyles and patterns) in their byte and JSON forms,
 * and the boxes of drawings that call each other. DrawingRecord and SetOf build raw sets that
 * ReadSet feeds to a set object; ExpectRoundTrips takes a filled set through bytes, JSON and bytes
 * again. A set is read completely or ends up empty, so several tests read into a set that already
 * holds something. The box tests resolve calls by name in a library, where cycles and deep nesting
 * have to come to an end.
 */
#include "chart/Symbols.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/ByteCursor.h"
#include "chart/ByteReader.h"
#include "chart/PresentationLibrary.h"
#include "tests/chart/LibraryFixture.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using nlohmann::json;

// The reader exists only during the call. The parameter is a Symbols reference so that the
// round-trip helper can pass in the other kinds of set as well.
bool ReadSet(Symbols& set, const std::vector<uint8_t>& bytes)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return set.Read(reader);
}

// A set's binary form from raw drawing records.
std::vector<uint8_t> SetOf(const std::vector<std::vector<uint8_t>>& records)
{
    // A set is a 32-bit record count followed by records with a 32-bit length in front. The first
    // length is therefore at offset 4 and the first body at offset 8, which later tests patch or
    // cut.
    std::vector<uint8_t> out;
    AppendI32(out, static_cast<int32_t>(records.size()));
    for (const auto& record : records) {
        AppendI32(out, static_cast<int32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// A drawing with pivot (0, 0) and no strokes, so its last two bytes are the stroke count. "GOOD"
// gives 2 + 4 for the name, 4 for the pivot and 2 for the count, 12 bytes in all.
std::vector<uint8_t> DrawingRecord(const char* name)
{
    Symbol symbol;
    symbol.name = name;
    std::vector<uint8_t> bytes;
    symbol.WriteBytes(bytes);
    return bytes;
}

std::unique_ptr<Symbol> SymbolFromJson(const std::string& text)
{
    auto symbol = std::make_unique<Symbol>();
    // An expectation does not stop the test, so a symbol that failed to read is still returned and
    // the pointer is never null.
    EXPECT_TRUE(symbol->ReadJson(json::parse(text))) << text;
    return symbol;
}

// Being a template, this creates the same kind of set as the one passed in, so a pattern set is
// read back with its fill fields. A failing assertion leaves only this function; the calling test
// goes on with its next set.
template <typename Set>
void ExpectRoundTrips(const Set& original)
{
    std::vector<uint8_t> bytes;
    original.WriteBytes(bytes);
    Set fromBytes;
    ASSERT_TRUE(ReadSet(fromBytes, bytes));
    EXPECT_TRUE(fromBytes.Equals(original));

    json array;
    fromBytes.WriteJson(array);
    Set fromJson;
    ASSERT_TRUE(fromJson.ReadJson(array));
    EXPECT_TRUE(fromJson.Equals(original));
    std::vector<uint8_t> again;
    fromJson.WriteBytes(again);
    // Comparing bytes also catches a difference that Equals might overlook.
    EXPECT_EQ(again, bytes);
}

TEST(Symbols, AllThreeSetsRoundTripThroughBytesAndJson)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeFixtureLibrary();
    ASSERT_EQ(library->symbols.Count(), 3);
    ASSERT_EQ(library->linestyles.Count(), 1);
    ASSERT_EQ(library->patterns.Count(), 2);
    ExpectRoundTrips(library->symbols);
    ExpectRoundTrips(library->linestyles);
    ExpectRoundTrips(library->patterns);

    // The cast succeeds only if the pattern set created real Pattern objects; a plain Symbol would
    // have lost the fill fields checked below.
    const auto* airare = dynamic_cast<const Pattern*>(library->patterns.Find("AIRARE02"));
    ASSERT_NE(airare, nullptr);
    EXPECT_EQ(airare->fillType, 1);
    EXPECT_EQ(airare->horzMin, 2000);
    EXPECT_EQ(airare->horzMax, 10000);
    EXPECT_EQ(airare->vertMin, 2000);
    EXPECT_EQ(airare->vertMax, 10000);
    EXPECT_EQ(airare->pivotX, 1904);
    EXPECT_EQ(airare->pivotY, 1468);
    EXPECT_NE(dynamic_cast<const Linestyle*>(library->linestyles.At(0)), nullptr);
}

TEST(Symbols, WritesTheRecordLayout)
{
    Symbols set;
    auto symbol = std::make_unique<Symbol>();
    symbol->name = "AB";
    symbol->pivotX = -2;
    symbol->pivotY = 3;
    auto call = std::make_unique<SkSC>();
    call->symbolName = "C";
    symbol->strokes.push_back(std::move(call));
    ASSERT_TRUE(set.Add(std::move(symbol)));
    std::vector<uint8_t> bytes;
    set.WriteBytes(bytes);
    // The record length is 18: name 4, pivot 4, stroke count 2, and a call stroke of 8, made up of
    // its kind byte 2, its point and the counted name "C". The pivot -2 is stored as FE FF.
    const std::vector<uint8_t> expected = {1,    0, 0, 0, 18, 0, 0, 0, 2, 0, 'A', 'B', 0xFE,
                                           0xFF, 3, 0, 1, 0,  2, 0, 0, 0, 0, 1,   0,   'C'};
    EXPECT_EQ(bytes, expected);

    TestSupport::TempDir dir;
    std::string path = dir.Join("set.bin");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(set.Write(file));
    // Closing comes before the file is read back, since the bytes may still sit in the stream's
    // buffer.
    std::fclose(file);
    EXPECT_EQ(TestSupport::ReadWholeFile(path), std::string(expected.begin(), expected.end()));
    EXPECT_FALSE(set.Write(nullptr));
}

TEST(Symbols, LookUpByName)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeFixtureLibrary();
    EXPECT_EQ(library->symbols.IndexOf("BOYCAR01"), 1);
    EXPECT_EQ(library->symbols.Find("BOYCAR01"), library->symbols.At(1));
    EXPECT_EQ(library->symbols.IndexOf("boycar01"), -1);
    EXPECT_EQ(library->symbols.IndexOf("NOSUCH01"), -1);
    EXPECT_EQ(library->symbols.Find("NOSUCH01"), nullptr);
    // Index 3 is the first one past the end of three symbols; it gives null just as a negative
    // index does.
    EXPECT_EQ(library->symbols.At(3), nullptr);
    EXPECT_EQ(library->symbols.At(-1), nullptr);
    EXPECT_EQ(library->patterns.IndexOf("DIAMOND1"), 1);
}

TEST(Symbols, AnUnknownStrokeKindFailsTheWholeSet)
{
    std::vector<uint8_t> bad = DrawingRecord("BAD");
    // The low byte of the stroke count is set to 1, and the next line adds a kind byte that no
    // stroke has. SetOf measures the record afterwards, so its length is right and only the kind
    // can be at fault.
    bad[bad.size() - 2] = 1;  // one stroke
    bad.push_back(3);         // of kind 3
    Symbols set;
    ASSERT_TRUE(ReadSet(set, SetOf({DrawingRecord("GOOD")})));
    EXPECT_FALSE(ReadSet(set, SetOf({DrawingRecord("GOOD"), bad})));
    // GOOD was in the set before and also precedes the bad record in the stream, yet neither copy
    // survives.
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.IndexOf("GOOD"), -1);
}

TEST(Symbols, NamesAreUniqueWithinOneSet)
{
    Symbols symbols;
    EXPECT_FALSE(ReadSet(symbols, SetOf({DrawingRecord("DIAMOND1"), DrawingRecord("DIAMOND1")})));
    EXPECT_EQ(symbols.Count(), 0);
    // The pivots differ, so the name alone makes these two drawings clash.
    EXPECT_FALSE(symbols.ReadJson(json::parse(R"([{"name": "A", "pivot": "0,0", "strokes": []},
                                                   {"name": "A", "pivot": "1,1", "strokes": []}])")));
    EXPECT_EQ(symbols.Count(), 0);

    // The same name in two sets is fine.
    PresentationLibrary library;
    ASSERT_TRUE(library.symbols.Add(SymbolFromJson(R"({"name": "DIAMOND1", "pivot": "0,0", "strokes": []})")));
    auto pattern = std::make_unique<Pattern>();
    pattern->name = "DIAMOND1";
    EXPECT_TRUE(library.patterns.Add(std::move(pattern)));
}

TEST(Symbols, RecordsAreBoundedByTheirLength)
{
    Symbols set;
    std::vector<uint8_t> padded = DrawingRecord("PADDED");
    padded.insert(padded.end(), {1, 2, 3});
    EXPECT_TRUE(ReadSet(set, SetOf({padded, DrawingRecord("NEXT")})));
    // NEXT is found only if the reader goes by the record length and passes over the three extra
    // bytes.
    EXPECT_EQ(set.IndexOf("NEXT"), 1);

    std::vector<uint8_t> zero;
    AppendI32(zero, 1);
    AppendI32(zero, 0);
    EXPECT_FALSE(ReadSet(set, zero));
    std::vector<uint8_t> beyond = SetOf({DrawingRecord("LONG")});
    beyond[4] = 100;  // the record claims more bytes than follow
    EXPECT_FALSE(ReadSet(set, beyond));
    std::vector<uint8_t> tooShort = SetOf({DrawingRecord("SHORT")});
    tooShort[4] = 4;  // the record ends inside the drawing
    // The stream is cut to match the shortened length. The record therefore fits, but its 4 bytes
    // hold only the name's count of 5 and the letters "SH".
    tooShort.resize(8 + 4);
    EXPECT_FALSE(ReadSet(set, tooShort));
    std::vector<uint8_t> huge;
    AppendI32(huge, 1);
    // The largest signed 32-bit length with nothing behind it; it has to be refused without
    // reading past the data.
    AppendI32(huge, 0x7FFFFFFF);
    EXPECT_FALSE(ReadSet(set, huge));
    // The first read had left two drawings here, so the count also shows that the refused reads
    // emptied the set.
    EXPECT_EQ(set.Count(), 0);

    std::vector<uint8_t> negative;
    // A negative count means no records and is a success, unlike a bad record length.
    AppendI32(negative, -5);
    EXPECT_TRUE(ReadSet(set, negative));
    EXPECT_EQ(set.Count(), 0);
}

TEST(SymbolJson, PivotTexts)
{
    struct Case {
        const char* pivot;
        bool ok;
        int16_t x;
        int16_t y;
    };
    // Pieces are trimmed and empty ones dropped, so "12,,-34" still has two numbers, and "x" reads
    // as 0. Exactly two pieces are needed: one, three or none is refused.
    const Case cases[] = {
        {" 12 , -34 ", true, 12, -34}, {"12,,-34", true, 12, -34}, {"x,5", true, 0, 5},
        {"12", false, 0, 0},           {"1,2,3", false, 0, 0},     {"", false, 0, 0},
    };
    for (const Case& pivot : cases) {
        Symbol symbol;
        bool ok = symbol.ReadJson(json{{"name", "P"}, {"pivot", pivot.pivot}, {"strokes", json::array()}});
        EXPECT_EQ(ok, pivot.ok) << pivot.pivot;
        EXPECT_EQ(symbol.pivotX, pivot.x) << pivot.pivot;
        EXPECT_EQ(symbol.pivotY, pivot.y) << pivot.pivot;
        // The name itself was valid in these inputs, but a refused pivot leaves it empty too.
        EXPECT_EQ(symbol.name, pivot.ok ? "P" : "") << pivot.pivot;
    }
    Symbol symbol;
    // These refuse in turn a missing stroke list, a name that is no string, a stroke that is no
    // object and a stroke with a bad path.
    EXPECT_FALSE(symbol.ReadJson(json{{"name", "P"}, {"pivot", "1,2"}}));
    EXPECT_FALSE(symbol.ReadJson(json{{"name", 5}, {"pivot", "1,2"}, {"strokes", json::array()}}));
    EXPECT_FALSE(symbol.ReadJson(json{{"name", "P"}, {"pivot", "1,2"}, {"strokes", json::array({5})}}));
    EXPECT_FALSE(symbol.ReadJson(json{{"name", "P"}, {"pivot", "1,2"}, {"strokes", {{{"path", "M1"}}}}}));
    EXPECT_TRUE(symbol.name.empty());
    EXPECT_TRUE(symbol.strokes.empty());

    json written;
    Symbol negative;
    negative.name = "N";
    negative.pivotX = -5;
    negative.pivotY = 7;
    negative.WriteJson(written);
    EXPECT_EQ(written, (json{{"name", "N"}, {"pivot", "-5,7"}, {"strokes", json::array()}}));
}

TEST(SymbolJson, PatternFillParametersMustBeIntegers)
{
    json pattern = json::parse(R"({"name": "P", "pivot": "0,0", "strokes": [], "fillType": 1, "spaceType": 0,
                                   "horzMin": 70000, "horzMax": 10000, "vertMin": 2000, "vertMax": 10000})");
    Pattern read;
    ASSERT_TRUE(read.ReadJson(pattern));
    // An integer outside 16 bits is accepted and cut: 70000 - 65536 = 4464. Only a fraction or a
    // missing member fails the read.
    EXPECT_EQ(read.horzMin, 4464);

    pattern["horzMin"] = 2000.5;
    EXPECT_FALSE(read.ReadJson(pattern));
    // The read before had set the fill type to 1, so 0 shows that the failed read reset the
    // pattern.
    EXPECT_EQ(read.fillType, 0);
    EXPECT_TRUE(read.name.empty());
    // Puts a valid value back so that the missing vertMax is the only reason left for the next
    // failure.
    pattern["horzMin"] = 2000;
    pattern.erase("vertMax");
    EXPECT_FALSE(read.ReadJson(pattern));
}

TEST(Symbols, WriteJsonLeavesAnOutputThatIsNoArrayUnchanged)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeFixtureLibrary();
    json object = {{"a", 1}};
    library->symbols.WriteJson(object);
    EXPECT_EQ(object, (json{{"a", 1}}));
    json array = json::array({1});
    library->symbols.WriteJson(array);
    // Writing appends to an array that already has elements: one plus the three symbols makes
    // four.
    EXPECT_EQ(array.size(), 4u);
    EXPECT_FALSE(library->symbols.ReadJson(json::object()));
}

TEST(SymbolBoxes, UnionOfTheStrokesWithPens)
{
    std::unique_ptr<PresentationLibrary> library = TestSupport::MakeFixtureLibrary();
    // BOYCAR01: M-100,-200 L100,-200 0,100 with a pen of width 2 and a miter join: 200 beyond the points.
    EXPECT_EQ(library->symbols.Find("BOYCAR01")->BoundingBox(library.get()), (SymbolBox{-300, -400, 300, 300}));
    // CALLER01: a brush-only path (0,0)-(10,10) and BOYCAR01 (pivot 0,0) called at (500, 600).
    EXPECT_EQ(library->symbols.Find("CALLER01")->BoundingBox(library.get()), (SymbolBox{0, 0, 800, 900}));
    EXPECT_EQ(library->patterns.Find("DIAMOND1")->BoundingBox(library.get()), SymbolBox{});
    Symbol noStrokes;
    // The pivot is no drawn point, so it must not stretch the box of a drawing without strokes.
    noStrokes.pivotX = 500;
    noStrokes.pivotY = -500;
    EXPECT_EQ(noStrokes.BoundingBox(library.get()), SymbolBox{});
}

TEST(SymbolBoxes, CallCyclesMeasureNothing)
{
    PresentationLibrary library;
    ASSERT_TRUE(library.symbols.ReadJson(json::parse(R"([
        {"name": "SELF0001", "pivot": "0,0", "strokes": [
            {"brush": "255,CHBLK", "path": "M0,0;L10,10"}, {"at": "100,100", "symbolName": "SELF0001"}]},
        {"name": "PINGA001", "pivot": "0,0", "strokes": [
            {"brush": "255,CHBLK", "path": "M0,0;L10,10"}, {"at": "100,0", "symbolName": "PINGB001"}]},
        {"name": "PINGB001", "pivot": "0,0", "strokes": [
            {"brush": "255,CHBLK", "path": "M0,0;L5,5"}, {"at": "0,100", "symbolName": "PINGA001"}]}])")));
    // The call that reaches an open drawing again measures like a call of a missing symbol.
    EXPECT_EQ(library.symbols.Find("SELF0001")->BoundingBox(&library), (SymbolBox{0, 0, 10, 10}));
    // The path of PINGA001 covers 0 to 10, and PINGB001 is moved to x 100 and reaches 105 and y 5.
    // Its call back to PINGA001 adds nothing, not even its point at y 100.
    EXPECT_EQ(library.symbols.Find("PINGA001")->BoundingBox(&library), (SymbolBox{0, 0, 105, 10}));
    // Measured alone, the call stroke has no open drawing above it, so it may enter SELF0001 once.
    // That path, moved by (100, 100), is the whole result, because the inner call is refused.
    const Stroke& call = *library.symbols.Find("SELF0001")->strokes[1];
    EXPECT_EQ(call.BoundingBox(&library), (SymbolBox{100, 100, 110, 110}));
}

TEST(SymbolBoxes, CallsNestAtMostEightDeep)
{
    PresentationLibrary library;
    // The called name is one level ahead and not in the set yet, so Add has to accept it; names
    // are looked up when a box is measured. LEVEL11 calls LEVEL12, which never exists.
    for (int level = 0; level < 12; ++level) {
        std::string next = "LEVEL" + std::to_string(level + 1);
        auto symbol = SymbolFromJson(R"({"name": "LEVEL)" + std::to_string(level) +
                                     R"(", "pivot": "0,0", "strokes": [{"brush": "255,CHBLK", "path": "M0,0;L1,1"},
                                         {"at": "10,0", "symbolName": ")" +
                                     next + R"("}]})");
        ASSERT_TRUE(library.symbols.Add(std::move(symbol)));
    }
    // LEVEL0 opens LEVEL1 to LEVEL8 (eight calls); LEVEL8's own call measures nothing.
    EXPECT_EQ(library.symbols.Find("LEVEL0")->BoundingBox(&library), (SymbolBox{0, 0, 81, 1}));
    // A level lies 10 to the right of its caller, so LEVEL8 ends at 8 * 10 + 1 = 81 when measured
    // from LEVEL0. From LEVEL4 the chain ends at LEVEL11 after seven calls, within the limit, and
    // gives 7 * 10 + 1 = 71.
    EXPECT_EQ(library.symbols.Find("LEVEL4")->BoundingBox(&library), (SymbolBox{0, 0, 71, 1}));
}

}  // namespace
}  // namespace Velkor
