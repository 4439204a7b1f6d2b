// The overlay pass with its kept pictures (render/OverlayPaintCache.h), over a view of its own with test layers that
// describe their drawing or not: a run drawn straight, then into its picture, then from it; a changed key, a changed
// entry state and a transform drawn straight again; the same pixels and the same canvas state either way; layers
// that leave clips behind, recording canvases and caching switched off never pictured; the list's order kept; the
// paint number seen by the layers; pictures freed.
#include "render/OverlayPaintCache.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ViewTransform.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/PaintKey.h"
#include "render/TrackingLayer.h"

namespace Velkor {
namespace {

// A layer that fills a rectangle and strokes a circle in its colour, logging its calls; it describes its drawing
// unless told not to. With inheritsPen it strokes with the canvas's pen width as it finds it; with leaksPen it
// leaves the canvas with its own pen; with leaksClip it leaves a clip pushed.
class BoxLayer : public TrackingLayer {
public:
    BoxLayer(std::string name, RectF box, Color colour, std::vector<std::string>& log)
        : name_(std::move(name)), box_(box), colour_(colour), log_(log)
    {
    }

    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override
    {
        preparedIn = view.OverlayPaint().PaintNumber();
        log_.push_back("prepare " + name_);
        if (!describes) {
            return false;
        }
        key.Add(box_.left).Add(box_.top).Add(box_.right).Add(box_.bottom).Add(colour_).Add(transform.offsetX);
        key.Add(inheritsPen).Add(leaksPen).Add(leaksClip);
        return true;
    }

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override
    {
        drawnIn = view.OverlayPaint().PaintNumber();
        log_.push_back("draw " + name_);
        const float dx = static_cast<float>(transform.offsetX);
        canvas.SetColor(colour_);
        canvas.FillRect(box_.left + dx, box_.top, box_.right + dx, box_.bottom);
        if (!inheritsPen) {
            canvas.SetLineWidth(1.5f);
        }
        Color translucent = colour_;
        translucent.a = 120;
        canvas.SetStrokeColor(translucent);
        const float cx = (box_.left + box_.right) / 2.0f + dx;
        const float cy = (box_.top + box_.bottom) / 2.0f;
        canvas.DrawEllipse(cx - 30.0f, cy - 30.0f, cx + 30.0f, cy + 30.0f, PaintMode::Stroke);
        if (leaksPen) {
            canvas.SetLineWidth(7.0f);
            canvas.SetStrokeColor(Color{1, 2, 3, 255});
        }
        if (leaksClip) {
            canvas.ClipRect(0.0f, 0.0f, 1000.0f, 1000.0f);
        }
    }

    void SetColour(const Color& colour) { colour_ = colour; }
    void MoveBy(float dx) { box_.left += dx, box_.right += dx; }

    bool describes = true;
    bool inheritsPen = false;
    bool leaksPen = false;
    bool leaksClip = false;
    uint64_t preparedIn = 0;
    uint64_t drawnIn = 0;

private:
    std::string name_;
    RectF box_;
    Color colour_;
    std::vector<std::string>& log_;
};

class OverlayPaintCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OverlayPaintCache::Enable(true);
        transform_.width = kWidth;
        transform_.height = kHeight;
        transform_.offsetX = 0.0;
        ASSERT_TRUE(image_.Create(kWidth, kHeight));
        ASSERT_TRUE(canvas_.BeginImage(image_));
    }
    void TearDown() override
    {
        canvas_.Reset();
        OverlayPaintCache::Enable(true);
    }

    std::shared_ptr<BoxLayer> Add(const std::string& name, RectF box, Color colour)
    {
        auto layer = std::make_shared<BoxLayer>(name, box, colour, log_);
        AddViewOverlay(view_.overlayLayers, layer);
        return layer;
    }

    // One paint over a grey background, from the default drawing state with the entry pen; the counts of the pass.
    OverlayPaintCache::Counts Paint()
    {
        log_.clear();
        canvas_.BeginDraw();
        canvas_.ResetState();
        canvas_.SetLineWidth(entryPen_);
        canvas_.SetStrokeColor(Color{9, 9, 9, 255});
        canvas_.Clear(Color{90, 90, 90, 255});
        if (beforePaint_) {
            beforePaint_(canvas_);
        }
        view_.OverlayPaint().Paint(canvas_, view_, transform_);
        canvas_.EndDraw();
        return view_.OverlayPaint().LastPaint();
    }

    std::vector<uint8_t> Pixels()
    {
        ImagePixelLock lock;
        std::vector<uint8_t> bytes;
        if (lock.Lock(image_)) {
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* row = lock.PixelAt(0, y);
                bytes.insert(bytes.end(), row, row + kWidth * 4);
            }
        }
        return bytes;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    ChartView view_;
    ViewTransform transform_;
    Image image_;
    Canvas canvas_;
    std::vector<std::string> log_;
    float entryPen_ = 2.0f;
    std::function<void(Canvas&)> beforePaint_;
};

TEST_F(OverlayPaintCacheTest, ARunIsDrawnStraightThenIntoItsPictureThenFromIt)
{
    Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    Add("b", {60, 50, 200, 150}, Color{30, 30, 200, 255});
    struct Expected {
        int fromPicture, intoPicture, straight, layersDrawn;
    };
    const Expected paints[] = {{0, 0, 1, 2}, {0, 1, 0, 2}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    std::vector<uint8_t> first;
    for (const Expected& e : paints) {
        const OverlayPaintCache::Counts c = Paint();
        EXPECT_EQ(c.fromPicture, e.fromPicture);
        EXPECT_EQ(c.intoPicture, e.intoPicture);
        EXPECT_EQ(c.straight, e.straight);
        EXPECT_EQ(c.layersDrawn, e.layersDrawn);
        // Opaque boxes, translucent circles crossing them and each other: the same pixels every time.
        if (first.empty()) {
            first = Pixels();
        } else {
            EXPECT_EQ(Pixels(), first);
        }
    }
    EXPECT_EQ(view_.OverlayPaint().PictureCount(), 1U);
    // The box of what the layers inked: both boxes (their circles lie inside them).
    EXPECT_EQ(view_.OverlayPaint().PictureBytes(), size_t{190} * 140U * 4U);
}

TEST_F(OverlayPaintCacheTest, AChangeOfKeyEntryStateOrTransformIsDrawnAgain)
{
    auto a = Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    a->inheritsPen = true;
    enum class Change { None, Key, EntryPen, Transform };
    for (const Change change : {Change::Key, Change::EntryPen, Change::Transform}) {
        SCOPED_TRACE(static_cast<int>(change));
        Paint();
        Paint();
        ASSERT_EQ(Paint().fromPicture, 1);
        switch (change) {
        case Change::Key: a->SetColour(Color{30, 200, 30, 255}); break;
        case Change::EntryPen: entryPen_ += 2.0f; break;
        case Change::Transform: transform_.offsetX += 5.0; break;
        case Change::None: break;
        }
        // A layer whose key changed is drawn apart; a run whose entry state changed is drawn straight. Then the run
        // again (it is new after the layer was apart), into its picture, and from it.
        const OverlayPaintCache::Counts c = Paint();
        EXPECT_EQ(c.layersDrawn, 1);
        EXPECT_EQ(c.changedLayers, change == Change::EntryPen ? 0 : 1);
        EXPECT_EQ(c.straight, change == Change::EntryPen ? 1 : 0);
        const std::vector<uint8_t> straight = Pixels();
        if (change != Change::EntryPen) {
            EXPECT_EQ(Paint().straight, 1);
            EXPECT_EQ(Pixels(), straight);
        }
        EXPECT_EQ(Paint().intoPicture, 1);
        EXPECT_EQ(Pixels(), straight);
        EXPECT_EQ(Paint().fromPicture, 1);
        EXPECT_EQ(Pixels(), straight);
    }
}

TEST_F(OverlayPaintCacheTest, APictureLeavesTheCanvasAsTheLayersDid)
{
    auto a = Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    a->leaksPen = true;
    for (int paint = 0; paint < 3; ++paint) {
        Paint();
        EXPECT_EQ(canvas_.State().lineWidth, 7.0f);
        EXPECT_EQ(canvas_.State().strokeColor, (Color{1, 2, 3, 255}));
    }
    EXPECT_EQ(view_.OverlayPaint().LastPaint().fromPicture, 1);
}

TEST_F(OverlayPaintCacheTest, LayersThatDoNotDescribeTheirDrawingSplitRunsAndKeepTheirPlace)
{
    Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    auto b = Add("b", {60, 50, 200, 150}, Color{30, 30, 200, 255});
    b->describes = false;
    AddViewOverlay(view_.overlayLayers, nullptr);
    Add("c", {150, 20, 300, 120}, Color{30, 200, 30, 255});
    Paint();
    EXPECT_EQ(log_, (std::vector<std::string>{"prepare a", "prepare b", "draw a", "draw b", "prepare c", "draw c"}));
    Paint();
    const std::vector<uint8_t> straight = Pixels();
    const OverlayPaintCache::Counts c = Paint();
    EXPECT_EQ(c.fromPicture, 2);
    EXPECT_EQ(c.layersDrawn, 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"prepare a", "prepare b", "draw b", "prepare c"}));
    EXPECT_EQ(Pixels(), straight);
    EXPECT_EQ(view_.OverlayPaint().PictureCount(), 2U);
}

TEST_F(OverlayPaintCacheTest, ALayerThatChangesAtEveryPaintLeavesThePicturesOfTheOthersAlone)
{
    Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    auto moving = Add("b", {60, 50, 200, 150}, Color{30, 30, 200, 255});
    Add("c", {150, 20, 300, 120}, Color{30, 200, 30, 255});
    // It moves; the state it leaves for the run after it stays the same.
    for (int paint = 0; paint < 6; ++paint) {
        moving->MoveBy(3.0f);
        const OverlayPaintCache::Counts c = Paint();
        if (paint >= 3) {
            // [a], b apart, [c].
            EXPECT_EQ(c.fromPicture, 2);
            EXPECT_EQ(c.changedLayers, 1);
            EXPECT_EQ(c.layersDrawn, 1);
            EXPECT_EQ(log_, (std::vector<std::string>{"prepare a", "prepare b", "draw b", "prepare c"}));
        }
    }
}

TEST_F(OverlayPaintCacheTest, TheLayersSeeThePaintNumberOnlyDuringThePaint)
{
    auto a = Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    Paint();
    EXPECT_NE(a->preparedIn, 0U);
    EXPECT_EQ(a->drawnIn, a->preparedIn);
    const uint64_t first = a->preparedIn;
    Paint();
    EXPECT_GT(a->preparedIn, first);
    EXPECT_EQ(view_.OverlayPaint().PaintNumber(), 0U);
}

TEST_F(OverlayPaintCacheTest, NothingIsPicturedWhereAPictureCouldNotStandForTheLayers)
{
    enum class Why { LeftClip, Recording, SwitchedOff, CanvasClipped, CanvasTransformed };
    for (const Why why :
         {Why::LeftClip, Why::Recording, Why::SwitchedOff, Why::CanvasClipped, Why::CanvasTransformed}) {
        SCOPED_TRACE(static_cast<int>(why));
        view_.overlayLayers.items.clear();
        view_.OverlayPaint().Clear();
        auto a = Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
        a->leaksClip = why == Why::LeftClip;
        CanvasRecorder recorder;
        canvas_.SetRecorder(why == Why::Recording ? &recorder : nullptr);
        OverlayPaintCache::Enable(why != Why::SwitchedOff);
        beforePaint_ = [why](Canvas& canvas) {
            if (why == Why::CanvasClipped) {
                canvas.ClipRect(0.0f, 0.0f, 100.0f, 100.0f);
            }
            if (why == Why::CanvasTransformed) {
                canvas.Translate(1.0f, 0.0f);
            }
        };
        for (int paint = 0; paint < 4; ++paint) {
            const OverlayPaintCache::Counts c = Paint();
            EXPECT_EQ(c.fromPicture, 0);
            EXPECT_EQ(c.layersDrawn, why == Why::LeftClip && paint == 1 ? 2 : 1);
        }
        EXPECT_EQ(view_.OverlayPaint().PictureCount(), 0U);
        canvas_.SetRecorder(nullptr);
        beforePaint_ = nullptr;
        OverlayPaintCache::Enable(true);
    }
}

TEST_F(OverlayPaintCacheTest, PicturesOfLayersNoLongerPaintedAreFreed)
{
    Add("a", {10, 10, 90, 90}, Color{200, 30, 30, 255});
    Paint();
    Paint();
    EXPECT_EQ(view_.OverlayPaint().PictureCount(), 1U);
    view_.overlayLayers.items.clear();
    Paint();
    EXPECT_EQ(view_.OverlayPaint().PictureCount(), 0U);
    EXPECT_EQ(view_.OverlayPaint().PictureBytes(), 0U);
}

TEST(CanvasImageAtTest, DrawsThePartAtOneToOneOverThePixels)
{
    Image source;
    ASSERT_TRUE(source.Create(40, 30));
    {
        Canvas c;
        ASSERT_TRUE(c.BeginImage(source));
        c.BeginDraw();
        c.SetColor(Color{255, 0, 0, 255});
        c.FillRect(0.0f, 0.0f, 20.0f, 30.0f);
        c.SetColor(Color{0, 0, 255, 128});
        c.FillRect(20.0f, 0.0f, 40.0f, 30.0f);
        c.EndDraw();
    }
    Image target;
    ASSERT_TRUE(target.Create(100, 100));
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(target));
    canvas.BeginDraw();
    canvas.Clear(Color{0, 255, 0, 255});
    canvas.DrawImageAt(source, 50, 60, RectI{10, 0, 30, 30});
    canvas.EndDraw();
    ImagePixelLock lock;
    ASSERT_TRUE(lock.Lock(target));
    auto at = [&](int x, int y) {
        const uint8_t* p = lock.PixelAt(x, y);
        return Color{p[2], p[1], p[0], p[3]};
    };
    EXPECT_EQ(at(49, 60), (Color{0, 255, 0, 255}));
    EXPECT_EQ(at(50, 60), (Color{255, 0, 0, 255}));
    EXPECT_EQ(at(59, 89), (Color{255, 0, 0, 255}));
    // Half-transparent blue over green, whole pixels only.
    EXPECT_EQ(at(60, 60), at(69, 89));
    EXPECT_EQ(at(60, 60).g, 127);
    EXPECT_EQ(at(70, 60), (Color{0, 255, 0, 255}));
    EXPECT_EQ(at(55, 90), (Color{0, 255, 0, 255}));
}

}  // namespace
}  // namespace Velkor
