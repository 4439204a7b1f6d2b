// What the measuring-tool layer tests share: a view of 800 x 600 pixels at 20 world metres to the pixel, 0.25 mm
// pixels, the presentation library loaded afresh with the painter's standard settings (and freed after each test),
// and the tool lists and the chart edit state emptied before and after each test.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/MeasuringTools.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "tests/support/portrayal/RecordingLibrary.h"

namespace Velkor {

class ToolLayerFixture : public ::testing::Test {
protected:
    static constexpr float kPitch = 0.25f;
    // Pixels to the millimetre.
    static constexpr float kMm = 1.0f / kPitch;

    void SetUp() override
    {
        // The library another test left loaded, perhaps with its own painters, is not this one's.
        TestSupport::FreeLibraryAndPainters();
        LoadPresentationLibrary();
        ASSERT_TRUE(PresentationLibraryLoaded());
        savedSettings_ = CurrentPainterSettings();
        StorePainterSettings({1.0f, 0});
        StorePixelSizeMm(kPitch);
        ClearTools();
        view_.snapToWorldWidth = false;
        view_.width = 800;
        view_.height = 600;
        view_.scale = 0.05;  // 20 world metres to the pixel
        view_.SetCenter(13.5e6, 3.6e6);
    }
    void TearDown() override
    {
        ClearTools();
        StorePixelSizeMm(kDefaultPixelSizeMm);
        StorePainterSettings(savedSettings_);
        TestSupport::FreeLibraryAndPainters();
    }

    // The world point of a pixel of the view, in stored centimetres.
    void ScreenToCentimetres(double sx, double sy, int32_t& cx, int32_t& cy) const
    {
        double x = 0.0;
        double y = 0.0;
        view_.ScreenToWorld(sx, sy, x, y);
        MetresToCentimetres(x, y, cx, cy);
    }

    // What one draw of the layer put on a recording canvas of the view's size.
    template <class Layer>
    std::vector<CanvasRecord> DrawRecords()
    {
        RecordingCanvas rc(view_.width, view_.height);
        Layer layer;
        layer.Draw(rc.Canvas(), MainChartView(), view_);
        return rc.Log().Records();
    }

    ViewTransform view_;

private:
    static void ClearTools()
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
        CurrentChartEditState() = ChartEditState{};
    }

    PainterSettings savedSettings_;
};

}  // namespace Velkor
