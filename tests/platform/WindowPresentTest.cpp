// A frame presented to a window reaches the window's pixels in one copy: the frame's rows at the top left, unscaled
// and cut to the window, black wherever the frame does not reach, and nothing at all for a frame that cannot be
// read. The windowing system runs on SDL's dummy driver, whose window buffer lives in memory and can be read back.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/internal/SdlHandles.h"

namespace Velkor {
namespace {

constexpr int kWindowWidth = 200;
constexpr int kWindowHeight = 100;

// A frame of blue, green, red, alpha rows whose every pixel differs from its neighbours and from black.
struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    Frame(int w, int h, int padding) : width(w), height(h), stride(w * 4 + padding)
    {
        bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xEE);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = bytes.data() + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4;
                const uint32_t rgb = Expected(x, y);
                p[0] = static_cast<uint8_t>(rgb & 0xFF);
                p[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
                p[2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
                p[3] = 0xFF;
            }
        }
    }

    // Red, green and blue of the pixel at (x, y) as 0xRRGGBB.
    static uint32_t Expected(int x, int y)
    {
        return (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) |
               static_cast<uint32_t>(0x40 + ((x + y) & 0x3F));
    }
};

class WindowPresentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        // No graphics driver is loaded: frames are drawn by the processor, as on a virtual X server.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        std::string error;
        ASSERT_TRUE(StartVideo(&error)) << error;
        WindowOptions options;
        options.title = "present";
        options.width = kWindowWidth;
        options.height = kWindowHeight;
        window_ = PlatformWindow::Create(options, &error);
        ASSERT_NE(window_, nullptr) << error;
    }
    void TearDown() override
    {
        window_.reset();
        StopVideo();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }

    // The window's pixel at (x, y) as 0xRRGGBB.
    uint32_t WindowPixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(NativeWindow(window_.get()));
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        if (surface == nullptr) {
            return 0xDEADBEEF;
        }
        EXPECT_FALSE(SDL_MUSTLOCK(surface));
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        Uint32 value = 0;
        SDL_memcpy(&value, row + static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel,
                   surface->format->BytesPerPixel);
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    }

    // Counts the window's pixels that differ from what a frame of the size shows: its own pixels where it reaches,
    // black elsewhere.
    int Mismatches(int frameWidth, int frameHeight)
    {
        int wrong = 0;
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                const uint32_t expected = x < frameWidth && y < frameHeight ? Frame::Expected(x, y) : 0u;
                wrong += WindowPixel(x, y) != expected ? 1 : 0;
            }
        }
        return wrong;
    }

    std::unique_ptr<PlatformWindow> window_;
};

TEST_F(WindowPresentTest, TheFrameFillsTheWindowFromTheTopLeftCutToItAndBlackBeyondIt)
{
    struct Case {
        int width;
        int height;
        int padding;
    };
    const Case cases[] = {
        {kWindowWidth, kWindowHeight, 0},  // the window's own size
        {120, 80, 40},                     // smaller, rows padded: black right and below
        {kWindowWidth, 30, 0},             // as wide, lower: black below only
        {50, kWindowHeight, 4},            // narrower, as high: black to the right only
        {300, 150, 12},                    // larger: cut to the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " padding " << c.padding);
        const Frame frame(c.width, c.height, c.padding);
        ASSERT_TRUE(window_->Present(frame.bytes.data(), frame.width, frame.height, frame.stride)) << SDL_GetError();
        EXPECT_EQ(Mismatches(c.width, c.height), 0);
        // Drawn by the processor anyway, the window takes the frame into its own buffer: no renderer and no
        // texture stand between.
        EXPECT_EQ(SDL_GetRenderer(NativeWindow(window_.get())), nullptr);
        EXPECT_EQ(WindowPixel(0, 0), Frame::Expected(0, 0));
        EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1),
                  c.width >= kWindowWidth && c.height >= kWindowHeight
                      ? Frame::Expected(kWindowWidth - 1, kWindowHeight - 1)
                      : 0u);
    }
}

TEST_F(WindowPresentTest, AFrameThatCannotBeReadIsRefusedAndLeavesTheWindowAsItWas)
{
    const Frame shown(kWindowWidth, kWindowHeight, 0);
    ASSERT_TRUE(window_->Present(shown.bytes.data(), shown.width, shown.height, shown.stride));
    const Frame other(60, 40, 0);
    struct Case {
        const char* what;
        const uint8_t* pixels;
        int width;
        int height;
        int stride;
    };
    const Case cases[] = {
        {"no pixels", nullptr, 60, 40, 240},
        {"no width", other.bytes.data(), 0, 40, 240},
        {"no height", other.bytes.data(), 60, 0, 240},
        {"negative size", other.bytes.data(), -60, -40, 240},
        {"rows shorter than the width", other.bytes.data(), 60, 40, 236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(window_->Present(c.pixels, c.width, c.height, c.stride));
        EXPECT_EQ(Mismatches(kWindowWidth, kWindowHeight), 0);
    }
}

TEST_F(WindowPresentTest, AFrameDrawnInTheWindowsOwnBufferIsShownAsItIs)
{
    // Only a frame of the window's size can be drawn in place.
    int32_t stride = 0;
    EXPECT_EQ(window_->FrameBuffer(kWindowWidth - 1, kWindowHeight, stride), nullptr);
    uint8_t* buffer = window_->FrameBuffer(kWindowWidth, kWindowHeight, stride);
    ASSERT_NE(buffer, nullptr);
    ASSERT_GE(stride, kWindowWidth * 4);
    const Frame frame(kWindowWidth, kWindowHeight, 0);
    for (int y = 0; y < kWindowHeight; ++y) {
        std::memcpy(buffer + static_cast<ptrdiff_t>(y) * stride,
                    frame.bytes.data() + static_cast<ptrdiff_t>(y) * frame.stride,
                    static_cast<size_t>(kWindowWidth) * 4);
    }
    ASSERT_TRUE(window_->Present(buffer, kWindowWidth, kWindowHeight, stride)) << SDL_GetError();
    EXPECT_EQ(Mismatches(kWindowWidth, kWindowHeight), 0);
    // The buffer stays the same while the window keeps its size, and a frame from elsewhere still replaces it.
    int32_t again = 0;
    EXPECT_EQ(window_->FrameBuffer(kWindowWidth, kWindowHeight, again), buffer);
    EXPECT_EQ(again, stride);
    const Frame smaller(70, 20, 8);
    ASSERT_TRUE(window_->Present(smaller.bytes.data(), smaller.width, smaller.height, smaller.stride));
    EXPECT_EQ(Mismatches(70, 20), 0);
}

TEST_F(WindowPresentTest, EachFrameReplacesTheWholePictureOfTheOneBefore)
{
    // A full frame of one colour, then a smaller frame: nothing of the first is left beside the second.
    std::vector<uint8_t> white(static_cast<size_t>(kWindowWidth) * kWindowHeight * 4, 0xFF);
    ASSERT_TRUE(window_->Present(white.data(), kWindowWidth, kWindowHeight, kWindowWidth * 4));
    EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1), 0xFFFFFFu);
    const Frame smaller(70, 20, 8);
    ASSERT_TRUE(window_->Present(smaller.bytes.data(), smaller.width, smaller.height, smaller.stride));
    EXPECT_EQ(Mismatches(70, 20), 0);
    // And the same frame again shows the same picture.
    ASSERT_TRUE(window_->Present(smaller.bytes.data(), smaller.width, smaller.height, smaller.stride));
    EXPECT_EQ(Mismatches(70, 20), 0);
}

}  // namespace
}  // namespace Velkor
