/*
 * Checks how chart instructions are created, written to bytes, read back, compared, hashed, cloned
 * and ranked, and how a list of them does the same. In memory an instruction refers to colours,
 * symbols, line styles and patterns by library index, while the bytes hold their names, so reading
 * and writing need the library that MakeInstructionLibrary builds. An instruction's own Read and
 * Write handle just the body; the list puts the type code in front and uses it to choose the class
 * when decoding. BodyCases is the shared table of instructions and expected bytes, and the round
 * trip, truncation and clone tests all run over it. Equality and hashing are tested together
 * because instructions that compare equal must also hash alike.
 */
#include "chart/Instructions.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "base/ByteCursor.h"
#include "chart/InstList.h"
#include "tests/chart/InstructionFixture.h"
#include "tests/support/ZncWriter.h"

namespace Velkor {
namespace {

using namespace TestSupport;

using Bytes = std::vector<uint8_t>;

// Hash folds the fields into a seed owned by the caller, so two results can be compared only if
// both started from the same seed. Starting from 0 here gives that, and the hash test builds its
// expected values from 0 as well.
uint64_t HashOf(const InstBS& instruction)
{
    uint64_t seed = 0;
    instruction.Hash(seed);
    return seed;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Gives the bare characters with no length and no terminator. A case that uses it must spell out
// the two length bytes itself, low byte first, as in 0x06, 0x00 before OBJNAM.
Bytes Ascii(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Library indices: see MakeInstructionLibrary.
constexpr int16_t kDEPDW = 1, kCHBLK = 2, kCHMGD = 3, kDNGHL = 4, kLANDA = 5;
// This index and the two below are all 1 yet stand for different names, because symbols, line
// styles and patterns are looked up in separate tables. A fresh instruction does not hold 1 in
// these fields, so a reference that was never read cannot pass for a resolved one.
constexpr int16_t kBOYCAN60 = 1;
constexpr int16_t kCTYARE51 = 1;
constexpr int16_t kDIAMOND1 = 1;

// An instruction with a binary body and the bytes it must serialise to in a list (type code first).
struct BodyCase {
    const char* name;
    // A factory rather than a finished object, because a list takes ownership of what is appended
    // and several tests need their own fresh instance of the same case.
    std::function<std::unique_ptr<InstBS>()> make;
    Bytes bytes;
};

// The order matters only in that the truncation test joins the cases into one list and one byte
// string, so both must be built in the same sequence. A new kind with a body belongs here to be
// covered by the round trip, truncation and clone tests at once.
std::vector<BodyCase> BodyCases()
{
    std::vector<BodyCase> cases;
    // Written out in plain hex so that the layout does not depend on the byte writer helper. After
    // the text come the body size in two bytes, then one byte each for hjust, vjust, style,
    // weight, wrap, both offsets and halo. The offsets are signed, so -2 becomes 0xFE. The colour
    // name follows the halo byte directly, and the display group closes the body in four bytes, 26
    // being 0x1A, 0x00, 0x00, 0x00.
    cases.push_back({"TX without halo",
                     [] {
                         auto tx = std::make_unique<InstTX>();
                         tx->text = "OBJNAM";
                         tx->bodySize = 10;
                         tx->hjust = 1;
                         tx->vjust = 2;
                         tx->style = 1;
                         tx->weight = InstTextWeight::Bold;
                         tx->wrap = 1;
                         tx->xOffset = -2;
                         tx->yOffset = 3;
                         tx->halo = 0;
                         tx->haloColour = kDNGHL;  // not written without a halo
                         tx->colour = kCHBLK;
                         tx->displayGroup = 26;
                         return tx;
                     },
                     Concat({{0x01, 0x06, 0x00},
                             Ascii("OBJNAM"),
                             {0x0A, 0x00, 0x01, 0x02, 0x01, 0x01, 0x01, 0xFE, 0x03, 0x00, 0x05, 0x00},
                             Ascii("CHBLK"),
                             {0x1A, 0x00, 0x00, 0x00}})});
    cases.push_back({"TX with halo",
                     [] {
                         auto tx = std::make_unique<InstTX>();
                         tx->text = "'Bay,North'";
                         // Negative and too large for one byte, so it shows that the size is a
                         // signed 16-bit field: -300 is 0xFED4, stored as 0xD4, 0xFE.
                         tx->bodySize = -300;
                         tx->halo = 1;
                         tx->haloColour = kDNGHL;
                         tx->colour = kCHMGD;
                         // Outside the 16-bit range, so a display group narrowed to two bytes
                         // would not survive: -70000 is 0xFFFEEE90, stored low byte first. The
                         // fields not set in this case keep their defaults, which is why the bytes
                         // show 3, 3, 1, 0, 0 after the size.
                         tx->displayGroup = -70000;
                         return tx;
                     },
                     ZncInstructionBytes()
                         .U8(1)
                         .Text("'Bay,North'")
                         .I16(-300)
                         .U8(3)
                         .U8(3)
                         .U8(1)
                         .U8(0)
                         .U8(0)
                         .I8(0)
                         .I8(0)
                         .U8(1)
                         .Text("DNGHL")
                         .Text("CHMGD")
                         .I32(-70000)});
    // The body is that of TX followed by a 16-bit attribute count and the attribute names. Two
    // names are used so that both the count and their order are checked.
    cases.push_back({"TE",
                     [] {
                         auto te = std::make_unique<InstTE>();
                         te->text = "'Nr %s'";
                         te->attributes = {"OBJNAM", "NOBJNM"};
                         te->hjust = 3;
                         te->vjust = 1;
                         te->colour = kCHBLK;
                         te->displayGroup = 29;
                         return te;
                     },
                     ZncInstructionBytes()
                         .U8(2)
                         .Text("'Nr %s'")
                         .I16(10)
                         .U8(3)
                         .U8(1)
                         .U8(1)
                         .U8(0)
                         .U8(0)
                         .I8(0)
                         .I8(0)
                         .U8(0)
                         .Text("CHBLK")
                         .I32(29)
                         .U16(2)
                         .Text("OBJNAM")
                         .Text("NOBJNM")});
    cases.push_back({"SY",
                     [] {
                         auto sy = std::make_unique<InstSY>();
                         sy->symbol = kBOYCAN60;
                         return sy;
                     },
                     Concat({{0x03, 0x08, 0x00}, Ascii("BOYCAN60")})});
    cases.push_back({"SYA",
                     [] {
                         auto sy = std::make_unique<InstSYA>();
                         sy->symbol = kBOYCAN60;
                         sy->attribute = "ORIENT";
                         return sy;
                     },
                     ZncInstructionBytes().U8(4).Text("BOYCAN60").Text("ORIENT")});
    cases.push_back({"SYD",
                     [] {
                         auto sy = std::make_unique<InstSYD>();
                         sy->symbol = kBOYCAN60;
                         // 90.0f has the bit pattern 0x42B40000, so the four bytes after the name
                         // are 0x00, 0x00, 0xB4, 0x42, least significant first.
                         sy->rotation = 90.0f;
                         return sy;
                     },
                     Concat({{0x05, 0x08, 0x00}, Ascii("BOYCAN60"), {0x00, 0x00, 0xB4, 0x42}})});
    cases.push_back({"LS",
                     [] {
                         auto ls = std::make_unique<InstLS>();
                         // Pattern and width are one byte each and come before the colour name:
                         // Dashed is 1, then width 2. In SL the order is the other way round, with
                         // the colour name first and the width, cap and join bytes after it.
                         ls->pattern = InstLinePattern::Dashed;
                         ls->width = 2;
                         ls->colour = kCHMGD;
                         return ls;
                     },
                     Concat({{0x09, 0x01, 0x02, 0x05, 0x00}, Ascii("CHMGD")})});
    cases.push_back({"LC",
                     [] {
                         auto lc = std::make_unique<InstLC>();
                         lc->linestyle = kCTYARE51;
                         return lc;
                     },
                     ZncInstructionBytes().U8(10).Text("CTYARE51")});
    cases.push_back({"AC",
                     [] {
                         // The alpha is left at its default of 255, which gives the closing 0xFF.
                         // The next case sets 128, so that an alpha which is written as a constant
                         // would be noticed.
                         auto ac = std::make_unique<InstAC>();
                         ac->colour = kDEPDW;
                         return ac;
                     },
                     {0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF}});
    cases.push_back({"AC with transparency",
                     [] {
                         auto ac = std::make_unique<InstAC>();
                         ac->colour = kLANDA;
                         ac->alpha = 128;
                         return ac;
                     },
                     ZncInstructionBytes().AC("LANDA", 128)});
    cases.push_back({"AP",
                     [] {
                         auto ap = std::make_unique<InstAP>();
                         ap->pattern = kDIAMOND1;
                         return ap;
                     },
                     ZncInstructionBytes().U8(12).Text("DIAMOND1")});
    cases.push_back({"CS",
                     [] {
                         auto cs = std::make_unique<InstCS>();
                         // The procedure is stored as a single number and not as a name, so the
                         // numeric values of the enumerators are part of the format. DEPARE must
                         // stay 3.
                         cs->procedure = CsProcedure::DEPARE;
                         return cs;
                     },
                     {0x0D, 0x03}});
    cases.push_back({"DP",
                     [] {
                         auto dp = std::make_unique<InstDP>();
                         dp->text = "mark";
                         return dp;
                     },
                     ZncInstructionBytes().U8(14).Text("mark")});
    cases.push_back({"SL",
                     [] {
                         auto sl = std::make_unique<InstSL>();
                         sl->colour = kCHBLK;
                         sl->width = 3;
                         // Square is written as 2 and Miter as 1. As with the other enumerations
                         // here, renumbering them would change the bytes.
                         sl->cap = InstLineCap::Square;
                         sl->join = InstLineJoin::Miter;
                         return sl;
                     },
                     Concat({{0x0F, 0x05, 0x00}, Ascii("CHBLK"), {0x03, 0x02, 0x01}})});
    return cases;
}

// Looks the index up by name instead of using the constants above, so this one case still holds if
// the order of the colours in the library changes.
TEST(Instructions, AreaColourGoldenBytes)
{
    auto library = MakeInstructionLibrary();
    InstList list;
    auto ac = std::make_unique<InstAC>();
    ac->colour = static_cast<int16_t>(library->colorTokens.IndexOf("DEPDW"));
    ac->alpha = 255;
    list.Append(std::move(ac));
    EXPECT_EQ(EncodeList(list, *library), (Bytes{0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF}));
}

TEST(Instructions, EveryKindWithABodySerialisesToItsBytesAndBack)
{
    auto library = MakeInstructionLibrary();
    for (const BodyCase& c : BodyCases()) {
        SCOPED_TRACE(c.name);
        InstList list;
        list.Append(c.make());
        const Bytes bytes = EncodeList(list, *library);
        EXPECT_EQ(bytes, c.bytes);
        InstList decoded;
        // Decodes the expected bytes rather than the encoded ones, so reading is checked on its
        // own even when the comparison above has failed.
        ASSERT_TRUE(decoded.Decode(c.bytes.data(), c.bytes.size(), *library));
        ASSERT_EQ(decoded.Count(), 1u);
        // Compared in both directions, since Equals is called on one object with the other as
        // argument and could be lopsided. For the TX without a halo the original holds halo colour
        // 4 and the decoded one 0, and they still count as equal because the colour is unused.
        EXPECT_TRUE(decoded.At(0).Equals(&list.At(0)));
        EXPECT_TRUE(list.At(0).Equals(&decoded.At(0)));
        EXPECT_EQ(HashOf(decoded.At(0)), HashOf(list.At(0)));
        EXPECT_EQ(EncodeList(decoded, *library), c.bytes);
    }
}

// Tries each possible cut through the joined bytes of the cases. The first TX takes 30 bytes: a
// length of 29 gives no instruction and an error, 30 gives one instruction and success, and 31
// gives one instruction and an error, because the next type code has no body behind it.
TEST(Instructions, ListDecodeStopsAtATruncatedBodyKeepingTheInstructionsBefore)
{
    auto library = MakeInstructionLibrary();
    InstList list;
    std::vector<size_t> ends;  // where each instruction's bytes end
    Bytes bytes;
    for (const BodyCase& c : BodyCases()) {
        list.Append(c.make());
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        ends.push_back(bytes.size());
    }
    ASSERT_EQ(EncodeList(list, *library), bytes);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        // Copied, so that the sanitizers see a read past the cut.
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        InstList decoded;
        // Starts at a value that is wrong for each outcome expected here, so the check passes only
        // if Decode sets the error itself, on success too.
        InstDecodeError error = InstDecodeError::UnknownCode;
        const bool whole = decoded.Decode(cut.data(), cut.size(), *library, &error);
        size_t complete = 0;
        // Counts the instructions that lie wholly within the cut. Since ends rises steadily, the
        // loop can stop at the first one that reaches past it.
        while (complete < ends.size() && ends[complete] <= length) {
            ++complete;
        }
        // A cut is clean if it falls at the very start or exactly on the end of the last complete
        // instruction. The test for complete > 0 must come first, or ends[complete - 1] would
        // index before the vector.
        const bool atBoundary = length == 0 || (complete > 0 && ends[complete - 1] == length);
        EXPECT_EQ(whole, atBoundary) << length;
        EXPECT_EQ(error, atBoundary ? InstDecodeError::None : InstDecodeError::TruncatedBody) << length;
        ASSERT_EQ(decoded.Count(), complete) << length;
        for (size_t i = 0; i < complete; ++i) {
            EXPECT_TRUE(decoded.At(i).Equals(&list.At(i))) << length << " #" << i;
        }
    }
}

TEST(Instructions, ListDecodeStopsAtAnUnknownCode)
{
    auto library = MakeInstructionLibrary();
    // Valid codes run from 1 to 15, so 0 and 16 are the nearest values on either side and 255 is
    // the largest a byte can hold.
    for (uint8_t unknown : {uint8_t{0}, uint8_t{16}, uint8_t{255}}) {
        // A valid AC follows the unknown code and must not appear in the list. Without a known
        // class the length of the body is unknown too, so decoding has no way to find the next
        // instruction and stops with the two it has.
        const Bytes bytes = ZncInstructionBytes().SY("BOYCAN60").CS(3).U8(unknown).AC("DEPDW", 255);
        InstList list;
        InstDecodeError error = InstDecodeError::None;
        EXPECT_FALSE(list.Decode(bytes.data(), bytes.size(), *library, &error));
        EXPECT_EQ(error, InstDecodeError::UnknownCode);
        ASSERT_EQ(list.Count(), 2u) << int(unknown);
        EXPECT_EQ(list.At(0).Kind(), InstKind::SY);
        EXPECT_EQ(list.At(1).Kind(), InstKind::CS);
    }
}

TEST(Instructions, DecodingNothingEmptiesTheList)
{
    auto library = MakeInstructionLibrary();
    const Bytes bytes = ZncInstructionBytes().SY("BOYCAN60").CS(3);
    InstList list;
    ASSERT_TRUE(list.Decode(bytes.data(), bytes.size(), *library));
    ASSERT_EQ(list.Count(), 2u);
    // The list still holds two instructions at this point. Zero bytes count as a valid, empty
    // list, so Decode returns true and replaces the old content instead of leaving it or adding to
    // it.
    EXPECT_TRUE(list.Decode(bytes.data(), 0, *library));
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(EncodeList(list, *library).empty());
}

// A name that is not in the library is no decoding error. Its length is in the bytes, so the
// reader can step over it, store -1 and stay in step with what follows, which the complete LS at
// the end confirms.
TEST(Instructions, UnknownAndEmptyNamesReadAsMinusOneAndReadingGoesOn)
{
    auto library = MakeInstructionLibrary();
    const Bytes bytes = ZncInstructionBytes()
                            .SY("NOSUCH01")
                            .AC("", 200)
                            .AC("NOTOK", 100)
                            .U8(10)
                            .Text("NOLINE01")
                            .U8(12)
                            .Text("")
                            .LS(2, 4, "CHBLK");
    InstList list;
    ASSERT_TRUE(list.Decode(bytes.data(), bytes.size(), *library));
    ASSERT_EQ(list.Count(), 6u);
    EXPECT_EQ(static_cast<const InstSY&>(list.At(0)).symbol, -1);
    EXPECT_EQ(static_cast<const InstAC&>(list.At(1)).colour, -1);
    EXPECT_EQ(static_cast<const InstAC&>(list.At(1)).alpha, 200);
    EXPECT_EQ(static_cast<const InstAC&>(list.At(2)).colour, -1);
    EXPECT_EQ(static_cast<const InstLC&>(list.At(3)).linestyle, -1);
    EXPECT_EQ(static_cast<const InstAP&>(list.At(4)).pattern, -1);
    const auto& ls = static_cast<const InstLS&>(list.At(5));
    EXPECT_EQ(ls.pattern, InstLinePattern::Dotted);
    EXPECT_EQ(ls.width, 4);
    EXPECT_EQ(ls.colour, kCHBLK);
}

TEST(Instructions, IndicesOutsideTheLibraryWriteAnEmptyName)
{
    auto library = MakeInstructionLibrary();
    // The last colour is kLANDA at 5, so 6 is the first index past the end. The others cover the
    // -1 that reading leaves for an unknown name and values far out on both sides. The writers
    // still return true and emit a zero length, which keeps the body readable.
    for (int16_t index : {int16_t{-1}, int16_t{6}, int16_t{-300}, int16_t{32767}}) {
        Bytes colour;
        EXPECT_TRUE(WriteColourToken(colour, *library, index));
        EXPECT_EQ(colour, (Bytes{0x00, 0x00})) << index;
        Bytes symbol;
        EXPECT_TRUE(WriteDrawingReference(symbol, library->symbols, index));
        EXPECT_EQ(symbol, (Bytes{0x00, 0x00})) << index;
    }
    // The highest valid index must still give its name, which catches a bound that is one too
    // strict.
    Bytes last;
    WriteColourToken(last, *library, kLANDA);
    EXPECT_EQ(last, Concat({{0x05, 0x00}, Ascii("LANDA")}));
}

TEST(Instructions, CreateMakesTheClassOfTheLowByteWithItsDefaults)
{
    // Only the low byte selects the class. 256 and -256 both have a low byte of 0 and are refused
    // just like 0 itself.
    for (int32_t code : {0, 16, 17, 255, 256, -256}) {
        EXPECT_EQ(InstBS::Create(code), nullptr) << code;
    }
    for (int32_t code = 1; code <= 15; ++code) {
        // Bits above the low byte are ignored, negative codes included: 1 - 0x10000 is 0xFFFF0001
        // in 32 bits, whose low byte is 1. Code() must then report the plain code without the
        // upper bits.
        for (int32_t high : {0, 0x100, 0x7F00, -0x10000}) {
            std::unique_ptr<InstBS> made = InstBS::Create(code + high);
            ASSERT_NE(made, nullptr) << code + high;
            EXPECT_EQ(made->Code(), code);
        }
    }
    auto tx = InstBS::Create(1);
    // A reference into the object that tx owns, so tx has to stay alive for the checks below. The
    // later checks dereference a temporary instead, which is fine because it lives until the end
    // of the full expression.
    const auto& text = static_cast<const InstTX&>(*tx);
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(text.bodySize, 10);
    EXPECT_EQ(text.hjust, 3);
    EXPECT_EQ(text.vjust, 3);
    EXPECT_EQ(text.style, 1);
    EXPECT_EQ(text.weight, InstTextWeight::Plain);
    EXPECT_EQ(text.wrap, 0);
    EXPECT_EQ(text.halo, 0);
    // The colour defaults are 0, which is an index like any other, and not the -1 that marks a
    // name that was not found.
    EXPECT_EQ(text.haloColour, 0);
    EXPECT_EQ(text.colour, 0);
    EXPECT_EQ(text.displayGroup, 0);
    EXPECT_TRUE(static_cast<const InstTE&>(*InstBS::Create(2)).attributes.empty());
    EXPECT_EQ(static_cast<const InstLS&>(*InstBS::Create(9)).width, 1);
    EXPECT_EQ(static_cast<const InstLS&>(*InstBS::Create(9)).pattern, InstLinePattern::Solid);
    EXPECT_EQ(static_cast<const InstAC&>(*InstBS::Create(11)).alpha, 255);
    EXPECT_EQ(static_cast<const InstCS&>(*InstBS::Create(13)).procedure, CsProcedure::None);
    const auto sl = InstBS::Create(15);
    EXPECT_EQ(static_cast<const InstSL&>(*sl).width, 1);
    EXPECT_EQ(static_cast<const InstSL&>(*sl).cap, InstLineCap::Butt);
    EXPECT_EQ(static_cast<const InstSL&>(*sl).join, InstLineJoin::Default);
}

TEST(Instructions, RunTimeKindsReadAndWriteNoBytes)
{
    auto library = MakeInstructionLibrary();
    // Four bytes are on offer so that a Read which consumed something would move the offset away
    // from 0.
    const Bytes bytes = {1, 2, 3, 4};
    for (int32_t code : {6, 7, 8}) {
        std::unique_ptr<InstBS> made = InstBS::Create(code);
        ByteCursor cursor(bytes);
        EXPECT_TRUE(made->Read(cursor, *library));
        EXPECT_EQ(cursor.Offset(), 0u) << code;
        Bytes out;
        EXPECT_TRUE(made->Write(out, *library));
        EXPECT_TRUE(out.empty()) << code;
    }
    // In a list they are their type code alone.
    InstList list;
    auto sys = std::make_unique<InstSYS>();
    // The symbols are given a value to show that they are lost in the bytes. The decoded SYS comes
    // back with an empty list, so a round trip does not preserve these three kinds.
    sys->symbols = {4, 5};
    list.Append(std::move(sys));
    list.Append(std::make_unique<InstDIR>());
    list.Append(std::make_unique<InstSEC>());
    const Bytes encoded = EncodeList(list, *library);
    EXPECT_EQ(encoded, (Bytes{6, 7, 8}));
    InstList decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), encoded.size(), *library));
    ASSERT_EQ(decoded.Count(), 3u);
    EXPECT_TRUE(static_cast<const InstSYS&>(decoded.At(0)).symbols.empty());
}

TEST(Instructions, TextWithoutHaloReadsNoHaloColourAndClearsTheOldOne)
{
    auto library = MakeInstructionLibrary();
    // No halo: the colour reference follows the halo byte directly.
    const Bytes bytes =
        ZncInstructionBytes().Text("OBJNAM").I16(12).U8(1).U8(2).U8(1).U8(0).U8(0).I8(0).I8(0).U8(0).Text("CHBLK").I32(
            21);
    InstTX text;
    // Reads into an object that already holds a halo colour. Read has to reset the field to 0,
    // since the bytes carry no value for it and the old one would otherwise stay behind. The bytes
    // have no type code because Read is called directly and not through a list.
    text.haloColour = kDNGHL;
    ByteCursor cursor(bytes);
    ASSERT_TRUE(text.Read(cursor, *library));
    EXPECT_EQ(cursor.Remaining(), 0u);
    EXPECT_EQ(text.haloColour, 0);
    EXPECT_EQ(text.colour, kCHBLK);
    EXPECT_EQ(text.displayGroup, 21);
}

TEST(Instructions, TextsThatDifferOnlyInAnUnusedHaloColourAreEqual)
{
    InstTX a;
    InstTX b;
    a.haloColour = 3;
    b.haloColour = 4;
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_EQ(HashOf(a), HashOf(b));
    // With a halo the colour counts again, so the same pair that was equal a moment ago must now
    // differ in both equality and hash.
    a.halo = b.halo = 1;
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_NE(HashOf(a), HashOf(b));
}

TEST(Instructions, FormattedTextReadReplacesItsAttributes)
{
    auto library = MakeInstructionLibrary();
    InstTE written;
    written.text = "'%s'";
    written.attributes = {"OBJNAM"};
    Bytes bytes;
    written.Write(bytes, *library);
    InstTE read;
    // Three old entries against one in the bytes: appending would give four and overwriting in
    // place would leave two stale ones.
    read.attributes = {"A", "B", "C"};
    ByteCursor cursor(bytes);
    ASSERT_TRUE(read.Read(cursor, *library));
    EXPECT_EQ(read.attributes, (std::vector<std::string>{"OBJNAM"}));
    // A count the bytes cannot hold fails at once.
    Bytes lying =
        ZncInstructionBytes().Text("f").I16(10).U8(3).U8(3).U8(1).U8(0).U8(0).I8(0).I8(0).U8(0).Text("").I32(0).U16(
            60000);
    // The count says 60000 but no bytes follow it. The read fails, and the OBJNAM left by the
    // successful read before is gone, so a failed read does not keep the earlier attributes.
    ByteCursor short_(lying);
    EXPECT_FALSE(read.Read(short_, *library));
    EXPECT_TRUE(read.attributes.empty());
}

TEST(Instructions, FloatZerosCompareAndHashAlikeAndNaNEqualsNothing)
{
    InstSYD plus;
    InstSYD minus;
    plus.rotation = 0.0f;
    // The two zeros compare equal but differ in their sign bit, 0x00000000 against 0x80000000.
    // Hashing the raw bytes would give equal instructions different hashes, so the zero has to be
    // normalised first.
    minus.rotation = -0.0f;
    EXPECT_TRUE(plus.Equals(&minus));
    EXPECT_EQ(HashOf(plus), HashOf(minus));

    InstSEC a;
    InstSEC b;
    a.range = 0.0f;
    b.range = -0.0f;
    // The fields of b that are not set, and those of d below, start at zero, so a negative zero is
    // compared with a default here.
    a.sectorStart = -0.0f;
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_EQ(HashOf(a), HashOf(b));

    InstDIR c;
    InstDIR d;
    c.orientation = -0.0f;
    EXPECT_TRUE(c.Equals(&d));
    EXPECT_EQ(HashOf(c), HashOf(d));

    InstSYD nan;
    nan.rotation = std::numeric_limits<float>::quiet_NaN();
    // Even an object compared with itself is unequal, so Equals must not take a shortcut on
    // identical addresses.
    EXPECT_FALSE(nan.Equals(&nan));
}

TEST(Instructions, EqualsNeedsTheSameTypeCode)
{
    InstSY sy;
    InstSYA sya;
    InstSYD syd;
    // All three share the symbol, which leaves the type code as the only reason to differ. SYA and
    // SYD are tried from both sides or from their own side, so that a comparison of just the
    // shared field would be caught.
    sy.symbol = sya.symbol = syd.symbol = 2;
    EXPECT_FALSE(sy.Equals(nullptr));
    EXPECT_FALSE(sy.Equals(&sya));
    EXPECT_FALSE(sya.Equals(&sy));
    EXPECT_FALSE(syd.Equals(&sy));
    InstTX tx;
    InstTE te;
    EXPECT_FALSE(tx.Equals(&te));
    EXPECT_FALSE(te.Equals(&tx));
    InstSY other;
    other.symbol = 2;
    EXPECT_TRUE(sy.Equals(&other));
}

// Changing any one field makes the instruction unequal and changes its hash.
TEST(Instructions, EveryFieldTakesPartInEqualityAndHash)
{
    using Change = std::function<void(InstBS&)>;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<InstBS>()> make;
        std::vector<Change> changes;
    };
    // Also applied to InstTE objects through formatChanges, so the cast is valid only as long as
    // InstTE derives from InstTX. The changes below capture this lambda by reference and must not
    // outlive the test body.
    auto tx = [](InstBS& i) -> InstTX& { return static_cast<InstTX&>(i); };
    const std::vector<Change> textChanges = {
        [&](InstBS& i) { tx(i).text = "OBJNAN"; },   [&](InstBS& i) { tx(i).bodySize = 11; },
        [&](InstBS& i) { tx(i).hjust = 2; },         [&](InstBS& i) { tx(i).vjust = 1; },
        [&](InstBS& i) { tx(i).style = 2; },         [&](InstBS& i) { tx(i).weight = InstTextWeight::Italic; },
        [&](InstBS& i) { tx(i).wrap = 1; },          [&](InstBS& i) { tx(i).xOffset = 1; },
        [&](InstBS& i) { tx(i).yOffset = -1; },      [&](InstBS& i) { tx(i).halo = 2; },
        [&](InstBS& i) { tx(i).haloColour = 5; },    [&](InstBS& i) { tx(i).colour = 1; },
        [&](InstBS& i) { tx(i).displayGroup = 27; },
    };
    auto makeText = [] {
        auto t = std::make_unique<InstTX>();
        t->text = "OBJNAM";
        // A halo is needed here and in makeFormat. Without one the halo colour is ignored, and the
        // change that sets it to 5 would leave the instruction equal.
        t->halo = 1;
        t->haloColour = 4;
        return t;
    };
    std::vector<Change> formatChanges = textChanges;
    // One change adds an entry and the next alters an existing one, so both the number of
    // attributes and their content have to count.
    formatChanges.push_back([](InstBS& i) { static_cast<InstTE&>(i).attributes.push_back("X"); });
    formatChanges.push_back([](InstBS& i) { static_cast<InstTE&>(i).attributes[0] = "OBJNAN"; });
    auto makeFormat = [] {
        auto t = std::make_unique<InstTE>();
        t->text = "'%s'";
        t->halo = 1;
        t->haloColour = 4;
        t->attributes = {"OBJNAM"};
        return t;
    };
    const std::vector<Case> cases = {
        {"TX", makeText, textChanges},
        {"TE", makeFormat, formatChanges},
        {"SY", [] { return std::make_unique<InstSY>(); }, {[](InstBS& i) { static_cast<InstSY&>(i).symbol = 1; }}},
        {"SYA",
         [] { return std::make_unique<InstSYA>(); },
         {[](InstBS& i) { static_cast<InstSYA&>(i).symbol = 1; },
          [](InstBS& i) { static_cast<InstSYA&>(i).attribute = "ORIENT"; }}},
        {"SYD",
         [] { return std::make_unique<InstSYD>(); },
         {[](InstBS& i) { static_cast<InstSYD&>(i).symbol = -1; },
          [](InstBS& i) { static_cast<InstSYD&>(i).rotation = 0.5f; }}},
        {"SYS",
         [] { return std::make_unique<InstSYS>(); },
         {[](InstBS& i) { static_cast<InstSYS&>(i).symbols = {0}; },
          [](InstBS& i) {
              static_cast<InstSYS&>(i).symbols = {1, 2};
          }}},
        {"DIR",
         [] { return std::make_unique<InstDIR>(); },
         {[](InstBS& i) { static_cast<InstDIR&>(i).range = 9.0f; },
          [](InstBS& i) { static_cast<InstDIR&>(i).orientation = 45.0f; }}},
        {"SEC",
         [] { return std::make_unique<InstSEC>(); },
         {[](InstBS& i) { static_cast<InstSEC&>(i).range = 1.0f; },
          [](InstBS& i) { static_cast<InstSEC&>(i).sectorStart = 10.0f; },
          [](InstBS& i) { static_cast<InstSEC&>(i).sectorEnd = 370.0f; },
          [](InstBS& i) { static_cast<InstSEC&>(i).arcRadius = 25; },
          [](InstBS& i) { static_cast<InstSEC&>(i).colour = 3; }}},
        {"LS",
         [] { return std::make_unique<InstLS>(); },
         {[](InstBS& i) { static_cast<InstLS&>(i).pattern = InstLinePattern::Dotted; },
          [](InstBS& i) { static_cast<InstLS&>(i).width = 2; },
          [](InstBS& i) { static_cast<InstLS&>(i).colour = -1; }}},
        {"LC", [] { return std::make_unique<InstLC>(); }, {[](InstBS& i) { static_cast<InstLC&>(i).linestyle = 1; }}},
        {"AC",
         [] { return std::make_unique<InstAC>(); },
         {[](InstBS& i) { static_cast<InstAC&>(i).colour = 1; },
          [](InstBS& i) { static_cast<InstAC&>(i).alpha = 64; }}},
        {"AP", [] { return std::make_unique<InstAP>(); }, {[](InstBS& i) { static_cast<InstAP&>(i).pattern = 1; }}},
        {"CS", [] { return std::make_unique<InstCS>(); }, {[](InstBS& i) {
             static_cast<InstCS&>(i).procedure = CsProcedure::WRECKS;
         }}},
        {"DP", [] { return std::make_unique<InstDP>(); }, {[](InstBS& i) { static_cast<InstDP&>(i).text = "x"; }}},
        {"SL",
         [] { return std::make_unique<InstSL>(); },
         {[](InstBS& i) { static_cast<InstSL&>(i).colour = 2; }, [](InstBS& i) { static_cast<InstSL&>(i).width = 4; },
          [](InstBS& i) { static_cast<InstSL&>(i).cap = InstLineCap::Square; },
          [](InstBS& i) { static_cast<InstSL&>(i).join = InstLineJoin::Bevel; }}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<InstBS> base = c.make();
        // Two separate objects from the same factory must agree first. Otherwise the differences
        // found below would prove nothing about the changed field.
        EXPECT_TRUE(base->Equals(c.make().get())) << c.name;
        EXPECT_EQ(HashOf(*base), HashOf(*c.make())) << c.name;
        // Each change is applied to a fresh instance, so the changes do not pile up and a failure
        // points to a single field. When a field is added to an instruction, add a change for it
        // above.
        for (size_t k = 0; k < c.changes.size(); ++k) {
            std::unique_ptr<InstBS> changed = c.make();
            c.changes[k](*changed);
            EXPECT_FALSE(base->Equals(changed.get())) << c.name << " change " << k;
            EXPECT_FALSE(changed->Equals(base.get())) << c.name << " change " << k;
            EXPECT_NE(HashOf(*base), HashOf(*changed)) << c.name << " change " << k;
        }
    }
}

TEST(Instructions, CloneCopiesEveryField)
{
    std::vector<std::unique_ptr<InstBS>> originals;
    for (const BodyCase& c : BodyCases()) {
        originals.push_back(c.make());
    }
    // SYS, DIR and SEC have no body in the bytes and so are not in BodyCases. They are added by
    // hand, with values set in their fields, so that a clone which drops one is noticed.
    auto sys = std::make_unique<InstSYS>();
    sys->symbols = {7, 8, 9};
    originals.push_back(std::move(sys));
    auto dir = std::make_unique<InstDIR>();
    dir->range = 9.0f;
    dir->orientation = 135.5f;
    originals.push_back(std::move(dir));
    auto sec = std::make_unique<InstSEC>();
    sec->range = 12.0f;
    sec->sectorStart = 350.0f;
    sec->sectorEnd = 370.0f;
    sec->arcRadius = 25;
    sec->colour = 4;
    originals.push_back(std::move(sec));
    for (const auto& original : originals) {
        const std::unique_ptr<InstBS> copy = original->Clone();
        ASSERT_NE(copy.get(), original.get());
        EXPECT_EQ(copy->Kind(), original->Kind());
        EXPECT_TRUE(copy->Equals(original.get())) << int(original->Code());
        EXPECT_EQ(HashOf(*copy), HashOf(*original));
    }
    auto te = std::make_unique<InstTE>();
    te->attributes = {"A"};
    auto copy = te->Clone();
    // Changes the original after cloning. The copy must still hold just A, which shows that the
    // attributes are not shared between the two.
    te->attributes.push_back("B");
    EXPECT_EQ(static_cast<const InstTE&>(*copy).attributes, (std::vector<std::string>{"A"}));
}

TEST(Instructions, SortRankByKind)
{
    // Pairs of type code and expected rank. AC and AP come lowest at 1, the line kinds LS, LC and
    // SL share 2, the symbol kinds and DP share 3, both texts have 4, and CS is highest at 5.
    const std::vector<std::pair<int32_t, int>> ranks = {
        {1, 4}, {2, 4},  {3, 3},  {4, 3},  {5, 3},  {6, 3},  {7, 3},  {8, 3},
        {9, 2}, {10, 2}, {11, 1}, {12, 1}, {13, 5}, {14, 3}, {15, 2},
    };
    for (const auto& [code, rank] : ranks) {
        EXPECT_EQ(InstSortRank(*InstBS::Create(code)), rank) << code;
    }
}

TEST(Instructions, HashIsFnv1aFoldedWithHashCombine)
{
    // Published FNV-1a 64 test vectors.
    EXPECT_EQ(Fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64(reinterpret_cast<const uint8_t*>("a"), 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64(reinterpret_cast<const uint8_t*>("foobar"), 6), 0x85944171f73967e8ull);
    uint64_t seed = 0;
    // With a seed of 0 both shifted terms vanish, leaving 1 + 0x9e3779b9 = 0x9e3779ba. The
    // all-ones seed that follows is what exercises the shifts and the wrap-around.
    HashCombine(seed, 1);
    EXPECT_EQ(seed, 0x9e3779baull);
    seed = 0xFFFFFFFFFFFFFFFFull;
    HashCombine(seed, 0);
    // ~0 ^ (0x9e3779b9 + (~0 << 6) + (~0 >> 2)), wrapping.
    EXPECT_EQ(seed, ~(0x9e3779b9ull + 0xFFFFFFFFFFFFFFC0ull + 0x3FFFFFFFFFFFFFFFull));

    // CS: the type code byte, then the procedure byte.
    InstCS cs;
    cs.procedure = CsProcedure::DEPARE;
    const uint8_t code = 13;
    const uint8_t procedure = 3;
    uint64_t expected = 0;
    HashCombine(expected, Fnv1a64(&code, 1));
    HashCombine(expected, Fnv1a64(&procedure, 1));
    EXPECT_EQ(HashOf(cs), expected);

    // AC: the colour as two bytes, least significant first, then the alpha.
    InstAC ac;
    // The two bytes differ, so a swapped order would change the hash. The hash uses the index and
    // not the name, which is why 258 works although no library is involved.
    ac.colour = 0x0102;
    ac.alpha = 7;
    const uint8_t acCode = 11;
    const uint8_t colour[2] = {0x02, 0x01};
    const uint8_t alpha = 7;
    expected = 0;
    HashCombine(expected, Fnv1a64(&acCode, 1));
    HashCombine(expected, Fnv1a64(colour, 2));
    HashCombine(expected, Fnv1a64(&alpha, 1));
    EXPECT_EQ(HashOf(ac), expected);

    // A float contributes its four bytes; both zeros contribute four zero bytes.
    const uint8_t zeros[4] = {0, 0, 0, 0};
    const uint8_t ninety[4] = {0x00, 0x00, 0xB4, 0x42};
    for (float value : {0.0f, -0.0f, 90.0f}) {
        uint64_t got = 0;
        HashCombineFloat(got, value);
        uint64_t want = 0;
        // Negative zero compares equal to 0.0f, so it selects the zero bytes as well, and just
        // 90.0f selects the other array.
        HashCombine(want, Fnv1a64(value == 0.0f ? zeros : ninety, 4));
        EXPECT_EQ(got, want) << value;
    }
    uint64_t text = 0;
    HashCombineText(text, "");
    // An empty text still changes the seed: it adds the hash of no bytes and the constant. The
    // length is not folded in separately, or the sum would not match.
    EXPECT_EQ(text, 0xcbf29ce484222325ull + 0x9e3779b9ull);
}

TEST(Instructions, TextsLongerThanAShortStringAreCutAndReported)
{
    auto library = MakeInstructionLibrary();
    InstDP dp;
    // The length field has 16 bits, so 65535 is the most it can state. The text must be cut to
    // that; letting the length wrap would store 70000 - 65536 = 4464 in front of far more
    // characters.
    dp.text.assign(70000, 'x');
    Bytes bytes;
    EXPECT_FALSE(dp.Write(bytes, *library));
    ASSERT_EQ(bytes.size(), 2u + 65535u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    InstDP read;
    ByteCursor cursor(bytes);
    // Write returned false, yet what it wrote is a complete body that can be read back. The result
    // reports lost content, not unusable bytes.
    ASSERT_TRUE(read.Read(cursor, *library));
    EXPECT_EQ(read.text.size(), 65535u);

    InstTE te;
    te.attributes.assign(70000, "A");
    Bytes many;
    EXPECT_FALSE(te.Write(many, *library));
    InstTE back;
    ByteCursor manyCursor(many);
    ASSERT_TRUE(back.Read(manyCursor, *library));
    EXPECT_EQ(back.attributes.size(), 65535u);
    // The attributes beyond the count must not be written either. At three bytes each, the 4465
    // extra ones would leave 13395 bytes behind and put the reader out of step with the next
    // instruction.
    EXPECT_EQ(manyCursor.Remaining(), 0u);
}

TEST(InstList, EqualityIsInOrderAndCloneIsDeep)
{
    auto makeList = [](bool swapped) {
        InstList list;
        auto sy = std::make_unique<InstSY>();
        sy->symbol = 1;
        auto ac = std::make_unique<InstAC>();
        ac->colour = 2;
        // Both lists hold the same two instructions, so only their order can make the comparison
        // fail.
        if (swapped) {
            list.Append(std::move(ac));
            list.Append(std::move(sy));
        } else {
            list.Append(std::move(sy));
            list.Append(std::move(ac));
        }
        return list;
    };
    EXPECT_TRUE(InstList::Equals(InstList(), InstList()));
    EXPECT_TRUE(InstList::Equals(makeList(false), makeList(false)));
    EXPECT_FALSE(InstList::Equals(makeList(false), makeList(true)));
    InstList shorter = makeList(false);
    InstList longer = makeList(false);
    longer.Append(std::make_unique<InstCS>());
    // One list is a prefix of the other. Checking both directions shows that the count is compared
    // and that the loop does not simply stop at the shorter end.
    EXPECT_FALSE(InstList::Equals(shorter, longer));
    EXPECT_FALSE(InstList::Equals(longer, shorter));

    InstList copy = longer.Clone();
    EXPECT_TRUE(InstList::Equals(copy, longer));
    // Writes through the copy and then compares with the source, which would still be equal if the
    // two lists shared their instructions. The cast relies on the unswapped order, with SY at
    // index 0.
    static_cast<InstSY&>(copy.At(0)).symbol = 3;
    EXPECT_FALSE(InstList::Equals(copy, longer));
    EXPECT_TRUE(longer.Contains(InstKind::CS));
    EXPECT_FALSE(longer.Contains(InstKind::TX));

    // A null pointer is dropped without being stored, so the count stays at 3 and the list never
    // holds an entry that At could not dereference.
    longer.Append(nullptr);
    EXPECT_EQ(longer.Count(), 3u);
    longer.Destroy();
    EXPECT_TRUE(longer.Empty());
}

}  // namespace
}  // namespace Velkor
