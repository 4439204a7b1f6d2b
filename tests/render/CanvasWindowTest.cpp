// The canvas bound to a window: every finished drawing pass reaches the window's presenter with the frame's pixels,
// a resize keeps the presenter, and an unbound canvas presents nothing.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"

namespace Velkor {
namespace {

// Keeps what each presented frame held: its size, stride and the first pixel's bytes (blue, green, red, alpha).
struct RecordingPresenter : WindowPresenter {
    struct Frame {
        int width = 0;
        int height = 0;
        int stride = 0;
        std::vector<uint8_t> firstPixel;
        std::vector<uint8_t> lastPixel;
    };
    void PresentFrame(const uint8_t* pixels, int width, int height, int stride) override
    {
        Frame frame{width, height, stride, {pixels, pixels + 4}, {}};
        const uint8_t* last = pixels + static_cast<ptrdiff_t>(height - 1) * stride + (width - 1) * 4;
        frame.lastPixel.assign(last, last + 4);
        frames.push_back(frame);
    }
    std::vector<Frame> frames;
};

const Color kRed{255, 0, 0, 255};
const Color kBlue{0, 0, 255, 255};

// A presenter that offers the window's own buffer (while offering is set) and keeps the pixels it is given.
struct BufferPresenter : WindowPresenter {
    uint8_t* FrameBuffer(int width, int height, int& stride) override
    {
        asked.push_back(width * 1000 + height);
        if (!offering || width != kWidth || height != kHeight) {
            return nullptr;
        }
        stride = kStride;
        return buffer.data();
    }
    void PresentFrame(const uint8_t* pixels, int, int, int stride) override
    {
        presented.push_back(pixels);
        strides.push_back(stride);
    }
    // The pixel at (x, y) of the buffer: blue, green, red, alpha.
    std::vector<uint8_t> At(int x, int y) const
    {
        const uint8_t* p = buffer.data() + static_cast<ptrdiff_t>(y) * kStride + static_cast<ptrdiff_t>(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    static constexpr int kWidth = 6;
    static constexpr int kHeight = 4;
    static constexpr int kStride = 32;  // rows padded beyond the 24 bytes of pixels
    bool offering = true;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(static_cast<size_t>(kStride) * kHeight, 0x11);
    std::vector<int> asked;
    std::vector<const uint8_t*> presented;
    std::vector<int> strides;
};

TEST(CanvasWindowTest, AWindowThatOffersItsOwnBufferIsDrawnInPlaceAndTheStateIsKept)
{
    BufferPresenter window;
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginWindow(&window, BufferPresenter::kWidth, BufferPresenter::kHeight));
    // State set before the pass survives the move into the buffer.
    canvas.SetColor(kBlue);
    canvas.Translate(2.0f, 1.0f);
    canvas.BeginDraw();
    EXPECT_EQ(window.asked, (std::vector<int>{6004}));
    canvas.Clear(kRed);
    canvas.FillRect(0, 0, 1, 1);
    canvas.EndDraw();
    // Drawn in the buffer and presented from it: no copy of the frame.
    ASSERT_EQ(window.presented.size(), 1u);
    EXPECT_EQ(window.presented[0], window.buffer.data());
    EXPECT_EQ(window.strides[0], BufferPresenter::kStride);
    EXPECT_EQ(window.At(0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(window.At(2, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(canvas.WindowImage()->Width(), BufferPresenter::kWidth);
    // The row padding is not drawn into.
    EXPECT_EQ(window.buffer[BufferPresenter::kStride - 1], 0x11);

    // No buffer any more: the canvas draws into pixels of its own, with the same state.
    window.offering = false;
    canvas.BeginDraw();
    canvas.Clear(kBlue);
    canvas.FillRect(0, 0, 1, 1);
    canvas.EndDraw();
    ASSERT_EQ(window.presented.size(), 2u);
    EXPECT_NE(window.presented[1], window.buffer.data());
    EXPECT_EQ(window.At(0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(window.At(2, 1), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Not while a state is saved: the pass goes on where it is.
    window.offering = true;
    canvas.Save();
    canvas.BeginDraw();
    canvas.Clear(kRed);
    canvas.EndDraw();
    canvas.Restore();
    EXPECT_NE(window.presented[2], window.buffer.data());
    canvas.BeginDraw();
    canvas.EndDraw();
    EXPECT_EQ(window.presented[3], window.buffer.data());
}

TEST(CanvasWindowTest, EachDrawingPassIsPresentedWithTheWholeFrame)
{
    RecordingPresenter window;
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginWindow(&window, 5, 3));
    EXPECT_EQ(canvas.TargetKind(), CanvasTarget::Window);
    EXPECT_TRUE(window.frames.empty());

    canvas.BeginDraw();
    canvas.Clear(kRed);
    canvas.SetColor(kBlue);
    canvas.FillRect(4, 2, 5, 3);
    canvas.EndDraw();
    ASSERT_EQ(window.frames.size(), 1u);
    const RecordingPresenter::Frame& frame = window.frames[0];
    EXPECT_EQ(frame.width, 5);
    EXPECT_EQ(frame.height, 3);
    EXPECT_GE(frame.stride, 20);
    EXPECT_EQ(frame.firstPixel, (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(frame.lastPixel, (std::vector<uint8_t>{255, 0, 0, 255}));

    canvas.BeginDraw();
    canvas.EndDraw();
    EXPECT_EQ(window.frames.size(), 2u);
}

TEST(CanvasWindowTest, AResizeKeepsThePresenterAndGivesFramesOfTheNewSize)
{
    RecordingPresenter window;
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginWindow(&window, 4, 4));
    canvas.SetColor(kBlue);
    ASSERT_TRUE(canvas.ResizeWindow(7, 2));
    EXPECT_EQ(canvas.TargetKind(), CanvasTarget::Window);
    ASSERT_NE(canvas.WindowImage(), nullptr);
    EXPECT_EQ(canvas.WindowImage()->Width(), 7);
    EXPECT_EQ(canvas.WindowImage()->Height(), 2);
    canvas.BeginDraw();
    canvas.EndDraw();
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames[0].width, 7);
    EXPECT_EQ(window.frames[0].height, 2);
    // The new pixels start transparent.
    EXPECT_EQ(window.frames[0].firstPixel, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(CanvasWindowTest, TargetsThatAreNotPresentedWindowsPresentNothing)
{
    RecordingPresenter window;
    {
        // A size that cannot be made leaves the canvas unbound.
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginWindow(&window, 3, 3));
        EXPECT_FALSE(canvas.ResizeWindow(0, 3));
        EXPECT_FALSE(canvas.HasTarget());
        canvas.BeginDraw();
        canvas.EndDraw();
    }
    {
        // An image target cannot be resized as a window.
        Image image;
        ASSERT_TRUE(image.Create(2, 2));
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(image));
        EXPECT_FALSE(canvas.ResizeWindow(4, 4));
        EXPECT_EQ(canvas.TargetKind(), CanvasTarget::Image);
    }
    {
        // After Reset the presenter is forgotten.
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginWindow(&window, 3, 3));
        canvas.Reset();
        canvas.BeginDraw();
        canvas.EndDraw();
        EXPECT_FALSE(canvas.ResizeWindow(3, 3));
    }
    {
        // A window without a presenter draws as before.
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginWindow(3, 3));
        canvas.BeginDraw();
        canvas.Clear(kRed);
        canvas.EndDraw();
        EXPECT_TRUE(canvas.HasTarget());
    }
    EXPECT_TRUE(window.frames.empty());
}

}  // namespace
}  // namespace Velkor
