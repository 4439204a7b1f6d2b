/*
 * Supplies painter tests with a small presentation library, parsed from JSON held in the source,
 * and with a painter already synchronised to it. Tests look up symbols, line styles and patterns
 * by name and get the index within that table. The shapes are sized for 0.2 mm per pixel, so the
 * expected pixels can be worked out by hand: 200 units are 10 pixels. A change of that scale or of
 * a path therefore shifts the results of tests that count pixels. Some symbols call a missing
 * symbol, themselves or each other, to exercise failed and circular calls.
 */
#include "tests/render/PainterFixture.h"

#include <gtest/gtest.h>

namespace Velkor::TestSupport {

namespace {

// At 0.2 mm per pixel 20 symbol units make one pixel. Lines of width 1 with flat caps (cap code 1) end exactly on
// pixel edges, and filled boxes on whole pixels paint exactly their pixels.
const char kPainterLibraryJson[] = R"({
 "version": 1,
 "tokens": ["NODTA", "CHBLK", "OUTLW", "CHMGD", "CHRED", "CHGRN"],
 "palettes": [
  {"key": 0, "colors": [[171, 192, 177], [0, 0, 0], [255, 255, 255], [197, 69, 195], [255, 0, 0], [0, 255, 0]]},
  {"key": 1, "colors": [[56, 61, 55], [7, 7, 7], [80, 80, 80], [72, 24, 70], [120, 0, 0], [0, 120, 0]]},
  {"key": 2, "colors": [[7, 7, 7], [1, 1, 1], [20, 20, 20], [16, 6, 16], [40, 0, 0], [0, 40, 0]]}
 ],
 "symbols": [
  {"name": "SQUARE01", "pivot": "50,50", "strokes": [{"brush": "255,CHRED", "path": "M0,0;L100,0,100,100,0,100;Z"}]},
  {"name": "RECT0001", "pivot": "100,50", "strokes": [{"brush": "255,CHRED", "path": "M0,0;L200,0,200,100,0,100;Z"}]},
  {"name": "BOX10PX1", "pivot": "0,0", "strokes": [{"brush": "255,CHGRN", "path": "M0,0;L200,0,200,200,0,200;Z"}]},
  {"name": "THINPEN1", "pivot": "0,0", "strokes": [{"pen": "255,CHBLK,0", "path": "M0,0;L100,0"}]},
  {"name": "ARCZERO1", "pivot": "0,0", "strokes": [{"pen": "255,CHBLK,1", "path": "M0,0;A100,0,0,0,0"}]},
  {"name": "ELLIPS01", "pivot": "0,0", "strokes": [{"pen": "255,CHBLK,1", "path": "E100,0,300,100"}]},
  {"name": "CALLMISS", "pivot": "0,0", "strokes": [{"at": "0,0", "symbolName": "NOSUCH01"}]},
  {"name": "CALLBOX1", "pivot": "0,0", "strokes": [{"at": "100,100", "symbolName": "BOX10PX1"}]},
  {"name": "LOOPSELF", "pivot": "0,0", "strokes": [
   {"brush": "255,CHRED", "path": "M0,0;L100,0,100,100;Z"}, {"at": "200,0", "symbolName": "LOOPSELF"}]},
  {"name": "LOOPA001", "pivot": "0,0", "strokes": [
   {"brush": "255,CHRED", "path": "M0,0;L100,0,100,100;Z"}, {"at": "200,0", "symbolName": "LOOPB001"}]},
  {"name": "LOOPB001", "pivot": "0,0", "strokes": [
   {"brush": "255,CHGRN", "path": "M0,0;L100,0,100,100;Z"}, {"at": "200,0", "symbolName": "LOOPA001"}]}
 ],
 "linestyles": [
  {"name": "GAP10PX1", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1,1,0", "path": "M200,0;L1000,0"}]},
  {"name": "NEGSTRT1", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1,1,0", "path": "M-100,0;L400,0"}]},
  {"name": "GROUPED1", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1,1,0", "path": "M0,0;L800,0"},
   {"brush": "255,CHGRN", "path": "M400,-100;L600,-100,600,100,400,100;Z"}]},
  {"name": "PIVOTOFF", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1,1,0", "path": "M-100,0;L1000,0"},
   {"brush": "255,CHGRN", "path": "M400,-100;L600,-100,600,100,400,100;Z"}]},
  {"name": "CORNER01", "pivot": "0,0", "strokes": [
   {"brush": "255,CHGRN", "path": "M800,-100;L1200,-100,1200,100,800,100;Z"}]},
  {"name": "CORNERC1", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1,1,0", "path": "M0,0;L2000,0"},
   {"brush": "255,CHGRN", "path": "M800,-100;L1200,-100,1200,100,800,100;Z"}]},
  {"name": "OFFSET01", "pivot": "0,0", "strokes": [{"pen": "255,CHMGD,1,1,0", "path": "M0,-200;L400,-200"}]}
 ],
 "patterns": [
  {"name": "STAGGR10", "pivot": "0,0", "fillType": 0, "spaceType": 0,
   "horzMin": 600, "horzMax": 600, "vertMin": 600, "vertMax": 600,
   "strokes": [{"brush": "255,CHGRN", "path": "M0,0;L200,0,200,200,0,200;Z"}]},
  {"name": "SCALEDP1", "pivot": "0,0", "fillType": 1, "spaceType": 1,
   "horzMin": 200, "horzMax": 2000, "vertMin": 200, "vertMax": 2000,
   "strokes": [{"brush": "255,CHGRN", "path": "M0,0;L200,0,200,200,0,200;Z"}]},
  {"name": "LINEAR01", "pivot": "0,0", "fillType": 1, "spaceType": 0,
   "horzMin": 200, "horzMax": 200, "vertMin": 200, "vertMax": 200,
   "strokes": [{"brush": "255,CHGRN", "path": "M0,0;L200,0,200,200,0,200;Z"}]}
 ]
})";

// Looks a name up in one table. An unknown name fails the running test with the name in the
// message, then gives index 0 so that the test can carry on. That is also the index of the table's
// first entry, so later failures in such a test may only follow from this one.
uint16_t IndexIn(const Symbols& set, const std::string& name)
{
    int32_t index = set.IndexOf(name);
    EXPECT_GE(index, 0) << name;
    // Without the check a negative index would wrap in the cast; -1 would become 65535.
    return static_cast<uint16_t>(index < 0 ? 0 : index);
}

}  // namespace

// Parses the JSON anew at each call, so every caller owns a separate library and may change it
// without touching another test's.
std::unique_ptr<PresentationLibrary> MakePainterLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    // EXPECT is used because the fatal ASSERT macros only compile in functions returning void. A
    // parse failure is recorded and the library is still returned.
    EXPECT_TRUE(PresentationLibraryFromJson(kPainterLibraryJson, *library));
    return library;
}

// The index counts within the symbols only; the same number means another entry among line styles
// or patterns.
uint16_t SymbolIndex(const PresentationLibrary& library, const std::string& name)
{
    return IndexIn(library.symbols, name);
}

uint16_t LineStyleIndex(const PresentationLibrary& library, const std::string& name)
{
    return IndexIn(library.linestyles, name);
}

uint16_t PatternIndex(const PresentationLibrary& library, const std::string& name)
{
    return IndexIn(library.patterns, name);
}

// The painter receives a plain pointer while the fixture keeps ownership of the library. After
// replacing the library, a test has to synchronise the painter again.
FixturePainter::FixturePainter()
{
    // The 0.2 is the millimetres per pixel that the shapes in the JSON are measured for.
    EXPECT_TRUE(painter.SyncPresentationLibrary(library.get(), 0.2f, 1.0f, 0));
}

}  // namespace Velkor::TestSupport
