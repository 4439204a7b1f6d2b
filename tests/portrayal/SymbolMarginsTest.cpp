// Query margins from presentation instructions and procedure calls, measured with the tile pass's painter, and the
// label list of the view pass.
#include "portrayal/SymbolMargins.h"

#include <gtest/gtest.h>

#include "chart/PresentationLibrary.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/DepthFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

class MarginTest : public DepthProcedureTest {
protected:
    void SetUp() override
    {
        DepthProcedureTest::SetUp();
        painter_ = static_cast<RecordingChartPainter*>(TheChartPainter());
        SymbolMarginPainter() = painter_;
    }
    void TearDown() override
    {
        SymbolMarginPainter() = nullptr;
        LabelList() = LabelRectList{};
        DepthProcedureTest::TearDown();
    }
    uint16_t Index(const char* name) const { return static_cast<uint16_t>(Library().symbols.IndexOf(name)); }
    // The margin of a list of instructions for a geometry.
    SymbolMargin Of(uint8_t geometry, const char* text) const
    {
        SymbolMargin margin;
        for (const auto& instruction : List(text)) {
            InstructionMargin(geometry, *instruction, margin);
        }
        return margin;
    }
    SymbolMargin Special(uint8_t geometry, CsProcedure procedure) const
    {
        SymbolMargin margin;
        SpecialSymbolMargin(geometry, procedure, margin);
        return margin;
    }
    static SymbolMargin Square(int32_t reach) { return {-reach, -reach, reach, reach}; }

    RecordingChartPainter* painter_ = nullptr;
};

TEST_F(MarginTest, PenHalfWidthRoundsHalvesUp)
{
    // At 0.25 mm per pixel a width of 2 is 2 pixels: (2 + 1) / 2 = 1.5, rounded to 2.
    EXPECT_EQ(PenHalfWidth(2), 2);
    EXPECT_EQ(PenHalfWidth(1), 1);
    EXPECT_EQ(PenHalfWidth(4), 3);
    // Large pixels: the pen is held at half a pixel, (0.5 + 1) / 2 = 0.75, rounded to 1.
    painter_->SetPixelSize(10.0f);
    EXPECT_EQ(PenHalfWidth(2), 1);
}

TEST_F(MarginTest, InstructionMargins)
{
    // BOYCAN60 spans 0..2 mm right and 0..4 mm up of its pivot: 0..8 and -16..0 pixels, and its pen around that.
    SymbolMargin sy = Of(1, "SY(BOYCAN60)");
    EXPECT_EQ(sy.x1, -1);
    EXPECT_EQ(sy.y1, -17);
    EXPECT_EQ(sy.x2, 9);
    EXPECT_EQ(sy.y2, 1);
    // An SY and an SYA: the SY's extent and the SYA symbol in its four quarter turns.
    const SymbolMargin turned = Of(1, "SY(LOWACC01);SY(BOYCAN60,ORIENT)");
    EXPECT_EQ(turned, (SymbolMargin{-17, -17, 17, 17}));
    EXPECT_EQ(Of(1, "LS(SOLD,2,CHBLK);AC(DEPVS);TX('a',1,2,2,'15110',0,0,CHBLK,26)"), SymbolMargin{});
    EXPECT_EQ(Of(2, "LS(SOLD,2,CHBLK)"), Square(2));
    EXPECT_EQ(Of(3, "LS(DASH,4,CHBLK);AC(DEPVS)"), Square(3));
    EXPECT_EQ(Of(2, "SY(BOYCAN60)"), SymbolMargin{});
    // LOWACC41 reaches 3 mm from the line with its pen: 13 pixels. A line style that is missing adds nothing.
    EXPECT_EQ(Of(2, "LC(LOWACC41)"), Square(13));
    EXPECT_EQ(Of(2, "LC(NOSUCH01)"), SymbolMargin{});
}

TEST_F(MarginTest, SymbolRowsAndSoundings)
{
    painter_->SetSymbolExtent(Index("SOUNDG30"), {-10, -6, 0, 6});
    painter_->SetSymbolExtent(Index("SOUNDGC2"), {-14, -8, -10, 8});
    painter_->SetSymbolExtent(Index("SOUNDG12"), {-3, -5, 3, 5});
    SymbolMargin row;
    UnionSymbolListExtents({Index("SOUNDG12"), Index("SOUNDG30")}, row);
    EXPECT_EQ(row, (SymbolMargin{-10, -6, 3, 6}));
    EXPECT_EQ(Special(1, CsProcedure::SOUNDG), (SymbolMargin{-14, -8, 0, 8}));
    EXPECT_EQ(Special(1, CsProcedure::SNDFRM), (SymbolMargin{-14, -8, 0, 8}));
    SymbolMargin dp;
    auto instruction = std::make_unique<InstDP>();
    InstructionMargin(1, *instruction, dp);
    EXPECT_EQ(dp, (SymbolMargin{-14, -8, 0, 8}));
    // Hazards reserve the quality symbol (LOWACC01, 1.5 mm round) and the low-accuracy sounding symbol.
    EXPECT_EQ(Special(1, CsProcedure::OBSTRN), (SymbolMargin{-14, -8, 7, 8}));
}

TEST_F(MarginTest, ProcedureReaches)
{
    // Lights: half of a pen of 4 pixels rounded, 3, and a 25 mm leg at 4 pixels per mm, 100.
    EXPECT_EQ(Special(1, CsProcedure::LIGHTS), Square(103));
    // SYMINS reserves the lights margin whatever the geometry.
    EXPECT_EQ(Special(3, CsProcedure::SYMINS), Square(103));
    EXPECT_EQ(Special(2, CsProcedure::DEPCNT), Square(1));
    EXPECT_EQ(Special(3, CsProcedure::DEPARE), Square(2));
    EXPECT_EQ(Special(2, CsProcedure::OBSTRN), Square(13));
    EXPECT_EQ(Special(3, CsProcedure::WRECKS), Square(13));
    // FSHRES51 reaches 0.5 mm and its pen, 3 pixels, beyond the pen of width 2.
    EXPECT_EQ(Special(3, CsProcedure::RESARE), Square(3));
    // LOWACC21 lies on the line: the pen of width 4 decides, 3.
    EXPECT_EQ(Special(3, CsProcedure::SLCONS), Square(3));
    EXPECT_EQ(Special(2, CsProcedure::QUAPOS), Square(2));
    EXPECT_EQ(Special(1, CsProcedure::TOPMAR), SymbolMargin{});  // name-only symbols paint nothing
    EXPECT_EQ(Special(3, CsProcedure::LIGHTS), SymbolMargin{});
    EXPECT_EQ(Special(2, CsProcedure::WRECKS), SymbolMargin{});
    // A margin only grows.
    SymbolMargin margin{-50, -1, 1, 50};
    SpecialSymbolMargin(2, CsProcedure::OBSTRN, margin);
    EXPECT_EQ(margin, (SymbolMargin{-50, -13, 13, 50}));
}

TEST_F(MarginTest, SimpleLinesWithMiterJoinsReachFurther)
{
    InstSL line;
    line.width = 2;
    line.join = InstLineJoin::Miter;
    SymbolMargin miter;
    InstructionMargin(2, line, miter);
    EXPECT_EQ(miter, Square(20));
    line.join = InstLineJoin::Bevel;
    SymbolMargin bevel;
    InstructionMargin(3, line, bevel);
    EXPECT_EQ(bevel, Square(2));
}

TEST_F(MarginTest, NothingWithoutThePainter)
{
    SymbolMarginPainter() = nullptr;
    EXPECT_EQ(Of(2, "LS(SOLD,2,CHBLK)"), SymbolMargin{});
    EXPECT_EQ(Special(1, CsProcedure::LIGHTS), SymbolMargin{});
    EXPECT_EQ(PenHalfWidth(2), 0);
}

TEST_F(MarginTest, LabelListGrowsInSteps)
{
    AppendLabelRect({1, 2, 3, 4}, 77);
    const LabelRectList& list = LabelList();
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.rects.size(), 8u);  // 32 values
    EXPECT_EQ(list.ids.size(), 8u);
    EXPECT_EQ(list.rects[0], (IntRect{1, 2, 3, 4}));
    EXPECT_EQ(list.ids[0], 77);
    for (int32_t i = 1; i < 9; ++i) {
        AppendLabelRect({i, i, i + 1, i + 1}, i);
    }
    EXPECT_EQ(list.count, 9);
    EXPECT_EQ(list.ids.size(), 16u);  // grown at count 8 to 8 + 8
    EXPECT_EQ(list.rects.size(), 16u);
    EXPECT_EQ(list.rects[8], (IntRect{8, 8, 9, 9}));
    EXPECT_EQ(list.ids[8], 8);
}

}  // namespace
}  // namespace Velkor
