// The information shelf's stored panel layout: loading it (with the default layout for documents that cannot be
// read, on an emptied shelf), the default document byte for byte, the order stored after a block moved, the panel
// stored hidden after its block was dragged off, and documents the program never writes.
#include <gtest/gtest.h>

#include "panels/main/PanelLayout.h"
#include "tests/panels/main/MainScreenTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
using TestSupport::StandInBlock;

// The default document, as the program must store it.
constexpr std::string_view kDefaultText =
    R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},{"panel":2,"visible":true},)"
    R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
    R"({"panel":7,"visible":true}],"version":"1.4"})";
// Kind 5 is missing on purpose: the default text has no entry for it, and the cases below expect
// an entry for panel 5 to make no block.
const std::vector<int> kDefaultKinds = {0, 1, 2, 3, 4, 6, 7};

// Compares bytes, so a changed key order or an added space fails even though the JSON would mean
// the same. The last check expects that building the screen with nothing put into the store
// beforehand also writes the default document there.
TEST(PanelLayoutTest, TheDefaultDocumentIsTheCompactTextWithSortedKeys)
{
    EXPECT_EQ(kDefaultPanelLayout, kDefaultText);
    MainScreen screen;
    screen.Build();
    EXPECT_EQ(MainScreen::Kinds(screen.InformationShelf()), kDefaultKinds);
    EXPECT_EQ(screen.store.Get(kPanelLayoutKey), kDefaultText);
}

// A document ends in one of two ways. If it is accepted, its text stays untouched, even when it
// yields no block: a 1.4 document with missing or non-array panels gives an empty shelf, not the
// default one. If it is refused, the default blocks appear and the default text replaces it.
TEST(PanelLayoutTest, StoredDocumentsGiveTheirBlocksOrTheDefaultLayoutOnce)
{
    constexpr const char* kUnchanged = "";
    struct Case {
        const char* name;
        const char* stored;
        std::vector<int> kinds;
        // What is stored afterwards: the default text, or (empty) the document as it was.
        std::string_view storedAfter;
    };
    // The bad entry after good ones is the case for a half-done load. Panels 0 and 1 are valid,
    // then {"panel":2} lacks its visible flag and the whole document is refused. The shelf must
    // then show 0, 1, 2, 3, 4, 6, 7, not 0 and 1 followed by the defaults. Entries such as 7 or
    // {"x":1}, which have no panel at all, are skipped without refusing the rest.
    const Case cases[] = {
        {"version 1.3", R"({"version":"1.3","panels":[{"panel":4,"visible":true}]})", kDefaultKinds, kDefaultText},
        {"no version", R"({"panels":[{"panel":4,"visible":true}]})", kDefaultKinds, kDefaultText},
        {"empty panels", R"({"version":"1.4","panels":[]})", {}, kUnchanged},
        {"no panels", R"({"version":"1.4"})", {}, kUnchanged},
        {"panels not an array", R"({"version":"1.4","panels":{"panel":1}})", {}, kUnchanged},
        {"panels 5 and 9 make no block",
         R"({"version":"1.4","panels":[{"panel":5,"visible":true},{"panel":9,"visible":true}]})", {}, kUnchanged},
        {"hidden entries and entries without a panel",
         R"({"version":"1.4","panels":[{"panel":3,"visible":true},{"panel":1,"visible":false},7,{"x":1},)"
         R"({"panel":0,"visible":true}]})",
         {3, 0}, kUnchanged},
        {"a bad entry after good ones gives the default blocks once",
         R"({"version":"1.4","panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},{"panel":2}]})",
         kDefaultKinds, kDefaultText},
        {"visible not a boolean", R"({"version":"1.4","panels":[{"panel":0,"visible":1}]})", kDefaultKinds,
         kDefaultText},
        {"panel not an integer", R"({"version":"1.4","panels":[{"panel":2.5,"visible":true}]})", kDefaultKinds,
         kDefaultText},
        {"version not a string", R"({"version":1.4,"panels":[]})", kDefaultKinds, kDefaultText},
        {"malformed", R"({"version":"1.4","panels":[{"panel":0,)", kDefaultKinds, kDefaultText},
        {"not an object", R"([1,2])", kDefaultKinds, kDefaultText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen screen;
        // Must come before Build, which is where the layout is read; the new screen for each case
        // keeps blocks and stored text from carrying over.
        screen.store.Set(kPanelLayoutKey, c.stored);
        screen.Build();
        EXPECT_EQ(MainScreen::Kinds(screen.InformationShelf()), c.kinds);
        // The conditional yields a std::string_view, so the comparison is of text and not of
        // pointers.
        EXPECT_EQ(screen.store.Get(kPanelLayoutKey), c.storedAfter.empty() ? c.stored : c.storedAfter);
    }
}

// Loading falls back to the default blocks, and both ways of writing the layout are then called on
// the closed store. The final check shows that neither of them opened it again.
TEST(PanelLayoutTest, AClosedStoreGivesTheDefaultBlocksEveryTimeAndStoresNothing)
{
    MainScreen screen;
    screen.store.Close();
    screen.Build();
    EXPECT_EQ(MainScreen::Kinds(screen.InformationShelf()), kDefaultKinds);
    SavePanelOrder(screen.InformationShelf(), &screen.store);
    HidePanelInLayout(1, screen.InformationShelf(), &screen.store);
    EXPECT_FALSE(screen.store.IsOpen());
}

TEST(PanelLayoutTest, ABlockDraggedOffIsStoredHiddenInItsPlaceAndARestartLeavesItOut)
{
    MainScreen screen;
    screen.Build();
    uiShelf* shelf = screen.InformationShelf();
    // As the shelf does at the drop: the block leaves the model and goes to the owner.
    uiBlock* sailing = shelf->Model().blocks[1];
    // The block has left the model before the owner is told, so the layout code cannot find kind 1
    // on the shelf. The second place of the hidden entry has to come from the stored document.
    shelf->Model().RemoveBlock(sailing);
    shelf->ReloadData();
    // The counter is static and shared by the tests, hence the difference rather than an absolute
    // count. The drop handler is expected to destroy the block, so sailing must not be used after
    // that call.
    const int destroyedBefore = StandInBlock::destroyed;
    shelf->OnBlockDraggedOff(sailing);
    EXPECT_EQ(StandInBlock::destroyed, destroyedBefore + 1);
    EXPECT_EQ(screen.store.Get(kPanelLayoutKey),
              R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":false},{"panel":2,"visible":true},)"
              R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
              R"({"panel":7,"visible":true}],"version":"1.4"})");
    // The restarted screen reads the document just checked: seven entries, one of them hidden,
    // give six blocks.
    screen.Restart();
    EXPECT_EQ(MainScreen::Kinds(screen.InformationShelf()), (std::vector<int>{0, 2, 3, 4, 6, 7}));
}

// Puts the shelf's blocks into the order of the kinds (every kind must be on the shelf).
void Reorder(uiShelf* shelf, const std::vector<int>& kinds)
{
    // A reference to the model's own vector, so the assignment below reorders the shelf itself.
    // The vector holds raw pointers: a kind left out of the list would drop its block from the
    // model without deleting it, and a kind named twice would put the same block in twice.
    std::vector<uiBlock*>& blocks = shelf->Model().blocks;
    std::vector<uiBlock*> ordered;
    for (const int kind : kinds) {
        ordered.push_back(blocks[static_cast<size_t>(shelf->Model().IndexOfBlock(kind))]);
    }
    blocks = ordered;
    shelf->ReloadData();
}

// The expected texts follow one rule: a hidden entry goes in front of the first block of the new
// order that it preceded anywhere in the old document. With 0, hidden 1, 2, hidden 3 and the new
// order 2, 0, entry 1 came before 2 and is written first, then 2 and 0; entry 3 came before no
// shown block and is lost. With hidden 1, 4, 0 and the order 0, 4, entry 1 preceded both blocks
// but is written just once, before 0.
TEST(PanelLayoutTest, AMovedBlockStoresTheNewOrderWithHiddenEntriesBeforeTheEntryTheyPreceded)
{
    struct Case {
        const char* name;
        const char* stored;
        std::vector<int> order;
        const char* storedAfter;
    };
    const Case cases[] = {
        {"hidden entries keep their place before the block they preceded; those after the last shown are dropped",
         R"({"version":"1.4","panels":[{"panel":0,"visible":true},{"panel":1,"visible":false},)"
         R"({"panel":2,"visible":true},{"panel":3,"visible":false}]})",
         {2, 0},
         R"({"panels":[{"panel":1,"visible":false},{"panel":2,"visible":true},{"panel":0,"visible":true}],)"
         R"("version":"1.4"})"},
        {"a hidden entry is placed once",
         R"({"version":"1.4","panels":[{"panel":1,"visible":false},{"panel":4,"visible":true},)"
         R"({"panel":0,"visible":true}]})",
         {0, 4},
         R"({"panels":[{"panel":1,"visible":false},{"panel":0,"visible":true},{"panel":4,"visible":true}],)"
         R"("version":"1.4"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen screen;
        screen.store.Set(kPanelLayoutKey, c.stored);
        screen.Build();
        uiShelf* shelf = screen.InformationShelf();
        Reorder(shelf, c.order);
        // The argument is the block now in front, but the expected text covers the order of the
        // whole shelf.
        shelf->OnBlockMoved(shelf->Model().blocks[0]);
        EXPECT_EQ(screen.store.Get(kPanelLayoutKey), c.storedAfter);
    }
}

// The expected texts take their shown entries from the shelf, not from the odd document: a stored
// list with just panel 0 still ends as 3, 0. Documents that cannot be parsed, or whose version is
// not a string, are not overwritten.
TEST(PanelLayoutTest, DocumentsTheProgramNeverWritesEndAsVersionOnePointFourFollowingTheShelf)
{
    constexpr const char* kShelfOfTwo =
        R"({"panels":[{"panel":3,"visible":true},{"panel":0,"visible":true}],"version":"1.4"})";
    struct Case {
        const char* name;
        const char* stored;
        // Hide panel 6 instead of saving the order.
        bool hide;
        const char* storedAfter;
    };
    const Case cases[] = {
        {"order saved without a version", R"({"panels":[{"panel":0,"visible":true}]})", false, kShelfOfTwo},
        {"order saved with panels not an array", R"({"version":"1.4","panels":7})", false, kShelfOfTwo},
        {"hidden without a version", R"({"panels":[]})", true,
         R"({"panels":[{"panel":3,"visible":true},{"panel":0,"visible":true},{"panel":6,"visible":false}],)"
         R"("version":"1.4"})"},
        {"hidden with panels not an array", R"({"version":"1.4","panels":null})", true,
         R"({"panels":[{"panel":3,"visible":true},{"panel":0,"visible":true},{"panel":6,"visible":false}],)"
         R"("version":"1.4"})"},
        {"a malformed document is left as it is", R"({"version":)", false, R"({"version":)"},
        {"a non-string version is left as it is", R"({"version":2,"panels":[]})", true,
         R"({"version":2,"panels":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen screen;
        // Two writes to the same key: this valid document makes the shelf hold 3 and 0 at Build,
        // and the second one replaces the text underneath, so that saving meets a document the
        // shelf was not built from.
        screen.store.Set(kPanelLayoutKey, R"({"version":"1.4","panels":[{"panel":3,"visible":true},)"
                                          R"({"panel":0,"visible":true}]})");
        screen.Build();
        screen.store.Set(kPanelLayoutKey, c.stored);
        if (c.hide) {
            // Panel 6 is neither on the shelf nor in the stored text, so its hidden entry is
            // expected at the end, after the shown blocks.
            HidePanelInLayout(6, screen.InformationShelf(), &screen.store);
        } else {
            SavePanelOrder(screen.InformationShelf(), &screen.store);
        }
        EXPECT_EQ(screen.store.Get(kPanelLayoutKey), c.storedAfter);
    }
}

TEST(PanelLayoutTest, CreateInfoBlockMakesTheBlocksOfTheTableOnly)
{
    MainScreen screen;
    // An empty panel list leaves the shelf empty, so whatever is on it at the end was made by the
    // direct calls below.
    screen.store.Set(kPanelLayoutKey, R"({"version":"1.4","panels":[]})");
    screen.Build();
    uiShelf* shelf = screen.InformationShelf();
    // Panel 5 has a maker here, and still makes nothing.
    for (const long long panel : {-1LL, 5LL, 8LL, 1LL << 40}) {
        // The low 32 bits of 1LL << 40 are zero, so narrowing the number to a 32-bit int before
        // the lookup would turn it into panel 0 and make a block.
        EXPECT_FALSE(CreateInfoBlock(shelf, panel)) << panel;
    }
    EXPECT_TRUE(CreateInfoBlock(shelf, 6));
    // Also shows that the four refused calls left nothing behind on the shelf.
    EXPECT_EQ(MainScreen::Kinds(shelf), (std::vector<int>{6}));
}

}  // namespace
}  // namespace Velkor
