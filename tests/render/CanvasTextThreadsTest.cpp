// Text laid out and drawn on two threads at once, as the UI thread and the render thread do: each thread has its own
// image canvas (and so its own font map and text context); the measures taken while the other thread lays out text
// match the ones taken alone. Run under ThreadSanitizer as a threaded test.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/GraphicsFactories.h"
#include "render/RasterChartTextPainter.h"
#include "render/TextLayout.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;
using TestSupport::kOpaqueBlack;

struct TextCase {
    const wchar_t* family;
    float size;
    bool bold;
    bool italic;
    float wrapWidth;
    const wchar_t* text;
};

// Latin and Chinese texts, both pinned families and the system's, sizes from small labels to titles; the wrap widths
// make the long texts take several lines.
const TextCase kCases[] = {
    {L"", 12, false, false, 80, L"Helmward pilot display"},
    {L"Consolas", 16, true, false, 60, L"航道 Fairway 浮标 Buoy"},
    {L"Arial Narrow", 10, false, true, 50, L"沉船 Wreck, depth unknown"},
    {L"Arial Narrow", 22, true, true, 120, L"港口交通管理 Port traffic"},
    {L"sans-serif", 14, false, false, 40, L"灯塔光弧 Light sector 120°"},
    {L"serif", 9, false, false, 30, L"水深 Depth 12.5 m 锚地"},
    {L"monospace", 30, false, false, 200, L"船名 MV Example 呼号 ABCD"},
};

constexpr int kRounds = 12;

struct CanvasMeasures {
    RectF line;
    RectF wrapped;
    friend bool operator==(const CanvasMeasures&, const CanvasMeasures&) = default;
};

// Measures and draws every case once on the canvas: the one-line format and the wrapped rectangle format.
std::vector<CanvasMeasures> MeasureAndDraw(Canvas& canvas)
{
    std::vector<CanvasMeasures> out;
    canvas.SetTextColor(kOpaqueBlack);
    for (const TextCase& c : kCases) {
        canvas.SetFont(c.family, c.size, c.italic, c.bold);
        canvas.SetTextAlign(0, 0);
        canvas.SetEllipsis(false);
        CanvasMeasures m;
        m.line = canvas.MeasureText(2, 2, c.text);
        m.wrapped = canvas.MeasureTextInRect(2, 2, c.wrapWidth, 0, c.text, true);
        canvas.DrawText(2, 2, c.text);
        canvas.DrawTextInRect(2, 40, c.wrapWidth, 0, c.text);
        out.push_back(m);
    }
    return out;
}

struct LabelMeasures {
    TextBox label;
    TextBox wrapped;
    friend bool operator==(const LabelMeasures&, const LabelMeasures&) = default;
};

// The chart passes' use of the text painter: a font in points, measured and drawn labels, wrapped ones, with halos.
std::vector<LabelMeasures> PaintLabels(RasterChartTextPainter& painter)
{
    std::vector<LabelMeasures> out;
    painter.textColour = 0xFF000000;
    painter.haloColour = 0xFFFFFFFF;
    for (const TextCase& c : kCases) {
        painter.SetFont(c.family, c.size * 0.6f, c.bold, c.italic);
        painter.halo = c.bold;
        LabelMeasures m;
        m.label = painter.MeasureLabel(100, 60, c.text, 1, 2, 1, -1);
        m.wrapped = painter.MeasureWrappedLabel(100, 60, c.wrapWidth, c.text, 3, 1, 0, 0);
        painter.DrawLabel(100, 60, c.text, 1, 2, 1, -1);
        painter.DrawWrappedLabel(100, 60, c.wrapWidth, c.text, 3, 1, 0, 0);
        out.push_back(m);
    }
    return out;
}

struct EditMeasures {
    float width = 0;
    float height = 0;
    size_t lines = 0;
    friend bool operator==(const EditMeasures&, const EditMeasures&) = default;
};

// The UI's text fields: caret layouts of the texts, wrapped.
std::vector<EditMeasures> LayOutFields()
{
    std::vector<EditMeasures> out;
    for (const TextCase& c : kCases) {
        TextLayout layout;
        layout.Layout(c.text, c.family, c.size, c.wrapWidth);
        out.push_back(EditMeasures{layout.Width(), layout.Height(), layout.Lines().size()});
    }
    return out;
}

// Runs the two bodies on two new threads that start together.
template <typename First, typename Second>
void RunTogether(First first, Second second)
{
    std::latch start(2);
    std::thread a([&] {
        start.arrive_and_wait();
        first();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        second();
    });
    a.join();
    b.join();
}

TEST(CanvasTextThreadsTest, TwoThreadsMeasureAndDrawOnTheirOwnCanvasesAtOnce)
{
    std::vector<CanvasMeasures> alone;
    {
        DrawingSurface s(300, 200);
        alone = MeasureAndDraw(s.canvas);
    }
    ASSERT_EQ(alone.size(), std::size(kCases));
    for (const CanvasMeasures& m : alone) {
        EXPECT_GT(m.line.Width(), 0);
        EXPECT_GT(m.wrapped.Height(), m.line.Height());  // every case wraps
    }

    int differing[2] = {0, 0};
    RectI ink[2];
    auto body = [&](int slot) {
        DrawingSurface s(300, 200);
        for (int round = 0; round < kRounds; ++round) {
            if (MeasureAndDraw(s.canvas) != alone) {
                ++differing[slot];
            }
        }
        ink[slot] = s.Ink();
    };
    RunTogether([&] { body(0); }, [&] { body(1); });
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(differing[slot], 0) << "thread " << slot;
        EXPECT_GT(ink[slot].right - ink[slot].left, 100) << "thread " << slot;
    }
}

TEST(CanvasTextThreadsTest, ChartLabelsAndUiTextAreLaidOutOnTwoThreadsAtOnce)
{
    std::vector<LabelMeasures> labelsAlone;
    std::vector<CanvasMeasures> uiAlone;
    std::vector<EditMeasures> fieldsAlone = LayOutFields();
    {
        DrawingSurface chart(300, 200);
        RasterChartTextPainter painter;
        painter.SetPixelSize(0.2f);
        painter.AttachCanvas(&chart.canvas);
        labelsAlone = PaintLabels(painter);
        DrawingSurface ui(300, 200);
        uiAlone = MeasureAndDraw(ui.canvas);
    }
    ASSERT_EQ(labelsAlone.size(), std::size(kCases));
    for (const LabelMeasures& m : labelsAlone) {
        EXPECT_GT(m.label.right, m.label.left);
        EXPECT_GT(m.wrapped.bottom, m.wrapped.top);
    }
    for (const EditMeasures& m : fieldsAlone) {
        EXPECT_GT(m.lines, 1u);
    }

    // The render thread: a chart image drawn through the text painter.
    int chartDiffering = 0;
    RectI chartInk;
    auto renderThread = [&] {
        DrawingSurface chart(300, 200);
        RasterChartTextPainter painter;
        painter.SetPixelSize(0.2f);
        painter.AttachCanvas(&chart.canvas);
        for (int round = 0; round < kRounds; ++round) {
            if (PaintLabels(painter) != labelsAlone) {
                ++chartDiffering;
            }
        }
        painter.AttachCanvas(nullptr);
        chartInk = chart.Ink();
    };
    // The UI thread: a view's canvas and its text fields.
    int uiDiffering = 0;
    RectI uiInk;
    auto uiThread = [&] {
        DrawingSurface ui(300, 200);
        for (int round = 0; round < kRounds; ++round) {
            if (MeasureAndDraw(ui.canvas) != uiAlone || LayOutFields() != fieldsAlone) {
                ++uiDiffering;
            }
        }
        uiInk = ui.Ink();
    };
    RunTogether(renderThread, uiThread);
    EXPECT_EQ(chartDiffering, 0);
    EXPECT_EQ(uiDiffering, 0);
    EXPECT_GT(chartInk.right - chartInk.left, 100);
    EXPECT_GT(uiInk.right - uiInk.left, 100);
}

// A canvas made and first used for text on one thread and then drawn on by another (as a layer made on the UI thread
// and drawn by the render thread) lays its text out with the drawing thread's fonts, while the first thread goes on
// laying out text with its own.
TEST(CanvasTextThreadsTest, ACanvasHandedToAnotherThreadLaysOutWithThatThreadsFonts)
{
    DrawingSurface handed(300, 200);
    handed.canvas.SetFont(L"Arial Narrow", 15, false, false);
    handed.canvas.SetTextColor(kOpaqueBlack);
    std::vector<RectF> alone;
    for (const TextCase& c : kCases) {
        alone.push_back(handed.canvas.MeasureText(2, 2, c.text));
    }
    ASSERT_EQ(handed.canvas.CacheStats().lineFormats, 1);

    int handedDiffering = 0;
    int lineFormatsThere = 0;
    std::thread drawer([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < std::size(kCases); ++i) {
                if (handed.canvas.MeasureText(2, 2, kCases[i].text) != alone[i]) {
                    ++handedDiffering;
                }
                handed.canvas.DrawText(2, 2, kCases[i].text);
            }
        }
        lineFormatsThere = handed.canvas.CacheStats().lineFormats;
    });
    // Meanwhile this thread lays text out on a canvas of its own.
    int ownDiffering = 0;
    DrawingSurface own(300, 200);
    const std::vector<CanvasMeasures> ownAlone = MeasureAndDraw(own.canvas);
    for (int round = 0; round < kRounds; ++round) {
        if (MeasureAndDraw(own.canvas) != ownAlone) {
            ++ownDiffering;
        }
    }
    drawer.join();
    EXPECT_EQ(handedDiffering, 0);
    EXPECT_EQ(ownDiffering, 0);
    // One new format, for the drawing thread; none more while it draws.
    EXPECT_EQ(lineFormatsThere, 2);

    // Back on this thread, the canvas takes this thread's fonts again.
    EXPECT_EQ(handed.canvas.MeasureText(2, 2, kCases[0].text), alone[0]);
    EXPECT_EQ(handed.canvas.CacheStats().lineFormats, 3);
    EXPECT_GT(handed.Ink().right - handed.Ink().left, 100);
}

// Fonts taken up and let go on four threads at once, as fast as they can: every draw changes the font (families,
// sizes, bold and italic, Latin and Chinese), each round runs on new threads with new canvases, and the threads end
// (their font maps and layouts freed) while the others still draw. Letting go of a font on one thread while another
// thread takes the same font up again has aborted the process inside the drawing library.
struct ChurnCase {
    const wchar_t* family;
    float size;
    bool bold;
    bool italic;
    const wchar_t* text;
};

// The faces and styles of kCases (a process opens only so many font files at once; these tests keep to the same few).
const ChurnCase kChurn[] = {
    {L"", 12, false, false, L"Ab"},
    {L"Consolas", 16, true, false, L"航道"},
    {L"Arial Narrow", 10, false, true, L"Ef"},
    {L"Arial Narrow", 22, true, true, L"浮标 Gh"},
    {L"sans-serif", 14, false, false, L"Ij"},
    {L"serif", 9, false, false, L"锚地"},
};

constexpr int kChurnThreads = 4;
constexpr int kChurnRounds = 8;
constexpr int kChurnDraws = 1500;

TEST(CanvasTextThreadsTest, FourThreadsTurningThroughFontsAtOnceNeverAbort)
{
    std::vector<RectF> alone;
    {
        DrawingSurface s(60, 30);
        for (const ChurnCase& c : kChurn) {
            s.canvas.SetFont(c.family, c.size, c.italic, c.bold);
            alone.push_back(s.canvas.MeasureText(0, 0, c.text));
            EXPECT_GT(alone.back().Width(), 0) << static_cast<int>(alone.size() - 1);
        }
    }
    // Held fonts nothing uses are let go first, so that no letting go falls within the counts below.
    ReleaseUnusedTextFonts();
    const size_t heldBefore = HeldTextFontCount();
    int differing[kChurnThreads] = {};
    int inked[kChurnThreads] = {};
    for (int round = 0; round < kChurnRounds; ++round) {
        std::latch start(kChurnThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kChurnThreads; ++t) {
            threads.emplace_back([&, t] {
                DrawingSurface s(60, 30);
                s.canvas.SetTextColor(kOpaqueBlack);
                start.arrive_and_wait();
                for (int i = 0; i < kChurnDraws; ++i) {
                    const size_t k = static_cast<size_t>(i + t) % std::size(kChurn);
                    const ChurnCase& c = kChurn[k];
                    s.canvas.SetFont(c.family, c.size, c.italic, c.bold);
                    s.canvas.DrawText(0, 0, c.text);
                    if (i % 64 == t && s.canvas.MeasureText(0, 0, c.text) != alone[k]) {
                        ++differing[t];
                    }
                }
                const RectI ink = s.Ink();
                inked[t] += ink.right > ink.left ? 1 : 0;
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int t = 0; t < kChurnThreads; ++t) {
        EXPECT_EQ(differing[t], 0) << "thread " << t;
        EXPECT_EQ(inked[t], kChurnRounds) << "thread " << t;
    }
    // The same few fonts on every thread and round: none held twice, none more once all were drawn.
    const size_t heldAfter = HeldTextFontCount();
    EXPECT_LE(heldAfter - heldBefore, 2 * std::size(kChurn) * 2);
    {
        DrawingSurface s(60, 30);
        for (const ChurnCase& c : kChurn) {
            s.canvas.SetFont(c.family, c.size, c.italic, c.bold);
            s.canvas.DrawText(0, 0, c.text);
        }
    }
    EXPECT_EQ(HeldTextFontCount(), heldAfter);
}

// A size no other test and no earlier repeat of this one uses, so that its fonts are new to the process.
float UnusedFontSize()
{
    static int calls = 0;
    return 23.5f + 0.25f * static_cast<float>(calls++);
}

// Every font a thread measured or drew with stays held after the thread ended and freed its font map; another thread
// measuring or drawing the same text in the same font holds nothing more (both threads share those fonts); text
// drawn turned holds the font it is drawn with at that angle.
TEST(CanvasTextThreadsTest, FontsAThreadUsedStayHeldAfterItEnds)
{
    const float size = UnusedFontSize();
    const wchar_t* text = L"Pilot 引航";
    auto drawOnNewThread = [&](float degrees) {
        std::thread([&] {
            DrawingSurface s(200, 80);
            s.canvas.SetTextColor(kOpaqueBlack);
            s.canvas.SetFont(L"serif", size, false, true);
            s.canvas.Translate(20, 40);
            s.canvas.Rotate(degrees);
            s.canvas.DrawText(0, 0, text);
        }).join();
    };
    auto measureOnNewThread = [&](float measuredSize) {
        float width = 0;
        std::thread([&] {
            TextLayout layout;
            layout.Layout(text, L"serif", measuredSize, 0);
            width = layout.Width();
        }).join();
        return width;
    };

    // Held fonts nothing uses are let go first, so that no letting go falls within the counts below.
    ReleaseUnusedTextFonts();
    const size_t before = HeldTextFontCount();
    drawOnNewThread(0);
    const size_t drawn = HeldTextFontCount();
    // Latin and Chinese runs: at least one font of each run's font and one the canvas drew it with.
    EXPECT_GE(drawn - before, 2u);
    drawOnNewThread(0);
    EXPECT_EQ(HeldTextFontCount(), drawn);

    // Turned: the runs' fonts are the same, the fonts drawn with are new.
    drawOnNewThread(30);
    const size_t turned = HeldTextFontCount();
    EXPECT_GT(turned, drawn);
    EXPECT_LE(turned - drawn, drawn - before);
    drawOnNewThread(30);
    EXPECT_EQ(HeldTextFontCount(), turned);

    // Measured only, in a size not drawn: its runs' fonts are held too.
    const float measuredSize = UnusedFontSize();
    EXPECT_GT(measureOnNewThread(measuredSize), 0.0f);
    const size_t measured = HeldTextFontCount();
    EXPECT_GT(measured, turned);
    EXPECT_GT(measureOnNewThread(measuredSize), 0.0f);
    EXPECT_EQ(HeldTextFontCount(), measured);
}

// A part of a degree no other test and no earlier repeat of these tests (up to some hundreds) turns text by, so that
// the fonts drawn at the angles it starts are new to the process. The parts differ by more than the float step of
// angles up to 360 degrees and stay below the steps the tests turn by.
float UnusedTurn()
{
    static int calls = 0;
    return 0.001f + 0.00004f * static_cast<float>(calls++ % 1900);
}

constexpr size_t kTurnBound = kHeldTextFontBound;

// Text turned through more new angles than the held fonts' bound, on one thread: the fonts of every new angle are
// held when the text is drawn (the held count moves with every angle: up by the angle's font, or down when the fonts
// nothing uses any more are let go), and the count never passes the bound.
TEST(CanvasTextThreadsTest, EveryNewAngleHoldsItsFontPastTheBound)
{
    const size_t angles = kTurnBound + 300;
    const float first = UnusedTurn();
    const float step = 350.0f / static_cast<float>(angles);
    DrawingSurface s(120, 120);
    s.canvas.SetTextColor(kOpaqueBlack);
    s.canvas.SetFont(L"Arial Narrow", 13, false, false);
    size_t unheld = 0;
    size_t most = 0;
    for (size_t i = 0; i < angles; ++i) {
        const size_t before = HeldTextFontCount();
        s.canvas.Save();
        s.canvas.Translate(60, 60);
        s.canvas.Rotate(first + step * static_cast<float>(i));
        s.canvas.DrawText(0, 0, L"Buoy");
        s.canvas.Restore();
        const size_t after = HeldTextFontCount();
        unheld += after == before ? 1 : 0;
        most = std::max(most, after);
    }
    EXPECT_EQ(unheld, 0u);
    EXPECT_LE(most, kTurnBound);
    EXPECT_GT(s.Ink().right, 60);
}

// Text turned through more new angles than the held fonts' bound on four threads at once, all four turning through
// the same angles at about the same time: each angle's fonts are taken up by one thread while another may be letting
// go of them. Letting go of a font's last reference on one thread while another thread takes it up again has aborted
// the process inside the drawing library.
constexpr int kTurnThreads = 4;
constexpr int kTurnAngles = 3000;  // two fonts (Latin and Chinese) an angle: past the bound

TEST(CanvasTextThreadsTest, FourThreadsTurningTextPastTheHeldFontBoundNeverAbort)
{
    const wchar_t* text = L"Buoy 浮标";
    RectF alone;
    {
        DrawingSurface s(120, 120);
        s.canvas.SetFont(L"Arial Narrow", 13, false, false);
        alone = s.canvas.MeasureText(0, 0, text);
        ASSERT_GT(alone.Width(), 0);
    }
    const float first = UnusedTurn();
    const float step = 350.0f / static_cast<float>(kTurnAngles);
    std::latch start(kTurnThreads + 1);
    int differing[kTurnThreads] = {};
    int inked[kTurnThreads] = {};
    std::atomic<int> drawn{0};
    std::atomic<int> drawing{kTurnThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTurnThreads; ++t) {
        threads.emplace_back([&, t] {
            DrawingSurface s(120, 120);
            s.canvas.SetTextColor(kOpaqueBlack);
            s.canvas.SetFont(L"Arial Narrow", 13, false, false);
            start.arrive_and_wait();
            for (int i = 0; i < kTurnAngles; ++i) {
                s.canvas.Save();
                s.canvas.Translate(60, 60);
                s.canvas.Rotate(first + step * static_cast<float>(i));
                s.canvas.DrawText(0, 0, text);
                s.canvas.Restore();
                if (i % 97 == t && s.canvas.MeasureText(0, 0, text) != alone) {
                    ++differing[t];
                }
                ++drawn;
            }
            const RectI ink = s.Ink();
            inked[t] = ink.right > ink.left ? 1 : 0;
            --drawing;
        });
    }
    // Meanwhile a fifth thread lets go of the unused fonts after every few hundred labels, besides the letting go
    // that passing the bound brings about.
    size_t released = 0;
    threads.emplace_back([&] {
        start.arrive_and_wait();
        int next = 0;
        while (drawing.load() > 0) {
            if (drawn.load() < next) {
                std::this_thread::yield();
                continue;
            }
            released += ReleaseUnusedTextFonts();
            next = drawn.load() + 300;
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kTurnThreads; ++t) {
        EXPECT_EQ(differing[t], 0) << "thread " << t;
        EXPECT_EQ(inked[t], 1) << "thread " << t;
    }
    EXPECT_GT(released, 0u);
    EXPECT_LE(HeldTextFontCount(), kTurnBound);
}

// A font let go once nothing used it is held again when text is drawn in it once more, on the thread that drew it
// before as on another, and draws the same pixels.
TEST(CanvasTextThreadsTest, AFontLetGoIsHeldAgainWhenTextIsDrawnInItOnceMore)
{
    const float angle = 40.0f + UnusedTurn();
    auto draw = [angle](std::vector<uint32_t>& pixels) {
        DrawingSurface s(120, 120);
        s.canvas.SetTextColor(kOpaqueBlack);
        s.canvas.SetFont(L"Arial Narrow", 13, false, false);
        s.canvas.Translate(30, 30);
        s.canvas.Rotate(angle);
        s.canvas.DrawText(0, 0, L"Buoy 浮标");
        s.canvas.EndDraw();
        pixels.clear();
        ImagePixelLock lock;
        ASSERT_TRUE(lock.Lock(s.image));
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 120; ++x) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, lock.PixelAt(x, y), sizeof(pixel));
                pixels.push_back(pixel);
            }
        }
        lock.Unlock();
        s.canvas.BeginDraw();
    };

    ReleaseUnusedTextFonts();
    const size_t before = HeldTextFontCount();
    std::vector<uint32_t> first;
    draw(first);
    ASSERT_GT(HeldTextFontCount(), before);
    ASSERT_NE(std::count(first.begin(), first.end(), 0u), static_cast<std::ptrdiff_t>(first.size()));

    // The canvas is gone: the fonts it drew the turned text with are used by nothing any more. (The counts are
    // compared only with the one just before: the drawing library's own reference to the font it made last moves
    // on as fonts are made, so a font of an earlier test may become unused meanwhile.)
    EXPECT_GT(ReleaseUnusedTextFonts(), 0u);
    const size_t letGo = HeldTextFontCount();

    // Drawn again on this thread: held again, the same pixels.
    std::vector<uint32_t> again;
    draw(again);
    EXPECT_GT(HeldTextFontCount(), letGo);
    EXPECT_EQ(again, first);

    // Let go again and drawn on another thread: held again, the same pixels.
    EXPECT_GT(ReleaseUnusedTextFonts(), 0u);
    const size_t letGoAgain = HeldTextFontCount();
    std::vector<uint32_t> there;
    std::thread([&] { draw(there); }).join();
    EXPECT_GT(HeldTextFontCount(), letGoAgain);
    EXPECT_EQ(there, first);
}

}  // namespace
}  // namespace Velkor
