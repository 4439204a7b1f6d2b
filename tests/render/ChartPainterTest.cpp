// The raster chart painter: palettes and sizes, the bitmap caches, symbols at bearings, solid and dashed polylines
// with their clipping, fills and light sectors.
#include <cmath>

#include <gtest/gtest.h>

#include "chart/ColorTable.h"
#include "render/BitmapLruCache.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"
#include "tests/render/PainterFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// The painter tests check three kinds of result: canvas operations recorded as text, the contents
// of the bitmap caches, and the counts of measures and renders. A FixturePainter supplies a
// painter with a library, and a test that draws attaches a canvas first. Palette, pixel size and
// symbol scale are painter state that affects later calls, so the order of steps within a test
// matters. Draw returns the lines recorded so far and clears the log, which lets the next
// expectation see just the operations of its own step.
std::vector<std::string> Draw(RecordingCanvas& rc)
{
    std::vector<std::string> lines = rc.Log().Lines();
    rc.Log().Clear();
    return lines;
}

TEST(ChartPainterPalette, KeysFallBackToTheDayTableAndKey255UsesNone)
{
    FixturePainter f;
    struct Case {
        uint8_t key;
        int expected;  // table key, -1 for none
    };
    // Keys 7 and 0 both give the day table. Key 2 comes again after 255 to show that having no
    // table is not a lasting state.
    const Case cases[] = {{1, 1}, {2, 2}, {7, 0}, {0, 0}, {255, -1}, {2, 2}};
    for (const Case& c : cases) {
        f.painter.SelectPalette(c.key);
        const ColorTable* table = f.painter.CurrentColorTable();
        // The key is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(table == nullptr ? -1 : table->key, c.expected) << int(c.key);
    }

    // A library without a day table: an unknown key finds nothing, and synchronising reports it.
    PresentationLibrary library;
    library.colorTokens.AddToken("CHBLK");
    auto table = std::make_unique<ColorTable>(&library.colorTokens);
    table->key = 2;
    table->colors = {0xFF010101};
    ASSERT_TRUE(library.colorTokens.AddPalette(std::move(table)));
    RasterChartPainter painter;
    // Key 2 has a table of its own here, so the missing day table does not matter yet.
    EXPECT_TRUE(painter.SyncPresentationLibrary(&library, 0.2f, 1.0f, 2));
    painter.SelectPalette(5);
    EXPECT_EQ(painter.CurrentColorTable(), nullptr);
    EXPECT_FALSE(painter.SyncPresentationLibrary(&library, 0.2f, 1.0f, 0));
    PixelExtent extent;
    // After the failed call there are no colours to work with, and asking for an extent fails too.
    EXPECT_FALSE(painter.SymbolExtent(0, 0, extent, true));
    EXPECT_FALSE(painter.SyncPresentationLibrary(nullptr, 0.2f, 1.0f, 0));
}

TEST(ChartPainterPalette, ANewLibraryKeepsThePaletteKeyInUse)
{
    FixturePainter f;
    f.painter.SelectPalette(2);
    auto other = MakePainterLibrary();
    // The palette setting asks for dusk; the new library is taken with the night table first, then dusk is selected.
    EXPECT_TRUE(f.painter.SyncPresentationLibrary(other.get(), 0.2f, 1.0f, 1));
    EXPECT_EQ(f.painter.Library(), other.get());
    // Comparing pointers shows that the table belongs to the new library; comparing keys alone
    // could not tell it from the old one.
    EXPECT_EQ(f.painter.CurrentColorTable(), other->colorTokens.Palette(1));
}

TEST(ChartPainterSizes, PenLengthsFollowScaleAndPixelSize)
{
    struct Case {
        float scale, pixelSize;
        int dash, gap, dot, dotGap;
    };
    // Each length is a size in millimetres times the scale, divided by the pixel size and rounded
    // up. The fourth row gives 3.6 * 2 / 0.25 = 28.8, so 29, and a gap of 1.8 * 2 / 0.25 = 14.4,
    // so 15. In the second row 0.36 becomes 1, so a pen part does not vanish. Scale 0 still gives
    // lengths above zero, so the scale has a lower limit.
    const Case cases[] = {
        {1.0f, 0.2f, 18, 9, 3, 6},
        {1.0f, 10.0f, 1, 1, 1, 1},
        {0.0f, 0.2f, 6, 3, 1, 2},
        {2.0f, 0.25f, 29, 15, 5, 10},
    };
    for (const Case& c : cases) {
        RasterChartPainter painter;
        auto library = MakePainterLibrary();
        painter.SyncPresentationLibrary(library.get(), c.pixelSize, c.scale, 0);
        EXPECT_EQ(painter.DashLength(), c.dash) << c.scale << " " << c.pixelSize;
        EXPECT_EQ(painter.DashGap(), c.gap) << c.scale << " " << c.pixelSize;
        EXPECT_EQ(painter.DotLength(), c.dot) << c.scale << " " << c.pixelSize;
        EXPECT_EQ(painter.DotGap(), c.dotGap) << c.scale << " " << c.pixelSize;
    }
}

TEST(ChartPainterSizes, TinyPixelSizeChangesAreIgnoredAndRealOnesEmptyTheCaches)
{
    FixturePainter f;
    PixelExtent extent;
    // Asking with true puts a rendered bitmap into the cache, which gives the later counts
    // something to lose.
    ASSERT_TRUE(f.painter.SymbolExtent(SymbolIndex(*f.library, "SQUARE01"), 0, extent, true));
    ASSERT_EQ(f.painter.ExistingSymbolCache()->LiveCount(), 1u);

    // The sum is a different float from 0.2f, so the exact comparison below shows that the old
    // value was kept. Zero and negative sizes, which cannot serve as divisors for lengths, are
    // dropped as well.
    f.painter.SetPixelSize(0.2f + 1e-7f);
    f.painter.SetPixelSize(0.0f);
    f.painter.SetPixelSize(-0.3f);
    EXPECT_EQ(f.painter.PixelSize(), 0.2f);
    EXPECT_EQ(f.painter.ExistingSymbolCache()->LiveCount(), 1u);

    // Cached bitmaps and extents are in pixels, so they no longer fit once the pixel size really
    // changes.
    f.painter.SetPixelSize(0.21f);
    EXPECT_EQ(f.painter.PixelSize(), 0.21f);
    EXPECT_EQ(f.painter.DashLength(), 18);  // ceil(3.6 / 0.21)
    EXPECT_EQ(f.painter.DotLength(), 3);
    EXPECT_EQ(f.painter.ExistingSymbolCache()->LiveCount(), 0u);

    // The cache is filled again so that the scale change has an entry to remove.
    ASSERT_TRUE(f.painter.SymbolExtent(SymbolIndex(*f.library, "SQUARE01"), 0, extent, true));
    f.painter.SetSymbolScale(1.0f + 1e-7f);
    EXPECT_EQ(f.painter.ExistingSymbolCache()->LiveCount(), 1u);
    f.painter.SetSymbolScale(2.0f);
    // 3.6 * 2 / 0.21 is 34.3, rounded up to 35.
    EXPECT_EQ(f.painter.DashLength(), 35);
    EXPECT_EQ(f.painter.ExistingSymbolCache()->LiveCount(), 0u);
}

TEST(BitmapLruCacheTest, EvictsTheLeastRecentAndRemembersItsExtentForOneReturn)
{
    // Room for two live bitmaps and for the extents of two evicted ones.
    BitmapLruCache cache(2, 2);
    // Each size is used once, so an extent tells which entry it came from.
    auto insert = [&](uint64_t key, int16_t size) {
        Image image;
        image.Create(size, size);
        cache.Insert(key, PixelExtent{0, 0, size, size}, std::move(image));
    };
    insert(5, 1);
    insert(3, 2);
    PixelExtent extent;
    ASSERT_NE(cache.Lookup(5, extent), nullptr);  // 5 becomes the most recent, 3 the least
    insert(9, 3);                                 // evicts 3
    EXPECT_TRUE(cache.Remembers(3));
    insert(1, 4);  // evicts 5
    EXPECT_TRUE(cache.Remembers(5));
    insert(7, 5);  // evicts 9; the memory is full, so its smallest key (3) goes
    EXPECT_FALSE(cache.Remembers(3));
    EXPECT_TRUE(cache.Remembers(5));
    EXPECT_TRUE(cache.Remembers(9));
    // Keys 1 and 7 are live now, while 5 and 9 are only remembered.
    EXPECT_EQ(cache.LiveCount(), 2u);

    extent = PixelExtent{};
    // The bitmap is gone, so the lookup returns null, yet it fills in the remembered extent. That
    // spares the caller a new measurement, and the extent is forgotten as it is handed over.
    EXPECT_EQ(cache.Lookup(5, extent), nullptr);
    EXPECT_EQ(extent, (PixelExtent{0, 0, 1, 1}));
    EXPECT_FALSE(cache.Remembers(5));
    extent = PixelExtent{};
    // Now nothing is known of key 5, and the caller's extent is left untouched.
    EXPECT_EQ(cache.Lookup(5, extent), nullptr);
    EXPECT_EQ(extent, PixelExtent{});
    // The one hit is the first lookup of 5. A lookup that finds just a remembered extent counts as
    // a miss, so both later ones are misses.
    EXPECT_EQ(cache.Hits(), 1u);
    EXPECT_EQ(cache.Misses(), 2u);

    cache.Clear();
    EXPECT_EQ(cache.LiveCount(), 0u);
    EXPECT_EQ(cache.RememberedCount(), 0u);
}

TEST(BitmapLruCacheTest, KnownExtentsComeFromLiveEntriesOrTheMemoryWithoutForgettingOrReordering)
{
    BitmapLruCache cache(2, 2);
    Image image;
    image.Create(1, 1);
    cache.Insert(4, PixelExtent{0, 0, 1, 1}, std::move(image));
    // An extent can be remembered without any bitmap having been inserted for its key.
    cache.RememberExtent(6, PixelExtent{-2, -2, 2, 2});
    // A live key keeps its entry's extent.
    cache.RememberExtent(4, PixelExtent{-9, -9, 9, 9});
    PixelExtent extent;
    ASSERT_TRUE(cache.KnownExtent(4, extent));
    EXPECT_EQ(extent, (PixelExtent{0, 0, 1, 1}));
    // Asking twice shows the difference from Lookup, which forgets a remembered extent once it has
    // returned it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(cache.KnownExtent(6, extent));
        EXPECT_EQ(extent, (PixelExtent{-2, -2, 2, 2}));
    }
    EXPECT_FALSE(cache.KnownExtent(8, extent));
    EXPECT_EQ(cache.Hits() + cache.Misses(), 0u);
    // The memory holds two: a third forgets the smallest key.
    cache.RememberExtent(9, PixelExtent{1, 1, 2, 2});
    // The key to drop is chosen among those already held, 6 and 9, so 6 goes. The new key 2 stays
    // although it is smaller than both.
    cache.RememberExtent(2, PixelExtent{3, 3, 4, 4});
    EXPECT_TRUE(cache.Remembers(2));
    EXPECT_FALSE(cache.Remembers(6));
    EXPECT_TRUE(cache.Remembers(9));
}

TEST(ChartPainterSymbols, TheThousandAndFirstSymbolEvictsTheOldestWhichReturnsWithoutMeasuring)
{
    FixturePainter f;
    DrawingSurface surface(20, 20);
    f.painter.AttachCanvas(&surface.canvas);
    const uint16_t square = SymbolIndex(*f.library, "SQUARE01");
    // This makes 1001 different keys. Rotations above 359 are not folded back into one turn, or
    // fewer than 1000 bitmaps would be live afterwards.
    for (uint16_t rotation = 0; rotation <= 1000; ++rotation) {
        ASSERT_NE(f.painter.DrawSymbol(square, 10, 10, rotation), nullptr);
    }
    const BitmapLruCache& cache = *f.painter.ExistingSymbolCache();
    EXPECT_EQ(cache.LiveCount(), 1000u);
    EXPECT_TRUE(cache.Remembers(RasterChartPainter::SymbolKey(square, 0)));
    // A copy of the counters, taken before the evicted symbol is drawn again.
    const PainterStats before = f.painter.Stats();
    const CachedBitmap* back = f.painter.DrawSymbol(square, 10, 10, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.painter.Stats().measures, before.measures);
    // The bitmap has to be rendered again, but its extent comes from the cache's memory, so the
    // measure count stands still.
    EXPECT_EQ(f.painter.Stats().renders, before.renders + 1);
    EXPECT_EQ((PixelExtent{back->x1, back->y1, back->x2, back->y2}), (PixelExtent{-3, -3, 3, 3}));
    // Rotation 1 was drawn longest ago now, and went to make room.
    EXPECT_TRUE(cache.Remembers(RasterChartPainter::SymbolKey(square, 1)));
}

TEST(ChartPainterSymbols, AnExtentIsMeasuredOncePerSymbolAndRotationWhetherDrawnOrOnlyMeasured)
{
    FixturePainter f;
    const uint16_t square = SymbolIndex(*f.library, "SQUARE01");
    PixelExtent extent;
    for (uint16_t rotation = 0; rotation <= 1000; ++rotation) {
        // With true the bitmap is cached as well, so 1001 rotations push out the first one just as
        // drawing does.
        ASSERT_TRUE(f.painter.SymbolExtent(square, rotation, extent, true));
    }
    // Rotation 0 was evicted: its extent is remembered, and asked again and again without measuring.
    const uint64_t measures = f.painter.Stats().measures;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f.painter.SymbolExtent(square, 0, extent, false));
        EXPECT_EQ(extent, (PixelExtent{-3, -3, 3, 3}));
    }
    EXPECT_EQ(f.painter.Stats().measures, measures);
    // A rotation only measured, never drawn: measured once, then known.
    for (int i = 0; i < 3; ++i) {
        // With false just the extent is kept. It goes into the memory of the cache, where the
        // second and third pass find it.
        EXPECT_TRUE(f.painter.SymbolExtent(square, 1200, extent, false));
    }
    EXPECT_EQ(f.painter.Stats().measures, measures + 1);
    EXPECT_TRUE(f.painter.ExistingSymbolCache()->Remembers(RasterChartPainter::SymbolKey(square, 1200)));
    // A new symbol scale is a new extent.
    f.painter.SetSymbolScale(2.0f);
    // Changing the scale emptied the cache, so rotation 1200 is measured a second time.
    EXPECT_TRUE(f.painter.SymbolExtent(square, 1200, extent, false));
    EXPECT_EQ(f.painter.Stats().measures, measures + 2);
}

TEST(ChartPainterSymbols, BearingsTurnSymbolsClockwise)
{
    struct Case {
        double bearing;
        uint16_t rotation;
    };
    // The bearing is rounded to whole degrees, then subtracted from 360 within one turn, since
    // stored rotations run the other way. 90.4 becomes 90 and gives 270; 180.5 becomes 181 and
    // gives 179; 765 is two turns and 45, which gives 315. Rounding after the subtraction would
    // turn 180.5 into 180.
    const Case cases[] = {{90.4, 270}, {-30.0, 30}, {359.6, 0}, {0.0, 0}, {765.0, 315}, {180.5, 179}};
    for (const Case& c : cases) {
        FixturePainter f;
        DrawingSurface surface(20, 20);
        f.painter.AttachCanvas(&surface.canvas);
        const uint16_t rect = SymbolIndex(*f.library, "RECT0001");
        f.painter.DrawSymbolAtBearing(10, 10, rect, c.bearing);
        PixelExtent extent;
        // Each case has a fresh painter, so one live entry together with the key found below
        // proves which rotation was drawn.
        EXPECT_EQ(f.painter.SymbolCache().LiveCount(), 1u) << c.bearing;
        EXPECT_NE(f.painter.SymbolCache().Lookup(RasterChartPainter::SymbolKey(rect, c.rotation), extent), nullptr)
            << c.bearing;
    }
}

TEST(ChartPainterLines, StrokePathDrawsTwoPointsAsALineAndClosesRings)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint two[] = {{1, 2}, {3, 4}};
    const IntPoint ring[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    f.painter.StrokePath(two, 2);
    // The last point equals the first, so the path is closed and that point is not written a
    // second time.
    f.painter.StrokePath(ring, 4);
    // The same array without its closing point stays open.
    f.painter.StrokePath(ring, 3);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 1 2 3 4 stroke=ff000000 width=1",
                            "Path M 0 0 L 10 0 L 10 10 L 0 0 Z mode=1 stroke=ff000000 width=1",
                            "Path M 0 0 L 10 0 L 10 10 mode=1 stroke=ff000000 width=1",
                        }));
}

TEST(ChartPainterLines, ClippedPolylinesStopAtTheSixteenBitRange)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    // The first segment is cut at x = 32767. The second lies wholly outside and draws nothing. The
    // third comes back in at 32767, which starts a new path instead of joining the two visible
    // parts along the edge.
    const IntPoint out[] = {{0, 0}, {70000, 0}, {70000, 10}, {10, 10}, {10, 20}, {20, 20}};
    f.painter.DrawPolyline(out, 6, 2.0f, kDayRed, 2, 1);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 0 0 32767 0 stroke=ff0000ff width=2",
                            "Path M 32767 10 L 10 10 L 10 20 L 20 20 mode=1 stroke=ff0000ff width=2",
                        }));
    // The pen's cap and join were the line's own; afterwards the canvas is back to flat caps and round joins.
    EXPECT_EQ(rc.Canvas().State().lineCap, LineCap::Flat);
    EXPECT_EQ(rc.Canvas().State().lineJoin, LineJoin::Round);
}

TEST(ChartPainterLines, ADashTurnsACornerAsOnePath)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint corner[] = {{0, 0}, {30, 0}, {30, 30}};
    // Style 1 is the dashed pen and style 2, used further down, the dotted one. The line is 60
    // long, so the third dash is cut to 6.
    f.painter.DrawStyledPolyline(corner, 3, 1, 1.5f, kDayBlack);
    // Dash 18, gap 9: dashes over 0-18, 27-45 (through the corner at 30) and 54-60.
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 0 0 18 0 stroke=ff000000 width=1.5",
                            "Path M 27 0 L 30 0 L 30 15 mode=1 stroke=ff000000 width=1.5",
                            "Line 30 24 30 30 stroke=ff000000 width=1.5",
                        }));
    // Dotted: 3 on, 6 off.
    const IntPoint line[] = {{0, 0}, {20, 0}};
    // A dot starts every 9 pixels, at 0, 9 and 18, and the last one is cut at the line's end.
    f.painter.DrawStyledPolyline(line, 2, 2, 1.0f, kDayBlack);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 0 0 3 0 stroke=ff000000 width=1",
                            "Line 9 0 12 0 stroke=ff000000 width=1",
                            "Line 18 0 20 0 stroke=ff000000 width=1",
                        }));
}

// Dash starts along a line whose pattern began at distance 0: each lies a whole number of periods (27) from it.
void ExpectDashStartsInPhase(const std::vector<double>& distanceOfStart)
{
    for (size_t i = 0; i < distanceOfStart.size(); ++i) {
        // A start just short of a whole period leaves a remainder near 27, not near 0, and fails.
        // The callers therefore pass distances built from whole pixel coordinates.
        EXPECT_NEAR(std::fmod(distanceOfStart[i], 27.0), 0.0, 1e-9) << i;
    }
}

TEST(ChartPainterLines, DashesKeepTheirPhaseAcrossTheClipRange)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    // DrawDashedPolyline takes no width or colour, so it strokes with what the canvas has set.
    rc.Canvas().SetLineWidth(1);
    // Entering from far outside: the pattern begins at x = -40000 and is only drawn from the clip edge on.
    const IntPoint entering[] = {{-40000, 10}, {100, 10}};
    f.painter.DrawDashedPolyline(entering, 2, 18, 9);
    std::vector<CanvasRecord> records = rc.Log().Records();
    rc.Log().Clear();
    ASSERT_FALSE(records.empty());
    // 7232 pixels lie outside: 267 periods and 23, so the first visible pixel is in a gap with 4 to go.
    EXPECT_EQ(records.front().Describe(), "Line -32764 10 -32746 10 stroke=ff000000 width=1");
    // 95 lies 40095 from the start, which is 1485 periods. The dash would reach 113 but ends with
    // the line.
    EXPECT_EQ(records.back().Describe(), "Line 95 10 100 10 stroke=ff000000 width=1");
    std::vector<double> starts;
    for (const CanvasRecord& record : records) {
        // Distance is measured from the line's true start at x = -40000, not from the clip edge.
        starts.push_back(record.coords[0] + 40000.0);
    }
    ExpectDashStartsInPhase(starts);

    // Out of the range and back: the dashes after re-entry continue the pattern as if drawn throughout.
    const IntPoint outAndBack[] = {{10, 0}, {10, -40000}, {20, -40000}, {20, 0}};
    // Both corners lie outside the range. Re-entry at y = -32768 is at distance 47242, 19 into a
    // period and so in a gap. A clip edge inside a dash would give a start that is out of phase.
    f.painter.DrawDashedPolyline(outAndBack, 4, 18, 9);
    records = rc.Log().Records();
    starts.clear();
    bool returned = false;
    for (const CanvasRecord& record : records) {
        ASSERT_EQ(record.op, CanvasOp::Line);
        // The way out runs along x = 10 and the way back along x = 20, so x tells the two apart.
        if (record.coords[0] == 20.0f) {
            returned = true;
            // On the way back the distance is 40000 + 10 + (y + 40000).
            starts.push_back(40010.0 + record.coords[1] + 40000.0);
        } else {
            starts.push_back(-record.coords[1]);
        }
    }
    // Without this check the test would also pass if nothing were drawn after the line came back.
    EXPECT_TRUE(returned);
    ExpectDashStartsInPhase(starts);
}

TEST(ChartPainterFills, AreasAreFilledAndOutlinedInTheirOwnColour)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint points[] = {{0, 0}, {10, 0}, {10, 10}, {2, 2}, {4, 2}, {4, 4}};
    const int32_t rings[] = {3, 3};
    // A single ring needs no array of ring sizes; the point count is enough.
    const AreaGeometry single{1, points, 3, nullptr};
    // Alpha 128 is 80 in hex and applies to the fill and the outline alike.
    f.painter.FillArea(single, AreaColour{5, 128});  // CHGRN at half alpha
    const AreaGeometry twoRings{2, points, 6, rings};
    f.painter.FillArea(twoRings, AreaColour{99, 255});  // beyond the table: black
    const AreaGeometry tooFew{2, points, 5, rings};
    // The ring sizes add up to 6 but only 5 points are given, so nothing is drawn for this area.
    f.painter.FillArea(tooFew, AreaColour{4, 255});
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Path M 0 0 L 10 0 L 10 10 Z mode=2 fill=8000ff00 stroke=8000ff00 width=2",
                            "Path M 0 0 L 10 0 L 10 10 Z M 2 2 L 4 2 L 4 4 Z mode=2 fill=ff000000 stroke=ff000000 "
                            "width=2",
                        }));
    // Key 255 leaves the painter without a colour table, and the fill then draws nothing, unlike
    // an index beyond the table, which gives black.
    f.painter.SelectPalette(255);
    f.painter.FillArea(single, AreaColour{5, 255});
    EXPECT_TRUE(rc.Log().Records().empty());
}

TEST(ChartPainterSectors, ABlackSectorIsADashedArcAndOthersAreTwoStrokedArcs)
{
    FixturePainter f;
    RecordingCanvas rc(400, 400);
    f.painter.AttachCanvas(&rc.Canvas());
    // Limits 270 and 0 (from seaward): the legs point east and south of the light; the arc sweeps 90 degrees.
    LightSector sector{270.0f, 0.0f, 20, 1};  // CHBLK, radius 20 mm = 100 pixels
    f.painter.DrawLightSectorArc(0.0, 200, 200, sector);
    const std::vector<CanvasRecord> records = rc.Log().Records();
    rc.Log().Clear();
    ASSERT_FALSE(records.empty());
    // The legs are 25 mm: 125 pixels.
    EXPECT_EQ(records.front().Describe(), "Line 200 200 218 200 stroke=ff000000 width=1.25");
    int arcPoints = 0;
    for (const CanvasRecord& record : records) {
        EXPECT_EQ(record.strokeColor, Color(kDayBlack));
        EXPECT_EQ(record.lineWidth, 1.25f);
        std::vector<std::pair<float, float>> points;
        if (record.op == CanvasOp::Line) {
            points = {{record.coords[0], record.coords[1]}, {record.coords[2], record.coords[3]}};
        } else {
            ASSERT_EQ(record.op, CanvasOp::Path);
            for (const PathElement& e : record.path.Elements()) {
                // The dashed arc is made of short straight pieces, so no arc element may appear.
                ASSERT_NE(e.op, PathOp::Arc);
                points.push_back({e.v[0], e.v[1]});
            }
        }
        for (auto [x, y] : points) {
            const double r = std::hypot(x - 200.0, y - 200.0);
            const bool onLeg = (y == 200.0f && x >= 200.0f) || (x == 200.0f && y >= 200.0f);
            // Points are allowed one pixel off the circle. y grows downwards, so the quarter
            // between east and south has both coordinates at 200 or more.
            const bool onArc = std::fabs(r - 100.0) <= 1.0 && x >= 200.0f && y >= 200.0f;
            EXPECT_TRUE(onLeg || onArc) << x << "," << y;
            // The ends of the arc also lie on the legs and are left out, so legs alone cannot
            // raise this count.
            arcPoints += onArc && !onLeg ? 1 : 0;
        }
    }
    EXPECT_GT(arcPoints, 0);
    EXPECT_LE(arcPoints, 31 * 2);

    sector.colourIndex = 4;  // CHRED: wide outline colour first, then the sector colour
    f.painter.DrawLightSectorArc(0.0, 200, 200, sector);
    std::vector<std::string> lines = Draw(rc);
    // The legs are recorded before the arcs, so the two arcs are the last two lines.
    ASSERT_GE(lines.size(), 2u);
    // Order matters: the sector colour is 2.5 wide and covers the middle of the 5 wide outline,
    // which leaves 1.25 showing on each side.
    EXPECT_EQ(lines[lines.size() - 2], "Path M 300 200 A 200 300 100 100 small cw mode=1 stroke=ffffffff width=5");
    EXPECT_EQ(lines.back(), "Path M 300 200 A 200 300 100 100 small cw mode=1 stroke=ff0000ff width=2.5");

    // The view turned by 90 degrees turns the legs with it.
    f.painter.DrawLightSectorLeg(90.0, 200, 200, sector);
    // The east leg now points north, so its first dash runs from y = 200 up to 182. It is black
    // although the sector is red.
    EXPECT_EQ(Draw(rc).front(), "Line 200 200 200 182 stroke=ff000000 width=1.25");
}

}  // namespace
}  // namespace Velkor
