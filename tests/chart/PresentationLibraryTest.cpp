/*
 * Tests the binary and JSON forms of the chart library, and the colour lookups that depend on its
 * palettes. Small helpers build byte streams piece by piece; LoadBytes feeds them to the loader,
 * and the tests compare the outcome with the writer's bytes or an expected LibraryLoadError. A
 * stream holds a header, a token block, the palettes, then the symbol, linestyle and pattern sets,
 * and the malformed cases each break one of these. A load that fails on its data leaves the
 * library empty, whereas an absent or closed reader leaves the contents alone. The ColorRef tests
 * cover references that outlive the tables they were resolved against.
 */
#include "chart/PresentationLibrary.h"

#include <gtest/gtest.h>

#include "base/ByteCursor.h"
#include "chart/ByteReader.h"
#include "tests/chart/LibraryFixture.h"

namespace Velkor {
namespace {

// Order matters: a token's position is its colour index in each palette. The 67 names are all five
// characters long, which the block size of 473 checked below relies on, and NODTA must stay first.
const char* const kBuiltInTokens[] = {
    "NODTA", "CURSR", "CHBLK", "CHGRD", "CHGRF", "CHRED", "CHGRN", "CHYLW", "CHMGD", "CHMGF", "CHBRN", "CHWHT",
    "SCLBR", "CHCOR", "LITRD", "LITGN", "LITYW", "ISDNG", "DNGHL", "TRFCD", "TRFCF", "LANDA", "LANDF", "CSTLN",
    "SNDG1", "SNDG2", "DEPSC", "DEPCN", "DEPDW", "DEPMD", "DEPMS", "DEPVS", "DEPIT", "RADHI", "RADLO", "ARPAT",
    "NINFO", "RESBL", "ADINF", "RESGR", "SHIPS", "PSTRK", "SYTRK", "PLRTE", "APLRT", "UIBCK", "UIBDR", "UIAFD",
    "UIAFF", "UINFD", "UINFF", "UINFR", "UINFG", "UINFO", "UINFB", "UINFM", "OUTLW", "OUTLL", "RES01", "RES02",
    "RES03", "BKAJ1", "BKAJ2", "DEP01", "DEP02", "DEP03", "DEP04"};

// An empty vector gives a reader that does not count as open, so the load reports NoReader, not
// ShortHeader.
bool LoadBytes(PresentationLibrary& library, const std::vector<uint8_t>& bytes)
{
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return LoadPresentationLibraryFile(library, &reader);
}

int32_t ReadI32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    ByteCursor cursor(bytes, offset);
    int32_t value = 0;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one. A read past the end is therefore recorded, but the test goes on.
    EXPECT_TRUE(cursor.ReadI32(value));
    return value;
}

// A library with the built-in token list and the three palettes, NODTA carrying its built-in colours.
std::unique_ptr<PresentationLibrary> BuiltInShapedLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    library->version = 20170405;
    for (const char* token : kBuiltInTokens) {
        library->colorTokens.AddToken(token);
    }
    // The row is the palette key and the columns are red, green and blue.
    const uint8_t nodta[3][3] = {{171, 192, 177}, {56, 61, 55}, {7, 7, 7}};
    for (uint8_t key = 0; key < 3; ++key) {
        auto table = std::make_unique<ColorTable>(&library->colorTokens);
        table->key = key;
        // One colour for each of the 67 tokens, since a palette of another size would be refused
        // on loading. The filler repeats the key, so palette 2 holds 2, 2, 2 everywhere except at
        // NODTA.
        table->colors.assign(67, PackColor(key, key, key));
        table->colors[0] = PackColor(nodta[key][0], nodta[key][1], nodta[key][2]);
        EXPECT_TRUE(library->colorTokens.AddPalette(std::move(table)));
    }
    return library;
}

TEST(PresentationLibraryWriter, TokenBlockAndPaletteRecordsHaveTheBuiltInSizes)
{
    std::vector<uint8_t> bytes = WritePresentationLibrary(*BuiltInShapedLibrary());
    // Four bytes of magic, then the version as a little-endian 32-bit number: 20170405 is
    // 0x0133C6A5, stored as A5 C6 33 01.
    const std::vector<uint8_t> header = {'P', 'S', 'L', 0, 0xA5, 0xC6, 0x33, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), header);
    // The block holds a four-byte count and, for each token, a two-byte length and five
    // characters: 4 + 67 x 7 = 473. The size field itself is not counted.
    EXPECT_EQ(ReadI32At(bytes, 8), 473);  // the token block of 67 tokens
    EXPECT_EQ(ReadI32At(bytes, 12), 67);
    EXPECT_EQ(bytes[16], 5);
    EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 23), "NODTA");
    // The block starts at 12, after the header and its size field, so the palette count lies at
    // 485 and the first record at 489.
    size_t palettes = 12 + 473;
    EXPECT_EQ(ReadI32At(bytes, palettes), 3);
    size_t record = palettes + 4;
    for (int key = 0; key < 3; ++key) {
        EXPECT_EQ(ReadI32At(bytes, record), 206);  // 5 + 3 x 67
        EXPECT_EQ(bytes[record + 4], key);
        EXPECT_EQ(ReadI32At(bytes, record + 5), 67);
        // The stored length leaves out its own four bytes, so the step to the next record is 210.
        record += 4 + 206;
    }
    // Within a record the colours come after the length (4), the key (1) and the colour count (4),
    // which puts the first red byte at offset 9.
    EXPECT_EQ(bytes[palettes + 4 + 4 + 5], 171);
    EXPECT_EQ(bytes[palettes + 4 + 4 + 6], 192);
    EXPECT_EQ(bytes[palettes + 4 + 4 + 7], 177);
    // Then three empty sets.
    EXPECT_EQ(bytes.size(), record + 12);

    PresentationLibrary loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes));
    EXPECT_EQ(loaded.colorTokens.Names().size(), 67u);
    EXPECT_EQ(loaded.colorTokens.IndexOf("DEP04"), 66);
    EXPECT_EQ(loaded.colorTokens.Palette(1)->ColorAt(0), PackColor(56, 61, 55));
    // The stream keeps three bytes per colour and no alpha, so reading must fill in 255.
    EXPECT_EQ(loaded.colorTokens.Palette(2)->ColorAt(0), PackColor(7, 7, 7, 255));
}

TEST(PresentationLibrary, RoundTripsThroughBytesAndJson)
{
    std::vector<uint8_t> bytes = TestSupport::FixtureLibraryBytes();
    PresentationLibrary loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes));
    EXPECT_EQ(loaded.version, 20170405);
    EXPECT_EQ(loaded.colorTokens.Palettes().size(), 3u);
    EXPECT_EQ(loaded.symbols.Count(), 3);
    // Comparing the rewritten bytes covers each stored field at once, without checking the members
    // one by one. The JSON trip below ends in the same comparison.
    EXPECT_EQ(WritePresentationLibrary(loaded), bytes);

    PresentationLibrary fromJson;
    ASSERT_TRUE(PresentationLibraryFromJson(PresentationLibraryToJson(loaded), fromJson));
    EXPECT_EQ(WritePresentationLibrary(fromJson), bytes);
}

// A path stroke holding an L of no points does not fail the library file: the L reads as nothing.
TEST(PresentationLibrary, PathWithAnLineOfNoPointsLoads)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    auto path = std::make_unique<SkPath>();
    path->pen = SkPen{"CHBLK", 255, 1, 1, 0};
    // A number after L is its count of points. M takes the pair 0, 0, the L with count 0 takes
    // nothing, and the L with count 1 takes 5, 5, so four coordinates are enough.
    path->commands = {'M', 'L', 0, 'L', 1};
    path->coordinates = {0, 0, 5, 5};
    auto symbol = std::make_unique<Symbol>();
    symbol->name = "EMPTYL01";
    symbol->strokes.push_back(std::move(path));
    ASSERT_TRUE(library.symbols.Add(std::move(symbol)));
    const std::vector<uint8_t> bytes = WritePresentationLibrary(library);
    PresentationLibrary loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes));
    EXPECT_EQ(loaded.symbols.Count(), 4);
    // The empty L is written back as well: the second writing matches the first byte for byte.
    EXPECT_EQ(WritePresentationLibrary(loaded), bytes);
}

// Texts of a binary library that are not UTF-8 are written to the JSON form with each bad byte replaced by U+FFFD,
// never by an abort.
TEST(PresentationLibraryJson, TextsThatAreNotUtf8AreReplacedWhenWritten)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    auto symbol = std::make_unique<Symbol>();
    // 0xBD is a UTF-8 continuation byte with no lead byte before it, so it is invalid on its own.
    // EF BF BD, searched for below, is U+FFFD in UTF-8.
    symbol->name = "BAD\xBD";
    ASSERT_TRUE(library.symbols.Add(std::move(symbol)));
    const std::string text = PresentationLibraryToJson(library);
    EXPECT_NE(text.find("BAD\xEF\xBF\xBD"), std::string::npos);
    PresentationLibrary again;
    ASSERT_TRUE(PresentationLibraryFromJson(text, again));
    // The name does not come back as it was: after a trip through JSON the symbol is found under
    // the replaced name.
    EXPECT_NE(again.symbols.Find("BAD\xEF\xBF\xBD"), nullptr);
}

TEST(ColorTokens, ExactNamesAndRepeatedTokens)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    EXPECT_EQ(library.colorTokens.IndexOf("CHBLK"), 1);
    // The lookup is case-sensitive and answers -1 for a name it does not have.
    EXPECT_EQ(library.colorTokens.IndexOf("chblk"), -1);
    EXPECT_EQ(library.colorTokens.IndexOf(""), -1);

    // A token named twice answers its later index, and every palette carries a colour for both entries.
    PresentationLibrary twice;
    for (const char* token : {"NODTA", "CHBLK", "NODTA"}) {
        twice.colorTokens.AddToken(token);
    }
    // The key is not set here, and the table is found under key 0 after loading.
    auto table = std::make_unique<ColorTable>(&twice.colorTokens);
    table->colors = {PackColor(1, 1, 1), PackColor(2, 2, 2), PackColor(3, 3, 3)};
    ASSERT_TRUE(twice.colorTokens.AddPalette(std::move(table)));
    PresentationLibrary loaded;
    ASSERT_TRUE(LoadBytes(loaded, WritePresentationLibrary(twice)));
    // The repeated name is kept as an entry of its own. Merging it would shift the later indices
    // away from their colours.
    EXPECT_EQ(loaded.colorTokens.Names().size(), 3u);
    EXPECT_EQ(loaded.colorTokens.IndexOf("NODTA"), 2);
    EXPECT_EQ(loaded.colorTokens.Palette(0)->Count(), 3);
}

TEST(PresentationLibrary, NoPalettesLoads)
{
    PresentationLibrary library;
    // A palette count of zero is valid in the file, and the tokens still load and can be looked
    // up.
    library.colorTokens.AddToken("NODTA");
    PresentationLibrary loaded;
    ASSERT_TRUE(LoadBytes(loaded, WritePresentationLibrary(library)));
    EXPECT_TRUE(loaded.colorTokens.Palettes().empty());
    EXPECT_EQ(loaded.colorTokens.IndexOf("NODTA"), 0);
}

// A broken stream with the error it must give; what is printed when a check fails, to tell the
// cases apart.
struct MalformedLibrary {
    const char* what;
    std::vector<uint8_t> bytes;
    LibraryLoadError reason;
};

// The fixture's stream up to its palette count, with the palette records given.
std::vector<uint8_t> WithPalettes(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> out = {'P', 'S', 'L', 0, 1, 0, 0, 0};
    // Two tokens, so a palette record has to hold exactly two colours to be accepted.
    AppendTokenBlock(out, {"NODTA", "CHBLK"});
    AppendI32(out, static_cast<int32_t>(records.size()));
    for (const auto& record : records) {
        out.insert(out.end(), record.begin(), record.end());
    }
    // Three empty sets of four bytes each: symbols, linestyles, patterns. Cases that need a set of
    // their own cut these bytes off again.
    AppendI32(out, 0);
    AppendI32(out, 0);
    AppendI32(out, 0);
    return out;
}

// The count that is written and the number of colours that follow are separate arguments, so that
// a record can contradict itself. With count 2 and one colour, the length is 1 + 4 + 3 = 8 while
// the count calls for 11. The length always matches the bytes really present.
std::vector<uint8_t> PaletteRecord(uint8_t key, int32_t count, size_t colours)
{
    std::vector<uint8_t> body = {key};
    AppendI32(body, count);
    body.resize(body.size() + 3 * colours, 9);
    std::vector<uint8_t> record;
    AppendI32(record, static_cast<int32_t>(body.size()));
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

// Each case spoils one thing in an otherwise readable stream, so that the reported reason points
// at that part. The reason names the section being read when the load failed, not the exact fault.
std::vector<MalformedLibrary> MalformedLibraries()
{
    std::vector<MalformedLibrary> cases;
    std::vector<uint8_t> good = TestSupport::FixtureLibraryBytes();
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic, LibraryLoadError::BadMagic});
    cases.push_back(
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), LibraryLoadError::ColorTables});

    // The header is complete, and a token block size of 0 leaves no room even for the token count.
    std::vector<uint8_t> zeroBlock = {'P', 'S', 'L', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"token block size 0", zeroBlock, LibraryLoadError::ColorTables});
    // The block claims 6 bytes: a count of 2 and a first name length of 5. The name itself would
    // lie beyond the block's end.
    std::vector<uint8_t> shortBlock = {'P', 'S', 'L', 0, 1, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 5, 0};
    AppendI32(shortBlock, 0);
    cases.push_back({"token block too short for its tokens", shortBlock, LibraryLoadError::ColorTables});

    cases.push_back({"palette count one less than the tokens", WithPalettes({PaletteRecord(0, 1, 1)}),
                     LibraryLoadError::ColorTables});
    cases.push_back({"palette count one more than the tokens", WithPalettes({PaletteRecord(0, 3, 3)}),
                     LibraryLoadError::ColorTables});
    cases.push_back(
        {"palette shorter than its colours", WithPalettes({PaletteRecord(0, 2, 1)}), LibraryLoadError::ColorTables});
    // Each record is valid by itself; the load fails because key 1 is already taken when the
    // second one is added.
    cases.push_back({"duplicate palette key", WithPalettes({PaletteRecord(1, 2, 2), PaletteRecord(1, 2, 2)}),
                     LibraryLoadError::ColorTables});
    // A length of 0 leaves no room for the key and the colour count.
    std::vector<uint8_t> zeroRecord;
    AppendI32(zeroRecord, 0);
    cases.push_back({"palette length 0", WithPalettes({zeroRecord}), LibraryLoadError::ColorTables});

    // A symbol record that claims more bytes than the stream holds.
    std::vector<uint8_t> beyond = WithPalettes({PaletteRecord(0, 2, 2)});
    // Drops the three empty sets, 12 bytes, so that a symbol set can be written in their place.
    beyond.resize(beyond.size() - 12);
    AppendI32(beyond, 1);
    AppendI32(beyond, 1000);
    // Only eight bytes follow where the length promises 1000.
    beyond.insert(beyond.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"record length beyond the data", beyond, LibraryLoadError::Symbols});

    // A symbol with a stroke of kind 3.
    std::vector<uint8_t> unknownKind = WithPalettes({PaletteRecord(0, 2, 2)});
    unknownKind.resize(unknownKind.size() - 12);
    // The record opens with a two-byte name length of 1 and the name S, and ends with the stroke
    // kind. Its length is taken from the array, so the kind is what makes it fail.
    std::vector<uint8_t> drawing = {1, 0, 'S', 0, 0, 0, 0, 1, 0, 3};
    AppendI32(unknownKind, 1);
    AppendI32(unknownKind, static_cast<int32_t>(drawing.size()));
    unknownKind.insert(unknownKind.end(), drawing.begin(), drawing.end());
    // Empty linestyle and pattern sets complete the stream, so running out of data cannot be the
    // cause.
    AppendI32(unknownKind, 0);
    AppendI32(unknownKind, 0);
    cases.push_back({"unknown stroke kind", unknownKind, LibraryLoadError::Symbols});

    std::vector<uint8_t> missingPatterns = WithPalettes({PaletteRecord(0, 2, 2)});
    // Removes the last count. The symbol and linestyle sets still read as empty, so the failure is
    // reported for the patterns.
    missingPatterns.resize(missingPatterns.size() - 4);
    cases.push_back({"pattern set missing", missingPatterns, LibraryLoadError::Patterns});
    return cases;
}

TEST(PresentationLibrary, MalformedStreamsFailAndLeaveItEmpty)
{
    // Proves first that the helpers build a stream that loads; otherwise the cases below could
    // fail for a reason other than the one they name.
    ASSERT_TRUE([] {
        PresentationLibrary library;
        return LoadBytes(library, WithPalettes({PaletteRecord(0, 2, 2)}));
    }());
    for (const MalformedLibrary& malformed : MalformedLibraries()) {
        PresentationLibrary library;
        // The library is filled beforehand, so that finding it empty afterwards shows the failed
        // load cleared the old contents.
        ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
        EXPECT_FALSE(LoadBytes(library, malformed.bytes)) << malformed.what;
        EXPECT_TRUE(library.Empty()) << malformed.what;
        EXPECT_EQ(library.LastLoadError(), malformed.reason) << malformed.what;
    }
}

TEST(PresentationLibrary, EveryTruncationFailsAndLeavesItEmpty)
{
    std::vector<uint8_t> bytes = TestSupport::FixtureLibraryBytes();
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        // A new library for each size. For size 0 this matters: a load without an open reader
        // clears nothing, so Empty holds there only because the library was never filled.
        PresentationLibrary library;
        EXPECT_FALSE(LoadBytes(library, cut)) << size;
        EXPECT_TRUE(library.Empty()) << size;
        if (size == 0) {
            EXPECT_EQ(library.LastLoadError(), LibraryLoadError::NoReader);  // an empty block is no open reader
        } else if (size < 8) {
            EXPECT_EQ(library.LastLoadError(), LibraryLoadError::ShortHeader) << size;
        } else {
            EXPECT_NE(library.LastLoadError(), LibraryLoadError::None) << size;
        }
    }
}

TEST(PresentationLibrary, CorruptingAnyByteNeverCrashes)
{
    std::vector<uint8_t> bytes = TestSupport::FixtureLibraryBytes();
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
        // 0xFF inverts the whole byte and 0x80 flips its top bit. In the highest byte of a stored
        // count the latter changes the sign: 3 becomes -2147483645.
        for (uint8_t pattern : {uint8_t{0xFF}, uint8_t{0x80}}) {
            std::vector<uint8_t> corrupt = bytes;
            corrupt[offset] ^= pattern;
            PresentationLibrary library;
            // Both outcomes are allowed, because a changed colour byte, for instance, still gives
            // a valid library. A refused one must be empty.
            if (!LoadBytes(library, corrupt)) {
                EXPECT_TRUE(library.Empty()) << offset;
                continue;
            }
            // Whatever loads must measure without running away.
            for (int32_t i = 0; i < library.symbols.Count(); ++i) {
                library.symbols.At(i)->BoundingBox(&library);
            }
            for (int32_t i = 0; i < library.linestyles.Count(); ++i) {
                library.linestyles.At(i)->BoundingBox(&library);
            }
        }
    }
}

TEST(PresentationLibrary, AbsentOrClosedReaderChangesNothing)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    EXPECT_EQ(library.LastLoadError(), LibraryLoadError::None);
    EXPECT_FALSE(LoadPresentationLibraryFile(library, nullptr));
    // The error is replaced even though the contents stay, so LastLoadError describes the latest
    // attempt and not the library held.
    EXPECT_EQ(library.LastLoadError(), LibraryLoadError::NoReader);
    FileReader closed;
    EXPECT_FALSE(LoadPresentationLibraryFile(library, &closed));
    EXPECT_EQ(library.LastLoadError(), LibraryLoadError::NoReader);
    // The three fixture symbols survived both refused loads.
    EXPECT_EQ(library.symbols.Count(), 3);
}

TEST(PresentationLibraryJson, RejectsMalformedDocuments)
{
    PresentationLibrary library;
    EXPECT_FALSE(PresentationLibraryFromJson("[", library));
    // Two tokens but one colour: the JSON form keeps the same rule as the binary one, a colour for
    // each token.
    EXPECT_FALSE(PresentationLibraryFromJson(
        R"({"version": 1, "tokens": ["A", "B"], "palettes": [{"key": 0, "colors": [[1, 2, 3]]}],
            "symbols": [], "linestyles": [], "patterns": []})",
        library));
    // A symbol with nothing but a name is refused, so its other members may not be left out.
    EXPECT_FALSE(PresentationLibraryFromJson(
        R"({"version": 1, "tokens": ["A"], "palettes": [], "symbols": [{"name": "S"}], "linestyles": [],
            "patterns": []})",
        library));
    // Members of the wrong type or missing.
    const char* const documents[] = {
        R"({"version": "1", "tokens": [], "palettes": [], "symbols": [], "linestyles": [], "patterns": []})",
        R"({"version": 1, "tokens": [7], "palettes": [], "symbols": [], "linestyles": [], "patterns": []})",
        R"({"version": 1, "tokens": ["A"], "palettes": [{"key": 0.5, "colors": [[1, 2, 3]]}], "symbols": [],
            "linestyles": [], "patterns": []})",
        R"({"version": 1, "tokens": ["A"], "palettes": [{"key": 0, "colors": [{"r": 1, "g": 2, "b": 3}]}],
            "symbols": [], "linestyles": [], "patterns": []})",
        R"({"version": 1, "tokens": ["A"], "palettes": [{"key": 0, "colors": [[1, "2", 3]]}], "symbols": [],
            "linestyles": [], "patterns": []})",
        R"({"version": 1, "tokens": [], "palettes": [], "symbols": [], "linestyles": []})",
        R"({"version": 1, "tokens": [], "palettes": {}, "symbols": [], "linestyles": [], "patterns": []})",
    };
    // The documents fail in turn on a version given as text, a numeric token, a fractional key, a
    // colour given as an object, a component given as text, missing patterns, and palettes that
    // are not an array.
    for (const char* document : documents) {
        EXPECT_FALSE(PresentationLibraryFromJson(document, library)) << document;
        EXPECT_TRUE(library.Empty()) << document;
    }
    // The same with well-typed members loads.
    EXPECT_TRUE(PresentationLibraryFromJson(
        R"({"version": 1, "tokens": ["A"], "palettes": [{"key": 0, "colors": [[1, 2, 3]]}], "symbols": [],
            "linestyles": [], "patterns": []})",
        library));
    EXPECT_EQ(library.colorTokens.Palette(0)->ColorAt(0), PackColor(1, 2, 3));
    library.Clear();
    EXPECT_TRUE(library.Empty());
}

// Numbers that do not fit their field exactly are format failures: the version, palette keys and colour
// components are never cut to a width or converted from a fraction.
TEST(PresentationLibraryJson, RejectsNumbersOutsideTheirFields)
{
    // Pastes the number texts in unparsed, so a case can hold values that no C++ integer of the
    // field's type could carry.
    const auto document = [](const std::string& version, const std::string& key, const std::string& red) {
        return R"({"version": )" + version + R"(, "tokens": ["A"], "palettes": [{"key": )" + key + R"(, "colors": [[)" +
               red + R"(, 2, 3]]}], "symbols": [], "linestyles": [], "patterns": []})";
    };
    struct Case {
        const char* version;
        const char* key;
        const char* red;
    };
    // The version must be a whole number that fits 32 signed bits, and keys and components must
    // lie in 0 to 255. Cutting would hide the error: 18446744073709551615 would become -1, 256
    // would become 0 and 300 would become 44.
    const Case refused[] = {
        {"1e300", "0", "1"},
        {"-1e300", "0", "1"},
        {"2147483648", "0", "1"},
        {"-2147483649", "0", "1"},
        {"18446744073709551615", "0", "1"},
        {"1.5", "0", "1"},
        {"1", "256", "1"},
        {"1", "-1", "1"},
        {"1", "3e10", "1"},
        {"1", "0", "256"},
        {"1", "0", "-1"},
        {"1", "0", "300"},
        {"1", "0", "1e300"},
    };
    PresentationLibrary library;
    for (const Case& c : refused) {
        const std::string text = document(c.version, c.key, c.red);
        EXPECT_FALSE(PresentationLibraryFromJson(text, library)) << text;
        EXPECT_TRUE(library.Empty()) << text;
    }
    // The limits themselves are accepted, and the second load replaces what the first one left.
    ASSERT_TRUE(PresentationLibraryFromJson(document("-2147483648", "255", "255"), library));
    EXPECT_EQ(library.version, INT32_MIN);
    EXPECT_EQ(library.colorTokens.Palette(255)->ColorAt(0), PackColor(255, 2, 3));
    ASSERT_TRUE(PresentationLibraryFromJson(document("2147483647", "0", "0"), library));
    EXPECT_EQ(library.version, INT32_MAX);
}

// Where the drawing form says how a wide value is stored, it stays: a pattern's spacing is cut to 16 bits.
TEST(PresentationLibraryJson, PatternSpacingIsCutToItsField)
{
    const std::string text =
        R"({"version": 1, "tokens": ["A"], "palettes": [{"key": 0, "colors": [[1, 2, 3]]}], "symbols": [],
            "linestyles": [], "patterns": [{"name": "PAT01", "pivot": "0,0", "strokes": [], "fillType": 1,
            "spaceType": 2, "horzMin": 70000, "horzMax": 5, "vertMin": 6, "vertMax": 7}]})";
    PresentationLibrary library;
    ASSERT_TRUE(PresentationLibraryFromJson(text, library));
    ASSERT_EQ(library.patterns.Count(), 1);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<const Pattern*>(library.patterns.At(0))->horzMin, 4464);
}

TEST(ColorRef, LooksUpAgainWhenTheLibraryIsReloaded)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    ColorRef noData = ColorRef::FromToken("NODTA");
    // This first lookup resolves the reference, so the checks below test whether it notices the
    // change, not how a fresh one behaves.
    ASSERT_EQ(noData.Get(&library, 0), PackColor(171, 192, 177));

    // A palette read again into the same table (the same address): the reference sees the new colours.
    ColorTable& day = *library.colorTokens.Palettes().at(0);
    const uint64_t before = day.Serial();
    // The body of a palette record without its length: the key, the count, then three bytes per
    // colour. The count is the table's own, to match the token list.
    std::vector<uint8_t> record;
    AppendU8(record, 0);
    AppendI32(record, day.Count());
    for (int32_t i = 0; i < day.Count(); ++i) {
        record.insert(record.end(), {10, 20, 30});
    }
    ByteCursor cursor(record);
    ASSERT_TRUE(day.Read(cursor));
    // The table keeps its address, so the serial is what tells new contents from old.
    EXPECT_NE(day.Serial(), before);
    EXPECT_EQ(noData.Get(&library, 0), PackColor(10, 20, 30));

    // The whole library freed and loaded again while the reference lives: the reference never reads a freed
    // table (the sanitizers watch) and resolves against the new one.
    library.Clear();
    EXPECT_EQ(noData.Get(&library, 0), PackColor(10, 20, 30));  // no palette: the stored colour
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    EXPECT_EQ(noData.Get(&library, 0), PackColor(171, 192, 177));
    // New tables take new serials.
    ColorTable first(&library.colorTokens);
    ColorTable second(&library.colorTokens);
    // Serials are above 0, and two tables differ even when they share a token list.
    EXPECT_GT(first.Serial(), 0u);
    EXPECT_NE(first.Serial(), second.Serial());
}

TEST(ColorRef, ResolvesAgainstThePaletteOfTheKey)
{
    PresentationLibrary library;
    ASSERT_TRUE(LoadBytes(library, TestSupport::FixtureLibraryBytes()));
    ColorRef noData = ColorRef::FromToken("NODTA");
    EXPECT_EQ(noData.Get(&library, 0), PackColor(171, 192, 177));
    // The order of these checks matters: this call stores 7, 7, 7 in the reference, and the call
    // without a library then returns that colour.
    EXPECT_EQ(noData.Get(&library, 2), PackColor(7, 7, 7));
    EXPECT_EQ(noData.Get(nullptr, 0), PackColor(7, 7, 7));  // no library: the stored colour

    ColorRef unknown = ColorRef::FromToken("NOSUCH");
    // A token missing from the list gives 0.
    EXPECT_EQ(unknown.Get(&library, 0), 0u);
    // A reference made from a colour has no token to look up, so the value comes back unchanged,
    // whatever the palette holds.
    EXPECT_EQ(ColorRef::FromColor(0x11223344).Get(&library, 0), 0x11223344u);

    // A key without a palette returns the stored colour: 0 for a fresh reference.
    PresentationLibrary dayOnly;
    dayOnly.colorTokens.AddToken("NODTA");
    // Added under the default key 0, so key 1 has no palette here.
    auto table = std::make_unique<ColorTable>(&dayOnly.colorTokens);
    table->colors = {PackColor(171, 192, 177)};
    ASSERT_TRUE(dayOnly.colorTokens.AddPalette(std::move(table)));
    ColorRef fresh = ColorRef::FromToken("NODTA");
    // The same call gives two answers around a successful lookup: nothing is stored yet, so key 1
    // returns 0; key 0 then resolves and stores its colour; after that key 1 returns that colour.
    EXPECT_EQ(fresh.Get(&dayOnly, 1), 0u);
    EXPECT_EQ(fresh.Get(&dayOnly, 0), PackColor(171, 192, 177));
    EXPECT_EQ(fresh.Get(&dayOnly, 1), PackColor(171, 192, 177));
}

}  // namespace
}  // namespace Velkor
