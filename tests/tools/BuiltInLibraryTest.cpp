/*
 * Loads the presentation library and the S-57 dictionary from the resources linked into the module
 * and checks their content: counts, codes, colours, drawing names, calls and boxes. The fixture
 * loads both afresh for each test and keeps plain pointers to the global objects, which the tests
 * read. The expected totals are exact, so a change to the library's content has to be matched
 * here.
 */
#include <gtest/gtest.h>

#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "platform/Resources.h"
#include "tools/s52import/LibraryContent.h"
#include "tools/s52import/LibraryWriter.h"

namespace Velkor {
namespace {

// An engine start with nothing but the program itself: both streams come from its built-in resources.
class BuiltInLibrary : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, so the
    // tests use both pointers without checking them again.
    void SetUp() override
    {
        // The globals and the registered streams outlive a single test, so both are dropped before
        // the load; a stream left registered by another test could otherwise be found in place of
        // the built-in one.
        FreePresentationLibraryGlobals();
        UnregisterResource(kPresentationLibraryResource, kChartResourceType);
        UnregisterResource(kDictionaryResource, kChartResourceType);
        ASSERT_FALSE(FindModuleResource(L"", kPresentationLibraryResource, kChartResourceType).empty());
        ASSERT_FALSE(FindModuleResource(L"", kDictionaryResource, kChartResourceType).empty());
        LoadPresentationLibrary();
        ASSERT_TRUE(PresentationLibraryLoaded());
        library_ = CurrentPresentationLibrary();
        dictionary_ = CurrentS57Dictionary();
        ASSERT_NE(library_, nullptr);
        ASSERT_NE(dictionary_, nullptr);
    }

    void TearDown() override { FreePresentationLibraryGlobals(); }

    const Symbols& SetOf(DrawingKind kind) const
    {
        // The casts give linestyles and patterns one common type, so the expression stays a
        // reference and copies no set. A kind other than Symbol or Linestyle ends up at the
        // patterns.
        return kind == DrawingKind::Symbol      ? library_->symbols
               : kind == DrawingKind::Linestyle ? static_cast<const Symbols&>(library_->linestyles)
                                                : static_cast<const Symbols&>(library_->patterns);
    }

    // Both point at global objects the fixture does not own; they must not be used after TearDown.
    const PresentationLibrary* library_ = nullptr;
    const S57Dictionary* dictionary_ = nullptr;
};

TEST_F(BuiltInLibrary, DictionaryHasTheCatalogue)
{
    EXPECT_EQ(dictionary_->Version(), kBuiltInLibraryVersion);
    EXPECT_EQ(dictionary_->ObjectClasses().size(), 212u);
    EXPECT_EQ(dictionary_->Attributes().size(), 231u);
    EXPECT_EQ(dictionary_->ObjectClassCode("DEPARE"), 42);
    EXPECT_EQ(dictionary_->ObjectClassCode("M_VDAT"), 312);
    EXPECT_EQ(dictionary_->ObjectClassCode("$TEXTS"), 504);
    EXPECT_EQ(dictionary_->ObjectClassCode("VTATON"), 26027);
    // VALSOU is an attribute: the object class lookup answers 0 for it, just as the attribute
    // lookup below answers null for the class DEPARE.
    EXPECT_EQ(dictionary_->ObjectClassCode("VALSOU"), 0);
    ASSERT_NE(dictionary_->FindAttribute("VALSOU"), nullptr);
    EXPECT_EQ(dictionary_->FindAttribute("VALSOU")->code, 179);
    ASSERT_NE(dictionary_->FindAttribute("QUAPOS"), nullptr);
    EXPECT_EQ(dictionary_->FindAttribute("QUAPOS")->attributeClass, 2);
    EXPECT_EQ(dictionary_->FindAttribute("DEPARE"), nullptr);
}

TEST_F(BuiltInLibrary, TokensAndPalettes)
{
    EXPECT_EQ(library_->version, kBuiltInLibraryVersion);
    const std::vector<std::string>& names = library_->colorTokens.Names();
    // Stops the test on a wrong count, because the loop indexes both lists in step.
    ASSERT_EQ(names.size(), 67u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], ColourTokenOrder()[i]);
    }
    ASSERT_EQ(library_->colorTokens.Palettes().size(), 3u);
    for (uint8_t key = 0; key < 3; ++key) {
        const ColorTable* palette = library_->colorTokens.Palette(key);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->Count(), 67);
    }
    // Token 0 of the day palette is the no-data grey; CieColorTest gets the same 147, 174, 187
    // from x 0.28, y 0.31 and luminance 40.
    EXPECT_EQ(library_->colorTokens.Palette(0)->ColorAt(0), PackColor(147, 174, 187));
    EXPECT_EQ(library_->colorTokens.Palette(0)->ColorAt(library_->colorTokens.IndexOf("CHBLK")), PackColor(0, 0, 0));
}

TEST_F(BuiltInLibrary, EveryNameTheProgramUsesIsThere)
{
    for (const RequiredName& required : RequiredDrawingNames()) {
        EXPECT_GE(SetOf(required.kind).IndexOf(required.name), 0) << required.name;
    }
    // Digit families at consecutive indices in digit order.
    for (const char* prefix : {"SOUNDS", "SOUNDG", "SAFCON"}) {
        for (int tens : {0, 1, 2, 5}) {
            std::string family = std::string(prefix) + std::to_string(tens);
            // For SOUNDS and 1 this finds SOUNDS10, and SOUNDS17 must then sit 7 places later, so
            // the index of a family's zero plus a digit gives that digit's symbol.
            int32_t zero = library_->symbols.IndexOf(family + "0");
            ASSERT_GE(zero, 0) << family;
            for (int digit = 1; digit <= 9; ++digit) {
                EXPECT_EQ(library_->symbols.IndexOf(family + std::to_string(digit)), zero + digit) << family;
            }
        }
    }
    // The anchor the library lacks is drawn by the importer: ring, shank, stock and two fluke arcs.
    const Symbol* anchor = library_->symbols.Find("ACHARE90");
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(anchor->strokes.size(), 1u);
    const auto* path = dynamic_cast<const SkPath*>(anchor->strokes[0].get());
    ASSERT_NE(path, nullptr);
    // The ring spans 850 to 1150, so the shank starts on its edge at y 1150. The second M1000,1600
    // goes back to the shank's foot, and the arcs end 376 to either side of x 1000.
    EXPECT_EQ(path->PathText(), "E850,850,1150,1150;M1000,1150;L1000,1600;M812,1225;L1188,1225;M1000,1600;"
                                "A624,1347,400,0,0;M1000,1600;A1376,1347,400,0,1");
    EXPECT_EQ(library_->linestyles.Count(), 56);
    EXPECT_EQ(library_->patterns.Count(), 25);
}

TEST_F(BuiltInLibrary, CallsReachExistingSymbolsAndBoxesAreSound)
{
    for (const Symbols* set : {&library_->symbols, static_cast<const Symbols*>(&library_->linestyles),
                               static_cast<const Symbols*>(&library_->patterns)}) {
        for (int32_t i = 0; i < set->Count(); ++i) {
            const Symbol* drawing = set->At(i);
            ASSERT_NE(drawing, nullptr);
            EXPECT_FALSE(drawing->strokes.empty()) << drawing->name;
            for (const auto& stroke : drawing->strokes) {
                if (const auto* call = dynamic_cast<const SkSC*>(stroke.get())) {
                    EXPECT_NE(call->CalledSymbol(library_), nullptr) << drawing->name << " calls " << call->symbolName;
                }
            }
            SymbolBox box = drawing->BoundingBox(library_);
            // A drawing must have some width, while a height of zero is accepted.
            EXPECT_LT(box.x1, box.x2) << drawing->name;
            EXPECT_LE(box.y1, box.y2) << drawing->name;
        }
    }
    // The anchorage boundary's box takes in the chevrons and anchors it calls, which reach below its dashes.
    const Symbol* boundary = library_->linestyles.Find("ACHARE51");
    ASSERT_NE(boundary, nullptr);
    SymbolBox box = boundary->BoundingBox(library_);
    // Coordinates are in units of 0.01 mm, so 0.2 mm is 20 and the edge lies at 286.
    EXPECT_EQ(box.x1, 306 - 20);  // SW1 pens are 0.4 mm wide: they reach 0.2 mm beyond the path
    EXPECT_EQ(box.x2, 3336 + 20);
    // The dashes alone would end at 812 + 20 = 832; a larger value shows that called symbols count
    // towards the box.
    EXPECT_GT(box.y2, 812 + 20);
}

}  // namespace
}  // namespace Velkor
