// The application core as far as the shell needs it today, over the chart engine: the engine's start, tick and
// stop, the chart centre, scale and screen size read from the settings store, the main chart view set up at the
// first paint with the window's size and painted under the view tree (its rendered image, or the no-data colour
// until there is one, then its overlay layers), the zoom keys about the view's centre, and the centre and scale
// saved on closing.
//
// UI thread only.
#pragma once

#include <string>

#include "app/ShellCore.h"

namespace Velkor {

class EngineShellCore : public ShellCore {
public:
    // The working folder "Velkor.Pilot" is made in the base folder (the program's folder when empty).
    explicit EngineShellCore(std::string baseFolder = {});
    ~EngineShellCore() override;

    // The primary screen's size in pixels, from which the settings load derives the pixel pitch.
    void SetScreenPixels(int width, int height);

    bool Startup() override;
    void Shutdown() override;
    void LoadSettings() override;
    void Tick() override;
    void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host) override;
    void PaintPinMarkers(Canvas* canvas) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void GetViewCenter(double& longitude, double& latitude) override;
    double GetViewScale() override;
    float PixelPitch() override;

    // Applies a pixel pitch (0.01 .. 0.8 mm, others ignored) without changing the display scale.
    void SetPixelPitch(float millimetres);
    // The main chart view has been set up by the first paint.
    bool ViewCreated() const { return !firstPaint_; }
    bool Started() const { return started_; }

    // The display scale denominator the view gets when it is created.
    double pendingScale = 30000000.0;

private:
    void CreateChartView(int width, int height);
    void PaintMainView(Canvas& canvas);

    std::string baseFolder_;
    bool started_ = false;
    bool firstPaint_ = true;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

}  // namespace Velkor
