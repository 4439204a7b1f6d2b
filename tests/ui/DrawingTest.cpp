// Drawing the tree (order, clipping, hidden views), view backgrounds, aligned text, the PNG image cache and the
// shared scratch layer.
#include <thread>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/Resources.h"
#include "render/CanvasRecorder.h"
#include "render/OffscreenLayer.h"
#include "tests/render/DrawingSurface.h"
#include "ui/uiDrawing.h"
#include "ui/uiForm.h"

namespace Velkor {
namespace {

using TestSupport::MakeViewAt;
using TestSupport::Pixel;
using TestSupport::ReadPixel;
using TestSupport::RootFixture;

// Checks drawing in two ways: some tests draw a view tree onto a real surface and read single
// pixels back, others record the canvas calls and compare their operations and coordinates. A tree
// must be laid out before it is drawn, so those tests add their views, call Layout and only then
// draw. The image cache, the registered resources and the scratch layer are shared by the whole
// process, so the cache test unregisters the resource it added and empties the cache before it
// ends.
const Color kWhite{255, 255, 255, 255};

// An OnDraw that fills far more than the view's frame: the clip keeps it inside.
uiDrawHandler FloodWith(Color colour)
{
    // The colour is captured by value because the handler is called long after this function has
    // returned.
    return [colour](uiView*, Canvas* canvas) {
        canvas->SetColor(colour);
        canvas->DrawRect(-1000, -1000, 1000, 1000, PaintMode::Fill);
    };
}

TEST(DrawingTest, EveryViewIsClippedToItsFrameAndChildrenDrawOverParents)
{
    RootFixture f;
    auto* group = MakeViewAt<uiGroup>(10, 10, 100, 100);
    group->OnDraw = FloodWith(Color{255, 0, 0, 255});
    // Its frame runs from 50 to 150 on both axes while the group ends at 110, so only the part
    // from 50 to 110 may appear.
    auto* child = MakeViewAt(50, 50, 100, 100);  // hangs over the group's edge
    child->OnDraw = FloodWith(Color{0, 0, 255, 255});
    auto* hiddenGroup = MakeViewAt<uiGroup>(200, 10, 100, 100);
    hiddenGroup->OnDraw = FloodWith(Color{0, 255, 0, 255});
    // Only the group is marked. Its own fill must vanish while the child, whose state is
    // untouched, is still drawn.
    hiddenGroup->hiddenState = uiViewState::Hidden;
    // Frames inside a group are in the root's coordinates, not relative to the group: this one
    // covers (220, 30) to (240, 50), which is why its pixel is read at (230, 40).
    auto* shownChild = MakeViewAt(220, 30, 20, 20);
    shownChild->OnDraw = FloodWith(Color{0, 0, 0, 255});
    ASSERT_TRUE(f.root.AddToRoot(group));
    ASSERT_TRUE(group->AddChild(child));
    ASSERT_TRUE(f.root.AddToRoot(hiddenGroup));
    ASSERT_TRUE(hiddenGroup->AddChild(shownChild));
    ASSERT_EQ(f.root.Layout(), 0);

    TestSupport::DrawingSurface surface(400, 300);
    surface.canvas.Clear(kWhite);
    f.root.Draw(&surface.canvas);
    surface.canvas.EndDraw();
    // (20, 20) lies in the group alone. (80, 80) lies in both frames, so blue there proves that
    // the child was drawn after its parent.
    EXPECT_EQ(ReadPixel(surface.image, 20, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(surface.image, 80, 80), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(surface.image, 130, 130), (Pixel{255, 255, 255, 255}));  // outside the group
    EXPECT_EQ(ReadPixel(surface.image, 5, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(surface.image, 210, 20), (Pixel{255, 255, 255, 255}));  // the hidden group
    EXPECT_EQ(ReadPixel(surface.image, 230, 40), (Pixel{0, 0, 0, 255}));        // its shown child
    // Zero means that each state saved for a clip was restored, so no clip is left over for
    // whatever is drawn next.
    EXPECT_EQ(surface.canvas.SavedStateCount(), 0);
}

TEST(DrawingTest, AFormDrawsItsPackAtItsFrame)
{
    RootFixture f;
    auto* form = MakeViewAt<uiForm>(100, 50, 200, 100);
    auto* inner = MakeViewAt(20, 10, 40, 30);
    inner->OnDraw = FloodWith(Color{0, 0, 255, 255});
    // The form has its own pack, and frames in it count from the form's corner: 100 + 20 and 50 +
    // 10 give (120, 60).
    ASSERT_TRUE(form->pack.AddToRoot(inner));
    int below = 0;
    int above = 0;
    form->DrawBelow = [&](uiView*, Canvas*) { ++below; };
    form->DrawAbove = [&](uiView*, Canvas*) { ++above; };
    ASSERT_TRUE(f.root.AddToRoot(form));
    ASSERT_EQ(f.root.Layout(), 0);

    TestSupport::DrawingSurface surface(400, 300);
    surface.canvas.Clear(kWhite);
    f.root.Draw(&surface.canvas);
    surface.canvas.EndDraw();
    // The inner view covers (120, 60) to (160, 90) of the window.
    EXPECT_EQ(ReadPixel(surface.image, 121, 61), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(surface.image, 159, 89), (Pixel{0, 0, 255, 255}));
    // x = 118 and x = 161 lie inside the form but on either side of the inner view, so the flood
    // must have been clipped to the view and not merely to the form.
    EXPECT_EQ(ReadPixel(surface.image, 118, 61), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(surface.image, 161, 89), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(below, 1);
    EXPECT_EQ(above, 1);
}

TEST(DrawingTest, ViewBackgroundChoosesItsPaintMode)
{
    RootFixture f;
    f.root.displayScale = 0.25f;
    auto* view = MakeViewAt(10, 20, 30, 40);
    ASSERT_TRUE(f.root.AddToRoot(view));
    ASSERT_EQ(f.root.Layout(), 0);
    // A colour of 0 leaves that part out: fill alone gives mode 0, stroke alone mode 1, and both
    // together a single record with mode 2. Rect records hold edges, so the 30 by 40 view at (10,
    // 20) reads 10 20 40 60.
    struct BackgroundCase {
        const char* name;
        uint32_t fill;
        uint32_t stroke;
        const char* expected;  // empty when nothing is drawn
    } cases[] = {
        {"fill only", 0xFF0000FF, 0, "Rect 10 20 40 60 mode=0 fill=ff0000ff"},
        {"stroke only", 0, 0xFF00FF00, "Rect 10 20 40 60 mode=1"},
        {"fill and stroke", 0x80FFFFFF, 0xFF00FF00, "Rect 10 20 40 60 mode=2 fill=80ffffff stroke=ff00ff00 width=2"},
        {"neither", 0, 0, ""},
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas rc(100, 100);
        DrawViewBackground(view, &rc.Canvas(), c.fill, c.stroke, 0.5f);
        const std::vector<std::string> lines = rc.Log().Lines();
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // Only the start of the line is compared, so a row can leave out the fields it does not
        // care about. The stroke-only row stops after the mode, and its width and colour are
        // checked from the record itself.
        EXPECT_EQ(lines[0].substr(0, std::string(c.expected).size()), c.expected);
        if (c.stroke != 0) {
            EXPECT_FLOAT_EQ(rc.Log().Records()[0].lineWidth, 2.0f);  // 0.5 mm at 0.25 mm per pixel
            EXPECT_EQ(rc.Log().Records()[0].strokeColor, Color(c.stroke));
        }
    }
    // A fresh recorder, so that an empty log speaks for the three calls below: a default view that
    // was never laid out, a null view and a null canvas.
    RecordingCanvas rc(100, 100);
    uiView empty;
    DrawViewBackground(&empty, &rc.Canvas(), 0xFF0000FF, 0, 1);
    DrawViewBackground(nullptr, &rc.Canvas(), 0xFF0000FF, 0, 1);
    DrawViewBackground(view, nullptr, 0xFF0000FF, 0, 1);
    EXPECT_TRUE(rc.Log().Records().empty());
}

TEST(DrawingTest, AlignedTextWithoutLayoutIsPlacedByItsMeasuredBox)
{
    RecordingCanvas rc(300, 200);
    Canvas& canvas = rc.Canvas();
    canvas.SetFont(L"Consolas", 16, false, false);
    const std::wstring text = L"航线 12";
    // Measured at the origin, the box may still start at a non-zero left or top. The expected
    // positions subtract that offset, so it is the box and not the text origin that lines up with
    // the rectangle.
    const RectF box = canvas.MeasureText(0, 0, text);
    ASSERT_GT(box.Width(), 0);
    const RectF rect{20, 30, 220, 130};
    // The two codes are numbered differently: h is 0 left, 1 centre, 2 right, but v is 0 top, 2
    // centre, 1 bottom. Centring adds half the free space of the 200 by 100 rectangle; a box 60
    // wide would move by (200 - 60) / 2 = 70.
    struct AlignCase {
        int h;
        int v;
        float x;
        float y;
    } cases[] = {
        {0, 0, rect.left - box.left, rect.top - box.top},
        {1, 2, rect.left - box.left + (200 - box.Width()) / 2, rect.top - box.top + (100 - box.Height()) / 2},
        {2, 1, rect.left - box.left + 200 - box.Width(), rect.top - box.top + 100 - box.Height()},
    };
    for (const AlignCase& c : cases) {
        // Shows both codes as one number: h = 1 and v = 2 give 12.
        SCOPED_TRACE(c.h * 10 + c.v);
        rc.Log().Clear();
        DrawTextAligned(&canvas, text, rect, c.h, c.v, false);
        ASSERT_EQ(rc.Log().Records().size(), 1u);
        const CanvasRecord& record = rc.Log().Records()[0];
        EXPECT_EQ(record.op, CanvasOp::Text);
        EXPECT_NEAR(record.coords[0], c.x, 1e-3);
        EXPECT_NEAR(record.coords[1], c.y, 1e-3);
    }
}

TEST(DrawingTest, AlignedTextWithLayoutUsesTheRectangleAndAnEllipsis)
{
    RecordingCanvas rc(300, 200);
    DrawTextAligned(&rc.Canvas(), L"确定", RectF{20, 30, 220, 130}, 1, 2, true);
    ASSERT_EQ(rc.Log().Records().size(), 1u);
    const CanvasRecord& record = rc.Log().Records()[0];
    EXPECT_EQ(record.op, CanvasOp::TextInRect);
    // Unlike a Rect record, this one holds position and size: 220 - 20 = 200 wide and 130 - 30 =
    // 100 high. The alignment codes are handed on unchanged.
    EXPECT_EQ(record.coords, (std::vector<float>{20, 30, 200, 100}));
    EXPECT_EQ(record.horizontalAlign, 1);
    EXPECT_EQ(record.verticalAlign, 2);
    EXPECT_TRUE(record.ellipsis);
}

// Encodes a solid image in memory, which gives the cache test valid PNG bytes of a size it can
// recognise.
std::vector<uint8_t> SmallPng(int width, int height)
{
    Image image = TestSupport::SolidImage(width, height, Color{10, 20, 30, 255});
    std::vector<uint8_t> png;
    image.EncodePng(png);
    return png;
}

TEST(DrawingTest, TheImageCacheDecodesEachResourceOnce)
{
    // A built-in image.
    Image* chevron = GetCachedImage(202, L"PNG");
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(chevron->Width(), 64);
    EXPECT_EQ(GetCachedImage(202, L"PNG"), chevron);
    // The cache key is the id alone.
    EXPECT_EQ(GetCachedImage(202, L"ICON"), chevron);
    EXPECT_EQ(ImageResourceName(202), "#202");
    // Only the low 16 bits of the id count, so adding 0x10000 names the same resource.
    EXPECT_EQ(ImageResourceName(0x10000 + 202), "#202");

    // No such resource: null every time.
    EXPECT_EQ(GetCachedImage(4242, L"PNG"), nullptr);
    EXPECT_EQ(GetCachedImage(4242, L"PNG"), nullptr);

    // Bytes that do not decode are not cached: once they are fixed, the next call succeeds.
    static const uint8_t broken[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    RegisterResource("#4243", "PNG", broken);
    EXPECT_EQ(GetCachedImage(4243, L"PNG"), nullptr);
    // Static storage outlives the registration, so the test does not depend on whether
    // RegisterResource copies the bytes.
    static const std::vector<uint8_t> good = SmallPng(3, 2);
    // Registering the same name and type again replaces the broken bytes.
    RegisterResource("#4243", "PNG", good);
    Image* fixed = GetCachedImage(4243, L"PNG");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->Width(), 3);
    EXPECT_EQ(fixed->Height(), 2);
    // Another type is another resource.
    EXPECT_EQ(GetCachedImage(4244, L"GIF"), nullptr);
    UnregisterResource("#4243", "PNG");

    // The resource is already unregistered, so once the cache is emptied nothing can supply 4243
    // and the lookup gives null. The built-in 202 is simply decoded again. The earlier pointers
    // must not be used from here on.
    FreeCachedImages();
    EXPECT_EQ(GetCachedImage(4243, L"PNG"), nullptr);
    EXPECT_NE(GetCachedImage(202, L"PNG"), nullptr);
}

TEST(DrawingTest, EveryBuiltInImageDecodes)
{
    int images = 0;
    for (const EmbeddedResource& resource : BuiltInResources()) {
        if (std::string_view(resource.type) != "PNG") {
            continue;
        }
        SCOPED_TRACE(resource.name);
        // Names take the "#202" form that ImageResourceName builds from an id; an image named
        // otherwise could not be found by id.
        ASSERT_EQ(resource.name[0], '#');
        Image image;
        EXPECT_TRUE(image.DecodeFromMemory(resource.data, resource.size));
        EXPECT_GT(image.Width(), 0);
        ++images;
    }
    // Keeps the test from passing when the list holds no PNG at all.
    EXPECT_GT(images, 0);
}

TEST(DrawingTest, TheScratchLayerIsOneBoundLayerForTheProcess)
{
    OffscreenLayer* seen[4] = {};
    std::vector<std::thread> threads;
    // Several threads ask for the layer at once, so its creation must cope with concurrent first
    // calls. Each thread writes only its own slot, and the slots are read after the joins, so no
    // lock is needed.
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &SharedScratchImage(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (OffscreenLayer* layer : seen) {
        EXPECT_EQ(layer, &SharedScratchImage());
    }
    OffscreenLayer& layer = SharedScratchImage();
    EXPECT_TRUE(layer.Bound());
    EXPECT_EQ(layer.Image().Width(), 256);
    EXPECT_EQ(layer.Image().Height(), 256);
    layer.Canvas().SetFont(L"Consolas", 12, false, false);
    EXPECT_GT(layer.Canvas().MeasureText(0, 0, L"海图").Width(), 0);
}

}  // namespace
}  // namespace Velkor
