// The chart text painter on a Velkor::Canvas: one-line and wrapped labels placed by the S-52 justification and
// offsets, with an optional halo of four copies 0.2 mm off in the axis directions. Font sizes are points of 0.351 mm.
//
// Used by one thread at a time, like the chart painter.
#pragma once

#include "chart/ChartPainter.h"

namespace Velkor {

class RasterChartTextPainter : public ChartTextPainter {
public:
    void SetPixelSize(float pixelSize) override;
    void SetFont(std::wstring_view family, float sizePoints, bool bold, bool italic) override;
    void AttachCanvas(Canvas* canvas) override;
    void DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                   int8_t yOffset) override;
    void DrawWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal, int vertical,
                          int8_t xOffset, int8_t yOffset) override;
    TextBox MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical, int8_t xOffset,
                         int8_t yOffset) override;
    TextBox MeasureWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal, int vertical,
                                int8_t xOffset, int8_t yOffset) override;
    std::unique_ptr<ChartTextPainter> NewCopy() const override;

private:
    void ApplyFont();
};

}  // namespace Velkor
